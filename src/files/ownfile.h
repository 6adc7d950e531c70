#pragma once
// Files of the program's own in the user's private folder on Windows: the
// recovery copy, the secret of the show pipe.
//
// Nothing here goes through a symbolic link, a junction or any other reparse
// point: what stands at a path is looked at with FILE_FLAG_OPEN_REPARSE_POINT
// and refused when it is one. A file is replaced whole: the new content goes
// to a fresh file next to it (CREATE_NEW, written through to the disk), which
// is then renamed over it; the rename replaces whatever entry is there and
// never follows it. A read-only file of the user's own is replaced or removed
// all the same: it is the program's own file, made read-only by someone.
//
// On other systems these functions do not exist: recovery.cpp has the Unix
// counterparts (O_NOFOLLOW, mkstemp and rename).

#include <QByteArray>
#include <QString>

#ifdef Q_OS_WIN

namespace timer {

// What stands at a path, seen without following it.
struct OwnFileState {
    bool exists = false;
    bool folder = false;
    bool reparsePoint = false;  // a symbolic link, a junction, a mount point
    bool readOnly = false;
};
OwnFileState ownFileState(const QString &path);

// Why `path` may not be written or read as the program's own file (a link, a
// folder); empty when it may (a regular file, or nothing there yet).
QString ownFileProblem(const QString &path);

// Replaces the content of `path` as described above. Empty on success, else
// why not, in the program's words; the old file is then left as it was.
QString replaceOwnFile(const QString &path, const QByteArray &content);

// Reads the regular file at `path`, at most maxSize + 1 bytes. Empty on
// success, else why not.
QString readOwnFile(const QString &path, qint64 maxSize, QByteArray *content);

// Removes the file at `path`, read-only or not; a link is removed itself, its
// target is never touched. True when nothing is there afterwards.
bool removeOwnFile(const QString &path);

// A reason Windows gave, as the program shows it: the Chinese words with the
// error number, "拒绝访问（Windows 错误 5）".
QString windowsReason(unsigned long code);

}  // namespace timer

#endif
