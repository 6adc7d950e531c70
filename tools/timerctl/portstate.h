#pragma once
// Why a port can or cannot be used: the device that port n (COMn) maps to,
// and whether it opens the way the download opens it.
//
// The port is opened and closed once through the same SerialPort as the
// window's scan and the download. When that fails, the device is looked at
// directly to tell the reasons apart: no device, no permission (and the group
// that gives it), held by another program (and which one, as far as the
// system tells), or some other failure.

#include <QString>
#include <QStringList>

#include "link/portmap.h"

namespace timerctl {

enum class PortState {
    Available,         // opens
    Busy,              // held by another program
    PermissionDenied,  // the user may not open the device
    Absent,            // no device behind the port
    Unusable,          // the device is there but does not open as a serial port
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

// Opens and closes port n once. The map decides the device, as in the window.
PortReport diagnosePort(timer::PortMap &map, int n);

// "可用", "被占用", "没有权限", "不存在", "无法打开".
QString stateText(PortState state);
// The state and what to do about it, in one line of Chinese.
QString explanation(const PortReport &report);

// The ports folder of the window (~/.local/share/timerconfig/ports on Linux).
QString windowPortsFolder();

}  // namespace timerctl
