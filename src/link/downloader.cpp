#include "link/downloader.h"

#include <algorithm>

#include "link/frames.h"

namespace timer {

Downloader::Downloader(SerialLink &link, Pauser &pauser, Progress progress)
    : m_link(link), m_pauser(pauser), m_progress(std::move(progress))
{
}

void Downloader::progress(double value)
{
    if (m_progress) m_progress(value);
}

bool Downloader::writeAll(const QByteArray &bytes, DownloadResult &result, int page)
{
    const qint64 written = m_link.write(bytes);
    if (written == bytes.size()) return true;
    result.outcome = DownloadOutcome::FailureB;
    result.linkLost = true;
    result.detail = written < 0 ? QStringLiteral("page %1: write failed: %2").arg(page + 1).arg(m_link.errorString())
                                : QStringLiteral("page %1: only %2 of %3 bytes written")
                                      .arg(page + 1)
                                      .arg(written)
                                      .arg(bytes.size());
    return false;
}

DownloadResult Downloader::run(const ProgramTable &table, int portNumber)
{
    DownloadResult result;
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
    progress(0.5);
    m_pauser.pause(100);

    // The handshake: the same header twice, as two writes.
    const QByteArray handshake = frames::handshakeHeader();
    progress(2);
    m_link.write(handshake);
    m_link.write(handshake);
    m_pauser.pause(100);
    m_pauser.pause(200);
    progress(10);

    // The answer must have begun about 300 ms after the handshake and be
    // exactly 320 bytes 100 ms later, and stay so.
    for (;;) {
        m_pauser.processEvents();
        qint64 count = m_link.bytesReceived();
        result.replyBytes = count;
        if (count <= 0) {
            result.detail = count < 0 ? QStringLiteral("no answer: %1").arg(m_link.errorString())
                                      : QStringLiteral("no answer to the handshake");
            return finish(DownloadOutcome::FailureA);
        }
        m_pauser.pause(100);
        count = m_link.bytesReceived();
        result.replyBytes = count;
        if (count != frames::ReplySize) {
            result.detail = count < 0 ? QStringLiteral("answer lost: %1").arg(m_link.errorString())
                                      : QStringLiteral("answer of %1 bytes, not %2").arg(count).arg(frames::ReplySize);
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
        value = std::min(value + p, Downloader::ProgressMaximum);
        progress(value);
        m_pauser.pause(100);
        // Page 0 goes out on the port the handshake opened.
        if (p > 0) {
            m_link.setPortNumber(portNumber);
            m_link.open();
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
        if (!writeAll(frames::header(p, frames::FrameSize), result, p)) return finish(result.outcome);
        for (int k = 0; k < frames::SliceCount; ++k)
            if (!writeAll(frames::slice(table, p, k), result, p)) return finish(result.outcome);
        m_link.close();
        m_link.clearBuffers();
        ++result.framesSent;
    }

    m_pauser.pause(100);
    progress(Downloader::ProgressMaximum);
    return finish(DownloadOutcome::Completed);
}

DownloadMessage downloadMessage(const DownloadResult &result)
{
    switch (result.outcome) {
    case DownloadOutcome::Completed:
        return {QStringLiteral("数据下载已完成，请重新启动控制器！"), QStringLiteral("数据通讯正常"), false};
    case DownloadOutcome::FailureA:
        return {QStringLiteral("请检查串口选择及连接是否正确，控制器是否开机！"), QStringLiteral("数据通信错误"),
                true};
    case DownloadOutcome::FailureB:
        break;
    }
    // A link lost after the handshake is an error, not a notice.
    return {QStringLiteral("数据通讯错误，请检查串口及是否开机！"), QStringLiteral("数据通讯错误"), result.linkLost};
}

}  // namespace timer
