#include "app/qtseams.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHashFunctions>
#include <QLabel>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cctype>

#include "files/ownfile.h"
#endif

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <memory>

#include "app/screenbutton.h"
#include "files/privatefolder.h"
#include "files/recovery.h"
#include "files/safefile.h"

namespace timer {

QMessageBox::StandardButton QtMessageBoxes::show(QWidget *parent, const MessageRequest &request)
{
    return QMessageBox::StandardButton(plainMessageBox(parent, request)->exec());
}

std::unique_ptr<QMessageBox> plainMessageBox(QWidget *parent, const MessageRequest &request)
{
    auto box = std::make_unique<QMessageBox>(request.icon, request.title, request.text,
                                             request.buttons, parent);
    box->setTextFormat(Qt::PlainText);
    if (!request.detail.isEmpty()) box->setInformativeText(request.detail);
    // The detail's label is made by setInformativeText, and the text format
    // does not reach it in every Qt version.
    if (auto *detail = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        detail->setTextFormat(Qt::PlainText);
    return box;
}

QString fileDialogStart(const QString &start, const QString &workingDir,
                        const std::function<bool(const QString &)> &takesFiles,
                        const QString &documentsDir, const QString &homeDir)
{
    if (!start.isEmpty() && takesFiles(QFileInfo(start).absolutePath())) return start;
    if (start.isEmpty() && takesFiles(workingDir)) return workingDir;
    if (!documentsDir.isEmpty() && QFileInfo(documentsDir).isDir()) {
        // The name chosen earlier goes with it, so a save keeps its name.
        if (!start.isEmpty()) return QDir(documentsDir).filePath(QFileInfo(start).fileName());
        return documentsDir;
    }
    return homeDir;
}

namespace {
QString dialogStart(const QString &start)
{
    return fileDialogStart(start, QDir::currentPath(), folderTakesNewFiles,
                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                           QDir::homePath());
}
}  // namespace

QString QtFileDialogs::openFileName(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), dialogStart(start), filter);
}

QString QtFileDialogs::saveFileName(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), dialogStart(start), filter);
}

bool QtPrintDialogs::choosePrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    return dialog.exec() == QDialog::Accepted;
}

bool QtLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool QtLauncher::startCommandLine(const QString &line)
{
#ifdef Q_OS_WIN
    // The program is the first word; the rest of the line goes to it as it
    // stands, so the process gets exactly this command line.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    QProcess process;
    process.setProgram(blank < 0 ? line : line.left(blank));
    if (blank >= 0) process.setNativeArguments(line.mid(blank + 1));
    return process.startDetached();
#else
    QStringList parts = QProcess::splitCommand(line);
    if (parts.isEmpty()) return false;
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
#endif
}

bool QtLauncher::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool QtLauncher::hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QtMouseProbe::QtMouseProbe()
{
    qApp->installEventFilter(this);
}

QtMouseProbe::~QtMouseProbe()
{
    if (qApp) qApp->removeEventFilter(this);
}

ButtonState QtMouseProbe::leftButton()
{
    const bool pressedHere = m_pressed;
    m_pressed = false;
    // Windows and X11 tell the button's state wherever the pointer is.
    if (const std::optional<ButtonState> state = windowsLeftButton()) return *state;
    if (const std::optional<bool> down = x11LeftButtonDown()) {
        const ButtonState state = derivedButtonState(*down, m_wasDown, pressedHere);
        m_wasDown = *down;
        return state;
    }
    // Elsewhere only the presses on the program's own windows are seen.
    ButtonState state;
    state.downNow = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    state.pressedSinceLastQuery = pressedHere;
    return state;
}

bool QtMouseProbe::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        watched->isWindowType() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_pressed = true;
    return false;
}

LockFileInstanceGuard::LockFileInstanceGuard(const QString &lockPath)
    : m_path(lockPath.isEmpty() ? defaultLockPath() : lockPath)
{
    if (!m_path.isEmpty()) m_lock = std::make_unique<QLockFile>(m_path);
}

LockFileInstanceGuard::~LockFileInstanceGuard()
{
    delete m_server;  // before the lock goes: the socket belongs to the holder
#ifdef Q_OS_WIN
    if (m_lock && m_lock->isLocked()) removeOwnFile(secretPath());
#endif
}

namespace {

// When the process pid started; invalid when that cannot be told.
QDateTime processStartTime(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return QDateTime();
    FILETIME created{}, exited{}, kernel{}, user{};
    // A process that has ended lives on as long as somebody holds a handle to
    // it (its parent, say): it still answers, but its exit code is set.
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const bool ok = running && GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!ok) return QDateTime();
    // 100-ns steps since 1601-01-01 UTC.
    const qint64 ticks = (qint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    constexpr qint64 UnixEpochTicks = 116444736000000000LL;
    return QDateTime::fromMSecsSinceEpoch((ticks - UnixEpochTicks) / 10000, Qt::UTC);
#elif defined(Q_OS_LINUX)
    // Field 22 of /proc/<pid>/stat: clock ticks from boot; the boot time is
    // "btime" of /proc/stat.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return QDateTime();
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) return QDateTime();
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 20) return QDateTime();
    bool ok = false;
    const qint64 startTicks = fields.at(19).toLongLong(&ok);
    if (!ok) return QDateTime();
    QFile system(QStringLiteral("/proc/stat"));
    if (!system.open(QIODevice::ReadOnly)) return QDateTime();
    qint64 bootSeconds = -1;
    for (const QByteArray &entry : system.readAll().split('\n'))
        if (entry.startsWith("btime ")) bootSeconds = entry.mid(6).trimmed().toLongLong();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (bootSeconds < 0 || ticksPerSecond <= 0) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(bootSeconds * 1000 + startTicks * 1000 / ticksPerSecond,
                                          Qt::UTC);
#else
    Q_UNUSED(pid);
    return QDateTime();
#endif
}

QString userKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return QString();
#endif
}
}  // namespace

bool LockFileInstanceGuard::isPrivateFolder(const QString &folder)
{
    if (folder.isEmpty()) return false;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
#else
    // The temporary folder is in the user's own profile.
    return QFileInfo(folder).isDir();
#endif
}

QString LockFileInstanceGuard::lockFolder(const QString &runtimeFolder, const QString &tempFolder,
                                          const QString &homeFolder)
{
    if (isPrivateFolder(runtimeFolder)) return runtimeFolder;
#ifdef Q_OS_UNIX
    // mkdir() never follows a link planted in the name's place; a folder that
    // someone else made or can write is refused by the check.
    const auto privateFolder = [](const QString &folder) {
        if (folder.isEmpty()) return false;
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        return isPrivateFolder(folder);
    };
    // Keyed by the user id, which no one can change for another user.
    if (!tempFolder.isEmpty()) {
        const QString own = QDir(tempFolder).filePath(QStringLiteral("timerconfig-") + userKey());
        if (privateFolder(own)) return own;
    }
    if (!homeFolder.isEmpty()) {
        ::mkdir(QFile::encodeName(QFileInfo(homeFolder).path()).constData(), 0700);
        if (privateFolder(homeFolder)) return homeFolder;
    }
    return QString();
#else
    Q_UNUSED(homeFolder);
    return tempFolder;
#endif
}

QString LockFileInstanceGuard::lockPathIn(const QString &dataFolder)
{
    return QDir(dataFolder)
        .filePath(QStringLiteral("instance-%1.lock").arg(RecoveryStore::computerName()));
}

QString LockFileInstanceGuard::defaultLockPath()
{
    // Beside the copy of unsaved work, whatever the session: a window started
    // from another desktop, an ssh or an su shell of the same user meets the
    // same lock, so a copy a running window keeps is never offered to,
    // replaced or removed by another start.
    const QString data = RecoveryStore::defaultFolder();
    if (makePrivateFolder(data).isEmpty()) return lockPathIn(data);

    // No copy is kept without that folder, so no copy is at stake: the lock
    // only keeps the instances of one session to one.
    QString home;
#ifdef Q_OS_UNIX
    // The home folder of the user id, not of $HOME.
    if (const passwd *entry = ::getpwuid(::getuid());
        entry && entry->pw_dir && entry->pw_dir[0] == '/')
        home = QFile::decodeName(entry->pw_dir) + QStringLiteral("/.cache/timerconfig");
#endif
    const QString folder = lockFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath(), home);
    if (folder.isEmpty()) return QString();
    const QString key = userKey();
    return QDir(folder).filePath(key.isEmpty() ? QStringLiteral("timerconfig.lock")
                                               : QStringLiteral("timerconfig-%1.lock").arg(key));
}

bool LockFileInstanceGuard::anotherInstanceRunning()
{
    m_problem.clear();
    if (!m_lock) {
        m_problem = QStringLiteral("找不到只属于当前用户的文件夹来存放锁文件");
        qWarning(
            "timerconfig: no private folder for the single-instance lock; starting without it");
        return false;
    }
    // With no stale time, a lock counts as stale only when the process that
    // wrote it has gone (a crashed instance); tryLock then takes it over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return false;
    // LockFailedError: the lock is there. Any other error means the lock
    // cannot be used at all (no folder, a full disk): run anyway, and say so.
    if (m_lock->error() == QLockFile::LockFailedError) {
        // Held when it names a running instance. A lock that names nothing
        // (empty, cut short, unreadable) is no instance; it is looked at once
        // more after a moment, for an instance that is writing it just now.
        qint64 pid = 0;
        QString host;
        QString application;
        bool named = m_lock->getLockInfo(&pid, &host, &application);
        if (!named) {
            QThread::msleep(200);
            named = m_lock->getLockInfo(&pid, &host, &application);
        }
        if (named && holderRuns(pid)) return true;
        // Left by an instance that is gone (a crash, or its process id given
        // to a later process): taken over, a read-only lock too.
        if (takeOverStaleLock()) return false;
        // Another start may have taken it over just now.
        if (m_lock->error() == QLockFile::LockFailedError &&
            m_lock->getLockInfo(&pid, &host, &application) && holderRuns(pid))
            return true;
    }
    const QString shown = QDir::toNativeSeparators(m_path);
    const QFileInfo info(m_path);
    if (info.isDir() && !info.isSymLink())
        m_problem = QStringLiteral("锁文件的位置“%1”被一个文件夹占用").arg(shown);
    else if (m_lock->error() == QLockFile::LockFailedError)
        m_problem =
            QStringLiteral("上次运行留下的锁文件“%1”无法删除（可能是只读的，或正被另一个程序使用）")
                .arg(shown);
    else if (!QFileInfo(info.path()).isDir())
        m_problem = QStringLiteral("无法创建锁文件“%1”：它所在的文件夹不存在").arg(shown);
    else if (m_lock->error() == QLockFile::PermissionError)
        m_problem = QStringLiteral("没有权限创建锁文件“%1”").arg(shown);
    else
        m_problem = QStringLiteral("无法创建锁文件“%1”，磁盘可能已满").arg(shown);
    qWarning("timerconfig: the single-instance lock %s cannot be used; starting without it",
             qPrintable(shown));
    return false;
}

bool LockFileInstanceGuard::holderRuns(qint64 pid) const
{
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    return pid > 0 && processStartTime(pid).isValid() && !lockOfReusedProcessId(pid);
#else
    // Where a process cannot be looked at, a lock that names one is held.
    return pid > 0;
#endif
}

bool LockFileInstanceGuard::takeOverStaleLock()
{
    const QFileInfo info(m_path);
    // A read-only lock (the read-only attribute on Windows) gets its owner's
    // write permission back, so that it can be removed.
    if (info.isFile() && !info.isSymLink() && !info.isWritable())
        QFile::setPermissions(
            m_path, info.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
}

bool LockFileInstanceGuard::lockOfReusedProcessId(qint64 pid) const
{
    const QDateTime started = processStartTime(pid);
    const QDateTime written = QFileInfo(m_path).lastModified();
    // A second of leeway for clocks that count in coarser steps.
    return started.isValid() && written.isValid() && started > written.addSecs(1);
}

QString LockFileInstanceGuard::socketNameFor(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    return lockPath + QStringLiteral(".socket");
#else
    // Pipe names are not files: one of this user's lock path.
    return QStringLiteral("timerconfig-") +
           QString::number(qHash(QDir::cleanPath(lockPath).toLower()), 16);
#endif
}

QString LockFileInstanceGuard::socketName() const
{
    if (m_path.isEmpty()) return QString();
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: anybody, another user too, could create a
    // pipe of a name derived from the lock path before this user's window
    // does. The secret beside the lock, in the user's own folder, is what
    // nobody else knows.
    QByteArray secret;
    if (!readOwnFile(secretPath(), 64, &secret).isEmpty() || secret.size() != 32) return QString();
    for (const char ch : secret)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return QString();
    return socketNameFor(m_path) + QLatin1Char('-') + QString::fromLatin1(secret);
#else
    return socketNameFor(m_path);
#endif
}

namespace {
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
// The running instance's answer once it has read the request.
const QByteArray ShownReply = QByteArrayLiteral("shown\n");
}  // namespace

void LockFileInstanceGuard::listenForShowRequests(std::function<void()> show)
{
    if (m_path.isEmpty() || !m_lock || !m_lock->isLocked() || m_server) return;
#ifdef Q_OS_WIN
    // A new secret for every run, written before anybody can ask for it.
    QByteArray secret(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    if (const QString problem = replaceOwnFile(secretPath(), secret.toHex()); !problem.isEmpty()) {
        qWarning("timerconfig: a second start cannot bring this window forward: %s",
                 qPrintable(problem));
        return;
    }
#endif
    const QString name = socketName();
    // This instance holds the lock, so a socket left there is one of a
    // crashed instance.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("timerconfig: a second start cannot bring this window forward: %s",
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    // Bounded whatever connects: a few connections wait to be taken, a few
    // are open at once, each may send one short request and has a second to
    // send it, so idle or chatty connections never use up the descriptors.
    m_server->setMaxPendingConnections(ShowMaxPending);
    auto open = std::make_shared<int>(0);
    QObject::connect(
        m_server, &QLocalServer::newConnection, m_server, [server = m_server, show, open] {
            while (QLocalSocket *socket = server->nextPendingConnection()) {
                if (*open >= ShowMaxOpen) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                ++*open;
                QObject::connect(socket, &QObject::destroyed, server, [open] { --*open; });
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
                QTimer::singleShot(ShowRequestTimeoutMs, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, show] {
                    // One short request and nothing else; anything longer is dropped.
                    if (socket->bytesAvailable() > ShowRequest.size()) {
                        socket->abort();
                        socket->deleteLater();
                        return;
                    }
                    if (!socket->canReadLine()) return;
                    if (socket->readLine() == ShowRequest) {
                        show();
                        socket->write(ShownReply);
                    }
                    socket->disconnectFromServer();
                });
            }
        });
}

bool LockFileInstanceGuard::askRunningToShow(int timeoutMs)
{
    m_foregroundAllowed = 0;
    if (m_path.isEmpty()) return false;
    // A window started a moment ago may not listen yet: tried again until
    // the time is up.
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    for (;;) {
        if (const QString name = socketName(); !name.isEmpty()) {
            socket.connectToServer(name);
            if (socket.waitForConnected(int(qMax<qint64>(1, timeoutMs - elapsed.elapsed())))) break;
            socket.abort();
        }
        if (elapsed.elapsed() + 100 >= timeoutMs) return false;
        QThread::msleep(100);
    }
#ifdef Q_OS_WIN
    // Only the process the lock names is asked, and only it may then take
    // the foreground: Windows lets a window come forward when the process
    // the operator just started allows it.
    ULONG server = 0;
    qint64 holder = 0;
    QString host;
    QString application;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()),
                                     &server) ||
        !m_lock || !m_lock->getLockInfo(&holder, &host, &application) || qint64(server) != holder) {
        socket.abort();
        return false;
    }
    AllowSetForegroundWindow(server);
    m_foregroundAllowed = server;
#endif
    socket.write(ShowRequest);
    // The connection stays open until the running instance answers: a pipe
    // that its client has closed before the server accepted it is dropped
    // unread (Windows). Events are handled meanwhile, so that an instance in
    // this same process can answer.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&socket, &loop] {
        if (socket.canReadLine()) loop.quit();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!socket.canReadLine()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool shown = socket.canReadLine() && socket.readLine() == ShownReply;
    socket.abort();
    return shown;
}

void bringForward(QWidget *window)
{
    if (!window) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace timer
