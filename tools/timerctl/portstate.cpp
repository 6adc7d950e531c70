#include "portstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/serialport.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace timerctl {

namespace {

#ifdef Q_OS_UNIX

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QString holderText(qint64 pid)
{
    const QString name = processName(pid);
    return name.isEmpty() ? QStringLiteral("PID %1").arg(pid) : QStringLiteral("%1（PID %2）").arg(name).arg(pid);
}

// The processes that have the device open, as far as /proc lets us see.
QList<qint64> openersOf(const QString &device)
{
    struct stat target {};
    if (::stat(QFile::encodeName(device).constData(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
    QList<qint64> pids;
    const qint64 self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self) continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList names = fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &fd : names) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == target.st_rdev) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

// The process named in a UUCP-style lock file of the device (Qt's serial
// port, minicom and others write one), when it still runs.
qint64 lockHolder(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList folders{QStringLiteral("/var/lock"),       QStringLiteral("/run/lock"),
                              QStringLiteral("/etc/locks"),      QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    for (const QString &folder : folders) {
        QFile lock(folder + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly)) continue;
        bool ok = false;
        const qint64 pid = lock.readLine(64).trimmed().toLongLong(&ok);
        if (ok && pid > 0 && pid != ::getpid() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) return pid;
    }
    return 0;
}

QStringList holdersOf(const QString &device)
{
    QStringList holders;
    const QList<qint64> pids = openersOf(device);
    for (qint64 pid : pids) holders << holderText(pid);
    const qint64 locker = lockHolder(device);
    if (locker > 0 && !pids.contains(locker)) holders << holderText(locker);
    return holders;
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
        return QStringLiteral("设备的权限不允许用户组 %1 读写，请让管理员检查设备的权限").arg(group);

    // A member since the last login has the group in this process already.
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == st.st_gid) return QStringLiteral("设备的权限不允许打开，请让管理员检查设备的权限");
    int listed = 256;
    gid_t configured[256];
    const passwd *pw = ::getpwuid(::geteuid());
    if (pw && ::getgrouplist(pw->pw_name, pw->pw_gid, configured, &listed) >= 0)
        for (int i = 0; i < listed; ++i)
            if (configured[i] == st.st_gid)
                return QStringLiteral("用户 %1 已加入用户组 %2，重新登录后生效").arg(user, group);
    return QStringLiteral("需要加入用户组 %1：sudo usermod -aG %1 %2，然后重新登录").arg(group, user);
}

// Tells apart why the device did not open as a serial port.
void probe(PortReport &report, const QString &serialError)
{
    const QByteArray path = QFile::encodeName(report.device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case EACCES:
        case EPERM:
            report.state = PortState::PermissionDenied;
            report.group = groupOf(report.device);
            report.reason = permissionHint(report.device, report.group);
            return;
        case EBUSY:
            report.state = PortState::Busy;
            report.holders = holdersOf(report.device);
            return;
        case ENOENT:
        case ENXIO:
        case ENODEV: report.state = PortState::Absent; return;
        default:
            report.state = PortState::Unusable;
            report.reason = QString::fromLocal8Bit(std::strerror(error));
            return;
        }
    }
    const bool tty = ::isatty(fd);
    ::close(fd);
    if (!tty) {
        report.state = PortState::Unusable;
        report.reason = QStringLiteral("不是串口设备");
        return;
    }
    // The device opens, so the serial port's own lock stopped it: another
    // program holds the port (or left a lock behind it).
    report.holders = holdersOf(report.device);
    if (!report.holders.isEmpty()) {
        report.state = PortState::Busy;
        return;
    }
    report.state = PortState::Unusable;
    report.reason = serialError;
}

#endif

}  // namespace

PortReport diagnosePort(timer::PortMap &map, int n)
{
    PortReport report;
    report.number = n;
    map.refresh();
    report.device = map.deviceFor(n);
#ifdef Q_OS_UNIX
    const QFileInfo entry(map.portsFolder() + QStringLiteral("/COM%1").arg(n));
    if (entry.isSymLink() || entry.exists()) report.folderEntry = entry.filePath();
#endif
    if (!timer::PortMap::deviceExists(report.device)) {
        report.state = PortState::Absent;
        return report;
    }

    timer::SerialPort port(map);
    port.setPortNumber(n);
    if (port.open()) {
        port.close();
        report.state = PortState::Available;
#ifdef Q_OS_UNIX
        report.holders = holdersOf(report.device);
#endif
        return report;
    }
#ifdef Q_OS_UNIX
    probe(report, port.errorString());
#else
    // Windows refuses a listed COM port that another program holds with
    // "access denied"; that is by far the usual reason.
    report.state = PortState::Busy;
    report.reason = port.errorString();
#endif
    return report;
}

QString stateText(PortState state)
{
    switch (state) {
    case PortState::Available: return QStringLiteral("可用");
    case PortState::Busy: return QStringLiteral("被占用");
    case PortState::PermissionDenied: return QStringLiteral("没有权限");
    case PortState::Absent: return QStringLiteral("不存在");
    case PortState::Unusable: return QStringLiteral("无法打开");
    }
    return QString();
}

QString explanation(const PortReport &report)
{
    const QString holders = report.holders.join(QStringLiteral("、"));
    switch (report.state) {
    case PortState::Available:
        return holders.isEmpty() ? QString() : QStringLiteral("注意：%1也打开了这个设备").arg(holders);
    case PortState::Busy:
        return QStringLiteral("%1正在使用它，请先关闭那个程序")
            .arg(holders.isEmpty() ? QStringLiteral("其他程序") : holders);
    case PortState::PermissionDenied:
        return report.reason.isEmpty() ? QStringLiteral("没有打开该设备的权限") : report.reason;
    case PortState::Absent:
        if (!report.folderEntry.isEmpty()) return QStringLiteral("%1 指向的设备不存在").arg(report.folderEntry);
        return QStringLiteral("没有对应的串口设备，请检查连接线和 USB 转串口适配器");
    case PortState::Unusable: return report.reason;
    }
    return QString();
}

QString windowPortsFolder()
{
    // The folder belongs to the window's program name.
    const QString own = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("timerconfig"));
    const QString folder = timer::PortMap::defaultPortsFolder();
    QCoreApplication::setApplicationName(own);
    return folder;
}

}  // namespace timerctl
