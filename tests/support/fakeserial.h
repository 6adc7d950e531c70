#pragma once
// A scripted serial port: which port numbers open, how the controller
// answers the handshake, which open or write fails. It records every call
// with the time of a fake clock (normally FakePauser::elapsedMs), so a test
// can check bytes, order and timing without a device.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "link/seriallink.h"

namespace timer {

class FakeSerial : public SerialLink {
public:
    struct Call {
        qint64 atMs;
        QString what;  // "port 3", "open", "open failed", "close", "clear", "write 7", "count 320",
                       // "read 320"
    };

    // ---- the script ----
    QSet<int> presentPorts{1};  // port numbers that open
    // Bytes the controller answers once the handshake (14 bytes) is written,
    // arriving replyDelayMs later; 0: silent.
    qint64 replyLength = 320;
    int replyDelayMs = 0;
    // When not empty, each count of received bytes takes the next value from
    // here instead (-1: the count cannot be read).
    QList<qint64> counts;
    // What a failed open of port n reports (device, state, holders...); a port
    // not named here reports no device. A port that opens is "/dev/fakeN".
    QHash<int, PortReport> refusals;
    int failOpenNumber = -1;        // this open call (1 = the first) fails
    int failWriteNumber = -1;       // this write call (1 = the first) fails (-1)
    int shortWriteNumber = -1;      // this write call takes one byte less
    const qint64 *clock = nullptr;  // the fake time; 0 when not set
    std::function<void(const Call &)> onCall;

    // ---- what happened ----
    QList<Call> calls;
    QList<QByteArray> writes;  // every write, as accepted
    int openCalls = 0;
    int writeCalls = 0;

    // Everything written while the port was open, in order.
    QByteArray written() const;
    // Bytes written per opening of the port (openings without writes left out).
    QList<QByteArray> transmissions() const;
    // The calls' texts, without times.
    QStringList callNames() const;
    // Time of the first call whose text is what, at or after call index from; -1 when none.
    qint64 timeOf(const QString &what, int from = 0) const;

    // ---- SerialLink ----
    void setPortNumber(int n) override;
    int portNumber() const override { return m_number; }
    void refreshDevices() override { record(QStringLiteral("refresh")); }
    QList<int> beyondChoice;  // ports above COM18 that have a device
    QList<int> portsBeyondChoice() override { return beyondChoice; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    void clearBuffers() override;
    qint64 write(const QByteArray &data) override;
    qint64 bytesReceived() override;
    QByteArray readAll() override;
    QString errorString() const override { return m_error; }
    PortReport lastOpen() const override { return m_lastOpen; }

private:
    qint64 now() const { return clock ? *clock : 0; }
    void record(const QString &what);
    qint64 arrived() const;

    int m_number = 1;
    bool m_open = false;
    QString m_error;
    PortReport m_lastOpen;
    qint64 m_sessionBytes = 0;  // written since the port opened
    qint64 m_handshakeAt = -1;  // when the 14th byte went out
    qint64 m_taken = 0;         // bytes read or emptied away
    QList<QByteArray> m_sessions;
};

}  // namespace timer
