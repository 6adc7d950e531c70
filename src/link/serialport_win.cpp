// The serial port on Windows, over the Win32 communications API.
//
// A port is opened without sharing, and besides claimed by a named mutex of
// its own for as long as it is open: Windows' serial drivers refuse a second
// open by themselves, but not every serial port does (Wine's, for one).
//
// Reads poll: ClearCommError() says how many bytes the system holds, and
// ReadFile() takes exactly those, so no call ever waits for bytes to arrive
// (WaitCommEvent and overlapped reads are not used: some serial drivers, and
// Wine's pseudo-terminal ports, never complete them).
#include "link/serialport.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>

#include "table/systemerrors.h"

namespace timer {

namespace {
// The most a write may take: the bytes themselves at 9600 baud (about 1 ms
// each) and a margin for a port that stalls (a device that went away).
constexpr DWORD WriteTimeoutMs = 2000;
constexpr DWORD WriteMsPerByte = 2;
constexpr int ReceiveBufferSize = 4000;

HANDLE handleOf(void *handle)
{
    return static_cast<HANDLE>(handle);
}

// The name of the mutex that marks port n as held, for every program of this
// session (Local\: one per logged-in user session).
std::wstring claimName(int n)
{
    return L"Local\\timerconfig-serial-COM" + std::to_wstring(n);
}
}  // namespace

bool SerialPort::isOpen() const
{
    return m_handle != nullptr;
}

QString SerialPort::noteSystemError(const QString &operation)
{
    const DWORD code = GetLastError();
    // "设置通信参数失败：设备不支持这个操作，可能已经拔出（Incorrect function）"
    const QString reason =
        QStringLiteral("%1失败：%2")
            .arg(operation, windowsErrorText(code, qt_error_string(int(code)).trimmed()));
    m_error = QStringLiteral("COM%1：%2").arg(m_number).arg(reason);
    return reason;
}

bool SerialPort::openDevice(const QString &device)
{
    Q_UNUSED(device);
    m_path = PortMap::windowsPath(m_number);
    const std::wstring path = m_path.toStdWString();
    // Another of our programs holds the port when its mutex is already there.
    const HANDLE claim = CreateMutexW(nullptr, FALSE, claimName(m_number).c_str());
    if (claim && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        SetLastError(ERROR_ACCESS_DENIED);
        noteSystemError(QStringLiteral("打开"));
        m_failure.state = PortState::Busy;
        m_failure.reason.clear();  // the state says it: another program holds the port
        return false;
    }
    const auto dropClaim = [claim] {
        if (claim) CloseHandle(claim);
    };
    // No sharing: a port that another program (or this one) holds is refused.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        dropClaim();
        SetLastError(code);
        const QString reason = noteSystemError(QStringLiteral("打开"));
        switch (code) {
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                m_failure.state = PortState::Busy;
                break;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                m_failure.state = PortState::Absent;
                break;
            default:
                m_failure.state = PortState::Unusable;
                break;
        }
        // A held or missing port is told by its state and what to do; any
        // other failure by the system's reason.
        m_failure.reason = m_failure.state == PortState::Unusable ? reason : QString();
        return false;
    }

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    bool ok = GetCommState(handle, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        ok = SetCommState(handle, &dcb);
    }
    if (ok) {
        // A read returns at once with what is there; a write waits for its
        // bytes, within a limit.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.WriteTotalTimeoutMultiplier = WriteMsPerByte;
        timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs;
        ok = SetCommTimeouts(handle, &timeouts);
    }
    if (ok) ok = PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    if (!ok) {
        const QString reason = noteSystemError(QStringLiteral("设置通信参数"));
        CloseHandle(handle);
        dropClaim();
        m_failure.state = PortState::Unusable;
        m_failure.reason = reason;
        return false;
    }
    m_handle = handle;
    m_claim = claim;
    m_received.clear();
    m_failure.state = PortState::Available;
    return true;
}

void SerialPort::close()
{
    if (!m_handle) return;
    // Every byte written goes out before the port is let go.
    FlushFileBuffers(handleOf(m_handle));
    CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
    if (m_claim) CloseHandle(handleOf(m_claim));
    m_claim = nullptr;
    m_received.clear();
}

void SerialPort::clearBuffers()
{
    if (!m_handle) return;
    m_received.clear();
    if (!PurgeComm(handleOf(m_handle), PURGE_RXCLEAR | PURGE_TXCLEAR))
        noteSystemError(QStringLiteral("清空缓冲区"));
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (!m_handle) {
        m_error = QStringLiteral("COM%1 没有打开").arg(m_number);
        return -1;
    }
    // Bytes that nobody will read are let go before they pile up.
    if (m_dropIncoming) {
        PurgeComm(handleOf(m_handle), PURGE_RXCLEAR);
        m_received.clear();
    }
    qint64 written = 0;
    while (written < data.size()) {
        DWORD done = 0;
        if (!WriteFile(handleOf(m_handle), data.constData() + written, DWORD(data.size() - written),
                       &done, nullptr)) {
            noteSystemError(QStringLiteral("写入"));
            break;
        }
        if (done == 0) {
            m_error = QStringLiteral("COM%1：写入超时，设备没有接收数据").arg(m_number);
            break;
        }
        written += done;
    }
    if (written < data.size()) {
        // What the system did not take is dropped, so that it cannot go out later.
        PurgeComm(handleOf(m_handle), PURGE_TXCLEAR | PURGE_TXABORT);
        return written == 0 ? -1 : written;
    }
    return written;
}

bool SerialPort::pollReceived()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handleOf(m_handle), &errors, &status)) {
        noteSystemError(QStringLiteral("读取"));
        return false;
    }
    if (m_dropIncoming) {
        if (status.cbInQue > 0) PurgeComm(handleOf(m_handle), PURGE_RXCLEAR);
        m_received.clear();
        return true;
    }
    DWORD queued = status.cbInQue;
    const int room = ReceiveBufferSize - int(m_received.size());
    if (queued > DWORD(qMax(room, 0))) queued = DWORD(qMax(room, 0));
    if (queued == 0) return true;
    QByteArray chunk(int(queued), Qt::Uninitialized);
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), chunk.data(), queued, &got, nullptr)) {
        noteSystemError(QStringLiteral("读取"));
        return false;
    }
    m_received += chunk.left(int(got));
    return true;
}

qint64 SerialPort::bytesReceived()
{
    if (!m_handle) return -1;
    if (!pollReceived()) return -1;
    return m_received.size();
}

QByteArray SerialPort::readAll()
{
    if (!m_handle) return QByteArray();
    pollReceived();
    QByteArray taken;
    taken.swap(m_received);
    return taken;
}

}  // namespace timer

#endif
