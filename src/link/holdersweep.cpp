/*
 * Finds which processes hold which character devices open by walking /proc on a worker thread,
 * which the first refresh() call starts. refresh() raises a request counter under m_mutex and
 * waits on m_changed; work() takes the newest request, runs look() without the lock, then
 * publishes m_holders, m_figures and m_finished and wakes every waiter. look() reuses a process's
 * remembered devices when its start time, descriptor count and age show no change, and has
 * devicesOpenIn() read its descriptor links otherwise. The destructor sets m_stop, wakes the
 * worker and joins it; look() checks m_stop before each process.
 */
#include "link/holdersweep.h"

#include <QByteArray>
#include <QSet>

#include <chrono>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace timer {

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    // A steady clock, so wall-clock jumps do not disturb the age checks in look().
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#ifdef Q_OS_UNIX

bool isNumber(const char *name)
{
    // An empty name is not a number.
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The start time of a process (in clock ticks since boot, field 22 of
// /proc/PID/stat): with the PID it names one process for good. -1 when gone.
qint64 startTimeOf(const char *pid)
{
    const QByteArray path = QByteArrayLiteral("/proc/") + pid + QByteArrayLiteral("/stat");
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    // One byte is kept free so the terminator fits at text[got].
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    // The name in parentheses may hold anything, blanks and ')' included.
    const char *field = std::strrchr(text, ')');
    if (!field) return -1;
    // After the name come the state (field 3) and field 4 onwards.
    for (int n = 2; n < 22; ++n) {
        field = std::strchr(field + 1, ' ');
        if (!field) return -1;
    }
    return std::strtoll(field + 1, nullptr, 10);
}

#endif

}  // namespace

HolderSweep::HolderSweep() = default;

HolderSweep::~HolderSweep()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so the worker's wait predicate cannot miss it between its check and
        // its sleep.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

bool HolderSweep::refresh(int waitMs, int firstWaitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_worker.joinable()) m_worker = std::thread(&HolderSweep::work, this);
    // A look that is asked for or under way already serves this call too.
    const quint64 target = m_requested > m_finished ? m_requested : ++m_requested;
    m_changed.notify_all();
    const int wait = m_anyFinished ? waitMs : firstWaitMs;
    // False on timeout; holdersOf() then still gives the previous look's result.
    return m_changed.wait_for(lock, std::chrono::milliseconds(wait),
                              [&] { return m_finished >= target; });
}

std::optional<QList<qint64>> HolderSweep::holdersOf(DeviceNumber device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // nullopt tells "no look yet" apart from an empty list, which value() gives for a device
    // nobody holds.
    if (!m_anyFinished) return std::nullopt;
    return m_holders.value(device);
}

HolderSweep::Figures HolderSweep::lastFigures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_figures;
}

void HolderSweep::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || m_requested > m_finished; });
        if (m_stop) return;
        // Requests that arrive during the look stay above m_finished, so the loop looks again at
        // once.
        const quint64 serving = m_requested;
        // Unlocked so that refresh(), holdersOf() and lastFigures() are not held up by the slow
        // look.
        lock.unlock();
        Figures figures;
        const qint64 start = nowMs();
        QHash<DeviceNumber, QList<qint64>> holders = look(figures);
        figures.milliseconds = double(nowMs() - start);
        lock.lock();
        if (m_stop) return;  // the look may have stopped half-way
        m_holders = std::move(holders);
        m_figures = figures;
        m_finished = serving;
        m_anyFinished = true;
        m_changed.notify_all();
    }
}

#ifdef Q_OS_UNIX

QList<HolderSweep::DeviceNumber> HolderSweep::devicesOpenIn(int fdDirectory,
                                                            QHash<QByteArray, DeviceNumber> &paths,
                                                            qint64 *descriptors)
{
    QList<DeviceNumber> devices;
    // On success the DIR owns the descriptor and closedir() closes it; on failure it is closed
    // here, so the descriptor is always consumed.
    DIR *fds = ::fdopendir(fdDirectory);
    if (!fds) {
        ::close(fdDirectory);
        return devices;
    }
    const int folder = ::dirfd(fds);
    qint64 count = 0;
    char target[512];
    while (const dirent *fd = ::readdir(fds)) {
        // Also skips "." and "..".
        if (!isNumber(fd->d_name)) continue;
        ++count;
        // The link's text is cheaper to get than the file's status; sockets,
        // pipes and files outside /dev cannot be serial devices.
        const ssize_t length = ::readlinkat(folder, fd->d_name, target, sizeof target);
        // readlinkat() does not terminate the text; a length that fills the buffer may be cut
        // short and is skipped.
        if (length < 5 || length >= ssize_t(sizeof target) || std::memcmp(target, "/dev/", 5) != 0)
            continue;
        const QByteArray path(target, int(length));
        auto known = paths.constFind(path);
        if (known == paths.constEnd()) {
            struct stat st {};
            const bool device = ::stat(path.constData(), &st) == 0 && S_ISCHR(st.st_mode);
            // 0 marks a path that is no character device, so it is not asked again in this pass.
            known = paths.insert(path, device ? DeviceNumber(st.st_rdev) : 0);
        }
        // Several descriptors on one device list it once.
        if (known.value() != 0 && !devices.contains(known.value())) devices << known.value();
    }
    ::closedir(fds);
    if (descriptors) *descriptors = count;
    return devices;
}

QHash<HolderSweep::DeviceNumber, QList<qint64>> HolderSweep::look(Figures &figures)
{
    QHash<DeviceNumber, QList<qint64>> holders;
    DIR *proc = ::opendir("/proc");
    if (!proc) return holders;
    const qint64 self = ::getpid();
    const qint64 now = nowMs();
    QHash<QByteArray, DeviceNumber> paths;
    QSet<qint64> alive;
    while (const dirent *entry = ::readdir(proc)) {
        // m_stop is atomic, so it is read here without the lock.
        if (m_stop) break;
        if (!isNumber(entry->d_name)) continue;
        const qint64 pid = std::strtoll(entry->d_name, nullptr, 10);
        if (pid == self) continue;
        const QByteArray path =
            QByteArrayLiteral("/proc/") + entry->d_name + QByteArrayLiteral("/fd");
        // Other users' processes are closed to us unless we are root.
        const int fdDirectory = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirectory < 0) continue;
        // Only processes whose folder opened count as alive; the rest are dropped from m_processes
        // after the pass.
        alive.insert(pid);
        // Since Linux 6.2 the folder's size is the count of open descriptors;
        // before, it is 0 and the process is read every time.
        struct stat st {};
        // A failed fstat also gives 0, which forces a read.
        const qint64 count = ::fstat(fdDirectory, &st) == 0 ? qint64(st.st_size) : 0;
        const qint64 startTime = startTimeOf(entry->d_name);
        // A new PID gets startTime -1, which never matches, so it is read.
        Remembered &known = m_processes[pid];
        // For PID 13: 13 % 8 = 5, so 20000 − 5000 = 15000 ms; ages range from 13000 to 20000 ms.
        const qint64 maxAge = MaxAgeMs - (pid % 8) * 1000;
        if (count > 0 && startTime >= 0 && known.startTime == startTime &&
            known.descriptorCount == count && now - known.lookedAtMs < maxAge) {
            ::close(fdDirectory);
            ++figures.processesRemembered;
        } else {
            qint64 read = 0;
            known.devices = devicesOpenIn(fdDirectory, paths, &read);
            known.startTime = startTime;
            known.descriptorCount = count;
            known.lookedAtMs = now;
            ++figures.processesRead;
            figures.descriptorsRead += read;
        }
        for (DeviceNumber device : std::as_const(known.devices)) holders[device] << pid;
    }
    ::closedir(proc);
    // Removes processes that ended, turned unreadable, or were not reached before a stop.
    for (auto it = m_processes.begin(); it != m_processes.end();)
        it = alive.contains(it.key()) ? std::next(it) : m_processes.erase(it);
    return holders;
}

#else

QList<HolderSweep::DeviceNumber> HolderSweep::devicesOpenIn(int, QHash<QByteArray, DeviceNumber> &,
                                                            qint64 *descriptors)
{
    if (descriptors) *descriptors = 0;
    return {};
}

QHash<HolderSweep::DeviceNumber, QList<qint64>> HolderSweep::look(Figures &)
{
    return {};
}

#endif

}  // namespace timer
