#include "virtualcontroller.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "link/frames.h"

namespace vctl {

using namespace timer;

namespace {

// A transmission whose bytes stop coming for this long is taken as it is.
constexpr double QuietCutMs = 100;

bool looksLikeHeader(const QByteArray &b)
{
    return b.size() >= frames::HeaderSize && b[0] == 0x01 && b[1] == 0x0A && b[2] == 0x05 && b[4] == 0x08 &&
           b[6] == 0x10;
}

// Something the controller might answer with; nobody looks at it.
QByteArray replyBytes(int length)
{
    QByteArray reply(length, '\0');
    for (int i = 0; i < length; ++i) reply[i] = char((i * 37 + 11) & 0xFF);
    return reply;
}

}  // namespace

VirtualController::VirtualController(ControllerOptions options) : m_options(options) {}

VirtualController::~VirtualController() { stop(); }

double VirtualController::nowMs() const
{
    return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
}

bool VirtualController::start(QString *error)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error) *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The program opens the other end itself; until it does, the pty reports a hang-up.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_devicePath = QString::fromLocal8Bit(name);
    m_start = Clock::now();
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void VirtualController::stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    removeOwnLink();
    m_linkPath.clear();
}

bool VirtualController::linkInto(const QString &folder, int n, QString *error, bool replace) {
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("COM%1").arg(n));
    const QByteArray device = QFile::encodeName(m_devicePath);
    const QByteArray native = QFile::encodeName(path);
    // symlink() never replaces what is there: a link or file of someone
    // else stays, unless the caller asked to replace a link.
    if (::symlink(device.constData(), native.constData()) != 0) {
        const int code = errno;
        struct stat st {};
        const bool isLink = ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        if (code != EEXIST || !isLink || !replace) {
            if (error) {
                if (code != EEXIST)
                    *error = QStringLiteral("cannot make the link %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(code)));
                else if (!isLink)
                    *error = QStringLiteral("%1 exists and is not a link; it is left as it is")
                                 .arg(path);
                else
                    *error = QStringLiteral(
                                 "%1 already exists (a link to %2); it is left as it is "
                                 "(--replace-link replaces it)")
                                 .arg(path, QFileInfo(path).symLinkTarget());
            }
            return false;
        }
        // Replaced in one step: a new link under a name of its own, renamed
        // over the old one.
        const QByteArray fresh = native + ".new-" + QByteArray::number(::getpid());
        ::unlink(fresh.constData());
        if (::symlink(device.constData(), fresh.constData()) != 0 ||
            ::rename(fresh.constData(), native.constData()) != 0) {
            const int failed = errno;
            ::unlink(fresh.constData());
            if (error)
                *error = QStringLiteral("cannot replace the link %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(failed)));
            return false;
        }
    }
    m_linkPath = path;
    return true;
}

void VirtualController::removeOwnLink() {
    if (m_linkPath.isEmpty()) return;
    // Only the link this controller made: one that now leads elsewhere (a
    // newer controller took the name) stays.
    if (QFileInfo(m_linkPath).isSymLink() && QFile::symLinkTarget(m_linkPath) == m_devicePath)
        QFile::remove(m_linkPath);
}

// ---- the listening thread ----

void VirtualController::run()
{
    char buffer[4096];
    while (!m_stop) {
        if (m_replayDue.exchange(false)) replayHeld();
        sendDueReply(nowMs());
        if (m_stop) break;

        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, m_reply.isEmpty() ? 2 : 1);
        const double at = nowMs();
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const bool hangUp = ready > 0 && (p.revents & (POLLHUP | POLLERR));
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                if (!hangUp) m_portOpen = true;
                receive(buffer, int(n), at);
                continue;
            }
        }
        if (hangUp) {
            // The program's end is closed: bytes still on the way were read above.
            if (m_portOpen) {
                m_portOpen = false;
                cutTransmissions(at, true);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_closeTimes << at;
                m_changed.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        m_portOpen = true;
        cutTransmissions(at, false);
    }
}

void VirtualController::receive(const char *data, int size, double at)
{
    if (m_pending.isEmpty()) m_pendingStart = at;
    m_pending.append(data, size);
    m_pendingLast = at;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes += size;
        m_lastByte = at;
    }
    cutTransmissions(at, false);
}

void VirtualController::cutTransmissions(double at, bool force)
{
    while (!m_pending.isEmpty()) {
        const bool quiet = force || at - m_pendingLast >= QuietCutMs;
        if (looksLikeHeader(m_pending)) {
            const int length = std::max(int(uint8_t(m_pending[5])), frames::HeaderSize);
            if (m_pending.size() >= length) {
                finishTransmission(m_pending.left(length), m_pendingStart, m_pendingLast);
                m_pending.remove(0, length);
                m_pendingStart = at;
                continue;
            }
        } else if (m_pending.size() < frames::HeaderSize && !quiet) {
            return;  // the header is not complete yet
        }
        if (!quiet) return;
        finishTransmission(m_pending, m_pendingStart, m_pendingLast);
        m_pending.clear();
    }
}

bool VirtualController::holdBackRetry(const QByteArray &bytes, double start, double end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int block = bytes.size() > 3 ? int(uint8_t(bytes[3])) : -1;
    const bool handshake = looksLikeHeader(bytes) && block == frames::HandshakeBlock &&
                           frames::checkHandshake(bytes).isEmpty();
    // A handshake after frames of a download that is not complete: the
    // program gave that download up and starts again. The download so far is
    // reported on its own; the retry waits for the next report.
    if (!m_retry && handshake && m_frames > 0 && !m_complete) m_retry = true;
    if (!m_retry) return false;
    m_held << Transmission{bytes, start, end, QString(), QString()};
    m_bytes -= bytes.size();
    m_changed.notify_all();
    return true;
}

void VirtualController::finishTransmission(const QByteArray &bytes, double start, double end,
                                           bool replay) {
    if (!replay && holdBackRetry(bytes, start, end)) {
        // The program waits for the answer to its handshake all the same.
        const int block = bytes.size() > 3 ? int(uint8_t(bytes[3])) : -1;
        if (looksLikeHeader(bytes) && block == frames::HandshakeBlock &&
            frames::checkHandshake(bytes).isEmpty() && m_options.replyLength > 0) {
            m_reply = replyBytes(m_options.replyLength);
            m_replyStart = end + m_options.replyDelayMs;
            m_replySent = 0;
        }
        return;
    }
    Transmission t;
    t.bytes = bytes;
    t.startMs = start;
    t.endMs = end;
    bool vanish = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int block = bytes.size() > 3 ? int(uint8_t(bytes[3])) : -1;
        if (looksLikeHeader(bytes) && block == frames::HandshakeBlock) {
            t.kind = QStringLiteral("handshake");
            t.fault = frames::checkHandshake(bytes);
            if (t.fault.isEmpty()) {
                // A new download begins.
                ++m_handshakes;
                m_table.ResetTable();
                m_nextFrame = 0;
                m_frames = 0;
                m_complete = false;
                if (m_options.replyLength > 0 && !replay) {
                    m_reply = replyBytes(m_options.replyLength);
                    m_replyStart = end + m_options.replyDelayMs;
                    m_replySent = 0;
                }
            }
        } else if (looksLikeHeader(bytes) && block < PageCount) {
            t.kind = QStringLiteral("frame %1").arg(block);
            if (m_nextFrame < 0)
                t.fault = QStringLiteral("frame without a handshake before it");
            else if (block != m_nextFrame)
                t.fault = QStringLiteral("block %1 where %2 was expected").arg(block).arg(m_nextFrame);
            else
                t.fault = frames::decodeFrame(bytes, block, m_table);
            if (t.fault.isEmpty()) {
                ++m_frames;
                ++m_nextFrame;
                if (m_frames == PageCount) {
                    m_complete = true;
                    m_nextFrame = -1;
                }
                vanish = m_frames == m_options.vanishAfterFrames;
            }
        } else {
            t.kind = QStringLiteral("unknown");
            t.fault = QStringLiteral("neither a handshake nor a frame");
        }
        if (!t.fault.isEmpty())
            m_faults << QStringLiteral("transmission %1 (%2, %3 bytes): %4")
                            .arg(m_transmissions.size() + 1)
                            .arg(t.kind)
                            .arg(bytes.size())
                            .arg(t.fault);
        m_transmissions << t;
        m_changed.notify_all();
    }
    if (vanish) goAway();
}

void VirtualController::replayHeld() {
    QList<Transmission> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        held.swap(m_held);
        m_retry = false;
        for (const Transmission &t : held) m_bytes += t.bytes.size();
    }
    for (const Transmission &t : held) finishTransmission(t.bytes, t.startMs, t.endMs, true);
}

void VirtualController::sendDueReply(double at)
{
    if (m_reply.isEmpty() || at < m_replyStart) return;
    const int due = m_options.pace9600
                        ? std::min(int(m_reply.size()), int((at - m_replyStart) / ByteTimeMs) + 1)
                        : int(m_reply.size());
    if (due > m_replySent) {
        const ssize_t n = ::write(m_master, m_reply.constData() + m_replySent, size_t(due - m_replySent));
        if (n > 0) m_replySent += int(n);
        else if (n < 0 && errno != EAGAIN) m_reply.clear();  // nobody listens any more
    }
    if (m_replySent >= m_reply.size()) m_reply.clear();
}

void VirtualController::goAway()
{
    ::close(m_master);
    m_master = -1;
    removeOwnLink();
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vanished = true;
    m_changed.notify_all();
}

// ---- results ----

QList<Transmission> VirtualController::transmissions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transmissions;
}

QList<double> VirtualController::closeTimes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closeTimes;
}

int VirtualController::closesBetween(int k) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (k < 0 || k + 1 >= m_transmissions.size()) return 0;
    const double from = m_transmissions[k].endMs;
    const double to = m_transmissions[k + 1].startMs;
    int count = 0;
    for (double t : m_closeTimes)
        if (t >= from && t <= to) ++count;
    return count;
}

QList<double> VirtualController::gaps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<double> result;
    for (int k = 1; k < m_transmissions.size(); ++k)
        result << m_transmissions[k].startMs - m_transmissions[k - 1].endMs;
    return result;
}

int VirtualController::handshakesAnswered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options.replyLength > 0 ? m_handshakes : 0;
}

int VirtualController::framesReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

bool VirtualController::downloadComplete() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_complete && m_faults.isEmpty();
}

bool VirtualController::vanished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vanished;
}

QStringList VirtualController::faults() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

qint64 VirtualController::bytesReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

ProgramTable VirtualController::receivedTable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_table;
}

double VirtualController::quietMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nowMs() - m_lastByte;
}

bool VirtualController::waitForTransmissions(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_transmissions.size() >= count; });
}

void VirtualController::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transmissions.clear();
    m_closeTimes.clear();
    m_faults.clear();
    m_table.ResetTable();
    m_handshakes = 0;
    m_nextFrame = -1;
    m_frames = 0;
    m_complete = false;
    m_bytes = 0;
    // What a retry sent so far belongs to the next report.
    if (!m_held.isEmpty()) m_replayDue = true;
}

bool VirtualController::retryWaiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_retry && !m_replayDue;
}

QString VirtualController::report() const
{
    const QList<Transmission> list = transmissions();
    const QList<double> closes = closeTimes();
    QString out;
    out += QStringLiteral("Received %1 bytes in %2 transmissions\n").arg(bytesReceived()).arg(list.size());
    out += QStringLiteral("  #  what        bytes   start ms    end ms   gap ms  closed\n");
    for (int k = 0; k < list.size(); ++k) {
        const Transmission &t = list[k];
        QString gap = QStringLiteral("-");
        int closed = 0;
        if (k > 0) {
            gap = QString::number(t.startMs - list[k - 1].endMs, 'f', 1);
            for (double c : closes)
                if (c >= list[k - 1].endMs && c <= t.startMs) ++closed;
        }
        out += QStringLiteral("%1  %2 %3 %4 %5 %6  %7%8\n")
                   .arg(k + 1, 2)
                   .arg(t.kind, -10)
                   .arg(t.bytes.size(), 6)
                   .arg(t.startMs, 10, 'f', 1)
                   .arg(t.endMs, 9, 'f', 1)
                   .arg(gap, 8)
                   .arg(k > 0 ? QString::number(closed) : QStringLiteral("-"))
                   .arg(t.fault.isEmpty() ? QString() : QStringLiteral("  FAULT: ") + t.fault);
    }
    out += QStringLiteral("Handshakes answered: %1 (%2 bytes each%3)\n")
               .arg(handshakesAnswered())
               .arg(m_options.replyLength)
               .arg(m_options.pace9600 ? QStringLiteral(", paced at 9600 baud") : QString());
    out += QStringLiteral("Frames received: %1 of %2 - %3\n")
               .arg(framesReceived())
               .arg(PageCount)
               .arg(downloadComplete() ? QStringLiteral("download complete") : QStringLiteral("download incomplete"));
    for (const QString &fault : faults()) out += QStringLiteral("Fault: ") + fault + QLatin1Char('\n');
    if (vanished()) out += QStringLiteral("The controller went away after %1 frames.\n").arg(m_options.vanishAfterFrames);
    if (framesReceived() > 0) out += QLatin1Char('\n') + describeTable(receivedTable());
    return out;
}

// ---- serving downloads ----

int serveDownloads(VirtualController &controller, QTextStream &out, bool once, const std::function<bool()> &stop)
{
    int status = 0;
    while (!stop()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool vanished = controller.vanished();
        const bool traffic = controller.bytesReceived() > 0;
        const bool retry = controller.retryWaiting();
        if (!controller.downloadComplete() && !vanished && !retry &&
            (!traffic || controller.quietMs() < IdleEndMs))
            continue;
        out << '\n' << controller.report();
        out.flush();
        if (!controller.downloadComplete()) status = 1;
        controller.clear();
        if (vanished || once) break;
    }
    return status;
}

// ---- the listing ----

namespace {

QString codeText(const QString &text, int code)
{
    if (text.isNull()) return QStringLiteral("#%1").arg(code);
    return text == BlankItem ? QStringLiteral("-") : text;
}

QString timerText(const ProgramTable &t, int r, Column hour)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t.get(hour, r), 2, 10, QLatin1Char('0'))
        .arg(t.get(Column(hour + 1), r), 2, 10, QLatin1Char('0'))
        .arg(t.get(Column(hour + 2), r), 2, 10, QLatin1Char('0'))
        .arg(t.get(Column(hour + 3), r), 2, 10, QLatin1Char('0'));
}

// Pads to a width in terminal cells: a Chinese character takes two.
QString padCells(const QString &text, int cells)
{
    int used = 0;
    for (const QChar c : text) used += c.unicode() >= 0x1100 ? 2 : 1;
    return used >= cells ? text : text + QString(cells - used, QLatin1Char(' '));
}

}  // namespace

QString describeTable(const ProgramTable &t)
{
    QString out;
    out += QStringLiteral("Line Pwr In1  Logic In2  Stop Trig Start Abort Delay        Output       Loop   Mode Out\n");
    int empty = 0;
    for (int r = 0; r < RowCount; ++r) {
        if (t.isEmptyLine(r)) {
            ++empty;
            continue;
        }
        out += QStringLiteral("L%1 %2 %3 %4 %5 %6 %7 %8 %9 ")
                   .arg(r + 1, -3)
                   .arg(t.get(PowerOnStart, r), 3)
                   .arg(codeText(signalText(t.get(Input1, r)), t.get(Input1, r)), -4)
                   .arg(codeText(logicText(t.get(Logic, r)), t.get(Logic, r)), -5)
                   .arg(codeText(signalText(t.get(Input2, r)), t.get(Input2, r)), -4)
                   .arg(codeText(signalText(t.get(StopSource, r)), t.get(StopSource, r)), -4)
                   .arg(codeText(lineText(t.get(TriggerRow, r)), t.get(TriggerRow, r)), -4)
                   .arg(codeText(lineText(t.get(StartRow, r)), t.get(StartRow, r)), -5)
                   .arg(codeText(lineText(t.get(AbortRow, r)), t.get(AbortRow, r)), -5);
        out += QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(timerText(t, r, DelayHour), -12)
                   .arg(timerText(t, r, OutHour), -12)
                   .arg(t.get(LoopCount, r), -6)
                   .arg(padCells(codeText(workModeText(t.get(WorkMode, r)), t.get(WorkMode, r)), 4))
                   .arg(codeText(outputText(t.get(OutputPort, r)), t.get(OutputPort, r)));
    }
    if (empty > 0) out += QStringLiteral("(%1 empty lines not shown)\n").arg(empty);
    out += QStringLiteral("Switch types X1..X8:");
    for (int k = 0; k < SwitchInputCount; ++k)
        out += QLatin1Char(' ') + codeText(switchTypeText(t.inputType(k)), t.inputType(k));
    out += QLatin1Char('\n');
    return out;
}

}  // namespace vctl
