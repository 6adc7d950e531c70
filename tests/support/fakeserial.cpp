/*
 * Imitates a serial port in virtual time: each call is logged with now(), and each successful open
 * starts a session that collects what is written. A reply of replyLength bytes becomes readable
 * replyDelayMs after a session's first 14 bytes have been written. Counts and reads take bytes
 * from that reply, and the failOpenNumber, failWriteNumber and shortWriteNumber counters make one
 * chosen open or write fail or fall short.
 */
#include "support/fakeserial.h"

namespace timer {

void FakeSerial::record(const QString &what)
{
    const Call call{now(), what};
    calls << call;
    if (onCall) onCall(call);
}

QByteArray FakeSerial::written() const
{
    QByteArray all;
    for (const QByteArray &w : writes) all += w;
    return all;
}

QList<QByteArray> FakeSerial::transmissions() const
{
    QList<QByteArray> list;
    // An open followed by no write leaves no transmission.
    for (const QByteArray &s : m_sessions)
        if (!s.isEmpty()) list << s;
    return list;
}

QStringList FakeSerial::callNames() const
{
    QStringList names;
    for (const Call &c : calls) names << c.what;
    return names;
}

qint64 FakeSerial::timeOf(const QString &what, int from) const
{
    for (int i = from; i < calls.size(); ++i)
        if (calls[i].what == what) return calls[i].atMs;
    return -1;
}

void FakeSerial::setPortNumber(int n)
{
    record(QStringLiteral("port %1").arg(n));
    // Changing the number while open only sets the error; the call is still logged.
    if (m_open) {
        m_error = QStringLiteral("port is open");
        return;
    }
    m_number = n;
}

bool FakeSerial::open()
{
    ++openCalls;
    m_lastOpen = PortReport{};
    m_lastOpen.number = m_number;
    m_lastOpen.device = QStringLiteral("/dev/fake%1").arg(m_number);
    // Fails when already open, on the failOpenNumber-th call, or for a port not in presentPorts; a
    // refusal scripted for the port gives the report, else the device is cleared.
    if (m_open || openCalls == failOpenNumber || !presentPorts.contains(m_number)) {
        record(QStringLiteral("open failed"));
        m_error = QStringLiteral("cannot open COM%1").arg(m_number);
        if (refusals.contains(m_number)) {
            m_lastOpen = refusals.value(m_number);
            m_lastOpen.number = m_number;
        } else {
            m_lastOpen.device.clear();
        }
        return false;
    }
    record(QStringLiteral("open"));
    m_lastOpen.state = PortState::Available;
    m_open = true;
    // Each open forgets the previous session's handshake and what was read.
    m_sessionBytes = 0;
    m_handshakeAt = -1;
    m_taken = 0;
    m_sessions << QByteArray();
    return true;
}

void FakeSerial::close()
{
    record(QStringLiteral("close"));
    m_open = false;
}

void FakeSerial::clearBuffers()
{
    record(QStringLiteral("clear"));
    // Clearing discards what has already arrived by counting it as taken.
    if (m_open) m_taken = arrived();
}

qint64 FakeSerial::write(const QByteArray &data)
{
    ++writeCalls;
    if (!m_open || writeCalls == failWriteNumber) {
        record(QStringLiteral("write failed"));
        m_error = QStringLiteral("write failed");
        return -1;
    }
    // On the shortWriteNumber-th call one byte is dropped: 10 bytes give 9 accepted.
    const QByteArray accepted = writeCalls == shortWriteNumber ? data.left(data.size() - 1) : data;
    record(QStringLiteral("write %1").arg(accepted.size()));
    writes << accepted;
    m_sessions.last() += accepted;
    m_sessionBytes += accepted.size();
    // The handshake moment is fixed once per session, when the written total first reaches 14.
    if (m_handshakeAt < 0 && m_sessionBytes >= 14) m_handshakeAt = now();
    return accepted.size();
}

qint64 FakeSerial::arrived() const
{
    // Nothing arrives before the handshake, for a nonpositive replyLength, or before the delay has
    // passed; then the whole reply is there at once.
    if (m_handshakeAt < 0 || replyLength <= 0 || now() - m_handshakeAt < replyDelayMs) return 0;
    return replyLength;
}

qint64 FakeSerial::bytesReceived()
{
    qint64 count = -1;
    // Scripted counts win; a closed port without them answers -1.
    if (!counts.isEmpty())
        count = counts.takeFirst();
    else if (m_open)
        count = arrived() - m_taken;
    record(QStringLiteral("count %1").arg(count));
    return count;
}

QByteArray FakeSerial::readAll()
{
    const qint64 n = m_open ? arrived() - m_taken : 0;
    m_taken += n;
    record(QStringLiteral("read %1").arg(n));
    // Returns as many bytes as were taken, all 0x5A.
    return QByteArray(int(n), '\x5A');
}

}  // namespace timer
