// Whole-file reads and writes against real files in a temporary folder: pipes,
// device nodes, folders, links, long names, a file size limit and files of
// another user.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "files/safefile.h"
#include "files/settingsfile.h"
#include "support/fixtures.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace timer;

// Qt Test runs each private slot as one test; a slot ending in _data fills the table of rows for
// the slot of the same name, which takes its columns with QFETCH and compares against them with
// QTEST.
class TestSafeFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readRefused_data();
    void readRefused();
    void readBounded();
    void writeRefused_data();
    void writeRefused();
    void writeFollowsALink();
    void writeKeepsModeAndOwner();
    void writeUnderSizeLimit();
    void settingsJobsUseTheSameRules();
    void heldByAnotherProgram_data();
    void heldByAnotherProgram();
};

namespace {

// Builds one kind of path in `dir`; returns the path, or an empty string with
// *skip set when this system or user cannot make it.
QString makeEntry(const QTemporaryDir &dir, const QString &kind, QString *skip)
{
    // Every kind uses the same name, "entry", except "locked folder" and "long name", so each test
    // row starts from an empty temporary folder with one thing in it.
    const QString path = dir.filePath(QStringLiteral("entry"));
    if (kind == QLatin1String("missing")) return path;
    // An empty path here means the folder could not be made; callers check for that with QVERIFY.
    if (kind == QLatin1String("folder")) return QDir().mkdir(path) ? path : QString();
#ifdef Q_OS_UNIX
    // The POSIX calls below take the path in the local 8-bit encoding that QFile::encodeName
    // gives.
    const QByteArray native = QFile::encodeName(path);
    // A pipe with no process at the other end: a plain open for reading would block until a writer
    // appears, which readRefused times.
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0644) == 0 ? path : QString();
    if (kind == QLatin1String("device")) {
        // mknod for a character device needs root, so other users skip the row rather than fail
        // it.
        if (geteuid() != 0) {
            *skip = QStringLiteral("only root can make a device node");
            return QString();
        }
        // A copy of /dev/null: reading it gives nothing, replacing it would be harm.
        return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : QString();
    }
    // Two links that point at each other, so resolving either one never ends and the system
    // reports a loop; the second link is made only if the first one succeeded.
    if (kind == QLatin1String("loop")) {
        const QByteArray other = QFile::encodeName(dir.filePath(QStringLiteral("other")));
        return ::symlink(other.constData(), native.constData()) == 0 &&
                       ::symlink(native.constData(), other.constData()) == 0
                   ? path
                   : QString();
    }
    // The relative target "nowhere" does not exist in the folder, so the link itself exists but
    // what it points at does not.
    if (kind == QLatin1String("dangling"))
        return ::symlink("nowhere", native.constData()) == 0 ? path : QString();
    // Root is not stopped by folder permissions, so the refusal could not be shown and the row is
    // skipped.
    if (kind == QLatin1String("locked folder")) {
        if (geteuid() == 0) {
            *skip = QStringLiteral("root enters every folder");
            return QString();
        }
        const QString folder = dir.filePath(QStringLiteral("locked"));
        // The file is written while the folder is still open; the chmod to 0600 then removes the
        // search bit, so the file exists but cannot be reached by a non-root user.
        if (!QDir().mkdir(folder) || !writeAll(folder + QStringLiteral("/x.bin"), "x"))
            return QString();
        ::chmod(QFile::encodeName(folder).constData(), 0600);
        return folder + QStringLiteral("/x.bin");
    }
#endif
    // A regular file named "entry" is then used as if it were a folder, so the path "entry/x.bin"
    // has a part that is not a folder.
    if (kind == QLatin1String("file in path")) {
        writeAll(path, "plain");
        return path + QStringLiteral("/x.bin");
    }
    // 300 characters is longer than the 255-byte name limit of common file systems.
    if (kind == QLatin1String("long name")) return dir.filePath(QString(300, QLatin1Char('n')));
    *skip = QStringLiteral("not on this system");
    return QString();
}

}  // namespace

// Each row gives the kind of entry for makeEntry, the FileError kind expected and the exact
// message shown to the user.
void TestSafeFiles::readRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing" << int(FileError::NotFound) << "文件不存在";
    QTest::newRow("folder") << "folder" << int(FileError::Folder) << "这是一个文件夹，不是文件";
    QTest::newRow("fifo without writer")
        << "fifo" << int(FileError::NotRegular) << "这不是一个普通文件（而是设备、管道等）";
    QTest::newRow("device node") << "device" << int(FileError::NotRegular)
                                 << "这不是一个普通文件（而是设备、管道等）";
    QTest::newRow("link loop") << "loop" << int(FileError::LinkLoop)
                               << "路径中的符号链接形成了循环";
    // A dangling link counts as NotFound, like a missing file, but gets its own message that names
    // the link.
    QTest::newRow("dangling link")
        << "dangling" << int(FileError::NotFound) << "文件是一个符号链接，它指向的文件不存在";
    QTest::newRow("folder not enterable")
        << "locked folder" << int(FileError::AccessDenied) << "没有进入文件所在文件夹的权限";
    QTest::newRow("a file in the path")
        << "file in path" << int(FileError::BadPath) << "路径中有一部分不是文件夹";
    QTest::newRow("name too long")
        << "long name" << int(FileError::NameTooLong) << "文件名或路径过长";
}

// For each refused kind the read must fail quickly, leave the output buffer alone and report the
// expected kind and message.
void TestSafeFiles::readRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString skip;
    const QString path = makeEntry(dir, kind, &skip);
    // A skip reason from makeEntry takes priority over an empty path, so a system that cannot
    // build the entry skips the row instead of failing it.
    if (!skip.isEmpty()) QSKIP(qPrintable(skip));
    QVERIFY(!path.isEmpty());

    // The clock catches a read that blocks on the pipe waiting for a writer; 20000 ms is far
    // longer than a refusal needs.
    QElapsedTimer clock;
    clock.start();
    // A known value in the buffer shows that a failed read writes nothing into it.
    QByteArray data("untouched");
    FileError error;
    QVERIFY(!readRegularFile(path, 1000, &data, &error));
    QVERIFY2(clock.elapsed() < 20000, "the read waited");
    QTEST(int(error.kind), "error");
    QTEST(error.text, "text");
    QCOMPARE(data, QByteArray("untouched"));
    // The system part of the error must not be the generic "Unknown error" text that the C library
    // gives for an error number it does not recognize.
    QVERIFY(!error.systemText.contains(QLatin1String("Unknown error")));
#ifdef Q_OS_UNIX
    // The search bit is given back so QTemporaryDir can remove the locked folder and its file when
    // dir goes out of scope.
    if (kind == QLatin1String("locked folder"))
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0700);
#endif
}

// readRegularFile stops after the limit plus one byte, so a caller can tell a file over the limit
// from one that fits exactly.
void TestSafeFiles::readBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QVERIFY(writeAll(path, QByteArray(5000, 'x')));
    QByteArray data;
    FileError error;
    QVERIFY(readRegularFile(path, 100, &data, &error));
    QCOMPARE(data.size(), 101);  // one more than asked: the caller sees "larger"
    // With the limit equal to the file size the read gets all 5000 bytes and no extra one, because
    // the file ends there.
    QVERIFY(readRegularFile(path, 5000, &data, &error));
    QCOMPARE(data.size(), 5000);
    QVERIFY(error.ok());
}

// Writes use their own messages for a folder or a non-regular file, since here the problem is that
// the entry cannot be replaced.
void TestSafeFiles::writeRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    const QString notRegular = QStringLiteral("这不是一个普通文件（而是设备、管道等），不能替换它");
    QTest::newRow("fifo") << "fifo" << int(FileError::NotRegular) << notRegular;
    QTest::newRow("device node") << "device" << int(FileError::NotRegular) << notRegular;
    QTest::newRow("folder") << "folder" << int(FileError::Folder)
                            << "这是一个文件夹，不能保存为文件";
    QTest::newRow("link loop") << "loop" << int(FileError::LinkLoop)
                               << "路径中的符号链接形成了循环";
    QTest::newRow("name too long")
        << "long name" << int(FileError::NameTooLong) << "文件名或路径过长";
}

// A refused atomic write must report the expected error, create no temporary file and leave the
// existing entry exactly as it was.
void TestSafeFiles::writeRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString skip;
    const QString path = makeEntry(dir, kind, &skip);
    if (!skip.isEmpty()) QSKIP(qPrintable(skip));
    QVERIFY(!path.isEmpty());
    // Hidden and System are included so that a leftover temporary file with a dot name would also
    // show up in the comparison.
    const QStringList before =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
#ifdef Q_OS_UNIX
    // lstat, not stat, so a link is compared as the link itself; for "long name" lstat fails,
    // existed is false and only the listing is checked.
    struct stat was {};
    const bool existed = ::lstat(QFile::encodeName(path).constData(), &was) == 0;
#endif

    FileError error;
    QVERIFY(!writeFileAtomically(path, "new content", &error));
    QTEST(int(error.kind), "error");
    QTEST(error.text, "text");
    // Nothing replaced, nothing left behind.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             before);
#ifdef Q_OS_UNIX
    struct stat now {};
    if (existed) {
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &now), 0);
        QCOMPARE(now.st_mode, was.st_mode);
        // The same inode shows the entry was not replaced by a rename, even if its type and mode
        // match.
        QCOMPARE(now.st_ino, was.st_ino);
    }
#endif
}

// Writing through a symbolic link replaces the file it points at and leaves the link in place.
void TestSafeFiles::writeFollowsALink()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links are a Unix matter here");
#else
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/program.csv"));
    QVERIFY(writeAll(target, "old"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    // The link holds the relative target "real/program.csv", which the system resolves from the
    // link's own folder.
    QVERIFY(QFile::link(QStringLiteral("real/program.csv"), link));

    FileError error;
    QVERIFY2(writeFileAtomically(link, "new content", &error), qPrintable(error.text));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), QByteArray("new content"));
    // Only program.csv remains in "real", so the temporary file that the write made next to the
    // target was renamed over it or removed.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"program.csv"});
#endif
}

// Replacing an existing file keeps its permission bits and owner; a new file gets the default
// mode.
void TestSafeFiles::writeKeepsModeAndOwner()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and modes are a Unix matter here");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.bin"));
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(writeAll(path, "old"));
    // 0640 differs from the default 0644, so a write that dropped the old mode would be caught.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    const bool root = geteuid() == 0;
    // As root: the file of another user (nobody) stays that user's.
    if (root) QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    struct stat was {};
    QCOMPARE(::stat(native.constData(), &was), 0);

    FileError error;
    QVERIFY2(writeFileAtomically(path, "new", &error), qPrintable(error.text));
    struct stat now {};
    QCOMPARE(::stat(native.constData(), &now), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file type bits.
    QCOMPARE(now.st_mode & 07777, mode_t(0640));
    QCOMPARE(now.st_uid, was.st_uid);
    QCOMPARE(now.st_gid, was.st_gid);
    QCOMPARE(readAll(path), QByteArray("new"));

    // A new file gets the usual permissions (0666 less the umask).
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    QVERIFY(writeFileAtomically(fresh, "x", &error));
    ::umask(mask);
    // With umask 022 a new file gets 0666 & ~022 = 0644: read and write for the owner, read for
    // group and others.
    QCOMPARE(QFileInfo(fresh).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
#endif
}

// A process file size limit makes the temporary file's write fail part way; the old file must
// survive untouched.
void TestSafeFiles::writeUnderSizeLimit()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit per process (Unix)");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.csv"));
    QVERIFY(writeAll(path, "the old sheet"));

    // The current limits are saved so both can be restored exactly; only the soft limit is
    // lowered, which a normal user may raise again up to the unchanged hard limit.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // else the signal ends the test
    rlimit small = saved;
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    FileError error;
    // 5000 bytes crosses the 1000-byte limit, so with SIGXFSZ ignored the write call fails with an
    // error instead of ending the process.
    const bool ok = writeFileAtomically(path, QByteArray(5000, 'x'), &error);
    // Limit and handler are restored before any check, because a failing QVERIFY returns at once
    // and would leave them in force for the following tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    QCOMPARE(int(error.kind), int(FileError::WriteFailed));
    QCOMPARE(error.text, QStringLiteral("写入文件时出错，文件超过了允许的大小"));
    QVERIFY(!error.systemText.isEmpty());
    // The old content and a listing with only sheet.csv show that the half-written temporary file
    // was removed and never renamed over the target.
    QCOMPARE(readAll(path), QByteArray("the old sheet"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sheet.csv"});
#endif
}

// The settings file's save and open go through the same rules.
void TestSafeFiles::settingsJobsUseTheSameRules()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a pipe in the file system (Unix)");
#else
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("program.bin"));
    // A pipe named like a settings file, so the jobs meet it where a regular file is expected.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    SaveSettingsJob save;
    save.setFileName(fifo);
    save.setPort(QStringLiteral("COM1"));
    // start returns false and reports CreateError; the job does not open the pipe for writing.
    QVERIFY(!save.start());
    QCOMPARE(int(save.error()), int(SaveSettingsJob::CreateError));
    // The pipe still exists and is still not a regular file, so it was not replaced by the refused
    // save.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());

    LoadSettingsJob load;
    load.setFileName(fifo);
    // The load job reports ReadError with the same message readRegularFile gives for a non-regular
    // file.
    QVERIFY(!load.start());
    QCOMPARE(int(load.error()), int(LoadSettingsJob::ReadError));
    QCOMPARE(load.errorString(), QStringLiteral("这不是一个普通文件（而是设备、管道等）"));

    // A port text with a placeholder in it is shown as it is.
    save.setFileName(dir.filePath(QStringLiteral("x.bin")));
    // The port text holds a %1 placeholder and an escape character, and is refused as a port name.
    save.setPort(QStringLiteral("COM%1\x1b[2J"));
    QVERIFY(!save.start());
    // The message shows the text as given: %1 is not replaced and the escape character is written
    // out as the characters \x1b.
    QCOMPARE(save.errorString(), QStringLiteral("串口“COM%1\\x1b[2J”不是COM1～COM18中的串口"));
#endif
}

// On Windows a file that another program holds open without sharing it
// cannot be read or replaced: the message says so and what to do; the old
// file stays as it was.
void TestSafeFiles::heldByAnotherProgram_data()
{
    // write picks writeFileAtomically for the row, read picks readRegularFile; text is the message
    // expected for that operation.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("text");
    QTest::newRow("read") << false << "另一个程序正在使用这个文件，请关闭那个程序后再打开";
    QTest::newRow("replace") << true << "另一个程序正在使用原有的文件，请关闭那个程序后再保存";
}

void TestSafeFiles::heldByAnotherProgram()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps a file from others while it is open");
#else
    QFETCH(bool, write);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.bin"));
    QVERIFY(writeAll(path, "old content"));
    // Held as another program holds it: open, sharing nothing.
    const HANDLE held = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Share mode 0 in the CreateFileW call means no other open of the file may succeed while this
    // handle is open.
    QVERIFY(held != INVALID_HANDLE_VALUE);
    FileError error;
    QByteArray data;
    const bool ok = write ? writeFileAtomically(path, "new content", &error)
                          : readRegularFile(path, 1000, &data, &error);
    // The handle is closed before any check, so an early return cannot keep the file held, and
    // readAll below can open it.
    CloseHandle(held);
    QVERIFY(!ok);
    QCOMPARE(error.text, text);
    // The shown message may add more after the text, but it must begin with it.
    QVERIFY(shownFileError(error).startsWith(text));
    QCOMPARE(readAll(path), QByteArray("old content"));
    // Only held.bin remains, so a refused replace left no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"held.bin"});
#endif
}

// Builds a main function with a QCoreApplication, with no GUI, that runs every test slot of
// TestSafeFiles.
QTEST_GUILESS_MAIN(TestSafeFiles)
#include "tst_safefiles.moc"
