// The single-instance lock: where it lives, and that nobody else's file, a
// planted folder or an unusable lock keeps the program from starting.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/mainwindow.h"
#include "app/qtseams.h"
#include "files/recovery.h"
#include "support/fakes.h"
#include "support/fixtures.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace timer;

class TestInstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lockFolder_data();
    void lockFolder();
    void keyedByUserId_data();
    void keyedByUserId();
    void unusableLockNeverBlocks_data();
    void unusableLockNeverBlocks();
    void reusedProcessIdIsNoInstance_data();
    void reusedProcessIdIsNoInstance();
    void windowsLockInAppData();
    void secondStartBringsTheWindowForward();
    void otherTalkOnTheSocketIsIgnored();
    void idleConnectionsAreBounded();
    void pipeNameCannotBeTaken();
};

namespace {

#ifdef Q_OS_UNIX
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

}  // namespace

void TestInstanceLock::lockFolder_data()
{
    QTest::addColumn<QString>("runtime");   // how the runtime folder is
    QTest::addColumn<QString>("fallback");  // how "timerconfig-<uid>" in the temporary folder is
    QTest::addColumn<QString>("chosen");    // "runtime", "fallback", "home" or "" (none is safe)
    QTest::newRow("private runtime folder") << "private"
                                            << "missing"
                                            << "runtime";
    QTest::newRow("runtime folder others can enter") << "0755"
                                                     << "missing"
                                                     << "fallback";
    QTest::newRow("no runtime folder") << "missing"
                                       << "missing"
                                       << "fallback";
    QTest::newRow("runtime folder is a link") << "link"
                                              << "missing"
                                              << "fallback";
    QTest::newRow("fallback already private") << "missing"
                                              << "private"
                                              << "fallback";
    QTest::newRow("fallback planted open to all") << "missing"
                                                  << "0777"
                                                  << "";
    QTest::newRow("fallback planted as a link") << "missing"
                                                << "link"
                                                << "";
    QTest::newRow("fallback planted as a file") << "missing"
                                                << "file"
                                                << "";
    QTest::newRow("fallback of another user") << "missing"
                                              << "foreign"
                                              << "";
    QTest::newRow("fallback planted, a folder in the home") << "missing"
                                                            << "0777"
                                                            << "home";
    QTest::newRow("fallback of another user, a folder in the home") << "missing"
                                                                    << "foreign"
                                                                    << "home";
}

void TestInstanceLock::lockFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("folder owners and modes are a Unix matter");
#else
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, chosen);
    if (fallback == QLatin1String("foreign") && geteuid() != 0)
        QSKIP("only root can make a folder of another user");

    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(setMode(elsewhere, 0700));

    const QString runtimeFolder = dir.filePath(QStringLiteral("run"));
    if (runtime == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, runtimeFolder));
    } else if (runtime != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(runtimeFolder));
        QVERIFY(setMode(runtimeFolder, runtime == QLatin1String("0755") ? 0755 : 0700));
    }

    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(temp));
    QVERIFY(setMode(temp, 01777));
    const QString own = temp + QStringLiteral("/timerconfig-") + QString::number(::getuid());
    if (fallback == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, own));
    } else if (fallback == QLatin1String("file")) {
        QVERIFY(writeAll(own, "planted"));
    } else if (fallback != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(own));
        QVERIFY(setMode(own, fallback == QLatin1String("0777") ? 0777 : 0700));
        if (fallback == QLatin1String("foreign"))
            QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    }

    const QString home = dir.filePath(QStringLiteral("home/.cache/timerconfig"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    const QString folder = LockFileInstanceGuard::lockFolder(
        runtimeFolder, temp, chosen == QLatin1String("home") ? home : QString());
    if (chosen == QLatin1String("home")) {
        QCOMPARE(folder, home);
        QCOMPARE(modeOf(home), mode_t(0700));
    } else if (chosen == QLatin1String("runtime")) {
        QCOMPARE(folder, runtimeFolder);
    } else if (chosen == QLatin1String("fallback")) {
        QCOMPARE(folder, own);
        QCOMPARE(modeOf(own), mode_t(0700));
        QVERIFY(LockFileInstanceGuard::isPrivateFolder(folder));
    } else {
        QCOMPARE(folder, QString());
    }
    // Nothing planted was changed.
    if (fallback == QLatin1String("0777")) QCOMPARE(modeOf(own), mode_t(0777));
    if (fallback == QLatin1String("link")) QVERIFY(QFileInfo(own).isSymLink());
    QVERIFY(QDir(elsewhere).isEmpty());
#endif
}

// One lock per user whatever the session: it lives beside the copy of unsaved
// work, in the user's own data folder, and neither the user name nor the
// session's runtime or temporary folder moves it.
void TestInstanceLock::keyedByUserId_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("user name") << QByteArray("USER");
    QTest::newRow("runtime folder of another session") << QByteArray("XDG_RUNTIME_DIR");
    QTest::newRow("temporary folder of another session") << QByteArray("TMPDIR");
}

void TestInstanceLock::keyedByUserId()
{
#ifdef Q_OS_WIN
    QSKIP(
        "XDG_DATA_HOME and the runtime folders of sessions are Unix names; on Windows "
        "windowsLockInAppData checks the lock's folder");
#endif
    QFETCH(QByteArray, variable);
    QTemporaryDir data;
    QTemporaryDir session;
    const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString usual = LockFileInstanceGuard::defaultLockPath();
    const QByteArray before = qgetenv(variable.constData());
    qputenv(variable.constData(),
            variable == "USER" ? QByteArray("somebody-else") : QFile::encodeName(session.path()));
    const QString other = LockFileInstanceGuard::defaultLockPath();
    qunsetenv(variable.constData());
    const QString none = LockFileInstanceGuard::defaultLockPath();
    const QString folder = RecoveryStore::defaultFolder();
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore(variable.constData(), before);
    restore("XDG_DATA_HOME", dataBefore);

    QVERIFY(!usual.isEmpty());
    QCOMPARE(other, usual);
    QCOMPARE(none, usual);
    QCOMPARE(usual, LockFileInstanceGuard::lockPathIn(folder));
    QVERIFY2(usual.startsWith(data.path() + QLatin1Char('/')), qPrintable(usual));
    QVERIFY(usual.endsWith(QStringLiteral("/instance-%1.lock").arg(RecoveryStore::computerName())));
#ifdef Q_OS_UNIX
    QVERIFY(LockFileInstanceGuard::isPrivateFolder(QFileInfo(usual).path()));
#endif
}

void TestInstanceLock::unusableLockNeverBlocks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("taken");          // the place is taken over; else run without it
    QTest::addColumn<QString>("problemHas");  // part of lockProblem() when not taken
    QTest::newRow("empty lock file") << "empty" << true << QString();
    QTest::newRow("garbage in the lock file") << "garbage" << true << QString();
    QTest::newRow("read-only lock of an instance that is gone")
        << "read-only, dead" << true << QString();
    QTest::newRow("unreadable lock file") << "unreadable" << true << QString();
    QTest::newRow("folder of the lock missing") << "no folder" << false << "无法创建锁文件";
    QTest::newRow("a folder in the lock's place") << "folder" << false << "被一个文件夹占用";
}

// Whatever stands in the lock's place, the program starts: it takes the place
// over, or it runs without it and says why (the window then tells the operator).
void TestInstanceLock::unusableLockNeverBlocks()
{
    QFETCH(QString, how);
    QFETCH(bool, taken);
    QFETCH(QString, problemHas);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    if (how == QLatin1String("empty")) {
        QVERIFY(writeAll(path, QByteArray()));
    } else if (how == QLatin1String("garbage")) {
        QVERIFY(writeAll(path, "\x01\x02 not a lock\n"));
    } else if (how == QLatin1String("read-only, dead")) {
        // A lock as this program writes it, naming a process that has ended.
        QProcess ended;
        ended.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished(60000));
        QByteArray contents;
        {
            QLockFile lock(path);
            QVERIFY(lock.tryLock(0));
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            contents = written.readAll();
        }
        contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
        QVERIFY(writeAll(path, contents));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    } else if (how == QLatin1String("unreadable")) {
#ifdef Q_OS_UNIX
        if (geteuid() == 0) QSKIP("root reads every file");
        QVERIFY(writeAll(path, "12345\ntimerconfig\nhost\n"));
        QVERIFY(setMode(path, 0));
#else
        QSKIP("file modes are a Unix matter");
#endif
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        path = dir.filePath(QStringLiteral("gone/timerconfig.lock"));
    }

    LockFileInstanceGuard first(path);
    QVERIFY(!first.anotherInstanceRunning());
    if (taken) {
        QCOMPARE(first.lockProblem(), QString());
        // The place was taken over: a second start now sees the first.
        LockFileInstanceGuard second(path);
        QVERIFY(second.anotherInstanceRunning());
    } else {
        QVERIFY2(first.lockProblem().contains(problemHas), qPrintable(first.lockProblem()));
        QVERIFY(first.lockProblem().contains(QDir::toNativeSeparators(path)));
    }
}

// A window killed without a word leaves its lock behind; when the system gives
// its process id to a later process, the lock names a running process, but one
// that started after the lock was written: no instance holds it.
void TestInstanceLock::reusedProcessIdIsNoInstance_data()
{
    QTest::addColumn<bool>("writtenLongAgo");
    QTest::addColumn<bool>("held");
    QTest::newRow("written before the process it names started") << true << false;
    QTest::newRow("written by the running process") << false << true;
}

void TestInstanceLock::reusedProcessIdIsNoInstance()
{
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("the start time of a process is read on Linux and Windows only");
#endif
    QFETCH(bool, writtenLongAgo);
    QFETCH(bool, held);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    // A lock as this process writes it, left behind as a plain file.
    QByteArray contents;
    {
        QLockFile lock(path);
        QVERIFY(lock.tryLock(0));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        contents = written.readAll();
        lock.unlock();
    }
    QVERIFY(writeAll(path, contents));
    if (writtenLongAgo) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    }
    LockFileInstanceGuard guard(path);
    QCOMPARE(guard.anotherInstanceRunning(), held);
    if (!held) {
        // Taken over: the next start sees this one.
        LockFileInstanceGuard next(path);
        QVERIFY(next.anotherInstanceRunning());
    }
}

// On Windows the lock is the user's own: in the application data folder
// (%APPDATA%\timerconfig), beside the recovery copy.
void TestInstanceLock::windowsLockInAppData()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: the lock in %APPDATA%");
#else
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(!appData.isEmpty());
    QCOMPARE(LockFileInstanceGuard::defaultLockPath(), LockFileInstanceGuard::lockPathIn(appData));
    const QString roaming = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY2(!roaming.isEmpty() && appData.startsWith(roaming, Qt::CaseInsensitive),
             qPrintable(appData));
#endif
}

// The window of the running instance, minimized behind another window, comes
// forward when the program is started again; the second start ends silently.
void TestInstanceLock::secondStartBringsTheWindowForward()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    LockFileInstanceGuard firstGuard(path);
    FakePlatform firstFakes;
    Platform firstPlatform = firstFakes.platform();
    firstPlatform.instance = &firstGuard;
    MainWindow first(firstPlatform);
    QVERIFY(!first.endedAtStartUp());
    int requests = 0;
    firstGuard.listenForShowRequests([&] {
        ++requests;
        bringForward(&first);
    });
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    first.showMinimized();
    QTRY_VERIFY(!first.isActiveWindow());

    LockFileInstanceGuard secondGuard(path);
    FakePlatform secondFakes;
    Platform secondPlatform = secondFakes.platform();
    secondPlatform.instance = &secondGuard;
    MainWindow second(secondPlatform);
    QVERIFY(second.endedAtStartUp());
    QVERIFY(secondGuard.askRunningToShow());
    QVERIFY(!second.isVisible());
    QVERIFY(secondFakes.messages.shown.isEmpty());

    QTRY_COMPARE(requests, 1);
    QTRY_VERIFY(first.isActiveWindow());
    QVERIFY(!first.isMinimized());
    QVERIFY(first.isVisible());
    QVERIFY(firstFakes.messages.shown.isEmpty());
#ifdef Q_OS_UNIX
    // The socket is in the lock's private folder and only its user may use it.
    const QString socket = LockFileInstanceGuard::socketNameFor(path);
    QCOMPARE(QFileInfo(socket).path(), QFileInfo(path).path());
    QCOMPARE(modeOf(socket) & 077, mode_t(0));
#endif
}

void TestInstanceLock::otherTalkOnTheSocketIsIgnored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    LockFileInstanceGuard guard(path);
    QVERIFY(!guard.anotherInstanceRunning());
    int requests = 0;
    guard.listenForShowRequests([&] { ++requests; });
    for (const QByteArray &talk :
         {QByteArray("hello\n"), QByteArray(1000, 's'), QByteArray("sho")}) {
        QLocalSocket socket;
        socket.connectToServer(guard.socketName());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(talk);
        // Windows: a pipe write that completed at once leaves nothing to
        // wait for, and waitForBytesWritten() then answers false.
        QTRY_COMPARE_WITH_TIMEOUT(socket.bytesToWrite(), qint64(0), 30000);
        QTest::qWait(50);
        socket.abort();
    }
    QTest::qWait(100);
    QCOMPARE(requests, 0);
    // A guard that does not hold the lock has no window to bring forward:
    // nobody listens for it.
    LockFileInstanceGuard none(dir.filePath(QStringLiteral("other.lock")));
    QVERIFY(!none.askRunningToShow(200));
}

// Connections that never send their request neither pile up nor stay: only a
// few are open at once, each is dropped within a second, and the next start
// gets through again.
void TestInstanceLock::idleConnectionsAreBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    LockFileInstanceGuard guard(path);
    QVERIFY(!guard.anotherInstanceRunning());
    int requests = 0;
    guard.listenForShowRequests([&] { ++requests; });

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 60; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(guard.socketName());
        // Half a request, then nothing more.
        if (i % 2 && socket->waitForConnected(1000)) socket->write("sho");
        idle.push_back(std::move(socket));
    }
    const auto connected = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };
    QTRY_VERIFY(connected() <= LockFileInstanceGuard::ShowMaxOpen);
    QTRY_COMPARE_WITH_TIMEOUT(connected(), 0, 30000);
    QCOMPARE(requests, 0);
    QVERIFY(guard.askRunningToShow());
    QTRY_COMPARE(requests, 1);
}

// On Windows pipe names are machine-wide: a process of anybody can create the
// pipe named after the lock path before the window does. The window listens
// under a name with a secret kept beside the lock, which nobody else can read;
// the later start reaches only the process the lock names and lets it take
// the foreground.
void TestInstanceLock::pipeNameCannotBeTaken()
{
#ifndef Q_OS_WIN
    QSKIP("the socket is a file in the lock's private folder: nobody else can make it");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("timerconfig.lock"));
    QLocalServer squatter;
    QVERIFY(squatter.listen(LockFileInstanceGuard::socketNameFor(path)));

    LockFileInstanceGuard guard(path);
    QVERIFY(!guard.anotherInstanceRunning());
    int requests = 0;
    guard.listenForShowRequests([&] { ++requests; });
    const QString name = guard.socketName();
    QVERIFY(name.startsWith(LockFileInstanceGuard::socketNameFor(path) + QLatin1Char('-')));
    QCOMPARE(name.size(), LockFileInstanceGuard::socketNameFor(path).size() + 33);
    // The secret is a file beside the lock, in the user's own folder.
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".key")));

    LockFileInstanceGuard second(path);
    QVERIFY(second.anotherInstanceRunning());
    QCOMPARE(second.socketName(), name);
    QVERIFY(second.askRunningToShow(5000));
    QTRY_COMPARE(requests, 1);
    QCOMPARE(second.foregroundAllowedFor(), QCoreApplication::applicationPid());
    QVERIFY(!squatter.hasPendingConnections());

    // The secret goes with the window that made it.
    {
        LockFileInstanceGuard other(dir.filePath(QStringLiteral("other.lock")));
        QVERIFY(!other.anotherInstanceRunning());
        other.listenForShowRequests([] {});
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("other.lock.key"))));
        QVERIFY(other.socketName() != name);
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("other.lock.key"))));
#endif
}

QTEST_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
