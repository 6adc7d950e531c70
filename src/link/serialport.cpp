#include "link/serialport.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#endif

namespace timer {

namespace {
// Handing a write to the system normally takes no time; this is the limit for
// a port that stalls (flow control, a device that went away).
constexpr int WriteTimeoutMs = 2000;
constexpr qint64 ReceiveBufferSize = 4000;
}  // namespace

SerialPort::SerialPort(PortMap map) : m_map(std::move(map)) {}

SerialPort::~SerialPort() { close(); }

void SerialPort::setPortNumber(int n)
{
    // The number of an open port cannot change.
    if (m_port.isOpen()) {
        m_error = QStringLiteral("COM%1 is open; its number cannot change").arg(m_number);
        return;
    }
    m_number = n;
}

bool SerialPort::open()
{
    if (m_port.isOpen()) {
        m_error = QStringLiteral("COM%1 is already open").arg(m_number);
        return false;
    }
    const QString device = m_map.deviceFor(m_number);
    if (device.isEmpty()) {
        m_error = QStringLiteral("COM%1 has no device").arg(m_number);
        return false;
    }
    m_port.setPortName(device);
    m_port.setReadBufferSize(ReceiveBufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        check("open");
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!check("line settings")) {
        m_port.close();
        return false;
    }
    return true;
}

void SerialPort::close()
{
    if (!m_port.isOpen()) return;
    // Every byte written goes out before the port is let go: first from the
    // port's buffer to the system, then from the system's transmit queue to
    // the line (about 226 ms for a frame at 9600 baud).
    if (flushWrites()) {
#ifdef Q_OS_WIN
        FlushFileBuffers(HANDLE(m_port.handle()));
#else
        tcdrain(m_port.handle());
#endif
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
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(WriteTimeoutMs)) break;
    }
    const bool ok = check("write");
    return ok && m_port.bytesToWrite() == 0;
}

}  // namespace timer
