#pragma once
// Which processes hold which character devices open, as far as /proc lets us
// see (root sees all, anyone else their own processes), looked up on a worker
// thread so that the window's port scan never waits long for it.
//
// Reading every descriptor of every process costs a few microseconds per
// descriptor: a machine with 100,000 open descriptors takes a second or more.
// The worker therefore remembers, for each process, the devices it held at its
// last look, and reads its descriptors again only when the process is new
// (another start time behind the same PID), its count of descriptors changed,
// or the last look is older than MaxAgeMs. A process that closes one
// descriptor and opens a device in its place between two looks is therefore
// seen within MaxAgeMs. The download's opens rely on it too, beside the
// device's own locks (lock file, flock, exclusive flag), so that reading
// every descriptor never adds to the protocol's pauses; an open outside a
// scan or a download asks DeviceHolders::find(), which reads everything.
//
// Unix only; elsewhere nothing is ever found.

#include <QHash>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace timer {

class HolderSweep {
public:
    // A device as st_rdev gives it.
    using DeviceNumber = quint64;

    // How old a process's remembered devices may grow (spread over a few
    // seconds by PID, so that the processes do not all expire at once).
    static constexpr int MaxAgeMs = 20000;

    HolderSweep();
    ~HolderSweep();
    HolderSweep(const HolderSweep &) = delete;
    HolderSweep &operator=(const HolderSweep &) = delete;

    // Starts a look unless one is under way, then waits for the newest look
    // to end, at most waitMs; while no look has ended yet at all, at most
    // firstWaitMs. Returns true when a look begun by or during this call has
    // ended, that is when holdersOf() is up to date.
    bool refresh(int waitMs, int firstWaitMs);

    // The processes (other than this one) that held device at the last look
    // that ended; nothing when no look has ended yet.
    std::optional<QList<qint64>> holdersOf(DeviceNumber device) const;

    // Figures of the last look that ended: processes read afresh, processes
    // whose remembered devices were used, descriptors read, its duration.
    struct Figures {
        int processesRead = 0;
        int processesRemembered = 0;
        qint64 descriptorsRead = 0;
        double milliseconds = 0;
    };
    Figures lastFigures() const;

    // The character devices among the open files of one process, given its
    // /proc/PID/fd folder open as fdDirectory (which this closes). Only links
    // into /dev are looked at, and each path is asked for its device once per
    // paths (the cache of one pass over the processes). descriptors, when
    // given, receives how many descriptors were read.
    static QList<DeviceNumber> devicesOpenIn(int fdDirectory,
                                             QHash<QByteArray, DeviceNumber> &paths,
                                             qint64 *descriptors = nullptr);

private:
    struct Remembered {
        qint64 startTime = -1;
        qint64 descriptorCount = -1;
        qint64 lookedAtMs = 0;
        QList<DeviceNumber> devices;
    };

    void work();
    QHash<DeviceNumber, QList<qint64>> look(Figures &figures);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_stop{false};
    quint64 m_requested = 0;  // looks asked for
    quint64 m_finished = 0;   // the request number the last ended look served
    bool m_anyFinished = false;
    QHash<DeviceNumber, QList<qint64>> m_holders;
    Figures m_figures;
    // Only the worker touches this.
    QHash<qint64, Remembered> m_processes;
    std::thread m_worker;
};

}  // namespace timer
