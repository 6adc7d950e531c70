#pragma once
// The real serial port over QSerialPort, at 9600 baud, no parity, 8 data
// bits, 1 stop bit. It works without an event loop:
// - write() hands every byte to the system before it returns (or fails);
// - close() waits until the system has put every written byte on the line;
// - bytesReceived() asks the system what has arrived at the moment of the call.

#include <QSerialPort>

#include "link/portmap.h"
#include "link/seriallink.h"

namespace timer {

class SerialPort : public SerialLink {
public:
    explicit SerialPort(PortMap map = PortMap());
    ~SerialPort() override;

    void setPortNumber(int n) override;
    int portNumber() const override { return m_number; }
    void refreshDevices() override { m_map.refresh(); }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    void clearBuffers() override;
    qint64 write(const QByteArray &data) override;
    qint64 bytesReceived() override;
    QByteArray readAll() override;
    QString errorString() const override { return m_error; }

    // The device that port n stands for now (empty when none).
    QString deviceFor(int n) { return m_map.deviceFor(n); }

private:
    // Reads the port's error state after an operation: a time-out is no
    // failure; anything else is remembered in words and clears the state.
    // Returns true when the operation went well.
    bool check(const char *operation);
    // Takes everything the system has received into the port's buffer.
    bool pollReceived();
    // Waits until the port's own buffer is handed to the system.
    bool flushWrites();

    PortMap m_map;
    QSerialPort m_port;
    int m_number = 1;
    QString m_error;
};

}  // namespace timer
