#pragma once
// Terminal side of timerctl: where output goes, the progress of a download,
// and waiting for the next controller of a batch.

#include <QIODevice>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <mutex>

#include "link/pauser.h"
#include "link/portmap.h"

namespace timerctl {

struct Console {
    QTextStream &out;
    QTextStream &err;
    bool outIsTerminal = false;  // a progress bar instead of plain lines
    int inputFd = 0;             // where `download --repeat` reads the Enter key
    // When not 0, the code a command ends with if its standard output could
    // not all be written, whatever it found (diff: 2, as "trouble").
    int outputFailureCode = 0;
};

// Standard output or standard error as timerctl writes to it. On a Windows
// console the text goes to the console as UTF-16 (WriteConsoleW), so it reads
// right whatever the console's code page; anywhere else (a file, a pipe, a
// Unix terminal) the bytes are UTF-8, as they are written.
std::unique_ptr<QIODevice> openStandardStream(FILE *stream);

// Whether the stream is a console window's screen (Windows) or a terminal.
bool isTerminal(FILE *stream);

#ifdef Q_OS_WIN
// The device openStandardStream() makes for a console: `handle` is the
// console's output handle (a HANDLE); null when the handle is no console.
std::unique_ptr<QIODevice> openConsoleHandle(void *handle);
#endif

// Pauses by sleeping; there are no window events to process.
class SleepPauser : public timer::Pauser {
public:
    void pause(int ms) override;
    void processEvents() override;
};

// The progress of one download. The downloader reports 0.5 (port opened),
// 2 (handshake), 10 (waiting for the answer), then one value per page and 20
// at the end; on a terminal that is one bar redrawn in place, otherwise one
// plain line per step.
class DownloadProgress {
public:
    DownloadProgress(Console &console, int port);
    void update(double value);
    // Ends the bar's line on a terminal.
    void finish();

private:
    QString stage() const;

    Console &m_console;
    int m_port;
    int m_steps = 0;
    double m_value = 0;
    int m_drawnWidth = 0;
};

// The progress of downloads to several ports at once, one line per port: on a
// terminal the lines stand under each other and each is redrawn in place,
// otherwise every step is a plain line that starts with its port. Safe to call
// from the ports' threads.
class MultiProgress {
public:
    MultiProgress(Console &console, const QList<int> &ports);
    // Draws a line for every port (terminal).
    void start();
    void update(int index, double value);
    // The port's download ended: its line says how.
    void done(int index, bool completed);

private:
    QString line(int index) const;
    void draw(int index);

    std::mutex m_mutex;
    Console &m_console;
    QList<int> m_ports;
    QList<int> m_steps;
    QList<double> m_values;
    QStringList m_ends;  // "完成" / "失败" once a port has ended
};

// At the end of a command: flushes standard output and checks that all of it
// was written (a full disk, /dev/full). If not, says so on the error stream
// and gives the console's outputFailureCode when set, otherwise turns a
// success into `failureCode`; when all was written, gives `code` back.
int finishStandardOutput(Console &console, int code, int failureCode);

enum class NextStep { Again, Stop };

// After a download of `download --repeat`: waits until the operator presses
// Enter (again), types q or ends the input (stop), or the port's device goes
// away and comes back, as when a USB adapter is moved to the next controller
// (again, after a second for the device to settle).
NextStep waitForNextController(Console &console, timer::PortMap &map, int port, bool lastSucceeded);

}  // namespace timerctl
