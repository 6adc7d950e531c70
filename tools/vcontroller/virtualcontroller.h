#pragma once
// A virtual timer controller on a pseudo-terminal, for trying a download
// without hardware and for the tests.
//
// It opens a pty; the program opens the pty's other end as a serial port (put
// a COMn link to it into a ports folder, see link/portmap.h). It listens in a
// thread of its own:
// - it cuts what arrives into transmissions by their headers (byte 5 of the
//   header is the length of the whole transmission);
// - a handshake (the 7-byte header with block 63 written twice) is answered
//   with 320 bytes, or as the options say: silent, another length, late, or
//   paced like a 9600-baud line (one byte every 1.04 ms);
// - the six frames that follow are checked for header, order (blocks 0..5)
//   and length (217), and decoded into a ProgramTable;
// - it records when each transmission began and ended and when the program
//   closed the port, so the gaps between transmissions can be shown.
// It can also go away in the middle of a download (the pty is closed and the
// link removed), like a cable pulled out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "table/programtable.h"

namespace vctl {

struct ControllerOptions {
    int replyLength = 320;       // bytes answered to a handshake; 0: silent
    int replyDelayMs = 0;        // how long after the handshake the answer starts
    bool pace9600 = false;       // answer at the pace of a 9600-baud line
    int vanishAfterFrames = -1;  // go away after this many frames (-1: never)
    // Keeps sending, as fast as the line takes it, from this many ms after its
    // answer until the download is complete (-1: never).
    int talkAfterMs = -1;
};

// One transmission of the program: the bytes of a handshake or a frame.
struct Transmission {
    QByteArray bytes;
    double startMs = 0;  // first and last byte, in ms since start()
    double endMs = 0;
    QString kind;   // "握手", "第1页".."第6页", or "无法识别"
    QString fault;  // what is wrong with it; empty when it is right
};

class VirtualController {
public:
    static constexpr double ByteTimeMs = 10.0 * 1000.0 / 9600.0;  // start, 8 data, stop bits

    explicit VirtualController(ControllerOptions options = {});
    ~VirtualController();
    VirtualController(const VirtualController &) = delete;
    VirtualController &operator=(const VirtualController &) = delete;

    // Opens the pty and starts listening. False (with the reason) on failure.
    bool start(QString *error = nullptr);
    // Stops listening, closes the pty and removes the link it made.
    void stop();

    // The device the program opens (the pty's other end).
    QString devicePath() const { return m_devicePath; }
    // Puts a link folder/COMn to the device; the folder is created if needed.
    // What is already there is left alone (false, with the reason), except a
    // link when `replace` is set.
    bool linkInto(const QString &folder, int n, QString *error = nullptr, bool replace = false);
    QString linkPath() const { return m_linkPath; }

    // ---- what happened (safe to call while it runs) ----
    QList<Transmission> transmissions() const;
    // Times (ms since start()) at which the program closed the port.
    QList<double> closeTimes() const;
    // How often the port was closed between transmission k and k + 1.
    int closesBetween(int k) const;
    // Gaps between the end of each transmission and the start of the next, in ms.
    QList<double> gaps() const;
    int handshakesAnswered() const;
    int framesReceived() const;     // well-formed frames of the current download
    bool downloadComplete() const;  // handshake and frames 0..5 in order, all right
    bool vanished() const;
    QStringList faults() const;
    qint64 bytesReceived() const;
    // Bytes sent after the answers (talkAfterMs).
    qint64 bytesTalked() const { return m_talked; }
    // The program as the frames of the current download carried it.
    timer::ProgramTable receivedTable() const;
    // ms since the last byte arrived (or since start() when none did).
    double quietMs() const;
    // Waits until at least count transmissions arrived; false on time-out.
    bool waitForTransmissions(int count, int timeoutMs) const;
    // True when the program started a download again (a handshake after
    // frames) before the current one was complete: the current one is over.
    // What the retry sends is kept apart until clear(), then counts for the
    // next download.
    bool retryWaiting() const;
    // Forgets everything received, to wait for the next download.
    void clear();

    // The received program as a readable table, the transmissions with their
    // gaps, and any fault.
    QString report() const;

private:
    using Clock = std::chrono::steady_clock;

    void run();
    double nowMs() const;
    void receive(const char *data, int size, double at);
    void cutTransmissions(double at, bool force);
    void finishTransmission(const QByteArray &bytes, double start, double end, bool replay = false);
    bool holdBackRetry(const QByteArray &bytes, double start, double end);
    void replayHeld();
    void sendDueReply(double at);
    void goAway();

    const ControllerOptions m_options;
    int m_master = -1;
    QString m_devicePath;
    void removeOwnLink();

    QString m_linkPath;
    Clock::time_point m_start;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_talked{0};

    // Owned by the listening thread only.
    QByteArray m_pending;  // bytes of the transmission being received
    double m_pendingStart = 0;
    double m_pendingLast = 0;
    bool m_portOpen = false;
    QByteArray m_reply;       // answer still to go out
    double m_replyStart = 0;  // when its first byte is due
    int m_replySent = 0;
    double m_talkFrom = -1;  // when to start talking; -1: not now

    // Shared with the callers, under m_mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<Transmission> m_transmissions;
    QList<double> m_closeTimes;
    QStringList m_faults;
    timer::ProgramTable m_table;
    int m_handshakes = 0;
    int m_nextFrame = -1;  // the block expected next; -1 before a handshake
    int m_frames = 0;
    bool m_complete = false;
    bool m_vanished = false;
    bool m_retry = false;                  // a retry began: see retryWaiting()
    QList<Transmission> m_held;            // what the retry sent, not yet counted
    std::atomic<bool> m_replayDue{false};  // clear() hands m_held to the listening thread
    qint64 m_bytes = 0;
    double m_lastByte = 0;
};

// What one download left behind: everything its report shows.
struct DownloadRecord {
    QList<Transmission> transmissions;
    QList<double> closeTimes;  // when the program closed the port, ms since start()
    qint64 bytes = 0;
    int handshakesAnswered = 0;
    int framesReceived = 0;
    bool complete = false;
    QStringList faults;
    bool vanished = false;
    timer::ProgramTable table;
};

// The report of one download, in the words and column names of the window:
// the transmissions with their gaps and the closes of the port between them,
// the handshakes answered, whether the download is complete, any fault, and
// the program received (when a page arrived).
QString reportText(const DownloadRecord &record, const ControllerOptions &options);

// Waits for downloads and writes the report() of each to out, until stop()
// says so: a download is over when it is complete, when the controller went
// away, or when nothing more came for IdleEndMs after some traffic. With once
// it ends after the first download; when stop() ends it in the middle of a
// download, what came so far is reported too. Returns 0 when every download
// was complete, 1 otherwise. The programs that run a virtual controller
// (vcontroller, timerctl simulate) share it.
constexpr double IdleEndMs = 2500;
int serveDownloads(VirtualController &controller, QTextStream &out, bool once,
                   const std::function<bool()> &stop);

// A program table as a readable listing under the window's column headers:
// one row per line that is not empty, the codes as their list items, the
// millisecond boxes in milliseconds, and the switch types of X1..X8.
QString describeTable(const timer::ProgramTable &table);

}  // namespace vctl
