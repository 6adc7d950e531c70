#include "link/serialport.h"

#include <QFile>

#include "link/portscan.h"
#include "table/displaytext.h"

#ifndef Q_OS_WIN
#include <QDeadlineTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    m_heldDevice = m_map.deviceFor(m_number);
    m_heldIdentity = deviceIdentity(m_heldDevice);
    // A port that had no device when the download began did not go away
    // during it (on Windows every number names a device, present or not).
    m_heldExisted = !m_heldDevice.isEmpty() && PortMap::deviceExists(m_heldDevice);
}

void SerialPort::releaseDevice()
{
    m_holding = false;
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
    // The serial port reads a lock file it finds in its place with a blocking
    // open and to its end: anything but a small regular file there (a FIFO,
    // a device, a link, a huge file) would hang or flood it.
    const QString lockPath = serialLockPath(device);
    if (!lockPath.isEmpty() && readLockFile(lockPath).kind == LockFile::Foreign) {
        PortReport blocked = m_failure;
        blocked.state = PortState::Unusable;
        blocked.reason = QStringLiteral("%1 不是串口的锁文件，串口无法加锁，请让管理员删除它")
                             .arg(shownPath(lockPath));
        return refuse(blocked,
                      QStringLiteral("COM%1: %2 is no lock file").arg(m_number).arg(lockPath));
    }
    // The scan only asks whether the port opens.
    if (m_scanning) return probe(device);
#endif
    return openDevice(device);
}

#ifndef Q_OS_WIN

bool SerialPort::isOpen() const
{
    return m_port.isOpen() || m_probe >= 0;
}

bool SerialPort::openDevice(const QString &device)
{
    m_port.setPortName(device);
    m_port.setReadBufferSize(ReceiveBufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        check("open");
        explainOpenFailure(m_failure, m_error);
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!check("line settings")) {
        m_port.close();
        m_failure.state = PortState::Unusable;
        m_failure.reason = m_error;
        return false;
    }
    m_failure.state = PortState::Available;
    return true;
}

void SerialPort::close()
{
#ifdef Q_OS_UNIX
    if (m_probe >= 0) {
        ::close(m_probe);
        m_probe = -1;
    }
#endif
    if (!m_port.isOpen()) return;
    // Every byte written goes out before the port is let go: first from the
    // port's buffer to the system, then from the system's transmit queue to
    // the line (about 226 ms for a frame at 9600 baud).
    if (flushWrites()) {
        tcdrain(m_port.handle());
    }
    m_port.close();
    m_port.clearError();
}

void SerialPort::clearBuffers()
{
    if (!m_port.isOpen()) return;
    m_port.clear(QSerialPort::AllDirections);
    check("clear");
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("COM%1 is not open").arg(m_number);
        return -1;
    }
    const qint64 accepted = m_port.write(data);
    if (accepted < 0 || !check("write")) return -1;
    if (!flushWrites()) {
        // What the system did not take is dropped, so that it cannot go out later.
        const qint64 left = m_port.bytesToWrite();
        m_port.clear(QSerialPort::Output);
        m_port.clearError();
        return left >= data.size() ? -1 : data.size() - left;
    }
    return accepted;
}

qint64 SerialPort::bytesReceived()
{
    if (!m_port.isOpen()) return -1;
    if (!pollReceived()) return -1;
    return m_port.bytesAvailable();
}

QByteArray SerialPort::readAll()
{
    if (!m_port.isOpen()) return QByteArray();
    pollReceived();
    return m_port.readAll();
}

bool SerialPort::check(const char *operation)
{
    const QSerialPort::SerialPortError error = m_port.error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        m_port.clearError();
        return true;
    }
    m_error = QStringLiteral("COM%1 (%2): %3 failed: %4")
                  .arg(m_number)
                  .arg(m_port.portName(), QString::fromLatin1(operation), m_port.errorString());
    m_port.clearError();
    return false;
}

bool SerialPort::pollReceived()
{
    // Each round takes what the system holds right now; a round with nothing
    // new ends at once (time-out 0).
    while (m_port.waitForReadyRead(0)) {
    }
    return check("read");
}

bool SerialPort::flushWrites()
{
    const QDeadlineTimer deadline(WriteTimeoutMs);
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        // While waiting, the port also takes in what arrives, and once its
        // receive buffer is full it stops waiting. Bytes that nobody will read
        // are let go, so a controller that keeps talking cannot stall a write.
        if (m_dropIncoming) m_port.skip(m_port.bytesAvailable());
        if (m_port.waitForBytesWritten(int(deadline.remainingTime()))) continue;
        if (!m_dropIncoming || m_port.bytesAvailable() < ReceiveBufferSize) break;
        m_port.clearError();
    }
    const bool ok = check("write");
    return ok && m_port.bytesToWrite() == 0;
}

#endif

}  // namespace timer
