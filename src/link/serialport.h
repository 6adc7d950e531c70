#pragma once
// The real serial port at 9600 baud, no parity, 8 data bits, 1 stop bit: the
// terminal interface on Unix systems (serialport.cpp), the Win32
// communications API on Windows (serialport_win.cpp). It works without an
// event loop, and no call of it can block on a file another user planted:
// - write() hands every byte to the system before it returns (or fails);
// - close() waits until the system has put every written byte on the line;
// - bytesReceived() asks the system what has arrived at the moment of the call.

#include <QtGlobal>
#include <memory>
#include <optional>

#include "link/holdersweep.h"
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
    QList<int> portsBeyondChoice() override;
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
    QString portsFolderProblem() const override { return m_map.folderProblem(); }

    // Starts the first look at who has which device open, on its worker, so
    // that the first scan finds it (nearly) done: the window calls it as soon
    // as it starts.
    void lookAhead();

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
    // The last system error of operation (its Chinese name, "打开"), in
    // words: remembered with the port's name, returned without it.
    QString noteSystemError(const QString &operation);
#else
    // Takes what the system has received into m_received, up to the size of
    // the receive buffer; false when the port cannot be asked (device gone).
    bool pollReceived();
    // The last system error of operation, in words, with the port's device.
    void noteSystemError(const char *operation, int error);
    // Takes the lock file of device for this program (none is needed when no
    // lock folder may be written); false, with m_failure and m_error set, when
    // another program holds it or something else lies in its place.
    bool takeLockFile(const QString &device);
    void dropLockFile();
    bool refuseForeignLock(const QString &path);
#endif
    // Fails the open with the report's state and words.
    bool refuse(PortReport report, const QString &words);
    // The scan's open (Unix): the device opened as the serial port opens it
    // and asked whether it is a terminal, without the serial port's lock file
    // (written and synced to disk at every open) or line settings.
    bool probe(const QString &device);
    // Who else holds device (exclusive: by its exclusive flag). A scan asks
    // the worker's last look; anything else reads every process's files.
    QStringList holdersOf(const QString &device, bool *exclusive);

    PortMap m_map;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;  // the open port's HANDLE
    void *m_claim = nullptr;   // the named mutex that marks the port as ours
    QString m_path;            // what was opened: COMn, or \\.\COMn from COM10 on
    QByteArray m_received;     // taken from the system, not read yet
#else
    int m_fd = -1;          // the open terminal
    QString m_openDevice;   // its path
    QByteArray m_received;  // taken from the system, not read yet
    QByteArray m_lockPath;  // the lock file this program wrote, while it holds it
#endif
    int m_number = 1;
    QString m_error;
    PortReport m_failure;
    // Who has which device open, looked up off the caller's thread for the
    // scans (from refreshDevices() to scanDone()); one look per scan.
    std::unique_ptr<HolderSweep> m_sweep;
    bool m_scanning = false;
    bool m_scanLooked = false;
    int m_probe = -1;  // the device as the scan's open left it open
    // The device held by holdDevice(), and what it was then.
    bool m_holding = false;
    QString m_heldDevice;
    QByteArray m_heldIdentity;
    bool m_heldExisted = false;  // the held device was there when the hold began
    bool m_dropIncoming = false;
};

}  // namespace timer
