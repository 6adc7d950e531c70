// The download's wall time against the virtual controller, beside the floor
// the protocol itself sets (1.8 s of pauses; with a line paced like 9600 baud
// also the line time of its 1316 bytes), the same program to 8 controllers at
// once against one alone, and the cost of one port scan.
//
//   bench_download [runs]     (default 3 downloads per case)

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "app/guipauser.h"
#include "app/mainwindow.h"
#include "descriptorholders.h"
#include "link/batchdownload.h"
#include "link/frames.h"
#include "link/serialport.h"
#include "virtualcontroller.h"

using namespace timer;

namespace {

// Message boxes answer at once and are only counted.
class SilentMessages : public MessageBoxes {
public:
    // Holds the text of the latest message box; each download run compares it with the completion
    // message to decide whether that run finished.
    QString last;
    // Returns Ok at once, so the window's download never waits on a dialog.
    QMessageBox::StandardButton show(QWidget *, const MessageRequest &request) override
    {
        last = request.text;
        return QMessageBox::Ok;
    }
};

constexpr double PausesMs = 1800;
// Line time of one whole download on the paced controller; only the paced case adds it to the
// pauses floor.
const double LineMs = frames::DownloadSize * vctl::VirtualController::ByteTimeMs;

// Takes a copy, so the caller's order stays as it was. With an even count it picks the upper
// middle, e.g. 4 values give the third smallest, and an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

void downloadCase(const char *name, bool paced, int runs)
{
    QTemporaryDir dir;
    const QString ports = dir.filePath("ports");
    vctl::ControllerOptions options;
    options.pace9600 = paced;
    vctl::VirtualController controller(options);
    QString error;
    // linkInto is tried only after start succeeds. Either failure prints a line and skips the case
    // without timing anything.
    if (!controller.start(&error) || !controller.linkInto(ports, 1, &error)) {
        std::printf("%s: cannot start the virtual controller: %s\n", name, qPrintable(error));
        return;
    }
    // The lambda gives an empty system device list, so only the port linked into the temporary
    // folder can be found.
    SerialPort serial(PortMap(ports, [] { return QStringList{}; }));
    GuiPauser pauser;
    SilentMessages messages;
    Platform platform;
    platform.messages = &messages;
    platform.serial = &serial;
    platform.pauser = &pauser;
    // platform, pauser, messages and serial are declared before the window, so they are destroyed
    // after it and outlive every use the window makes of them.
    MainWindow window(platform);
    window.show();

    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        // Resets the controller so downloadComplete reflects this run alone.
        controller.clear();
        QElapsedTimer clock;
        clock.start();
        // Timed as one blocking call: the clock is read as soon as download() returns.
        window.download();
        times << clock.nsecsElapsed() / 1e6;
        // A run counts as complete only if the controller saw the whole download and the last
        // message is the completion text. A failed run is reported, but its time still enters the
        // median.
        if (!controller.downloadComplete() ||
            messages.last != QStringLiteral("数据下载已完成，请重新启动控制器！"))
            std::printf("%s: run %d did not complete\n", name, i + 1);
    }
    const double wall = median(times);
    // The ratio is wall time over the 1800 ms floor; for example, a 1900 ms median prints 1.056x.
    std::printf("%-34s median %7.1f ms (min %7.1f)  pauses floor %6.0f ms: %.3fx", name, wall,
                *std::min_element(times.begin(), times.end()), PausesMs, wall / PausesMs);
    if (paced)
        std::printf("  | pauses + line time %6.0f ms: %.3fx", PausesMs + LineMs,
                    wall / (PausesMs + LineMs));
    std::printf("\n");
}

// Pauses by sleeping, as timerctl does: the ports' threads have no window.
class SleepPauser : public Pauser {
public:
    // Sleeps the calling thread, and processEvents does nothing, because the batch threads have no
    // window events to serve.
    void pause(int ms) override { QThread::msleep(ulong(ms)); }
    void processEvents() override {}
};

// One program to `count` controllers paced like 9600 baud, each on a thread
// of its own; the median wall time of `runs` batches.
double batchMs(int count, int runs, bool *allCompleted)
{
    QTemporaryDir dir;
    const QString ports = dir.filePath("ports");
    // Each controller is held by unique_ptr, so its address stays fixed while the vector grows;
    // all of them are destroyed when the function returns.
    std::vector<std::unique_ptr<vctl::VirtualController>> controllers;
    QList<int> numbers;
    vctl::ControllerOptions options;
    options.pace9600 = true;
    for (int n = 1; n <= count; ++n) {
        controllers.push_back(std::make_unique<vctl::VirtualController>(options));
        QString error;
        // Controller n is linked as port n, so numbers holds 1..count.
        if (!controllers.back()->start(&error) || !controllers.back()->linkInto(ports, n, &error)) {
            std::printf("cannot start virtual controller %d: %s\n", n, qPrintable(error));
            *allCompleted = false;
            return 0;
        }
        numbers << n;
    }
    // makeLink captures map by reference. This holds only because downloadToAll has returned
    // before the function ends.
    const PortMap map(ports, [] { return QStringList{}; });
    BatchSetup setup;
    setup.makeLink = [&map](int) { return std::make_unique<SerialPort>(map); };
    setup.makePauser = [] { return std::make_unique<SleepPauser>(); };
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        for (auto &c : controllers) c->clear();
        QElapsedTimer clock;
        clock.start();
        // Sends a default-constructed table to every number and returns once all the ports are
        // done.
        const QList<PortDownload> results = downloadToAll(ProgramTable(), numbers, setup);
        times << clock.nsecsElapsed() / 1e6;
        // allCompleted is only ever ANDed, across every run and across both checks, so one failure
        // anywhere keeps it false.
        for (const PortDownload &r : results) *allCompleted = *allCompleted && r.completed();
        for (auto &c : controllers) *allCompleted = *allCompleted && c->downloadComplete();
    }
    return median(times);
}

void batchCase(int count, int runs)
{
    bool completed = true;
    // Both batches share one flag, so a failure in either prints NOT ALL COMPLETED.
    const double alone = batchMs(1, runs, &completed);
    const double together = batchMs(count, runs, &completed);
    std::printf(
        "%d controllers at once (paced)        median %7.1f ms  one alone %7.1f ms: %.3fx "
        "(goal <= 1.1x)%s\n",
        count, together, alone, alone > 0 ? together / alone : 0.0,
        completed ? "" : "  NOT ALL COMPLETED");
}

void scanCase(const char *name, const PortMap &map, int rounds)
{
    SerialPort serial(map);
    Platform platform;
    SilentMessages messages;
    platform.messages = &messages;
    platform.serial = &serial;
    MainWindow window(platform);
    // This first scan is left out of the timing.
    window.ScanPorts();  // warm up
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) window.ScanPorts();
    // A mean, not a median; for example, 200 scans in 50 ms give 0.250 ms each.
    const double each = clock.nsecsElapsed() / 1e6 / rounds;
    std::printf("%-34s %7.3f ms per scan of 18 ports (target < 20 ms)  list: %s\n", name, each,
                qPrintable(window.Text11->toPlainText().replace('\n', ' ')));
}

}  // namespace

int main(int argc, char *argv[])
{
    // Falls back to offscreen only when no platform is set, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("timerconfig"));
    // A non-numeric argument makes atoi return 0, which is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    std::printf(
        "Download of the whole table (%d runs each), line time of %d bytes at 9600 baud: %.0f ms\n",
        runs, frames::DownloadSize, LineMs);
    downloadCase("instant controller", false, runs);
    downloadCase("controller paced like 9600 baud", true, runs);
#ifdef Q_OS_UNIX
    {
        // Reading every process's descriptors takes long here: the busy
        // checks of the download's opens must not add to its pauses.
        const bench::DescriptorHolders others(100000);
        // Descriptor limits can stop fewer from opening; the case still runs with the count
        // actually reached.
        if (others.opened() < 100000)
            std::printf("(could open only %lld of 100000 descriptors)\n", others.opened());
        const QByteArray name =
            QStringLiteral("instant, %1 descriptors open").arg(others.opened()).toUtf8();
        downloadCase(name.constData(), false, runs);
    }
#endif
    batchCase(8, runs);

    QTemporaryDir dir;
    std::printf("\nPort scan\n");
    scanCase("no devices present", PortMap(dir.filePath("ports"), [] { return QStringList{}; }),
             200);
    // No lambda is given, so the scan sees this machine's own device list.
    scanCase("this machine's own devices", PortMap(dir.filePath("ports")), 50);
    return 0;
}
