#pragma once
// The serial port as the scan and the download use it: a port number, open,
// close, write, and the count of received bytes. The real one drives
// QSerialPort (serialport.h); tests use a scripted fake or the real one on a
// pseudo-terminal.

#include <QByteArray>
#include <QList>
#include <QString>

#include "link/portcheck.h"

namespace timer {

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Port n (1..18) as the operator chooses it ("COMn"); which device that is
    // depends on the platform (portmap.h).
    virtual void setPortNumber(int n) = 0;
    virtual int portNumber() const = 0;
    // Reads the system's list of serial devices again, and notes which of them
    // other programs hold, for the opens of the scan that follows until
    // scanDone(). The port scan calls it first; in between, port numbers keep
    // the devices they had.
    virtual void refreshDevices() {}
    virtual void scanDone() {}
    // The numbers above the choice (COM19 and up) that have a device, as the
    // last refreshDevices() found them: the operator cannot pick them.
    virtual QList<int> portsBeyondChoice() { return {}; }
    // Ties the current port number to the device it stands for now, until
    // releaseDevice(): every open in between opens that same device, and
    // fails when it is gone or has been replaced, whatever the ports folder or
    // the system's list say by then. The numbering therefore cannot shift in
    // the middle of a download.
    virtual void holdDevice() {}
    // From now until releaseDevice(), whatever arrives is dropped, however
    // much it is (nothing is read after the handshake's answer).
    virtual void dropIncoming() {}
    virtual void releaseDevice() {}
    // Opens with 9600 baud, no parity, 8 data bits, 1 stop bit. Fails for a
    // missing port, and for one that another program holds.
    virtual bool open() = 0;
    // What the last open found: the device, and when it failed, why (state,
    // holders, what to do).
    virtual PortReport lastOpen() const { return PortReport{}; }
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
    // Why the ports folder that maps port numbers to devices is left out
    // (portmap.h); empty when it is used or there is none.
    virtual QString portsFolderProblem() const { return QString(); }
};

}  // namespace timer
