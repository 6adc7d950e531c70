#pragma once
// Reading and writing whole files without harm.
//
// Reading opens the path first, without blocking, and then looks at what the
// open descriptor is: only a regular file is read, so a pipe, a device or a
// folder is refused at once, even one swapped in after any earlier look at the
// path. At most a given number of bytes is read.
//
// Writing goes to a new file next to the target, which takes the target's
// place only once every byte is written and on the disk; a failed write leaves
// the old file as it was and no temporary file behind. A target that exists
// and is not a regular file (a device, a pipe, a folder) is never replaced; a
// symbolic link is followed and the file it leads to is replaced. A replaced
// file keeps its permissions and, where the process may set it, its owner.
//
// Failures are told in the program's words (Chinese, without the file name)
// and, apart from that, in the system's own words.

#include <QByteArray>
#include <QString>

namespace timer {

struct FileError {
    enum Kind {
        NoError,
        NotFound,      // no such file (or a link that leads nowhere)
        Folder,        // the path is a folder
        NotRegular,    // a device, a pipe, a socket
        AccessDenied,  // no permission (for the file or a folder on the way)
        LinkLoop,      // symbolic links that lead round in a circle
        BadPath,       // a part of the path is not a folder, or a folder is missing
        NameTooLong,   // the name or the path is longer than the system allows
        TooLarge,      // more than the caller takes
        ReadFailed,    // reading failed (device error)
        CreateFailed,  // the new file cannot be made next to the target
        WriteFailed,   // writing failed: disk full, file size limit, device error
        ReplaceFailed  // the target cannot be replaced by the written file
    };
    Kind kind = NoError;
    QString text;        // the program's words, e.g. "这是一个文件夹，不是文件"
    QString systemText;  // the system's words, e.g. "No space left on device"; may be empty

    bool ok() const { return kind == NoError; }
};

// A file error as a message shows it: the program's words, then the system's
// reason in Chinese with the system's own words, "写入文件时出错，磁盘可能已满
// （磁盘空间不足：No space left on device）"; where the program's words name
// the reason already ("文件不存在"), the system's words alone stand beside them.
QString shownFileError(const FileError &error);

// Reads the regular file at `path`, at most maxSize + 1 bytes, into *data (so
// that data->size() > maxSize tells a file larger than maxSize).
[[nodiscard]] bool readRegularFile(const QString &path, qint64 maxSize, QByteArray *data,
                                   FileError *error);

// Reads standard input, at most maxSize + 1 bytes.
[[nodiscard]] bool readStandardInput(qint64 maxSize, QByteArray *data, FileError *error);

// Writes `bytes` as the whole content of `path`, atomically (see above).
[[nodiscard]] bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                                       FileError *error);

// Writes `bytes` to standard output, all of them, and says so when it cannot
// (a full disk, a closed pipe, /dev/full).
[[nodiscard]] bool writeStandardOutput(const QByteArray &bytes, FileError *error);

// Whether a new file can really be made in `folder`: a small file is created
// there and removed again. Permission bits and attributes do not tell it (on
// Windows the folder's access list decides, and Program Files refuses a
// normal user whatever its attributes say).
bool folderTakesNewFiles(const QString &folder);

}  // namespace timer
