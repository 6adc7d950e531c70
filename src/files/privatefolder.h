#pragma once
// A folder that belongs to this user alone.
//
// The copy of unsaved work, the single-instance lock and its socket are kept
// only in such a folder: a real folder (not a link) owned by the user the
// program runs as, that nobody else may write to, under folders that nobody
// else can rename or replace (the user's own or root's; a folder that others
// may write to only with the sticky bit, as /tmp). Run as root with another
// user's HOME, the folder in that home belongs to the other user and is
// refused, so nothing of root's is ever written where that user can plant a
// link.
//
// Where the system has no such owners (Windows, whose application data folders
// are in the user's own profile), a folder that exists or can be made is good.

#include <QString>

namespace timer {

// Whether `folder` is such a folder, as it is now: empty when it is, else why
// not, in the program's words. Nothing is made or changed.
QString privateFolderProblem(const QString &folder);

// When the nearest folder of `path` that exists (path itself included)
// belongs to another user (not this one, not root): why nothing may be made
// there, in the program's words. Empty otherwise, and always off Unix.
QString foreignFolderProblem(const QString &path);

// Makes `folder` (and the folders above it) when missing, takes group and
// other permissions off it when it is the user's own real folder (one made
// with the umask's permissions by an earlier version, say), then checks it as
// privateFolderProblem() does.
QString makePrivateFolder(const QString &folder);

// The folders that the XDG variables name count only as absolute paths: a
// relative one (which would depend on the working folder) is dropped from
// the environment, so that the usual folder is used. Called at start-up,
// before any folder is looked up.
void ignoreRelativeDataFolders();

}  // namespace timer
