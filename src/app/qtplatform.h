#pragma once
// Every seam of one main window in its real form: Qt's message boxes and file
// dialogs, the launcher, the mouse probe, the single-instance lock, the serial
// port and the window's pauser.

#include "app/guipauser.h"
#include "app/qtseams.h"
#include "files/recovery.h"
#include "link/serialport.h"

namespace timer {

struct QtPlatform {
    // The lock file of the single-instance check; empty for the usual one.
    explicit QtPlatform(const QString &lockPath = QString()) : instance(lockPath)
    {
        serial.lookAhead();  // the first scan at start-up then waits little for it
    }

    QtMessageBoxes messages;
    QtFileDialogs files;
    QtPrintDialogs printing;
    QtLauncher launcher;
    QtMouseProbe mouse;
    LockFileInstanceGuard instance;
    SerialPort serial;  // ports mapped as portmap.h describes
    GuiPauser pauser;
    RecoveryStore recovery;  // in the user's own application data folder

    Platform platform()
    {
        Platform p;
        p.messages = &messages;
        p.files = &files;
        p.printing = &printing;
        p.launcher = &launcher;
        p.mouse = &mouse;
        p.instance = &instance;
        p.serial = &serial;
        p.pauser = &pauser;
        p.recovery = &recovery;
        return p;
    }
};

}  // namespace timer
