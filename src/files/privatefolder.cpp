#include "files/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "files/ownfile.h"
#include "table/displaytext.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#endif

namespace timer {

namespace {

// Folder names may hold anything, line feeds included.
QString shown(const QString &path)
{
    return shownPath(path);
}

#ifdef Q_OS_UNIX

// Why a folder above ours lets someone else replace or rename what is in it.
QString ancestorProblem(const QString &folder)
{
    // The folders above are taken as the system resolves them: a link among
    // them (/home -> /usr/home) is the system's or the user's own set-up.
    char resolved[PATH_MAX];
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
    if (!::realpath(parent.constData(), resolved))
        return QStringLiteral("找不到文件夹“%1”").arg(shown(QFileInfo(folder).absolutePath()));
    QString path = QFile::decodeName(resolved);
    const uid_t me = ::geteuid();
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringLiteral("找不到文件夹“%1”").arg(shown(path));
        const bool others =
            (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid());
        if ((st.st_uid != me && st.st_uid != 0) || (others && !(st.st_mode & S_ISVTX)))
            return QStringLiteral("文件夹“%1”可以被其他用户改动").arg(shown(path));
        if (path == QLatin1String("/")) return QString();
        path = QFileInfo(path).path();
    }
}

// When the nearest folder of path that exists (path itself included)
// belongs to a user other than this one and root: why nothing may be made in
// it. Empty otherwise.
QString foreignOwner(const QString &path)
{
    QString existing = path;
    struct stat st {};
    while (::lstat(QFile::encodeName(existing).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return QString();
        const QString up = QFileInfo(existing).path();
        if (up == existing) return QString();
        existing = up;
    }
    if (st.st_uid == ::geteuid() || st.st_uid == 0) return QString();
    return QStringLiteral("文件夹“%1”属于另一个用户（用户号 %2），不属于当前用户（用户号 %3）")
        .arg(shown(existing))
        .arg(st.st_uid)
        .arg(::geteuid());
}

#endif

}  // namespace

QString privateFolderProblem(const QString &folder)
{
    if (folder.isEmpty()) return QStringLiteral("找不到用户的应用程序数据文件夹");
#ifdef Q_OS_UNIX
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0)
        return QStringLiteral("文件夹“%1”不存在").arg(shown(absolute));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("“%1”是一个符号链接，不是真正的文件夹").arg(shown(absolute));
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("“%1”不是文件夹").arg(shown(absolute));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("文件夹“%1”属于另一个用户（用户号 %2），不属于当前用户（用户号 %3）")
            .arg(shown(absolute))
            .arg(st.st_uid)
            .arg(::geteuid());
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("文件夹“%1”可以被其他用户写入").arg(shown(absolute));
    return ancestorProblem(absolute);
#elif defined(Q_OS_WIN)
    // The profile's folders are the user's own; what can stand in the way is
    // a link or a junction leading elsewhere.
    const OwnFileState state = ownFileState(folder);
    if (!state.exists) return QStringLiteral("文件夹“%1”不存在").arg(shown(folder));
    if (state.reparsePoint)
        return QStringLiteral("“%1”是一个链接（符号链接或目录联接），不是真正的文件夹")
            .arg(shown(folder));
    if (!state.folder) return QStringLiteral("“%1”不是文件夹").arg(shown(folder));
    return QString();
#else
    return QFileInfo(folder).isDir() ? QString()
                                     : QStringLiteral("文件夹“%1”不存在").arg(shown(folder));
#endif
}

QString foreignFolderProblem(const QString &path)
{
#ifdef Q_OS_UNIX
    return path.isEmpty() ? QString() : foreignOwner(QFileInfo(path).absoluteFilePath());
#else
    Q_UNUSED(path);
    return QString();
#endif
}

QString makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty()) return privateFolderProblem(folder);
#ifdef Q_OS_UNIX
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QByteArray name = QFile::encodeName(absolute);
    // Nothing is made in a folder that belongs to another user: root with
    // another user's HOME would leave folders there that the user could no
    // longer use.
    if (const QString foreign = foreignOwner(absolute); !foreign.isEmpty()) return foreign;
    // mkdir() never follows a link planted in the folder's place.
    QDir().mkpath(QFileInfo(absolute).path());
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("无法创建文件夹“%1”").arg(shown(absolute));
    struct stat st {};
    // The user's own real folder, made by an older version with the umask's
    // permissions: only its user may use it from now on.
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077))
        ::chmod(name.constData(), st.st_mode & 0700);
#else
    if (!QDir().mkpath(folder)) return QStringLiteral("无法创建文件夹“%1”").arg(shown(folder));
#endif
    return privateFolderProblem(folder);
}

void ignoreRelativeDataFolders()
{
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty() && QDir::isRelativePath(value)) qunsetenv(name);
    }
}

}  // namespace timer
