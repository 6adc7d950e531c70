#pragma once
// The download of the whole table to the controller, from opening the port to
// the outcome:
//
//   open the port; 100 ms; the handshake header written twice; 300 ms; the
//   controller must have answered something, and 100 ms later exactly 320
//   bytes; then for each page p = 0..5: 100 ms, (re)open the port, 100 ms,
//   the frame of page p as 22 writes (header and 21 slices), close the port;
//   finally 100 ms.
//
// Nothing the controller sends is looked at apart from the length of its
// answer. The progress goes 0.5, 2, 10, then 10, 11, 13, 16, 20, 20 for the
// pages and 20 at the end, on a scale of 20.
//
// Widget-free: the window runs it with its own pauser and progress bar, and
// turns the outcome into a message box.

#include <QString>

#include <functional>

#include "link/pauser.h"
#include "link/seriallink.h"
#include "table/programtable.h"

namespace timer {

enum class DownloadOutcome {
    Completed,
    FailureA,  // no answer to the handshake (or the port did not open)
    FailureB,  // an answer of the wrong length, or the link lost after the handshake
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::FailureA;
    // True when failure B came after a good handshake: a port that would not
    // open again, or a write that failed or was cut short. Sending stopped there.
    bool linkLost = false;
    int framesSent = 0;     // frames written in full
    qint64 replyBytes = 0;  // the last count of the answer to the handshake
    PortReport port;        // what the last open of the port found
    QString detail;         // what went wrong, in words (empty on success)
};

// What the operator is told at the end of a download: the message, its title,
// and whether it reports an error (failure A, and a link lost after the
// handshake) or is a notice.
struct DownloadMessage {
    QString text;
    QString title;
    bool error = false;
};
DownloadMessage downloadMessage(const DownloadResult &result);

// Why a download did not complete, in plain Chinese and in lines: the port
// (COMn and its device) and what happened; empty for a completed download.
// The window shows it beside its failure message, timerctl under it.
QString downloadTrouble(const DownloadResult &result);

// The port as the operator knows it and the device it stands for:
// "COM3（/dev/ttyUSB0）", or "COM3" when it has none. The device path (a
// link target, any text) is shown escaped.
QString portName(int number, const QString &device);

// One line on a port that cannot be used: "COM3（/dev/ttyUSB0）：被占用，…".
QString portTrouble(const PortReport &report);

// When serial devices are there but none of them may be opened: which ones
// and why, for the list of usable ports; empty otherwise. Brief: the reason
// without what to do (the group that gives permission, the holders).
QString unusablePortsNotice(const QList<PortReport> &refused, bool brief = false);

// That the ports folder is left out, and why (problem, as
// PortMap::folderProblem() gives it); empty when there is no problem.
QString portsFolderNotice(const QString &problem);

// Ports above the choice (COM19 and up) that have a device: one line each
// saying what to do, "COM20 不在串口选择中，请在设备管理器中把它改成 COM1～COM18
// 中的一个" (Windows; elsewhere the ports folder takes the place of the
// device manager). Empty when there are none.
enum class PortSystem { Windows, Unix };
constexpr PortSystem ThisPortSystem =
#ifdef Q_OS_WIN
    PortSystem::Windows;
#else
    PortSystem::Unix;
#endif
// What to do about such a port: "不在串口选择中，请在设备管理器中把它改成 …".
QString beyondChoiceAdvice(PortSystem system = ThisPortSystem);
// Brief: "COM20 不在串口选择中" and where to look for the rest, for a notice
// with no room for the whole advice.
QString beyondChoiceNotice(const QList<int> &numbers, bool brief = false,
                           PortSystem system = ThisPortSystem);

// What the download does at its k-th progress step (k = 1..10: the open, the
// handshake, the wait for the answer, pages 1..6, the end).
QString downloadStepText(int step, int port);

class Downloader {
public:
    using Progress = std::function<void(double)>;

    static constexpr double ProgressMaximum = 20;

    Downloader(SerialLink &link, Pauser &pauser, Progress progress = {});

    // Sends table through port portNumber. The port is closed and its buffers
    // emptied when it returns, on every path.
    DownloadResult run(const ProgramTable &table, int portNumber);

private:
    void progress(double value);
    bool writeAll(const QByteArray &bytes, DownloadResult &result, int page);

    SerialLink &m_link;
    Pauser &m_pauser;
    Progress m_progress;
};

}  // namespace timer
