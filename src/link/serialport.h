#pragma once
// The real serial port at 9600 baud, no parity, 8 data bits, 1 stop bit:
// QSerialPort on Unix systems (serialport.cpp), the Win32 communications API
// on Windows (serialport_win.cpp). It works without an event loop:
// - write() hands every byte to the system before it returns (or fails);
// - close() waits until the system has put every written byte on the line;
// - bytesReceived() asks the system what has arrived at the moment of the call.

#include <QtGlobal>
#include <optional>
#ifndef Q_OS_WIN
#include <QSerialPort>
#endif

#include "link/portmap.h"
#include "link/seriallink.h"

namespace timer {

class SerialPort : public SerialLink {
public:
    explicit SerialPort(PortMap map = PortMap());
    ~SerialPort() override;

    void setPortNumber(int n) override;
    int portNumber() const override { return m_number; }
    void refreshDevices() override;
    void scanDone() override;
    void holdDevice() override;
    void dropIncoming() override { m_dropIncoming = true; }
    void releaseDevice() override;
    bool open() override;
    PortReport lastOpen() const override { return m_failure; }
    void close() override;
    bool isOpen() const override;
    void clearBuffers() override;
    qint64 write(const QByteArray &data) override;
    qint64 bytesReceived() override;
    QByteArray readAll() override;
    QString errorString() const override { return m_error; }

    // The device that port n stands for now (empty when none).
    QString deviceFor(int n) { return m_map.deviceFor(n); }

private:
    // Opens device (the checks of open() passed) and sets the line; on failure
    // m_failure and m_error say why.
    bool openDevice(const QString &device);
#ifdef Q_OS_WIN
    // Takes what the system has received into m_received; false when the
    // port cannot be asked (the device went away).
    bool pollReceived();
    // The last system error of operation, in words, with the port's name.
    void noteSystemError(const char *operation);
#else
    // Reads the port's error state after an operation: a time-out is no
    // failure; anything else is remembered in words and clears the state.
    // Returns true when the operation went well.
    bool check(const char *operation);
    // Takes everything the system has received into the port's buffer.
    bool pollReceived();
    // Waits until the port's own buffer is handed to the system.
    bool flushWrites();
#endif
    // Fails the open with the report's state and words.
    bool refuse(PortReport report, const QString &words);
    // Who else holds device: from the scan's notes, or asked now.
    QStringList holdersOf(const QString &device);

    PortMap m_map;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;  // the open port's HANDLE
    void *m_claim = nullptr;   // the named mutex that marks the port as ours
    QString m_path;            // what was opened: COMn, or \\.\COMn from COM10 on
    QByteArray m_received;     // taken from the system, not read yet
#else
    QSerialPort m_port;
#endif
    int m_number = 1;
    QString m_error;
    PortReport m_failure;
    // The scan's notes of who holds which device (from refreshDevices() to scanDone()).
    std::optional<DeviceHolders> m_scanHolders;
    bool m_scanning = false;
    // The device held by holdDevice(), and what it was then.
    bool m_holding = false;
    QString m_heldDevice;
    QByteArray m_heldIdentity;
    bool m_dropIncoming = false;
};

}  // namespace timer
