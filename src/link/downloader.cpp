/*
 * Runs one download of a table over a serial link with timed pauses, and turns the outcome into
 * text for the operator. Downloader::run drives the link through the open, the handshake, the
 * check on the answer's length and one frame per page, and records in a DownloadResult how far it
 * got. Every exit from run goes through one finish step that closes the link, clears its buffers
 * and releases the device. The text functions read only a DownloadResult or PortReports, so they
 * can run after the link is gone.
 */
#include "link/downloader.h"
#include "link/portscan.h"

#include <algorithm>

#include "link/frames.h"
#include "table/displaytext.h"

namespace timer {

// The link and the pauser are held by reference and must outlive the Downloader; an empty progress
// function is allowed.
Downloader::Downloader(SerialLink &link, Pauser &pauser, Progress progress)
    : m_link(link), m_pauser(pauser), m_progress(std::move(progress))
{
}

void Downloader::progress(double value)
{
    if (m_progress) m_progress(value);
}

// A write counts only when every byte went out. A negative count is a link error and a short count
// is a cut; both set FailureB with linkLost. The page is shown 1-based, so p = 2 with 4 of 10
// bytes gives "page 3: only 4 of 10 bytes written".
bool Downloader::writeAll(const QByteArray &bytes, DownloadResult &result, int page)
{
    const qint64 written = m_link.write(bytes);
    if (written == bytes.size()) return true;
    result.outcome = DownloadOutcome::FailureB;
    result.linkLost = true;
    result.detail =
        written < 0
            ? QStringLiteral("page %1: write failed: %2").arg(page + 1).arg(m_link.errorString())
            : QStringLiteral("page %1: only %2 of %3 bytes written")
                  .arg(page + 1)
                  .arg(written)
                  .arg(bytes.size());
    return false;
}

DownloadResult Downloader::run(const ProgramTable &table, int portNumber)
{
    DownloadResult result;
    // Each return in run passes through this, so the link is closed, emptied and released on every
    // path; it returns a copy of the result.
    const auto finish = [&](DownloadOutcome outcome) {
        result.outcome = outcome;
        m_link.close();
        m_link.clearBuffers();
        m_link.releaseDevice();
        return result;
    };

    // A port that does not open shows as a missing answer (failure A). The
    // device that the port stands for now is the one every page goes to.
    m_link.setPortNumber(portNumber);
    m_link.holdDevice();
    m_link.open();
    // Keeping the open's report lets downloadTrouble tell a port that could not be used from a
    // controller that stayed silent.
    result.port = m_link.lastOpen();
    progress(0.5);
    m_pauser.pause(100);

    // The handshake: the same header twice, as two writes.
    const QByteArray handshake = frames::handshakeHeader();
    progress(2);
    m_link.write(handshake);
    m_link.write(handshake);
    m_pauser.pause(100);
    // Together with the pause before it, this waits 300 ms after the second handshake write before
    // the first look at the answer.
    m_pauser.pause(200);
    progress(10);

    // The answer must have begun about 300 ms after the handshake and be
    // exactly 320 bytes 100 ms later, and stay so.
    for (;;) {
        m_pauser.processEvents();
        qint64 count = m_link.bytesReceived();
        result.replyBytes = count;
        // Zero bytes means the controller never answered (FailureA); a negative count is a link
        // error, and its text goes into detail.
        if (count <= 0) {
            result.detail = count < 0 ? QStringLiteral("no answer: %1").arg(m_link.errorString())
                                      : QStringLiteral("no answer to the handshake");
            return finish(DownloadOutcome::FailureA);
        }
        m_pauser.pause(100);
        count = m_link.bytesReceived();
        result.replyBytes = count;
        // Only an exact count passes: 319 or 321 bytes 100 ms later give FailureB with "answer of
        // 319 bytes, not 320".
        if (count != frames::ReplySize) {
            result.detail = count < 0 ? QStringLiteral("answer lost: %1").arg(m_link.errorString())
                                      : QStringLiteral("answer of %1 bytes, not %2")
                                            .arg(count)
                                            .arg(frames::ReplySize);
            return finish(DownloadOutcome::FailureB);
        }
        count = m_link.bytesReceived();
        if (count == frames::ReplySize || count < 0) break;
        result.replyBytes = count;
    }
    m_link.readAll();
    // Whatever the controller sends from now on is of no interest.
    m_link.dropIncoming();

    double value = 10;
    for (int p = 0; p < PageCount; ++p) {
        // The step grows by the page index and is capped at the maximum, so pages 0..5 show 10,
        // 11, 13, 16, 20, 20.
        value = std::min(value + p, Downloader::ProgressMaximum);
        progress(value);
        m_pauser.pause(100);
        // Page 0 goes out on the port the handshake opened.
        if (p > 0) {
            // Each page closes the port at its end, so every page after the first must open it
            // again; result.port follows the newest open.
            m_link.setPortNumber(portNumber);
            m_link.open();
            result.port = m_link.lastOpen();
        }
        if (!m_link.isOpen()) {
            result.linkLost = true;
            result.detail = QStringLiteral("page %1: COM%2 did not open again: %3")
                                .arg(p + 1)
                                .arg(portNumber)
                                .arg(m_link.errorString());
            return finish(DownloadOutcome::FailureB);
        }
        m_pauser.pause(100);
        // The header's length is the size of the whole frame, even though the header and the
        // slices go out as separate writes.
        if (!writeAll(frames::header(p, frames::FrameSize), result, p))
            return finish(result.outcome);
        for (int k = 0; k < frames::SliceCount; ++k)
            if (!writeAll(frames::slice(table, p, k), result, p)) return finish(result.outcome);
        m_link.close();
        m_link.clearBuffers();
        // This counts only pages whose header and all of its slices were written in full;
        // downloadTrouble uses it to name the page that was cut.
        ++result.framesSent;
    }

    m_pauser.pause(100);
    progress(Downloader::ProgressMaximum);
    return finish(DownloadOutcome::Completed);
}

// FailureA is always an error and Completed never is. For FailureB the error flag is linkLost, so
// an answer of the wrong length is a notice while a link lost during the pages is an error.
DownloadMessage downloadMessage(const DownloadResult &result)
{
    switch (result.outcome) {
        case DownloadOutcome::Completed:
            return {QStringLiteral("数据下载已完成，请重新启动控制器！"),
                    QStringLiteral("数据通讯正常"), false};
        case DownloadOutcome::FailureA:
            return {QStringLiteral("请检查串口选择及连接是否正确，控制器是否开机！"),
                    QStringLiteral("数据通信错误"), true};
        case DownloadOutcome::FailureB:
            break;
    }
    // A link lost after the handshake is an error, not a notice.
    return {QStringLiteral("数据通讯错误，请检查串口及是否开机！"), QStringLiteral("数据通讯错误"),
            result.linkLost};
}

// A device that is empty, or equal to COMn or \\.\COMn ignoring case, adds nothing. Any other
// device is shown escaped in brackets after the name.
QString portName(int number, const QString &device)
{
    // On Windows the device of port n is COMn itself: the name stands once.
    const QString name = QStringLiteral("COM%1").arg(number);
    if (device.isEmpty() || device.compare(name, Qt::CaseInsensitive) == 0 ||
        device.compare(QStringLiteral("\\\\.\\") + name, Qt::CaseInsensitive) == 0)
        return name;
    return QStringLiteral("%1（%2）").arg(name, shownPath(device));
}

// The explanation is added after a separator only when it is not empty, so a state with no
// explanation ends at its state text.
QString portTrouble(const PortReport &report)
{
    const QString why = explanation(report);
    return QStringLiteral("%1：%2%3")
        .arg(portName(report.number, report.device), stateText(report.state),
             why.isEmpty() ? QString() : QStringLiteral("，") + why);
}

// FailureA has three cases: the port was unusable, the link failed while waiting (negative reply
// count), or there was plain silence. FailureB says either how far the pages got, with framesSent
// = 2 giving "2 sent, lost on page 3", or that the link broke while reading, or gives the wrong
// answer length.
QString downloadTrouble(const DownloadResult &result)
{
    const PortReport &port = result.port;
    const QString name = portName(port.number, port.device);
    QStringList lines;
    switch (result.outcome) {
        case DownloadOutcome::Completed:
            return QString();
        case DownloadOutcome::FailureA:
            if (port.state != PortState::Available) {
                lines << portTrouble(port);
            } else if (result.replyBytes < 0) {
                lines << QStringLiteral("等待应答时与控制器的连接中断（%1）。").arg(name);
            } else {
                lines << QStringLiteral("控制器没有应答握手（COM%1）。").arg(port.number)
                      << QStringLiteral(
                             "已打开串口 "
                             "%1并发送握手，控制器没有回答。请检查连接线，并确认控制器已开机。")
                             .arg(name);
            }
            break;
        case DownloadOutcome::FailureB:
            if (result.linkLost) {
                lines << QStringLiteral("已发送 %1 页，发送第 %2 页时与控制器的连接中断。")
                             .arg(result.framesSent)
                             .arg(result.framesSent + 1);
                lines << (port.state == PortState::Available
                              ? QStringLiteral("串口：%1。").arg(name)
                              : portTrouble(port) + QStringLiteral("。"));
                lines << QStringLiteral("控制器中的程序可能只写入了一部分，请检查连接后重新下载。");
            } else if (result.replyBytes < 0) {
                lines << QStringLiteral("读取应答时与控制器的连接中断（%1）。").arg(name);
            } else {
                lines << QStringLiteral("控制器应答了 %1 字节，应为 %2 字节。")
                             .arg(result.replyBytes)
                             .arg(frames::ReplySize)
                      << QStringLiteral("串口：%1。请确认这个串口连接的是本控制器。").arg(name);
            }
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

QString beyondChoiceAdvice(PortSystem system)
{
    // Ties the text to the port range, so a change to FirstPort or LastPort stops the build until
    // the advice is changed too.
    static_assert(FirstPort == 1 && LastPort == 18, "the advice names the choice");
    return system == PortSystem::Windows
               ? QStringLiteral("不在串口选择中，请在设备管理器中把它改成 COM1～COM18 中的一个")
               : QStringLiteral("不在串口选择中，请在端口文件夹中把它链接为 COM1～COM18 中的一个");
}

// One line per number in the given order; duplicates are not merged.
QString beyondChoiceNotice(const QList<int> &numbers, bool brief, PortSystem system)
{
    QStringList lines;
    for (int n : numbers)
        lines << QStringLiteral("COM%1 %2")
                     .arg(n)
                     .arg(brief ? QStringLiteral("不在串口选择中（把鼠标停在这里看怎样改）")
                                : beyondChoiceAdvice(system));
    return lines.join(QLatin1Char('\n'));
}

// Absent and Available ports are skipped. Each remaining port's trouble text is the key, and ports
// whose text is identical are grouped; names and numbers are kept in parallel with troubles by
// index.
QString unusablePortsNotice(const QList<PortReport> &refused, bool brief)
{
    // Ports with the same trouble share one line.
    QStringList troubles;
    QList<QStringList> names;    // "COM1（/dev/ttyS0）"
    QList<QStringList> numbers;  // "COM1"
    for (const PortReport &report : refused) {
        if (report.state == PortState::Absent || report.state == PortState::Available) continue;
        QString trouble = stateText(report.state);
        if (!brief) {
            const QString why = explanation(report);
            if (!why.isEmpty()) trouble += QStringLiteral("，") + why;
        } else if (report.state == PortState::PermissionDenied && !report.group.isEmpty()) {
            trouble += QStringLiteral("（用户组 %1）").arg(report.group);
        } else if (report.state == PortState::Busy && !report.holders.isEmpty()) {
            trouble += QStringLiteral("（%1）").arg(report.holders.join(QStringLiteral("、")));
        }
        // A linear search over the distinct troubles, which stays small because there are only a
        // few port states.
        int i = int(troubles.indexOf(trouble));
        if (i < 0) {
            troubles << trouble;
            names << QStringList();
            numbers << QStringList();
            i = int(troubles.size()) - 1;
        }
        names[i] << portName(report.number, report.device);
        numbers[i] << QStringLiteral("COM%1").arg(report.number);
    }
    // Empty when no port was refused for a reason worth reporting.
    if (troubles.isEmpty()) return QString();
    // A PC can have all eighteen ports on devices that a user outside the
    // port group may not open: the brief notice names two of many and how
    // many they are, so that the reason stays in sight; the full one puts
    // three ports on a line.
    constexpr int BriefNames = 2;
    constexpr int NamesPerLine = 3;
    QStringList lines;
    for (int i = 0; i < troubles.size(); ++i) {
        QString who;
        // Brief and more than two ports: five ports gives "COM1、COM2 等 5 个串口". Otherwise every
        // name is listed, and the full notice breaks the line before every third name (k = 3, 6,
        // …).
        if (brief && names[i].size() > BriefNames) {
            who = QStringLiteral("%1 等 %2 个串口")
                      .arg(numbers[i].mid(0, BriefNames).join(QStringLiteral("、")))
                      .arg(names[i].size());
        } else {
            for (int k = 0; k < names[i].size(); ++k) {
                if (k > 0)
                    who += k % NamesPerLine == 0 && !brief ? QStringLiteral("、\n")
                                                           : QStringLiteral("、");
                who += names[i][k];
            }
        }
        lines << QStringLiteral("%1：%2").arg(who, troubles[i]);
    }
    return QStringLiteral("有串口设备，但都不能打开：\n") + lines.join(QLatin1Char('\n'));
}

QString portsFolderNotice(const QString &problem)
{
    if (problem.isEmpty()) return QString();
    return QStringLiteral(
               "端口文件夹中的 COMn 链接没有使用：%1，只有当前用户能改动的端口文件夹才会使用。")
        .arg(problem);
}

QString downloadStepText(int step, int port)
{
    switch (step) {
        case 1:
            return QStringLiteral("打开串口 COM%1").arg(port);
        case 2:
            return QStringLiteral("发送握手");
        case 3:
            return QStringLiteral("等待控制器应答");
        case 10:
            return QStringLiteral("发送完毕");
        default:
            if (step >= 4 && step <= 9) {
                const int page = step - 3;
                return QStringLiteral("发送第%1页（L%2～L%3）")
                    .arg(page)
                    .arg(page * 10 - 9)
                    .arg(page * 10);
            }
            return QString();
    }
}

}  // namespace timer
