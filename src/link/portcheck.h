#pragma once
// Why a serial device can or cannot be used, and who else holds it. One
// implementation serves the window's port scan, the download's open and
// `timerctl ports`.
//
// On Linux a device counts as held by another program when
//   - another process has it open (as far as /proc lets us see),
//   - a UUCP-style lock file names a process that still runs, or
//   - its exclusive flag is set (a root user is not stopped by that flag, so
//     it is asked for).
// Windows refuses a second open of a COM port by itself.

#include <QHash>
#include <QString>
#include <QStringList>

namespace timer {

class PortMap;

enum class PortState {
    Available,         // opens
    Busy,              // held by another program
    PermissionDenied,  // the user may not open the device
    Absent,            // no device behind the port
    Unusable,          // the device is there but does not open as a serial port
    NotSerial,         // the device is not a serial port (not a terminal)
};

struct PortReport {
    int number = 0;
    QString device;       // the device port n maps to; empty when none
    QString folderEntry;  // the ports folder's COMn entry when it decides the device
    PortState state = PortState::Absent;
    QString group;        // PermissionDenied: the group that may open the device
    QStringList holders;  // Busy (or Available but opened elsewhere): "名称（PID n）"
    QString reason;       // Unusable: what the system said; PermissionDenied: what to do
};

// Who holds which device, found in one pass over the system's processes.
class DeviceHolders {
public:
    // Looks up the holders of every device in devices (paths): the process
    // of a lock file, or else every process that has the device open (the
    // search stops once each device has a holder).
    static DeviceHolders find(const QStringList &devices);
    // The holders of device as "名称（PID n）"; empty when nobody else holds it.
    QStringList of(const QString &device) const { return m_holders.value(device); }

private:
    QHash<QString, QStringList> m_holders;
};

// "名称（PID n）" for a process, or "PID n" when its name cannot be read.
QString holderText(qint64 pid);

// A lock file as found in a lock folder, where anybody may plant anything: it
// is looked at without following a link and without blocking, and read only
// when it is a regular file of at most MaxLockFileSize bytes (the serial
// port's own lock holds a few short lines). Anything else is Foreign.
constexpr qint64 MaxLockFileSize = 4096;
struct LockFile {
    enum Kind { Missing, Regular, Foreign } kind = Missing;
    QByteArray text;  // Regular: its first 64 bytes at most
};
LockFile readLockFile(const QString &path);

// The lock file that the serial port takes when it opens device (Unix; empty
// when no lock folder may be used).
QString serialLockPath(const QString &device);

// The running process other than this one that a lock file of device names; 0
// when there is none.
qint64 lockHolder(const QString &device);

// Whether device is a terminal, that is a serial port or a pseudo-terminal
// (Windows: true).
bool isTerminal(const QString &device);

// True when device's exclusive flag is set by another program. Only a root
// user needs to ask: anyone else is refused the open by the system.
bool exclusivelyHeld(const QString &device);

// A device's identity at one moment: the same path may later lead to another
// device (a link changed, a pseudo-terminal number reused, an adapter plugged
// in again). Empty when the device is not there.
QByteArray deviceIdentity(const QString &device);

// The group whose members may read and write device (Unix); empty when the
// device is not there or its group may not open it either.
QString accessGroupOf(const QString &device);

// Tells apart why device did not open as a serial port (Unix): no device, no
// permission (and the group that gives it), held by another program, not a
// terminal, or some other failure (serialError, what the serial port said).
void explainOpenFailure(PortReport &report, const QString &serialError);

// Opens and closes port n once. The map decides the device, as in the window.
PortReport diagnosePort(PortMap &map, int n);

// "可用", "被占用", "没有权限", "不存在", "无法打开", "不是串口".
QString stateText(PortState state);
// The state and what to do about it, in one line of Chinese.
QString explanation(const PortReport &report);

}  // namespace timer
