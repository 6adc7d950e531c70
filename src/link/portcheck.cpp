#include "link/portcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <utility>

#include "link/holdersweep.h"
#include "link/portmap.h"
#include "link/serialport.h"
#include "table/displaytext.h"
#include "table/systemerrors.h"

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace timer {

namespace {

#ifdef Q_OS_UNIX

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return QString();
    // Any program may name itself anything, escape sequences included.
    return escapedForMessage(comm.readAll().trimmed(), 16);
}

bool isNumber(const char *name)
{
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// For every process but this one, the character devices among its open
// files that are in wanted: one pass over /proc, so that a scan of many
// ports costs no more than one of a single port. The pass ends as soon as
// every wanted device has a holder.
QHash<dev_t, QList<qint64>> openersOf(const QSet<dev_t> &wanted)
{
    QHash<dev_t, QList<qint64>> found;
    if (wanted.isEmpty()) return found;
    DIR *proc = ::opendir("/proc");
    if (!proc) return found;
    const qint64 self = ::getpid();
    QHash<QByteArray, HolderSweep::DeviceNumber> paths;
    while (const dirent *entry = ::readdir(proc)) {
        if (!isNumber(entry->d_name)) continue;
        const qint64 pid = std::strtoll(entry->d_name, nullptr, 10);
        if (pid == self) continue;
        const QByteArray path =
            QByteArrayLiteral("/proc/") + entry->d_name + QByteArrayLiteral("/fd");
        // Other users' processes are closed to us unless we are root.
        const int fdDir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0) continue;
        for (HolderSweep::DeviceNumber device : HolderSweep::devicesOpenIn(fdDir, paths))
            if (wanted.contains(dev_t(device))) found[dev_t(device)] << pid;
        if (found.size() == wanted.size()) break;
    }
    ::closedir(proc);
    return found;
}

QStringList lockFolders()
{
    static const char *const folders[] = {"/var/lock",
                                          "/run/lock",
                                          "/etc/locks",
                                          "/var/spool/locks",
                                          "/var/spool/uucp",
                                          "/var/lock/lockdev",
                                          "/var/tmp",
                                          "/tmp",
                                          nullptr};
    QStringList paths;
    for (int i = 0; folders[i]; ++i) paths << QString::fromLatin1(folders[i]);
    if (!paths.contains(QDir::tempPath())) paths << QDir::tempPath();
    return paths;
}

QString lockName(const QString &device)
{
    QString name =
        device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/LCK..") + name;
}

QString groupOf(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) return QString();
    const group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

QString userName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("$USER");
}

// What the user can do about a device that the permissions keep closed.
QString permissionHint(const QString &device, const QString &group)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) return QString();
    const QString user = userName();
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QStringLiteral("设备的权限不允许用户组 %1 读写，请让管理员检查设备的权限")
            .arg(group);

    // A member since the last login has the group in this process already.
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == st.st_gid)
            return QStringLiteral("设备的权限不允许打开，请让管理员检查设备的权限");
    int listed = 256;
    gid_t configured[256];
    const passwd *pw = ::getpwuid(::geteuid());
    if (pw && ::getgrouplist(pw->pw_name, pw->pw_gid, configured, &listed) >= 0)
        for (int i = 0; i < listed; ++i)
            if (configured[i] == st.st_gid)
                return QStringLiteral("用户 %1 已加入用户组 %2，重新登录后生效").arg(user, group);
    return QStringLiteral("需要加入用户组 %1：sudo usermod -aG %1 %2，然后重新登录")
        .arg(group, user);
}

#endif

}  // namespace

#ifdef Q_OS_UNIX

QString holderText(qint64 pid)
{
    const QString name = processName(pid);
    return name.isEmpty() ? QStringLiteral("PID %1").arg(pid)
                          : QStringLiteral("%1（PID %2）").arg(name, QString::number(pid));
}

LockFile readLockFile(const QString &path)
{
    LockFile lock;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return lock;
    lock.kind = LockFile::Foreign;
    // A FIFO would block the open, a device might, a link may lead to either,
    // and a huge file is no lock: none of them is read.
    if (!S_ISREG(st.st_mode) || st.st_size > MaxLockFileSize) return lock;
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return lock;
    // It may have been swapped since the look above.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxLockFileSize) {
        ::close(fd);
        return lock;
    }
    char text[64];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    lock.kind = LockFile::Regular;
    if (got > 0) lock.text = QByteArray(text, int(got));
    return lock;
}

QString serialLockPath(const QString &device)
{
    // The serial port names its lock after the device's path below /dev and
    // takes it in the first of these folders that it may read and that either
    // holds the lock already or may be written.
    static const char *const folders[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                          "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                          "/var/lock/lockdev", "/run/lock",  nullptr};
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (int i = 0; folders[i]; ++i) {
        const QByteArray folder(folders[i]);
        if (::access(folder.constData(), R_OK) != 0) continue;
        const QByteArray path = folder + "/LCK.." + QFile::encodeName(name);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 || ::access(folder.constData(), W_OK) == 0)
            return QFile::decodeName(path);
    }
    return QString();
}

qint64 lockHolder(const QString &device)
{
    // Qt's serial port, minicom and others write a UUCP-style lock file, some
    // named after the device's path below /dev, some after its name alone.
    QStringList names{lockName(device)};
    const QString base = QStringLiteral("/LCK..") + QFileInfo(device).fileName();
    if (!names.contains(base)) names << base;
    for (const QString &folder : lockFolders()) {
        for (const QString &name : std::as_const(names)) {
            const LockFile lock = readLockFile(folder + name);
            if (lock.kind != LockFile::Regular) continue;
            const QByteArray line = lock.text.left(lock.text.indexOf('\n')).trimmed();
            bool ok = false;
            const qint64 pid = line.toLongLong(&ok);
            if (ok && pid > 0 && pid != ::getpid() &&
                (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
                return pid;
        }
    }
    return 0;
}

DeviceHolders DeviceHolders::find(const QStringList &devices)
{
    DeviceHolders result;
    QHash<QString, dev_t> numbers;
    QSet<dev_t> wanted;
    for (const QString &device : devices) {
        struct stat st {};
        if (device.isEmpty() || result.m_holders.contains(device) ||
            ::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        // A lock file is the cheap answer; the search through every process's
        // open files is left to the devices that look free.
        const qint64 locker = lockHolder(device);
        if (locker > 0) {
            result.m_holders.insert(device, {holderText(locker)});
            continue;
        }
        numbers.insert(device, st.st_rdev);
        wanted.insert(st.st_rdev);
    }
    const QHash<dev_t, QList<qint64>> openers = openersOf(wanted);
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        QStringList holders;
        for (qint64 pid : openers.value(it.value())) holders << holderText(pid);
        if (!holders.isEmpty()) result.m_holders.insert(it.key(), holders);
    }
    return result;
}

bool isTerminal(const QString &device)
{
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != ENOTTY;  // cannot tell; the open proper will say
    const bool tty = ::isatty(fd);
    ::close(fd);
    return tty;
}

bool exclusivelyHeld(const QString &device)
{
#ifdef TIOCGEXCL
    if (::geteuid() != 0) return false;
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int exclusive = 0;
    const bool held = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    ::close(fd);
    return held;
#else
    Q_UNUSED(device);
    return false;
#endif
}

QByteArray deviceIdentity(const QString &device)
{
    struct stat st {};
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &st) != 0)
        return QByteArray();
    // The node itself and when it was made or last changed hands: a new
    // pseudo-terminal with an old number, or an adapter plugged in again,
    // comes with a new change time.
    return QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qulonglong(st.st_rdev)) + ':' +
           QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

QString accessGroupOf(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) return QString();
    // Joining a group that may not read and write the device does not help.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return QString();
    return groupOf(device);
}

void explainOpenFailure(PortReport &report, const QString &serialError)
{
    const QByteArray path = QFile::encodeName(report.device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
            case EACCES:
            case EPERM:
                report.state = PortState::PermissionDenied;
                report.group = accessGroupOf(report.device);
                report.reason = permissionHint(report.device, groupOf(report.device));
                return;
            case EBUSY:
                report.state = PortState::Busy;
                report.holders = DeviceHolders::find({report.device}).of(report.device);
                return;
            case ENOENT:
            case ENXIO:
            case ENODEV:
                report.state = PortState::Absent;
                return;
            default:
                report.state = PortState::Unusable;
                report.reason = systemErrorText(error);
                return;
        }
    }
    const bool tty = ::isatty(fd);
    ::close(fd);
    if (!tty) {
        report.state = PortState::NotSerial;
        return;
    }
    // The device opens, so the serial port's own lock stopped it: another
    // program holds the port (or left a lock behind it).
    report.holders = DeviceHolders::find({report.device}).of(report.device);
    if (!report.holders.isEmpty() || exclusivelyHeld(report.device)) {
        report.state = PortState::Busy;
        return;
    }
    report.state = PortState::Unusable;
    report.reason = serialError;
}

#else

QString holderText(qint64 pid)
{
    return QStringLiteral("PID %1").arg(pid);
}

LockFile readLockFile(const QString &)
{
    return LockFile();
}

QString serialLockPath(const QString &)
{
    return QString();
}

qint64 lockHolder(const QString &)
{
    return 0;
}

DeviceHolders DeviceHolders::find(const QStringList &)
{
    return DeviceHolders();
}

QString accessGroupOf(const QString &)
{
    return QString();
}

bool isTerminal(const QString &)
{
    return true;
}

bool exclusivelyHeld(const QString &)
{
    return false;
}

QByteArray deviceIdentity(const QString &device)
{
    return PortMap::deviceExists(device) ? device.toUpper().toUtf8() : QByteArray();
}

void explainOpenFailure(PortReport &report, const QString &serialError)
{
    // Windows refuses a listed COM port that another program holds with
    // "access denied"; that is by far the usual reason.
    report.state = PortState::Busy;
    report.reason = serialError;
}

#endif

PortReport diagnosePort(PortMap &map, int n)
{
    map.refresh();
    // The open says what it found, as it does for the scan and the download.
    SerialPort port(map);
    port.setPortNumber(n);
    const bool opened = port.open();
    const PortReport report = port.lastOpen();
    if (opened) port.close();
    return report;
}

QString stateText(PortState state)
{
    switch (state) {
        case PortState::Available:
            return QStringLiteral("可用");
        case PortState::Busy:
            return QStringLiteral("被占用");
        case PortState::PermissionDenied:
            return QStringLiteral("没有权限");
        case PortState::Absent:
            return QStringLiteral("不存在");
        case PortState::Unusable:
            return QStringLiteral("无法打开");
        case PortState::NotSerial:
            return QStringLiteral("不是串口");
    }
    return QString();
}

QString explanation(const PortReport &report)
{
    const QString holders = report.holders.join(QStringLiteral("、"));
    switch (report.state) {
        case PortState::Available:
            return holders.isEmpty() ? QString()
                                     : QStringLiteral("注意：%1也打开了这个设备").arg(holders);
        case PortState::Busy:
            return QStringLiteral("%1正在使用它，请先关闭那个程序")
                .arg(holders.isEmpty() ? QStringLiteral("其他程序") : holders);
        case PortState::PermissionDenied:
            return report.reason.isEmpty() ? QStringLiteral("没有打开该设备的权限") : report.reason;
        case PortState::Absent:
            if (!report.reason.isEmpty()) return report.reason;
            if (!report.folderEntry.isEmpty())
                return QStringLiteral("%1 指向的设备不存在").arg(shownPath(report.folderEntry));
            return QStringLiteral("没有对应的串口设备，请检查连接线和 USB 转串口适配器");
        case PortState::NotSerial:
            return QStringLiteral("该设备不是串口设备，请检查串口选择");
        case PortState::Unusable:
            return report.reason;
    }
    return QString();
}

}  // namespace timer
