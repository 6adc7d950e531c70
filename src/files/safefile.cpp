/*
 * Reads and writes the program's files so that every failure becomes a FileError: the text is in
 * the program's words and systemText holds the operating system's own message. On Unix the work
 * goes through POSIX calls on file descriptors, so a file is judged by what was actually opened
 * and errno picks the message. Elsewhere QFileInfo, QFile and QSaveFile do the work, and a few
 * Windows conditions are told apart by hand. Each public function either fills *error through
 * failWith and returns false, or clears it through succeed and returns true; error may be null.
 * Reads stop at maxSize + 1 bytes, and writeFileAtomically fills a new file beside the target and
 * renames it over the target.
 */
#include "files/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

#include "table/displaytext.h"
#include "table/systemerrors.h"

namespace timer {

namespace {

#ifdef Q_OS_WIN
// Whether another program has the file open in a way that keeps others out
// (Windows' sharing violation): for reading, or for replacing it.
bool heldByAnotherProgram(const QString &path, bool replacing)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Asks for DELETE when replacing (what renaming over the file needs) or GENERIC_READ
    // otherwise, while sharing everything itself, so the open fails on sharing grounds only when
    // another holder's sharing mode shuts this access out.
    const HANDLE handle = CreateFileW(name.c_str(), replacing ? DELETE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A successful open means nothing blocks the file; the handle is only a probe and is closed at
    // once.
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD code = GetLastError();
    // Every other error, such as a missing file or a lack of permission, counts as not held.
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}
#endif

// Always returns false, so a caller can fail and return in one step; an empty systemText is shown
// by shownFileError as the text alone.
bool failWith(FileError *error, FileError::Kind kind, const QString &text,
              const QString &systemText = QString())
{
    if (error) *error = FileError{kind, text, systemText};
    return false;
}

// Clears any earlier failure, so a FileError that is used again never carries a stale message.
bool succeed(FileError *error)
{
    if (error) *error = FileError{};
    return true;
}

#ifndef Q_OS_UNIX
// Windows calls a path it cannot use simply missing; two faults that the
// operator can mend are told apart here. True (with the error set) when a
// name of the path is longer than a folder entry may be.
bool nameTooLong(const QString &path, FileError *error)
{
    // Made absolute with forward slashes, so the split below works whichever separator the caller
    // used.
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.size() > 255) {
            failWith(error, FileError::NameTooLong, QStringLiteral("文件名或路径过长"));
            return true;
        }
    return false;
}

// True (with the error set) when a file stands where a folder of the path should be.
bool fileInPath(const QString &path, FileError *error)
{
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Walks up from the file's folder towards the root, one parent at a time.
    for (QFileInfo folder(QFileInfo(absolute).path()); !folder.isRoot();
         folder = QFileInfo(folder.path())) {
        // Missing folders are passed over; the nearest existing entry decides.
        if (!folder.exists()) continue;
        // If the nearest existing entry is a real folder, no file stands in the way.
        if (folder.isDir()) return false;
        failWith(error, FileError::BadPath, QStringLiteral("路径中有一部分不是文件夹"));
        return true;
    }
    return false;
}
#endif

#ifdef Q_OS_UNIX

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder a path names its file in ("." for a bare name).
QByteArray folderOf(const QByteArray &path)
{
    // For example "a/b/c" gives "a/b", "/x" gives "/" and a bare "x" gives ".".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

// Why a path could not be opened for reading, from the open's errno.
bool openFailed(int code, const QByteArray &path, FileError *error)
{
    const QString system = systemText(code);
    struct stat st {};
    switch (code) {
        case ENOENT:
            // lstat sees the link itself, so a link whose target is missing is told apart from a
            // path with nothing at it.
            if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
                return failWith(error, FileError::NotFound,
                                QStringLiteral("文件是一个符号链接，它指向的文件不存在"), system);
            return failWith(error, FileError::NotFound, QStringLiteral("文件不存在"), system);
        case ELOOP:
            return failWith(error, FileError::LinkLoop,
                            QStringLiteral("路径中的符号链接形成了循环"), system);
        case EACCES:
        case EPERM:
            // When even the file's attributes cannot be read, a folder on the
            // way cannot be entered.
            if (::stat(path.constData(), &st) != 0 && errno == EACCES)
                return failWith(error, FileError::AccessDenied,
                                QStringLiteral("没有进入文件所在文件夹的权限"), system);
            return failWith(error, FileError::AccessDenied, QStringLiteral("没有读取该文件的权限"),
                            system);
        case ENAMETOOLONG:
            return failWith(error, FileError::NameTooLong, QStringLiteral("文件名或路径过长"),
                            system);
        case ENOTDIR:
            return failWith(error, FileError::BadPath, QStringLiteral("路径中有一部分不是文件夹"),
                            system);
        case EISDIR:
            return failWith(error, FileError::Folder, QStringLiteral("这是一个文件夹，不是文件"),
                            system);
        // These codes come from opening something that is not a plain file, such as a device or a
        // pipe, and they share one message.
        case ENXIO:
        case ENODEV:
        case EWOULDBLOCK:
            return failWith(error, FileError::NotRegular,
                            QStringLiteral("这不是一个普通文件（而是设备、管道等）"), system);
        default:
            return failWith(error, FileError::ReadFailed, QStringLiteral("无法打开文件"), system);
    }
}

// Anything that is not a folder is reported as not regular, so callers use this only once S_ISREG
// has already failed; forWriting picks the wording for saving over the file.
bool notRegular(mode_t mode, FileError *error, bool forWriting)
{
    if (S_ISDIR(mode))
        return failWith(error, FileError::Folder,
                        forWriting ? QStringLiteral("这是一个文件夹，不能保存为文件")
                                   : QStringLiteral("这是一个文件夹，不是文件"));
    return failWith(error, FileError::NotRegular,
                    forWriting
                        ? QStringLiteral("这不是一个普通文件（而是设备、管道等），不能替换它")
                        : QStringLiteral("这不是一个普通文件（而是设备、管道等）"));
}

// Reads from fd until the end or maxSize + 1 bytes.
bool readAllFrom(int fd, qint64 maxSize, QByteArray *data, FileError *error)
{
    QByteArray buffer;
    char chunk[16384];
    // One byte past the allowed size lets the caller see an oversized input by its length without
    // reading all of it: with maxSize 100, a 5000-byte file yields 101 bytes.
    const qint64 limit = maxSize + 1;
    while (buffer.size() < limit) {
        // Each read asks for no more than the chunk and never beyond the limit.
        const size_t want = size_t(qMin<qint64>(qint64(sizeof chunk), limit - buffer.size()));
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0) {
            // A read interrupted by a signal is simply tried again.
            if (errno == EINTR) continue;
            const int code = errno;
            return failWith(error, FileError::ReadFailed, QStringLiteral("读取文件时出错"),
                            systemText(code));
        }
        // Zero bytes means the end of the input; *data is written only after the loop ends without
        // an error.
        if (n == 0) break;
        buffer.append(chunk, n);
    }
    *data = buffer;
    return succeed(error);
}

QString writeFailureText(int code)
{
    switch (code) {
        case ENOSPC:
        // A full quota gets the same message as a full disk.
        case EDQUOT:
            return QStringLiteral("写入文件时出错，磁盘已满");
        case EFBIG:
            return QStringLiteral("写入文件时出错，文件超过了允许的大小");
        case EROFS:
            return QStringLiteral("文件所在的磁盘是只读的");
        default:
            return QStringLiteral("写入文件时出错");
    }
}

// Why the new file cannot be made in `folder`, from the open's errno.
bool createFailed(int code, const QByteArray &folder, bool targetExists, bool targetWritable,
                  FileError *error)
{
    // targetExists and targetWritable let a permission error be blamed on a read-only file rather
    // than on the folder.
    const QString system = systemText(code);
    const QString shownFolder = shownPath(QFile::decodeName(folder));
    switch (code) {
        case ENOENT:
            return failWith(error, FileError::BadPath,
                            QStringLiteral("文件夹“%1”不存在").arg(shownFolder), system);
        case ENOTDIR:
            return failWith(error, FileError::BadPath,
                            QStringLiteral("“%1”不是文件夹").arg(shownFolder), system);
        case EACCES:
        case EPERM:
            if (targetExists && !targetWritable)
                return failWith(error, FileError::AccessDenied, QStringLiteral("文件是只读的"),
                                system);
            return failWith(error, FileError::AccessDenied,
                            QStringLiteral("没有在该文件夹中写入文件的权限"), system);
        case ELOOP:
            return failWith(error, FileError::LinkLoop,
                            QStringLiteral("路径中的符号链接形成了循环"), system);
        case ENAMETOOLONG:
            return failWith(error, FileError::NameTooLong, QStringLiteral("文件名或路径过长"),
                            system);
        case ENOSPC:
        case EDQUOT:
        case EROFS:
            return failWith(error, FileError::CreateFailed, writeFailureText(code), system);
        default:
            return failWith(error, FileError::CreateFailed, QStringLiteral("无法创建文件"), system);
    }
}

// Follows symbolic links from `path` to the file they lead to (which need not
// exist). Fails on a loop or an unreadable link.
bool resolveLinks(QByteArray path, QByteArray *resolved, FileError *error)
{
    // After 40 links the chain is treated as a loop and reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *resolved = path;
            return true;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // A result that fills the whole PATH_MAX buffer may have been cut short, so it is reported
        // as ENAMETOOLONG.
        if (n < 0 || n >= target.size()) {
            const int code = n < 0 ? errno : ENAMETOOLONG;
            return failWith(error, FileError::CreateFailed, QStringLiteral("无法读取符号链接"),
                            systemText(code));
        }
        target.truncate(n);
        // A relative target is taken from the link's own folder: link "/a/b/l" pointing to "c"
        // gives "/a/b/c"; the result is not made canonical.
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return failWith(error, FileError::LinkLoop, QStringLiteral("路径中的符号链接形成了循环"),
                    systemText(ELOOP));
}

bool writeAllTo(int fd, const QByteArray &bytes, int *code)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // Writes can be short, so the loop carries on from where the last write stopped.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            *code = errno;
            return false;
        }
        // A write of zero bytes is reported as ENOSPC, so the loop cannot spin for ever.
        if (n == 0) {
            *code = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

#endif  // Q_OS_UNIX

}  // namespace

QString shownFileError(const FileError &error)
{
    // With no system text, or one equal to the program's text, only the program's text is shown.
    if (error.systemText.isEmpty() || error.systemText == error.text) return error.text;
    switch (error.kind) {
        case FileError::NotFound:
        case FileError::Folder:
        case FileError::AccessDenied:
        case FileError::LinkLoop:
        case FileError::NameTooLong:
        case FileError::BadPath:
            // For these kinds the system message is shown in brackets as it is.
            return QStringLiteral("%1（%2）").arg(error.text, error.systemText);
        default:
            break;
    }
    // For other kinds the system text is mapped to a code and then to words; when words are found
    // the result reads text（words：system), otherwise text（system).
    const QString words = systemErrorWords(systemErrorCode(error.systemText));
    if (words.isEmpty()) return QStringLiteral("%1（%2）").arg(error.text, error.systemText);
    return QStringLiteral("%1（%2：%3）").arg(error.text, words, error.systemText);
}

bool readRegularFile(const QString &path, qint64 maxSize, QByteArray *data, FileError *error)
{
    // An empty path counts as a missing file without touching the disk.
    if (path.isEmpty()) return failWith(error, FileError::NotFound, QStringLiteral("文件不存在"));
#ifdef Q_OS_UNIX
    const QByteArray name = encoded(path);
    // Opened first and without blocking (a pipe with no writer would wait
    // for ever), then judged by what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return openFailed(errno, name, error);
    struct stat st {};
    // fstat checks the descriptor that was opened, not the name, so what is judged is what will be
    // read.
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return failWith(error, FileError::ReadFailed, QStringLiteral("无法读取文件"),
                        systemText(code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(st.st_mode, error, false);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking is restored for the read itself; a failure of fcntl is ignored.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool ok = readAllFrom(fd, maxSize, data, error);
    ::close(fd);
    return ok;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        // Only a path that seems missing is examined further, to tell a name that is too long or a
        // file in the path from a plain absence.
        if (nameTooLong(path, error) || fileInPath(path, error)) return false;
        return failWith(error, FileError::NotFound, QStringLiteral("文件不存在"));
    }
    if (info.isDir())
        return failWith(error, FileError::Folder, QStringLiteral("这是一个文件夹，不是文件"));
    if (!info.isFile())
        return failWith(error, FileError::NotRegular,
                        QStringLiteral("这不是一个普通文件（而是设备、管道等）"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A sharing violation gets its own message, telling the operator to close the other
        // program.
        if (heldByAnotherProgram(path, false))
            return failWith(error, FileError::AccessDenied,
                            QStringLiteral("另一个程序正在使用这个文件，请关闭那个程序后再打开"),
                            file.errorString());
        return failWith(error, FileError::AccessDenied,
                        info.isReadable() ? QStringLiteral("无法读取文件")
                                          : QStringLiteral("没有读取该文件的权限"),
                        file.errorString());
    }
    // Reads at most maxSize + 1 bytes, the same limit as the Unix path.
    const QByteArray content = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        return failWith(error, FileError::ReadFailed, QStringLiteral("读取文件时出错"),
                        file.errorString());
    *data = content;
    return succeed(error);
#endif
}

bool readStandardInput(qint64 maxSize, QByteArray *data, FileError *error)
{
#ifdef Q_OS_UNIX
    // Standard input gets the same size limit and the same error handling as a file.
    return readAllFrom(STDIN_FILENO, maxSize, data, error);
#else
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return failWith(error, FileError::ReadFailed, QStringLiteral("无法读取标准输入"),
                        in.errorString());
    *data = in.read(maxSize + 1);
    return succeed(error);
#endif
}

bool writeStandardOutput(const QByteArray &bytes, FileError *error)
{
#ifdef Q_OS_UNIX
    int code = 0;
    // A failed write to standard output is reported with the system text for errno.
    if (!writeAllTo(STDOUT_FILENO, bytes, &code))
        return failWith(error, FileError::WriteFailed, QStringLiteral("写入标准输出时出错"),
                        systemText(code));
    return succeed(error);
#else
    QFile out;
    // The flush is checked too, so data still buffered in QFile that fails to go out counts as a
    // failure.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return failWith(error, FileError::WriteFailed, QStringLiteral("写入标准输出时出错"),
                        out.errorString());
    return succeed(error);
#endif
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileError *error)
{
    // An empty path fails before anything is looked up or created.
    if (path.isEmpty())
        return failWith(error, FileError::CreateFailed, QStringLiteral("没有给出文件名"));
#ifdef Q_OS_UNIX
    QByteArray target;
    // Links are followed first, so the file a link leads to is replaced; renaming onto the link's
    // own name would replace the link instead.
    if (!resolveLinks(encoded(path), &target, error)) return false;

    struct stat old {};
    bool exists = false;
    if (::lstat(target.constData(), &old) == 0) {
        exists = true;
        // Only a regular file may be replaced; a folder, device or pipe at the target stops the
        // save before anything is created.
        if (!S_ISREG(old.st_mode)) return notRegular(old.st_mode, error, true);
    } else if (errno != ENOENT) {
        const int code = errno;
        return createFailed(code, folderOf(target), false, false, error);
    }
    const bool writable = exists && ::access(target.constData(), W_OK) == 0;
    // A read-only target is refused before any temporary file is made.
    if (exists && !writable && errno == EACCES)
        return failWith(error, FileError::AccessDenied, QStringLiteral("文件是只读的"),
                        systemText(EACCES));

    // The new file, next to the target, under a name of its own: a short one,
    // so that a long target name still leaves room for it.
    const QByteArray folder = folderOf(target);
    QByteArray temporary;
    int fd = -1;
    // Up to 100 random names are tried; O_EXCL means an existing file is never opened, and only a
    // name clash (EEXIST) leads to another try.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/.tmp-" +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                    exists ? (old.st_mode & 07777) : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    // errno still holds the code from the last failed open.
    if (fd < 0) return createFailed(errno, folder, exists, writable, error);

    // On any later failure the temporary file is closed and removed, so the target is left exactly
    // as it was.
    auto abandon = [&](FileError::Kind kind, const QString &text, int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failWith(error, kind, text, systemText(code));
    };

    if (exists) {
        // The replaced file keeps its permissions and, as far as this
        // process may give them, its owner and group (root saving over a
        // user's file leaves it the user's).
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // When the owner cannot be changed, the group alone is tried; a failure here is
            // ignored and the save goes on.
            const int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
            Q_UNUSED(ignored);
        }
        ::fchmod(fd, old.st_mode & 07777);
    }

    int code = 0;
    if (!writeAllTo(fd, bytes, &code))
        return abandon(FileError::WriteFailed, writeFailureText(code), code);
    // The data is synced to disk before the rename, so the name never points to a file whose
    // contents were lost; EINVAL and EROFS from a file system that cannot sync are not counted as
    // failures.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        code = errno;
        return abandon(FileError::WriteFailed, writeFailureText(code), code);
    }
    // close can report a write error that showed up late, so its result is checked before the
    // rename.
    if (::close(fd) != 0) {
        code = errno;
        ::unlink(temporary.constData());
        return failWith(error, FileError::WriteFailed, writeFailureText(code), systemText(code));
    }
    // rename swaps the new file in as one step; on failure the temporary file is removed and the
    // old file stays.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        code = errno;
        ::unlink(temporary.constData());
        if (code == ENAMETOOLONG)
            return failWith(error, FileError::NameTooLong, QStringLiteral("文件名或路径过长"),
                            systemText(code));
        if (code == EISDIR)
            return failWith(error, FileError::Folder,
                            QStringLiteral("这是一个文件夹，不能保存为文件"), systemText(code));
        return failWith(error, FileError::ReplaceFailed, QStringLiteral("无法替换原有的文件"),
                        systemText(code));
    }
    return succeed(error);
#else
    if (nameTooLong(path, error)) return false;
    const QFileInfo info(path);
    // A link is followed only for the checks below; QSaveFile is given the path as the caller
    // wrote it.
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : path);
    if (target.isDir())
        return failWith(error, FileError::Folder, QStringLiteral("这是一个文件夹，不能保存为文件"));
    if (target.exists() && !target.isFile())
        return failWith(error, FileError::NotRegular,
                        QStringLiteral("这不是一个普通文件（而是设备、管道等），不能替换它"));
    // QSaveFile writes into a file of its own and replaces the target only on commit.
    QSaveFile file(path);
    // Unbuffered, so that a short write shows in write()'s result.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The open failure is explained by the state of the target's folder: missing, not a
        // folder, or not writable.
        const QFileInfo folder(target.absolutePath());
        if (!folder.exists())
            return failWith(error, FileError::BadPath,
                            QStringLiteral("文件夹“%1”不存在").arg(shownPath(folder.filePath())),
                            file.errorString());
        if (!folder.isDir())
            return failWith(error, FileError::BadPath,
                            QStringLiteral("“%1”不是文件夹").arg(shownPath(folder.filePath())),
                            file.errorString());
        QString why;
        if (target.exists() && !target.isWritable())
            why = QStringLiteral("文件是只读的");
        else if (!folder.isWritable())
            why = QStringLiteral("没有在该文件夹中写入文件的权限");
        else
            why = QStringLiteral("无法创建文件");
        return failWith(error, FileError::CreateFailed, why, file.errorString());
    }
    // The file size is compared as well, so a write that reported success but stored less is
    // caught.
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError ||
        file.size() != bytes.size()) {
        const QString system = file.errorString();
        // cancelWriting throws the partial file away; the target is not touched.
        file.cancelWriting();
        return failWith(error, FileError::WriteFailed,
                        QStringLiteral("写入文件时出错，磁盘可能已满"), system);
    }
    if (!file.commit()) {
        // Windows cannot replace a file that another program holds open.
        if (file.error() == QFileDevice::RenameError && heldByAnotherProgram(path, true))
            return failWith(error, FileError::ReplaceFailed,
                            QStringLiteral("另一个程序正在使用原有的文件，请关闭那个程序后再保存"),
                            file.errorString());
        return failWith(error,
                        file.error() == QFileDevice::RenameError ? FileError::ReplaceFailed
                                                                 : FileError::WriteFailed,
                        file.error() == QFileDevice::RenameError
                            ? QStringLiteral("无法替换原有的文件")
                            : QStringLiteral("写入文件时出错，磁盘可能已满"),
                        file.errorString());
    }
    return succeed(error);
#endif
}

bool folderTakesNewFiles(const QString &folder)
{
    // An empty name or anything that is not a folder counts as taking no files.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    // QTemporaryFile replaces the XXXXXX with a unique part, so no existing file is opened or
    // overwritten.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".timerconfig-probe-XXXXXX")));
    probe.setAutoRemove(true);
    // The probe is removed again when it goes out of scope, so only the success of the open is
    // kept.
    return probe.open();
}

}  // namespace timer
