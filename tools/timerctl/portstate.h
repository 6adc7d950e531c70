#pragma once
// Why a port can or cannot be used: the device that port n (COMn) maps to,
// and whether it opens the way the download opens it. The window and this
// tool share one implementation (link/portcheck.h).

#include <QString>

#include "link/portcheck.h"
#include "link/portmap.h"

namespace timerctl {

using timer::diagnosePort;
using timer::explanation;
using timer::PortReport;
using timer::PortState;
using timer::stateText;

// The ports folder of the window (~/.local/share/timerconfig/ports on Linux).
QString windowPortsFolder();

}  // namespace timerctl
