#pragma once
// The serial port as the scan and the download use it: a port number, open,
// close, write, and the count of received bytes. The real one drives
// QSerialPort (serialport.h); tests use a scripted fake or the real one on a
// pseudo-terminal.

#include <QByteArray>
#include <QString>

namespace timer {

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Port n (1..18) as the operator chooses it ("COMn"); which device that is
    // depends on the platform (portmap.h).
    virtual void setPortNumber(int n) = 0;
    virtual int portNumber() const = 0;
    // Reads the system's list of serial devices again. The port scan calls it
    // first; in between, port numbers keep the devices they had, so the
    // numbering cannot shift in the middle of a download.
    virtual void refreshDevices() {}
    // Opens with 9600 baud, no parity, 8 data bits, 1 stop bit. Fails for a
    // missing or busy port.
    virtual bool open() = 0;
    // Closes after every byte already written has reached the line.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Empties the receive and transmit buffers.
    virtual void clearBuffers() = 0;
    // Writes all of data; returns the number of bytes accepted, -1 on error.
    virtual qint64 write(const QByteArray &data) = 0;
    // Bytes received so far, as far as they have arrived at the moment of the
    // call; -1 when the count cannot be read (port not open, device gone).
    virtual qint64 bytesReceived() = 0;
    // Takes everything received so far.
    virtual QByteArray readAll() = 0;
    // The last failure in words, for messages.
    virtual QString errorString() const = 0;
};

}  // namespace timer
