/*
 * Gives timerctl its output devices, its terminal test, its download progress displays, a final
 * check of standard output and the wait between downloads of a batch. openStandardStream picks a
 * UTF-16 device on a Windows console and otherwise a QFile over the C stream. The Console's
 * outIsTerminal flag then decides, in both progress classes, between a redrawn bar and plain
 * lines. DownloadProgress redraws a single line with a carriage return. MultiProgress keeps one
 * line per port and reaches it with cursor escape sequences under a mutex, so on a terminal
 * start() must run before the first update.
 */
#include "console.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#include <io.h>
#endif

#include "link/downloader.h"
#include "sheet/textlayout.h"
#include "table/systemerrors.h"

namespace timerctl {

using namespace timer;

#ifdef Q_OS_WIN
namespace {

// Text for a console: the UTF-8 written to it is decoded (a character split
// between two writes waits for its second half) and handed to the console as
// UTF-16, which it shows whatever its code page.
class WideConsoleDevice : public QIODevice {
public:
    explicit WideConsoleDevice(HANDLE handle) : m_handle(handle) {}
    bool isSequential() const override { return true; }

protected:
    // The device is opened write-only, so reading always fails.
    qint64 readData(char *, qint64) override { return -1; }
    // The decoder keeps state between calls, so a character whose bytes arrive in two writes is
    // written with the second one; all `size` bytes are still reported as taken.
    qint64 writeData(const char *data, qint64 size) override
    {
        const QString text = m_decoder.decode(QByteArrayView(data, size));
        // On Windows wchar_t is 16 bits wide, the same as the UTF-16 units QString holds, so the
        // text can be handed over without a copy.
        const auto *next = reinterpret_cast<const wchar_t *>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            // The console takes a limited amount at a time.
            const DWORD chunk = DWORD(std::min<qsizetype>(left, 8192));
            DWORD written = 0;
            // A call that reports success but writes nothing is treated as a failure, which keeps
            // the loop from spinning forever.
            if (!WriteConsoleW(m_handle, next, chunk, &written, nullptr) || written == 0) {
                setErrorString(
                    QStringLiteral("无法写入控制台（Windows 错误 %1）").arg(GetLastError()));
                return -1;
            }
            // The console may take fewer characters than offered, so the pointer advances only by
            // what it took.
            next += written;
            left -= written;
        }
        return size;
    }

private:
    HANDLE m_handle;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

// When the C stream has no OS handle behind it, _get_osfhandle gives -1, which becomes
// INVALID_HANDLE_VALUE.
HANDLE handleOf(FILE *stream)
{
    const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
    return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    // GetConsoleMode fails for files, pipes and the NUL device, so only a real console passes this
    // test; an invalid or null handle is refused before the call.
    return handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode);
}

}  // namespace

std::unique_ptr<QIODevice> openConsoleHandle(void *handle)
{
    // Null tells openStandardStream to fall back to a plain file device.
    if (!isConsole(handle)) return nullptr;
    auto device = std::make_unique<WideConsoleDevice>(handle);
    // Unbuffered: each flush of the text stream reaches the console at once.
    device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return device;
}
#endif

std::unique_ptr<QIODevice> openStandardStream(FILE *stream)
{
#ifdef Q_OS_WIN
    // Text already buffered in the C stream must go out first, because the console device writes
    // past that buffer.
    std::fflush(stream);
    if (auto console = openConsoleHandle(handleOf(stream))) return console;
#endif
    auto file = std::make_unique<QFile>();
    // A failed open gives null, and the caller's text stream then has no device.
    if (!file->open(stream, QIODevice::WriteOnly)) return nullptr;
    return file;
}

bool isTerminal(FILE *stream)
{
#ifdef Q_OS_UNIX
    return ::isatty(::fileno(stream)) == 1;
#elif defined(Q_OS_WIN)
    // _isatty() is also true for the NUL device; a console answers GetConsoleMode().
    return isConsole(handleOf(stream));
#else
    Q_UNUSED(stream);
    return false;
#endif
}

void SleepPauser::pause(int ms)
{
    // A negative pause becomes 0, since converting a negative int to ulong would wrap to a huge
    // sleep.
    QThread::msleep(ulong(std::max(ms, 0)));
}

void SleepPauser::processEvents()
{
    QCoreApplication::processEvents();
}

DownloadProgress::DownloadProgress(Console &console, int port) : m_console(console), m_port(port) {}

QString DownloadProgress::stage() const
{
    // The stage text comes from how many updates have arrived, not from the progress value.
    return timer::downloadStepText(m_steps, m_port);
}

void DownloadProgress::update(double value)
{
    ++m_steps;
    m_value = value;
    // For example, a value of half of ProgressMaximum gives 50, which is printed right-aligned in
    // three places.
    const int percent = int(std::lround(100.0 * value / timer::Downloader::ProgressMaximum));
    QTextStream &out = m_console.out;
    if (!m_console.outIsTerminal) {
        out << QStringLiteral("[%1%] ").arg(percent, 3) << stage() << '\n';
        out.flush();
        return;
    }
    constexpr int BarWidth = 30;
    // The same half value fills 15 of the 30 places; the clamp keeps values outside
    // 0..ProgressMaximum from giving a negative count or an overlong bar.
    const int filled =
        std::clamp(int(BarWidth * value / timer::Downloader::ProgressMaximum), 0, BarWidth);
    const QString line =
        QStringLiteral("下载 [%1%2] %3%  %4")
            .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
            .arg(percent, 3)
            .arg(stage());
    // The width comes from displayWidth rather than the character count, so wide characters are
    // counted by the room they take.
    const int width = displayWidth(line);
    // Padding to the widest line drawn so far blanks out what remains of a longer earlier line
    // after the carriage return.
    out << '\r' << padded(line, m_drawnWidth);
    out.flush();
    m_drawnWidth = std::max(width, m_drawnWidth);
}

void DownloadProgress::finish()
{
    // A newline is written only when a bar was drawn, so plain-line output and a download with no
    // update get no empty line.
    if (m_console.outIsTerminal && m_drawnWidth > 0) {
        m_console.out << '\n';
        m_console.out.flush();
    }
    // Resetting the width lets the same object draw a fresh bar later.
    m_drawnWidth = 0;
}

// Each list holds one entry per port, and `index` in the other methods is a position in `ports`.
MultiProgress::MultiProgress(Console &console, const QList<int> &ports)
    : m_console(console),
      m_ports(ports),
      m_steps(ports.size(), 0),
      m_values(ports.size(), 0),
      m_ends(ports.size())
{
}

QString MultiProgress::line(int index) const
{
    const int port = m_ports[index];
    const double value = m_values[index];
    const int percent = int(std::lround(100.0 * value / timer::Downloader::ProgressMaximum));
    const QString stage =
        m_ends[index].isEmpty() ? timer::downloadStepText(m_steps[index], port) : m_ends[index];
    // Padding to five keeps the bars aligned whether the port number has one digit or two.
    const QString name = padded(QStringLiteral("COM%1").arg(port), 5);
    if (!m_console.outIsTerminal)
        return QStringLiteral("%1 [%2%] %3").arg(name).arg(percent, 3).arg(stage);
    constexpr int BarWidth = 20;
    const int filled =
        std::clamp(int(BarWidth * value / timer::Downloader::ProgressMaximum), 0, BarWidth);
    return QStringLiteral("%1 [%2%3] %4%  %5")
        .arg(name, QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
        .arg(percent, 3)
        .arg(stage);
}

void MultiProgress::draw(int index)
{
    QTextStream &out = m_console.out;
    if (!m_console.outIsTerminal) {
        out << line(index) << '\n';
    } else {
        // Up to the port's line, redraw it, and back below the last line.
        const int up = int(m_ports.size()) - index;
        out << QStringLiteral("\x1b[%1A\r").arg(up) << line(index)
            << QStringLiteral("\x1b[K\x1b[%1B\r").arg(up);
    }
    out.flush();
}

void MultiProgress::start()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Without a terminal there is no block of lines to draw in place, so update() simply prints a
    // line per step.
    if (!m_console.outIsTerminal) return;
    for (int k = 0; k < m_ports.size(); ++k) m_console.out << line(k) << '\n';
    m_console.out.flush();
}

void MultiProgress::update(int index, double value)
{
    // The port threads share one output stream; the lock keeps their cursor moves and lines from
    // interleaving, and draw() and line() rely on the caller holding it.
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_steps[index];
    m_values[index] = value;
    draw(index);
}

void MultiProgress::done(int index, bool completed)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_ends[index] = completed ? QStringLiteral("完成") : QStringLiteral("失败");
    draw(index);
}

int finishStandardOutput(Console &console, int code, int failureCode)
{
    console.out.flush();
    // This catches write errors that the text stream itself ran into.
    bool failed = console.out.status() != QTextStream::Ok;
    QString reason;
    // Only a QFile-based output is checked here; the Windows console device is no QFileDevice, so
    // the cast gives null for it.
    if (auto *file = qobject_cast<QFileDevice *>(console.out.device())) {
        // Bytes written to the device directly (a CSV to standard output)
        // may still wait in its buffer.
        if (!file->flush() || file->error() != QFileDevice::NoError) {
            failed = true;
            reason = timer::fileDeviceErrorText(file->error(), file->errorString());
        }
    }
    // errno is cleared first so that a stale value from an earlier call is never reported as the
    // reason.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        failed = true;
        // The reason from the device comes first; errno fills in only when that is empty.
        if (reason.isEmpty() && errno != 0) reason = timer::systemErrorText(errno);
    }
    if (!failed) return code;
    console.err << QStringLiteral("写入标准输出时出错%1，输出不完整。\n")
                       .arg(reason.isEmpty() ? QString() : QStringLiteral("：%1").arg(reason));
    console.err.flush();
    if (console.outputFailureCode != 0) return console.outputFailureCode;
    // For example, a code of 0 with failureCode ExitFile ends with 3, while a command that already
    // failed with 1 keeps its 1.
    return code == 0 ? failureCode : code;
}

namespace {

bool devicePresent(timer::PortMap &map, int port)
{
    // The map is refreshed on every call, so a device plugged in since the last check is seen.
    map.refresh();
    return timer::PortMap::deviceExists(map.deviceFor(port));
}

bool isStopWord(QByteArray line)
{
    // Spaces and case are ignored, so " QUIT" stops as well.
    line = line.trimmed().toLower();
    return line == "q" || line == "quit" || line == "exit" || line == "退出";
}

}  // namespace

NextStep waitForNextController(Console &console, timer::PortMap &map, int port, bool lastSucceeded)
{
    QTextStream &out = console.out;
    // Whether the device is there is known before the prompt, so that pulling
    // the adapter out at once is seen as such.
    bool wentAway = !devicePresent(map, port);
#ifdef Q_OS_UNIX
    // This text names the device watch, which only the Unix wait has.
    const QString howToGoOn =
        QStringLiteral("；输入 q 回车或按 Ctrl+D 结束。USB 转串口适配器拔下再插上也会开始下载。\n");
#else
    // Only the keyboard goes on here: the wait does not watch the device.
    const QString howToGoOn = QStringLiteral("；输入 q 回车或按 Ctrl+Z 回车结束。\n");
#endif
    // The prompt asks for the next controller after a success and for a retry after a failure.
    out << (lastSucceeded ? QStringLiteral("接上下一台控制器后按回车键开始下载")
                          : QStringLiteral("检查控制器和连接后按回车键重试"))
        << howToGoOn;
    out.flush();

#ifdef Q_OS_UNIX
    QByteArray line;
    for (;;) {
        // With a 250 ms timeout, the device is checked about four times a second while no key is
        // pressed.
        pollfd p{console.inputFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 250);
        if (ready > 0) {
            char ch = 0;
            const ssize_t n = ::read(console.inputFd, &ch, 1);
            // End of input (Ctrl+D) or a read error both stop the batch.
            if (n <= 0) return NextStep::Stop;  // end of input
            // Bytes are collected one at a time until the newline, so a multi-byte word such as
            // the Chinese stop word arrives whole.
            if (ch != '\n') {
                line += ch;
                continue;
            }
            return isStopWord(line) ? NextStep::Stop : NextStep::Again;
        }
        const bool present = devicePresent(map, port);
        // A device that goes away is reported once. A download starts only when a device that was
        // absent, whether at the prompt or later, shows up again.
        if (!present && !wentAway) {
            wentAway = true;
            out << QStringLiteral("COM%1 已断开，等待下一台控制器接上……\n").arg(port);
            out.flush();
        } else if (present && wentAway) {
            out << QStringLiteral("COM%1 已接上。\n").arg(port);
            out.flush();
            QThread::msleep(1000);  // let the new device settle
            return NextStep::Again;
        }
    }
#else
    Q_UNUSED(wentAway);
    std::string text;
    // On this platform the wait blocks on a line of input; end of input stops the batch.
    if (!std::getline(std::cin, text)) return NextStep::Stop;
    return isStopWord(QByteArray::fromStdString(text)) ? NextStep::Stop : NextStep::Again;
#endif
}

}  // namespace timerctl
