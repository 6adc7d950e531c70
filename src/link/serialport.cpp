#include "link/serialport.h"

#include <QFile>

#include "link/portscan.h"
#include "table/displaytext.h"

#ifndef Q_OS_WIN
#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#endif

namespace timer {

#ifndef Q_OS_WIN
namespace {
// Handing a write to the system normally takes no time; this is the limit for
// a port that stalls (flow control, a device that went away).
constexpr int WriteTimeoutMs = 2000;
constexpr qint64 ReceiveBufferSize = 4000;
// How long a scan waits for the look at who has which device open: a look
// that takes longer is used by the next scan. The very first look (no answer
// at all yet, at start-up) may take longer.
constexpr int ScanLookWaitMs = 8;
constexpr int FirstScanLookWaitMs = 2000;

// The character device at path, as st_rdev gives it; 0 when it is none.
HolderSweep::DeviceNumber characterDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        return HolderSweep::DeviceNumber(st.st_rdev);
#else
    Q_UNUSED(path);
#endif
    return 0;
}
}  // namespace
#endif

SerialPort::SerialPort(PortMap map) : m_map(std::move(map)) {}

SerialPort::~SerialPort()
{
    m_holding = false;
    close();
}

void SerialPort::setPortNumber(int n)
{
    // The number of an open port cannot change.
    if (isOpen()) {
        m_error = QStringLiteral("COM%1 is open; its number cannot change").arg(m_number);
        return;
    }
    m_number = n;
}

void SerialPort::refreshDevices()
{
    m_map.refresh();
    m_scanning = true;
    m_scanLooked = false;
#ifdef Q_OS_UNIX
    // The first look, which reads every process, starts with the first scan
    // (at start-up, before the window shows), whether a device is there or
    // not: a device plugged in later then finds the processes remembered.
    if (!m_sweep) {
        m_sweep = std::make_unique<HolderSweep>();
        m_sweep->refresh(0, 0);
    }
#endif
}

void SerialPort::lookAhead()
{
#ifdef Q_OS_UNIX
    if (!m_sweep) {
        m_sweep = std::make_unique<HolderSweep>();
        m_sweep->refresh(0, 0);
    }
#endif
}

QList<int> SerialPort::portsBeyondChoice()
{
    return m_map.portsBeyond(LastPort);
}

void SerialPort::scanDone()
{
    m_scanning = false;
    m_scanLooked = false;
}

void SerialPort::holdDevice()
{
    m_holding = true;
#ifdef Q_OS_UNIX
    // A look at who has which device open runs beside the download, for its
    // next opens.
    if (!m_sweep) m_sweep = std::make_unique<HolderSweep>();
    m_sweep->refresh(0, 0);
#endif
    m_heldDevice = m_map.deviceFor(m_number);
    m_heldIdentity = deviceIdentity(m_heldDevice);
    // A port that had no device when the download began did not go away
    // during it (on Windows every number names a device, present or not).
    m_heldExisted = !m_heldDevice.isEmpty() && PortMap::deviceExists(m_heldDevice);
}

void SerialPort::releaseDevice()
{
    m_holding = false;
#ifndef Q_OS_WIN
    if (!isOpen()) dropLockFile();
#endif
    m_heldDevice.clear();
    m_heldIdentity.clear();
    m_dropIncoming = false;
}

QStringList SerialPort::holdersOf(const QString &device, bool *exclusive)
{
    // The cheap signals first: a lock file, the exclusive flag.
    const qint64 locker = lockHolder(device);
    if (locker > 0) return {holderText(locker)};
    *exclusive = exclusivelyHeld(device);
    if (*exclusive) return {};
#ifdef Q_OS_UNIX
    // The opens of a download take the worker's last look, and start the
    // next one for the open that follows: reading every
    // process's descriptors, which takes a long time on a busy machine, never
    // adds to the protocol's pauses. The device is ours meanwhile by its lock
    // file, which a held device keeps from the first open to the last.
    if (m_holding && !m_scanning && m_sweep) {
        const HolderSweep::DeviceNumber number = characterDevice(device);
        // Until the very first look has ended (a download right at start-up)
        // the open waits for it, once.
        m_sweep->refresh(0, FirstScanLookWaitMs);
        const std::optional<QList<qint64>> seen = m_sweep->holdersOf(number);
        if (number != 0 && seen) {
            QStringList holders;
            for (qint64 pid : *seen) holders << holderText(pid);
            return holders;
        }
    }
#endif
    if (!m_scanning) return DeviceHolders::find({device}).of(device);
#ifdef Q_OS_UNIX

    // Only a device that is there and looks free needs the look at who has it
    // open; a scan without one never asks.
    const HolderSweep::DeviceNumber number = characterDevice(device);
    if (number == 0) return {};
    if (!m_sweep) m_sweep = std::make_unique<HolderSweep>();
    if (!m_scanLooked) {
        m_sweep->refresh(ScanLookWaitMs, FirstScanLookWaitMs);
        m_scanLooked = true;
    }
    QStringList holders;
    for (qint64 pid : m_sweep->holdersOf(number).value_or(QList<qint64>{}))
        holders << holderText(pid);
    return holders;
#else
    return {};
#endif
}

bool SerialPort::refuse(PortReport report, const QString &words)
{
    report.number = m_number;
    m_failure = report;
    m_error = words;
    return false;
}

bool SerialPort::probe(const QString &device)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("COM%1 (%2): open failed: %3")
                      .arg(m_number)
                      .arg(device, QString::fromLocal8Bit(std::strerror(errno)));
        explainOpenFailure(m_failure, m_error);
        return false;
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        PortReport other = m_failure;
        other.state = PortState::NotSerial;
        return refuse(other,
                      QStringLiteral("COM%1: %2 is not a serial port").arg(m_number).arg(device));
    }
    m_probe = fd;
    m_failure.state = PortState::Available;
    return true;
#else
    Q_UNUSED(device);
    return false;
#endif
}

bool SerialPort::open()
{
    if (isOpen()) {
        m_error = QStringLiteral("COM%1 is already open").arg(m_number);
        return false;
    }
    m_failure = PortReport{};
    m_failure.number = m_number;
    const QString device = m_holding ? m_heldDevice : m_map.deviceFor(m_number);
    m_failure.device = device;
    m_failure.folderEntry = m_map.folderEntry(m_number);
    if (device.isEmpty() || !PortMap::deviceExists(device)) {
        PortReport gone = m_failure;
        if (m_holding && m_heldExisted)
            gone.reason = QStringLiteral("下载开始时使用的设备 %1 已不在了").arg(device);
        return refuse(gone, QStringLiteral("COM%1 has no device").arg(m_number));
    }
    // The device held for a download must still be the one it was.
    if (m_holding && deviceIdentity(device) != m_heldIdentity) {
        PortReport replaced = m_failure;
        replaced.state = PortState::Unusable;  // there is a device, but not ours
        replaced.reason = QStringLiteral("%1 已不是下载开始时的设备").arg(device);
        return refuse(
            replaced,
            QStringLiteral("COM%1: %2 is no longer the same device").arg(m_number).arg(device));
    }
    // Another program's hold stops the open, even where the system would let
    // it through (no lock file, no exclusive flag, or a root user).
    bool exclusive = false;
    const QStringList holders = holdersOf(device, &exclusive);
    if (!holders.isEmpty() || exclusive) {
        // Everybody holds /dev/null: only a terminal can be a port in use.
        if (!isTerminal(device)) {
            PortReport other = m_failure;
            other.state = PortState::NotSerial;
            return refuse(
                other, QStringLiteral("COM%1: %2 is not a serial port").arg(m_number).arg(device));
        }
        PortReport busy = m_failure;
        busy.state = PortState::Busy;
        busy.holders = holders;
        const QString who = holders.isEmpty() ? QStringLiteral("another program")
                                              : holders.join(QStringLiteral(", "));
        return refuse(busy,
                      QStringLiteral("COM%1 (%2) is held by %3").arg(m_number).arg(device, who));
    }
#ifdef Q_OS_UNIX
    // Anything but a small regular file in the lock file's place (a FIFO, a
    // device, a link, a huge file) leaves the port without its lock.
    const QString lockPath = serialLockPath(device);
    if (!lockPath.isEmpty() && readLockFile(lockPath).kind == LockFile::Foreign)
        return refuseForeignLock(lockPath);
    // The scan only asks whether the port opens.
    if (m_scanning) return probe(device);
#endif
    return openDevice(device);
}

#ifndef Q_OS_WIN

bool SerialPort::isOpen() const
{
    return m_fd >= 0 || m_probe >= 0;
}

void SerialPort::noteSystemError(const char *operation, int error)
{
    m_error = QStringLiteral("COM%1 (%2): %3 failed: %4")
                  .arg(m_number)
                  .arg(m_openDevice, QString::fromLatin1(operation),
                       QString::fromLocal8Bit(std::strerror(error)));
}

bool SerialPort::takeLockFile(const QString &device)
{
    const QString path = serialLockPath(device);
    if (path.isEmpty()) return true;  // no lock folder may be written: the device's own lock serves
    const QByteArray name = QFile::encodeName(path);
    // Still ours from the previous open of a held device.
    if (name == m_lockPath) return true;
    dropLockFile();
    // The lock folder is anybody's: the lock is made with O_EXCL (which never
    // follows a link), and what is found there instead is only looked at
    // without blocking (readLockFile).
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(
            name.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // The usual form: the process number in ten places and a line feed.
            const QByteArray text =
                QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
            const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
            ::close(fd);
            if (!written) {
                ::unlink(name.constData());
                return true;  // a full disk: the device's own lock serves
            }
            m_lockPath = name;
            return true;
        }
        if (errno != EEXIST) return true;  // the folder cannot be written after all
        const LockFile lock = readLockFile(path);
        if (lock.kind == LockFile::Missing) continue;  // gone in between: try again
        if (lock.kind == LockFile::Foreign) return refuseForeignLock(path);
        const qint64 holder = lockHolder(device);
        if (holder > 0) {
            PortReport busy = m_failure;
            busy.state = PortState::Busy;
            busy.holders = {holderText(holder)};
            return refuse(busy, QStringLiteral("COM%1 (%2) is held by %3")
                                    .arg(m_number)
                                    .arg(device, busy.holders.first()));
        }
        // Left behind by a program that has ended (or not a lock at all): it
        // is removed where the folder lets us; otherwise the port goes on
        // with the device's own lock.
        if (::unlink(name.constData()) != 0 && errno != ENOENT) return true;
    }
    return true;
}

bool SerialPort::refuseForeignLock(const QString &path)
{
    PortReport blocked = m_failure;
    blocked.state = PortState::Unusable;
    blocked.reason =
        QStringLiteral("%1 不是串口的锁文件，串口无法加锁，请让管理员删除它").arg(shownPath(path));
    return refuse(blocked, QStringLiteral("COM%1: %2 is no lock file").arg(m_number).arg(path));
}

void SerialPort::dropLockFile()
{
    if (m_lockPath.isEmpty()) return;
    // Only our own lock: a file that another program has put in its place
    // since (impossible in a sticky folder, but the folder may not be one)
    // stays.
    const LockFile lock = readLockFile(QFile::decodeName(m_lockPath));
    bool ok = false;
    if (lock.kind == LockFile::Regular &&
        lock.text.left(lock.text.indexOf('\n')).trimmed().toLongLong(&ok) == ::getpid() && ok)
        ::unlink(m_lockPath.constData());
    m_lockPath.clear();
}

bool SerialPort::openDevice(const QString &device)
{
    m_openDevice = device;
    if (!takeLockFile(device)) return false;
    const auto fail = [&](const char *operation, int error) {
        noteSystemError(operation, error);
        if (!m_holding) dropLockFile();
        return false;
    };
    // Never blocks: not on a modem line waiting for its carrier, not on a
    // FIFO that the ports folder's link may lead to.
    const int fd =
        ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fail("open", error);
        explainOpenFailure(m_failure, m_error);
        return false;
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        fail("open", ENOTTY);
        m_failure.state = PortState::NotSerial;
        return false;
    }
    // The exclusive use of the terminal: flock() for the programs that ask
    // for it, the exclusive flag for every other open (root's excepted).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        fail("lock", error);
        m_failure.state = PortState::Busy;
        m_failure.holders = DeviceHolders::find({device}).of(device);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With the descriptor non-blocking, a read of an empty queue then fails
    // with EAGAIN, and a read of 0 bytes means the line hung up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        fail("line settings", error);
        m_failure.state = PortState::Unusable;
        m_failure.reason = m_error;
        return false;
    }
    m_fd = fd;
    m_received.clear();
    m_failure.state = PortState::Available;
    return true;
}

void SerialPort::close()
{
    if (m_probe >= 0) {
        ::close(m_probe);
        m_probe = -1;
    }
    if (m_fd >= 0) {
        // Every byte written goes out before the port is let go (about 226 ms
        // for a frame at 9600 baud).
        ::tcdrain(m_fd);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        m_received.clear();
    }
    // A held device keeps its lock from one open to the next.
    if (!m_holding) dropLockFile();
}

void SerialPort::clearBuffers()
{
    if (m_fd < 0) return;
    m_received.clear();
    if (::tcflush(m_fd, TCIOFLUSH) != 0) noteSystemError("clear", errno);
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("COM%1 is not open").arg(m_number);
        return -1;
    }
    // Bytes that nobody will read are let go, so that the system's receive
    // queue of a controller that keeps talking never fills.
    if (m_dropIncoming) {
        ::tcflush(m_fd, TCIFLUSH);
        m_received.clear();
    }
    const QDeadlineTimer deadline(WriteTimeoutMs);
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(m_fd, data.constData() + written, size_t(data.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            noteSystemError("write", errno);
            return written > 0 ? written : -1;
        }
        // The system's transmit queue is full: wait until it takes more.
        pollfd ready{m_fd, POLLOUT, 0};
        const int r = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            noteSystemError("write", r == 0 ? ETIMEDOUT : (r < 0 ? errno : EIO));
            return written > 0 ? written : -1;
        }
    }
    return written;
}

qint64 SerialPort::bytesReceived()
{
    if (m_fd < 0) return -1;
    if (!pollReceived()) return -1;
    return m_received.size();
}

QByteArray SerialPort::readAll()
{
    if (m_fd < 0) return QByteArray();
    pollReceived();
    return std::exchange(m_received, QByteArray());
}

bool SerialPort::pollReceived()
{
    char chunk[512];
    while (m_received.size() < ReceiveBufferSize) {
        const qint64 room =
            std::min<qint64>(qint64(sizeof chunk), ReceiveBufferSize - m_received.size());
        const ssize_t n = ::read(m_fd, chunk, size_t(room));
        if (n > 0) {
            m_received.append(chunk, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // End of file: the line hung up; or the device went away.
        noteSystemError("read", n == 0 ? EIO : errno);
        return false;
    }
    return true;
}

#endif

}  // namespace timer
