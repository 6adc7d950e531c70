/*
 * Windows side of the program's own-file helpers. They look at what stands at a path without
 * following links, replace a file by writing a fresh temporary beside it and renaming it over,
 * read a regular file up to a size bound, remove a file or link, and turn Windows error codes into
 * display text. Handle closes a handle on every early return, which keeps the write and read paths
 * short. Each failure carries the code Windows reported through windowsReason, so callers only
 * test for an empty result.
 */
#include "files/ownfile.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <string>

#include "table/displaytext.h"

namespace timer {

namespace {

std::wstring native(const QString &path)
{
    // Relative paths are made absolute against the current directory before the wide-character
    // calls see them.
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
}

// A handle closed when it goes out of scope.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    // Code that closes a handle itself must set h back to INVALID_HANDLE_VALUE, or it is closed a
    // second time here.
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

QString windowsReason(unsigned long code)
{
    QString words;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            words = QStringLiteral("文件不存在");
            break;
        case ERROR_PATH_NOT_FOUND:
            words = QStringLiteral("路径不存在");
            break;
        case ERROR_ACCESS_DENIED:
            words = QStringLiteral("拒绝访问");
            break;
        case ERROR_WRITE_PROTECT:
            words = QStringLiteral("磁盘被写保护");
            break;
        case ERROR_SHARING_VIOLATION:
            words = QStringLiteral("文件正被另一个程序使用，请关闭那个程序后重试");
            break;
        case ERROR_LOCK_VIOLATION:
            words = QStringLiteral("文件被另一个程序锁定");
            break;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            words = QStringLiteral("磁盘空间不足");
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            words = QStringLiteral("文件已存在");
            break;
        case ERROR_CANT_ACCESS_FILE:
        case ERROR_CANT_RESOLVE_FILENAME:
            words = QStringLiteral("无法通过链接访问文件");
            break;
        default:
            words = QStringLiteral("系统错误");
            break;
    }
    // Unknown codes get the generic words but still show their number.
    return QStringLiteral("%1（Windows 错误 %2）").arg(words).arg(code);
}

OwnFileState ownFileState(const QString &path)
{
    OwnFileState state;
    // GetFileAttributesW() describes a link itself, not what it leads to.
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // A missing path and an unreachable one both leave every flag false.
    if (attributes == INVALID_FILE_ATTRIBUTES) return state;
    state.exists = true;
    state.folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    state.reparsePoint = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    state.readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    return state;
}

QString ownFileProblem(const QString &path)
{
    const OwnFileState state = ownFileState(path);
    // A junction has both the folder and the reparse bits; testing the link first reports it as a
    // link.
    if (state.reparsePoint)
        return QStringLiteral("“%1”是一个链接（符号链接或目录联接），不是普通文件")
            .arg(shownPath(path));
    if (state.folder) return QStringLiteral("“%1”是一个文件夹，不是文件").arg(shownPath(path));
    // Empty both for nothing at the path and for a regular file, read-only or not.
    return QString();
}

QString replaceOwnFile(const QString &path, const QByteArray &content)
{
    if (const QString problem = ownFileProblem(path); !problem.isEmpty())
        return problem + QStringLiteral("，为安全起见不写入");
    const QFileInfo target(path);
    // The new file next to the old one, under a name nobody had before:
    // CREATE_NEW fails on anything already there, a link included.
    std::wstring temporary;
    Handle file;
    DWORD error = 0;
    // Up to 100 random names, retried only on a name clash; any other error ends the loop at once.
    // The random part is 32 bits as 8 zero-padded hex digits, as in ".name.0000abcd.tmp".
    for (int attempt = 0; attempt < 100 && file.h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = native(target.dir().filePath(
            QStringLiteral(".%1.%2.tmp")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        // Share mode 0 keeps every other opener out while the temporary is written.
        file.h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        error = GetLastError();
        if (file.h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
    }
    if (file.h == INVALID_HANDLE_VALUE)
        return QStringLiteral("无法在文件夹“%1”中写入文件：%2")
            .arg(shownPath(target.path()), windowsReason(error));

    // A successful CreateFileW can leave a nonzero last error, so it is cleared before writing.
    error = 0;
    for (qsizetype done = 0; done < content.size() && !error;) {
        DWORD written = 0;
        // At most 1 MiB (1<<20 bytes) per call keeps the count within a DWORD; 2.5 MiB goes in
        // three writes of 1, 1 and 0.5 MiB.
        const DWORD chunk = DWORD(std::min<qsizetype>(content.size() - done, 1 << 20));
        // A write that reports success but writes nothing is taken as a full disk, so the loop
        // cannot spin forever.
        if (!WriteFile(file.h, content.constData() + done, chunk, &written, nullptr))
            error = GetLastError();
        else if (written == 0)
            error = ERROR_DISK_FULL;
        done += written;
    }
    // On the disk before the rename: a power cut leaves the old file or the
    // new one, never an empty one.
    if (!error && !FlushFileBuffers(file.h)) error = GetLastError();
    // The exclusive handle must be closed before the rename, and h is reset so Handle does not
    // close it again.
    CloseHandle(file.h);
    file.h = INVALID_HANDLE_VALUE;
    if (error) {
        // The temporary goes, and the old file is untouched.
        DeleteFileW(temporary.c_str());
        return QStringLiteral("写入文件时出错，磁盘可能已满：%1").arg(windowsReason(error));
    }

    // A read-only file would refuse to be replaced.
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    // The read-only bit is put back at 462 when the move fails.
    if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // REPLACE_EXISTING replaces whatever entry stands at the name, a link included, rather than
    // writing through it.
    if (!MoveFileExW(temporary.c_str(), name.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileW(temporary.c_str());
        if (readOnly) SetFileAttributesW(name.c_str(), attributes);
        return QStringLiteral("写入文件时出错：%1").arg(windowsReason(error));
    }
    return QString();
}

QString readOwnFile(const QString &path, qint64 maxSize, QByteArray *content)
{
    // Opened as what stands there: a link is opened itself and then refused.
    Handle file;
    // BACKUP_SEMANTICS lets a folder be opened, so it gets the "not a regular file" message
    // instead of an open error.
    file.h =
        CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file.h == INVALID_HANDLE_VALUE)
        return QStringLiteral("无法读取文件：%1").arg(windowsReason(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.h, &info))
        return QStringLiteral("无法读取文件：%1").arg(windowsReason(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("这是一个链接（符号链接或目录联接），不是普通文件");
    // GetFileType turns away pipes and devices that pass the attribute tests.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file.h) != FILE_TYPE_DISK)
        return QStringLiteral("这不是一个普通文件");
    QByteArray read;
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // One byte more than min(size, maxSize), so a too-large file shows itself. With maxSize 1024
    // and a 5000-byte file, 1025 bytes are read and the caller sees more than 1024.
    read.resize(std::min(size, maxSize) + 1);
    qint64 done = 0;
    while (done < read.size()) {
        DWORD got = 0;
        if (!ReadFile(file.h, read.data() + done, DWORD(read.size() - done), &got, nullptr))
            return QStringLiteral("读取文件时出错：%1").arg(windowsReason(GetLastError()));
        // End of file comes early when the file shrank; truncate keeps only the bytes actually
        // read.
        if (got == 0) break;
        done += got;
    }
    read.truncate(done);
    *content = read;
    return QString();
}

bool removeOwnFile(const QString &path)
{
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // A missing file or path counts as removed; any other failure to look does not.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (folder && !link) return false;  // a real folder is nobody's copy
    // Attributes set on a link would land on what it leads to.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) && !link;
    if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // A link to a folder (a junction) goes as a folder entry, the rest as a file.
    const bool removed = folder ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str());
    // The read-only bit is restored only when deletion failed.
    if (!removed && readOnly) SetFileAttributesW(name.c_str(), attributes);
    // Also true when deletion failed but the entry is gone anyway.
    return removed || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace timer

#endif
