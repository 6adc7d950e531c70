#pragma once
// timerctl: the command-line companion of the configuration program. Every
// command works with the same widget-free code as the window: the settings
// file jobs, the table checks, the port map, the serial port and the download
// sequence. main.cpp only sets up the application object and the streams.

#include <QStringList>

#include "console.h"

namespace timerctl {

enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,  // the check found a broken rule; the download failed
    ExitUsage = 2,   // unknown command or option, missing or wrong argument
    ExitFile = 3,    // a file that cannot be read, holds no valid program, or cannot be written
    ExitPort = 4,    // the port is absent, busy, not permitted or does not open
};

// Runs one command; arguments without the program name.
int runTimerctl(const QStringList &arguments, Console &console);

// Whether the command prints with Qt's GUI classes (the PDF sheet), so that
// main() must make a QGuiApplication.
bool needsGuiApplication(int argc, char **argv);

}  // namespace timerctl
