/*
 * Emulates the controller on a pseudo-terminal. start opens the pty and runs run() on its own
 * thread, which polls the master end, gathers bytes into m_pending and cuts them into
 * transmissions by their header's length byte or after 100 ms of quiet. finishTransmission sorts
 * each transmission into a handshake, a data page or an unrecognized one, decodes pages into
 * m_table and schedules the replies that sendDueReply writes. Results read by other threads live
 * under m_mutex and are announced through m_changed; serveDownloads polls them, prints report()
 * when a download ends and calls clear() before the next. linkInto needs start first, since the
 * link points at the device path start stores.
 */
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
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "files/privatefolder.h"
#include "link/frames.h"
#include "table/displaytext.h"
#include "table/systemerrors.h"

namespace vctl {

using namespace timer;

namespace {

// A transmission whose bytes stop coming for this long is taken as it is.
constexpr double QuietCutMs = 100;

bool looksLikeHeader(const QByteArray &b)
{
    // Only the fixed bytes at offsets 0, 1, 2, 4 and 6 are tested; offset 3 (the block) and offset
    // 5 (the length) vary and are read by the callers.
    return b.size() >= frames::HeaderSize && b[0] == 0x01 && b[1] == 0x0A && b[2] == 0x05 &&
           b[4] == 0x08 && b[6] == 0x10;
}

// Something the controller might answer with; nobody looks at it.
QByteArray replyBytes(int length)
{
    // Filler of the requested length, the same each time; a length of 0 gives an empty array,
    // which sendDueReply treats as no reply.
    QByteArray reply(length, '\0');
    for (int i = 0; i < length; ++i) reply[i] = char((i * 37 + 11) & 0xFF);
    return reply;
}

}  // namespace

VirtualController::VirtualController(ControllerOptions options) : m_options(options) {}

VirtualController::~VirtualController()
{
    // A joinable std::thread that is destroyed without a join ends the program, so the thread is
    // stopped and joined first.
    stop();
}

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
    // Raw mode, so that bytes pass through the pty without echo or line translation.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    // openpty writes the slave's path into name, which becomes the device the link points to.
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error) *error = QStringLiteral("无法建立伪终端：%1").arg(systemErrorText(errno));
        return false;
    }
    // The program opens the other end itself; until it does, the pty reports a hang-up.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // A program started meanwhile must not keep the pty alive after stop().
    ::fcntl(master, F_SETFD, ::fcntl(master, F_GETFD) | FD_CLOEXEC);
    m_master = master;
    m_devicePath = QString::fromLocal8Bit(name);
    m_start = Clock::now();
    // m_stop is cleared before the thread starts, because run() loops only while it is false.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void VirtualController::stop()
{
    // The flag comes first so that run() leaves its loop within one poll timeout and the join
    // returns. The descriptor is closed only after the join, so the thread never reads a closed
    // one. A second call finds nothing joinable, m_master at -1 and no link, and so does nothing.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    removeOwnLink();
    m_linkPath.clear();
}

bool VirtualController::linkInto(const QString &folder, int n, QString *error, bool replace)
{
    // Root with another user's HOME makes no folder there: the user could no
    // longer use it.
    if (const QString foreign = foreignFolderProblem(folder); !foreign.isEmpty()) {
        // Fails before anything is made, with the reason that foreignFolderProblem gave.
        if (error) *error = QStringLiteral("无法建立端口文件夹：%1").arg(foreign);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("无法建立端口文件夹 %1").arg(shownPath(folder));
        return false;
    }
    // For example, n = 3 gives folder/COM3.
    const QString path = QDir(folder).filePath(QStringLiteral("COM%1").arg(n));
    const QByteArray device = QFile::encodeName(m_devicePath);
    const QByteArray native = QFile::encodeName(path);
    // symlink() never replaces what is there: a link or file of someone
    // else stays, unless the caller asked to replace a link.
    if (::symlink(device.constData(), native.constData()) != 0) {
        // errno is saved here because lstat below may overwrite it.
        const int code = errno;
        struct stat st {};
        const bool isLink = ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        // Only an existing symbolic link, with replace set, goes on to be replaced; any other
        // failure returns with its reason.
        if (code != EEXIST || !isLink || !replace) {
            if (error) {
                if (code != EEXIST)
                    *error = QStringLiteral("无法建立链接 %1：%2")
                                 .arg(shownPath(path), systemErrorText(code));
                else if (!isLink)
                    *error =
                        QStringLiteral("%1 已经存在，而且不是链接；保持不变").arg(shownPath(path));
                else
                    *error =
                        QStringLiteral(
                            "%1 已经存在（指向 %2 的链接）；保持不变（用 --replace-link 替换它）")
                            .arg(shownPath(path), shownPath(QFileInfo(path).symLinkTarget()));
            }
            return false;
        }
        // Replaced in one step: a new link under a name of its own, renamed
        // over the old one.
        const QByteArray fresh = native + ".new-" + QByteArray::number(::getpid());
        ::unlink(fresh.constData());
        // rename puts the new link over the old one in one step, so the name COMn is never missing
        // in between.
        if (::symlink(device.constData(), fresh.constData()) != 0 ||
            ::rename(fresh.constData(), native.constData()) != 0) {
            // errno is saved before unlink, which could change it.
            const int failed = errno;
            ::unlink(fresh.constData());
            if (error)
                *error = QStringLiteral("无法替换链接 %1：%2")
                             .arg(shownPath(path), systemErrorText(failed));
            return false;
        }
    }
    // Set only on success, so removeOwnLink deletes only a link this method made or replaced.
    m_linkPath = path;
    return true;
}

void VirtualController::removeOwnLink()
{
    // Nothing was linked, or stop or goAway already removed it.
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
        // clear() sets this flag from another thread; exchange takes it exactly once. The replay
        // runs here, so m_pending and the reply state stay on this thread alone.
        if (m_replayDue.exchange(false)) replayHeld();
        sendDueReply(nowMs());
        if (m_stop) break;

        pollfd p{m_master, POLLIN, 0};
        // 2 ms while idle, 1 ms while a reply or chatter is pending, so that paced writes stay
        // close to their schedule.
        const int ready = ::poll(&p, 1, m_reply.isEmpty() && m_talkFrom < 0 ? 2 : 1);
        const double at = nowMs();
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // While the program has not opened its end, or after it has closed it, poll reports a
        // hang-up.
        const bool hangUp = ready > 0 && (p.revents & (POLLHUP | POLLERR));
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                // Bytes that arrive together with a hang-up do not mark the port open.
                if (!hangUp) m_portOpen = true;
                receive(buffer, int(n), at);
                // Reads again at once, so that quiet is judged only once the data has stopped.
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
            // During a hang-up, poll returns at once, so this sleep keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Here poll timed out or read nothing without a hang-up, so the port counts as open and
        // pending bytes that have been quiet for 100 ms are cut.
        m_portOpen = true;
        cutTransmissions(at, false);
    }
}

void VirtualController::receive(const char *data, int size, double at)
{
    // The first byte of a new transmission sets its start time.
    if (m_pending.isEmpty()) m_pendingStart = at;
    m_pending.append(data, size);
    m_pendingLast = at;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_bytes and m_lastByte are read by other threads (quietMs, bytesReceived), hence the
        // lock.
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
            // Byte 5 gives the length but never less than HeaderSize. With a length byte of 40 (no
            // less than HeaderSize) and 50 bytes pending, the first 40 become one transmission and
            // the other 10 stay.
            const int length = std::max(int(uint8_t(m_pending[5])), frames::HeaderSize);
            if (m_pending.size() >= length) {
                finishTransmission(m_pending.left(length), m_pendingStart, m_pendingLast);
                m_pending.remove(0, length);
                // The start of the rest is taken as now, because the arrival time of its first
                // byte is not kept.
                m_pendingStart = at;
                continue;
            }
        } else if (m_pending.size() < frames::HeaderSize && !quiet) {
            // Fewer bytes than a header and no quiet yet, so the header may still be coming.
            return;  // the header is not complete yet
        }
        // Bytes that do not make a whole transmission led by a header are taken, whatever they
        // are, only after quiet or on force.
        if (!quiet) return;
        finishTransmission(m_pending, m_pendingStart, m_pendingLast);
        m_pending.clear();
    }
}

bool VirtualController::holdBackRetry(const QByteArray &bytes, double start, double end)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // -1 for arrays of 3 bytes or fewer, so that they match no block.
    const int block = bytes.size() > 3 ? int(uint8_t(bytes[3])) : -1;
    const bool handshake = looksLikeHeader(bytes) && block == frames::HandshakeBlock &&
                           frames::checkHandshake(bytes).isEmpty();
    // A handshake after frames of a download that is not complete: the
    // program gave that download up and starts again. The download so far is
    // reported on its own; the retry waits for the next report.
    if (!m_retry && handshake && m_frames > 0 && !m_complete) m_retry = true;
    if (!m_retry) return false;
    m_held << Transmission{bytes, start, end, QString(), QString()};
    // Held bytes leave the current report's count; replayHeld adds them back.
    m_bytes -= bytes.size();
    m_changed.notify_all();
    return true;
}

void VirtualController::finishTransmission(const QByteArray &bytes, double start, double end,
                                           bool replay)
{
    // The held handshake is still answered at its own time, even though it is reported later.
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
            t.kind = QStringLiteral("握手");
            t.fault = frames::checkHandshake(bytes);
            if (t.fault.isEmpty()) {
                // A new download begins.
                ++m_handshakes;
                // Each valid handshake starts over: an empty table, no pages, and page 1 (block 0)
                // expected next.
                m_table.ResetTable();
                m_nextFrame = 0;
                m_frames = 0;
                m_complete = false;
                // A replayed handshake gets no reply, since its answer went out when it was held.
                if (m_options.replyLength > 0 && !replay) {
                    m_reply = replyBytes(m_options.replyLength);
                    m_replyStart = end + m_options.replyDelayMs;
                    m_replySent = 0;
                }
                // A new handshake stops any chatter scheduled after the previous reply.
                m_talkFrom = -1;
            }
        } else if (looksLikeHeader(bytes) && block < PageCount) {
            t.kind = QStringLiteral("第%1页").arg(block + 1);
            // m_nextFrame is -1 after clear() or after a complete download, until the next valid
            // handshake.
            if (m_nextFrame < 0)
                t.fault = QStringLiteral("之前没有握手");
            else if (block != m_nextFrame)
                t.fault = QStringLiteral("应为第%1页").arg(m_nextFrame + 1);
            else
                t.fault = frames::decodeFrame(bytes, block, m_table);
            if (t.fault.isEmpty()) {
                ++m_frames;
                ++m_nextFrame;
                if (m_frames == PageCount) {
                    // After the last page, m_nextFrame goes back to -1, so any further page is
                    // reported as having no handshake before it.
                    m_complete = true;
                    m_nextFrame = -1;
                    m_talkFrom = -1;
                }
                // With the default vanishAfterFrames of -1 this never matches, because m_frames is
                // at least 1 here.
                vanish = m_frames == m_options.vanishAfterFrames;
            }
        } else {
            t.kind = QStringLiteral("无法识别");
            t.fault = QStringLiteral("既不是握手也不是数据页");
        }
        // Faults are numbered by the 1-based position the transmission is about to take.
        if (!t.fault.isEmpty())
            m_faults << QStringLiteral("第%1次传输（%2，%3 字节）：%4")
                            .arg(m_transmissions.size() + 1)
                            .arg(t.kind)
                            .arg(bytes.size())
                            .arg(t.fault);
        m_transmissions << t;
        m_changed.notify_all();
    }
    // Called outside the lock, because goAway takes the mutex itself and std::mutex is not
    // recursive.
    if (vanish) goAway();
}

void VirtualController::replayHeld()
{
    QList<Transmission> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The held list is taken under the lock. m_retry is cleared so that later transmissions
        // are no longer held, and the held bytes count again.
        held.swap(m_held);
        m_retry = false;
        for (const Transmission &t : held) m_bytes += t.bytes.size();
    }
    // Processed outside the lock, since finishTransmission locks for itself; replay = true skips
    // holding and replying.
    for (const Transmission &t : held) finishTransmission(t.bytes, t.startMs, t.endMs, true);
}

void VirtualController::sendDueReply(double at)
{
    if (m_talkFrom >= 0 && at >= m_talkFrom) {
        // Chatter that nobody asked for, whether the port is open or not.
        static const QByteArray chatter(1024, char(0x55));
        // 1024 bytes are written on every pass of the loop once the time has come; a full pty
        // buffer makes the write fail or write less, and the count only grows by what went out.
        const ssize_t n = ::write(m_master, chatter.constData(), size_t(chatter.size()));
        if (n > 0) m_talked += n;
    }
    if (m_reply.isEmpty() || at < m_replyStart) return;
    // When paced, due is the number of bytes whose time has come, plus one so that the first byte
    // goes at m_replyStart. At 2.5 times ByteTimeMs after the start, 3 bytes are due.
    const int due = m_options.pace9600
                        ? std::min(int(m_reply.size()), int((at - m_replyStart) / ByteTimeMs) + 1)
                        : int(m_reply.size());
    if (due > m_replySent) {
        const ssize_t n =
            ::write(m_master, m_reply.constData() + m_replySent, size_t(due - m_replySent));
        // EAGAIN means the buffer is full and the write is tried on a later pass; any other
        // failure drops the reply.
        if (n > 0)
            m_replySent += int(n);
        else if (n < 0 && errno != EAGAIN)
            m_reply.clear();  // nobody listens any more
    }
    if (m_replySent >= m_reply.size()) {
        m_reply.clear();
        // Chatter starts talkAfterMs after a complete reply; a negative value means none.
        if (m_options.talkAfterMs >= 0) m_talkFrom = at + m_options.talkAfterMs;
    }
}

// Called on the listening thread when the page count matches vanishAfterFrames. Closing the master
// makes the device vanish for the program, and m_master at -1 keeps stop() from closing it again.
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

// Counts the closes between the end of transmission k and the start of k + 1, ends included; an
// out-of-range k gives 0.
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
    // n transmissions give n - 1 gaps, each from the end of one to the start of the next.
    for (int k = 1; k < m_transmissions.size(); ++k)
        result << m_transmissions[k].startMs - m_transmissions[k - 1].endMs;
    return result;
}

int VirtualController::handshakesAnswered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Valid handshakes are counted even without a reply; with replyLength 0 none were answered, so
    // 0 is reported.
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
    // Complete means all PageCount pages and no fault of any kind during the download.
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
    // Returns false when the timeout passes before count transmissions are recorded.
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
    // -1, so pages that come before a new handshake are reported as having none.
    m_nextFrame = -1;
    m_frames = 0;
    m_complete = false;
    m_bytes = 0;
    // What a retry sent so far belongs to the next report.
    if (!m_held.isEmpty()) m_replayDue = true;
}

bool VirtualController::retryWaiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // False again once the replay is scheduled, so serveDownloads reports the first attempt only
    // once.
    return m_retry && !m_replayDue;
}

QString VirtualController::report() const
{
    DownloadRecord record;
    // Each value is taken through its own locked getter.
    record.transmissions = transmissions();
    record.closeTimes = closeTimes();
    record.bytes = bytesReceived();
    record.handshakesAnswered = handshakesAnswered();
    record.framesReceived = framesReceived();
    record.complete = downloadComplete();
    record.faults = faults();
    record.vanished = vanished();
    record.table = receivedTable();
    return reportText(record, m_options);
}

namespace {

// The cells a text takes on a terminal: a Chinese character takes two.
int cellWidth(const QString &text)
{
    int used = 0;
    // Every code point from U+1100 up counts as two cells, so "行L" takes 3.
    for (const QChar c : text) used += c.unicode() >= 0x1100 ? 2 : 1;
    return used;
}

// Rows of cells in columns one blank apart, each as wide as its widest cell
// (in terminal cells); numbers stand to the right. No trailing blanks.
QString alignedRows(const QList<QStringList> &rows, const QList<bool> &alignRight)
{
    QList<int> widths;
    for (const QStringList &row : rows)
        for (int k = 0; k < row.size(); ++k) {
            // Rows may differ in length; each column index gets a width the first time it is seen.
            if (widths.size() <= k) widths << 0;
            widths[k] = std::max(widths[k], cellWidth(row[k]));
        }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (int k = 0; k < row.size(); ++k) {
            const QString fill(widths[k] - cellWidth(row[k]), QLatin1Char(' '));
            const bool right = k < alignRight.size() && alignRight[k];
            // Right-aligned cells get their fill in front, the others behind.
            line += (k ? QStringLiteral(" ") : QString()) + (right ? fill + row[k] : row[k] + fill);
        }
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

}  // namespace

QString reportText(const DownloadRecord &record, const ControllerOptions &options)
{
    const QList<Transmission> &list = record.transmissions;
    QString out;
    out += QStringLiteral("共收到 %1 字节，%2 次传输\n").arg(record.bytes).arg(list.size());
    QList<QStringList> rows{{QStringLiteral("序号"), QStringLiteral("内容"),
                             QStringLiteral("字节数"), QStringLiteral("开始(毫秒)"),
                             QStringLiteral("结束(毫秒)"), QStringLiteral("间隔(毫秒)"),
                             QStringLiteral("其间关闭串口"), QString()}};
    for (int k = 0; k < list.size(); ++k) {
        const Transmission &t = list[k];
        // The first transmission has no gap and no closes before it, so it shows "-".
        QString gap = QStringLiteral("-");
        QString closed = QStringLiteral("-");
        if (k > 0) {
            gap = QString::number(t.startMs - list[k - 1].endMs, 'f', 1);
            int count = 0;
            for (double c : record.closeTimes)
                if (c >= list[k - 1].endMs && c <= t.startMs) ++count;
            closed = QStringLiteral("%1 次").arg(count);
        }
        rows << QStringList{QString::number(k + 1),
                            t.kind,
                            QString::number(t.bytes.size()),
                            QString::number(t.startMs, 'f', 1),
                            QString::number(t.endMs, 'f', 1),
                            gap,
                            closed,
                            t.fault.isEmpty() ? QString() : QStringLiteral("故障：") + t.fault};
    }
    // The number columns stand to the right; kind and fault stand to the left.
    out += alignedRows(rows, {true, false, true, true, true, true, true, false});
    out += QStringLiteral("应答握手：%1 次（每次 %2 字节%3）\n")
               .arg(record.handshakesAnswered)
               .arg(options.replyLength)
               .arg(options.pace9600 ? QStringLiteral("，以 9600 波特的速度") : QString());
    out += QStringLiteral("收到数据页：%1 / %2 —— %3\n")
               .arg(record.framesReceived)
               .arg(PageCount)
               .arg(record.complete ? QStringLiteral("下载完整") : QStringLiteral("下载不完整"));
    for (const QString &fault : record.faults)
        out += QStringLiteral("故障：") + fault + QLatin1Char('\n');
    if (record.vanished)
        out += QStringLiteral("收到 %1 页后控制器消失（如同拔掉连接线）。\n")
                   .arg(options.vanishAfterFrames);
    // The table is only printed once at least one page has been decoded.
    if (record.framesReceived > 0) out += QLatin1Char('\n') + describeTable(record.table);
    return out;
}

// ---- serving downloads ----

int serveDownloads(VirtualController &controller, QTextStream &out, bool once,
                   const std::function<bool()> &stop)
{
    // Once a reported download is incomplete, the status stays 1 for the rest of the run.
    int status = 0;
    for (;;) {
        if (stop()) {
            // Ended (Ctrl+C, SIGTERM) in the middle of a download: what came
            // so far is reported all the same, as an incomplete download.
            if (controller.bytesReceived() > 0) {
                out << '\n' << controller.report();
                out.flush();
                if (!controller.downloadComplete()) status = 1;
                controller.clear();
            }
            break;
        }
        // The controller state is checked every 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool vanished = controller.vanished();
        const bool traffic = controller.bytesReceived() > 0;
        const bool retry = controller.retryWaiting();
        // Waiting goes on until the download is complete, the controller has vanished, a retry is
        // held, or traffic has been quiet for IdleEndMs; with no traffic at all nothing is
        // reported.
        if (!controller.downloadComplete() && !vanished && !retry &&
            (!traffic || controller.quietMs() < IdleEndMs))
            continue;
        out << '\n' << controller.report();
        out.flush();
        if (!controller.downloadComplete()) status = 1;
        controller.clear();
        // After vanishing the pty is gone, so no further download can come.
        if (vanished || once) break;
    }
    return status;
}

// ---- the listing ----

namespace {

QString codeText(const QString &text, int code)
{
    // A null text means a code without a list item, shown as "#n"; the blank item shows as "-".
    if (text.isNull()) return QStringLiteral("#%1").arg(code);
    return text == BlankItem ? QStringLiteral("-") : text;
}

// A timer box as the window shows it: the millisecond boxes in milliseconds.
QString timerText(const ProgramTable &t, int r, Column c)
{
    const int32_t value = t.get(c, r);
    // The millisecond boxes hold tens of milliseconds, so 25 shows as "250"; qint64 keeps the
    // product from overflowing.
    return QString::number(c == DelayTenMs || c == OutTenMs ? qint64(value) * 10 : value);
}

}  // namespace

QString describeTable(const ProgramTable &t)
{
    // The window's headers, with the frame of each timer in front of its boxes.
    QStringList header{QStringLiteral("行")};
    QList<bool> right{false};
    for (const ColumnInfo &info : columnInfos()) {
        const Column c = info.column;
        QString name = info.header;
        // The timer boxes share headers, so the timer's frame name goes in front, for example 延时
        // before the delay's boxes.
        if (c >= DelayHour && c <= DelayTenMs) name = QStringLiteral("延时") + name;
        if (c >= OutHour && c <= OutTenMs) name = QStringLiteral("输出") + name;
        header << name;
        // The range relies on the Column order: the timer boxes through LoopCount are the number
        // columns.
        right << (c >= DelayHour && c <= LoopCount);
    }
    QList<QStringList> rows{header};
    int empty = 0;
    for (int r = 0; r < RowCount; ++r) {
        // Empty lines are left out and only counted, for the note below the rows.
        if (t.isEmptyLine(r)) {
            ++empty;
            continue;
        }
        QStringList cells{QStringLiteral("L%1").arg(r + 1)};
        for (int c = 0; c < ColumnCount; ++c) {
            const Column column = Column(c);
            const int32_t value = t.get(column, r);
            switch (column) {
                case PowerOnStart:
                    // The power-on box shows √ for 1, - for 0 and "#n" for any other value.
                    cells << (value == 1   ? QStringLiteral("√")
                              : value == 0 ? QStringLiteral("-")
                                           : QStringLiteral("#%1").arg(value));
                    break;
                case Input1:
                case Input2:
                case StopSource:
                    cells << codeText(signalText(value), value);
                    break;
                case Logic:
                    cells << codeText(logicText(value), value);
                    break;
                case TriggerRow:
                case StartRow:
                case AbortRow:
                    cells << codeText(lineText(value), value);
                    break;
                case LoopCount:
                    cells << QString::number(value);
                    break;
                case WorkMode:
                    cells << codeText(workModeText(value), value);
                    break;
                case OutputPort:
                    cells << codeText(outputText(value), value);
                    break;
                default:
                    cells << timerText(t, r, column);
                    break;
            }
        }
        rows << cells;
    }
    QString out = alignedRows(rows, right);
    // Example: 45 empty lines give "（另有 45 个空行未显示）".
    if (empty > 0) out += QStringLiteral("（另有 %1 个空行未显示）\n").arg(empty);
    out += QStringLiteral("开关类型 X1～X8：");
    for (int k = 0; k < SwitchInputCount; ++k)
        out += (k ? QStringLiteral(" ") : QString()) +
               codeText(switchTypeText(t.inputType(k)), t.inputType(k));
    out += QLatin1Char('\n');
    return out;
}

}  // namespace vctl
