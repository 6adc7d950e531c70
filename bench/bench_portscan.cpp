// The cost of one port scan of ports 1..18 through the real serial port, with
// the check of who else holds each device: with no devices, with a few
// pseudo-terminals (one of them held by another process), with 10,000 and
// 100,000 descriptors open in other processes, and with this machine's own
// devices. Target: under 20 ms median per scan in each case, and no scan (the
// scan runs on the window's thread) longer than 16 ms.
//
//   bench_portscan [rounds]     (default 100 scans per case)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "descriptorholders.h"
#include "link/portscan.h"
#include "link/serialport.h"
#include "virtualcontroller.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace timer;

namespace {

void scanCase(const char *name, const PortMap &map, int rounds)
{
    SerialPort serial(map);
    QElapsedTimer first;
    first.start();
    scanPorts(serial);  // warm up: the first look at who holds what reads everything
    const double firstMs = first.nsecsElapsed() / 1e6;
    QList<double> times;
    QList<int> found;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        found = scanPorts(serial);
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    QStringList listed;
    for (int n : found) listed << QStringLiteral("COM%1").arg(n);
    std::printf(
        "%-52s median %7.3f ms  max %7.3f ms per scan of 18 ports (target < 20 ms, "
        "no stall > 16 ms)  usable: %s\n",
        name, times[times.size() / 2], times.last(), qPrintable(listed.join(' ')));
    std::printf("  first scan (no look at the processes yet) %.3f ms\n", firstMs);
}

#ifdef Q_OS_UNIX
// What the download's open pays: every process's descriptors read once.
void exactCase(const QStringList &devices, int rounds)
{
    QList<double> times;
    for (int i = 0; i < std::min(rounds, 10); ++i) {
        QElapsedTimer clock;
        clock.start();
        DeviceHolders::find(devices);
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    std::printf("  the download's open, reading every descriptor: median %.3f ms  max %.3f ms\n",
                times[times.size() / 2], times.last());
}
#endif

// The window starts the first look as the program starts (lookAhead), and
// builds itself before its first scan: how long that scan then takes, with
// the look started at once before it and some time before it.
void firstScanAfterLookAhead(const PortMap &map)
{
    for (const int buildMs : {0, 150, 300, 600}) {
        SerialPort serial(map);
        serial.lookAhead();
        QThread::msleep(static_cast<unsigned long>(buildMs));
        QElapsedTimer clock;
        clock.start();
        scanPorts(serial);
        std::printf("  first scan %3d ms after the look began (the window's build): %8.3f ms\n",
                    buildMs, clock.nsecsElapsed() / 1e6);
    }
}

int countProcesses()
{
    return int(
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    std::printf("Port scan, %d scans per case, %d processes running\n", rounds, countProcesses());

    QTemporaryDir dir;
    const QString ports = dir.filePath(QStringLiteral("ports"));
    QDir().mkpath(ports);
    const auto noSystem = [] { return QStringList{}; };
    scanCase("no devices", PortMap(ports, noSystem), rounds);

    std::vector<std::unique_ptr<vctl::VirtualController>> controllers;
    for (int n : {1, 3, 5, 12}) {
        controllers.push_back(std::make_unique<vctl::VirtualController>());
        QString error;
        if (!controllers.back()->start(&error) || !controllers.back()->linkInto(ports, n, &error)) {
            std::printf("cannot start a virtual controller: %s\n", qPrintable(error));
            return 1;
        }
    }
    scanCase("4 pseudo-terminals (COM1, 3, 5, 12)", PortMap(ports, noSystem), rounds);
    {
        QStringList devices;
        for (const auto &c : controllers) devices << c->devicePath();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i) DeviceHolders::find(devices);
        const double find = clock.nsecsElapsed() / 1e6 / rounds;
        clock.restart();
        for (int i = 0; i < rounds; ++i)
            for (const QString &d : devices) exclusivelyHeld(d);
        std::printf("  of which: who holds the 4 devices %.3f ms, exclusive flags %.3f ms\n", find,
                    clock.nsecsElapsed() / 1e6 / rounds);
    }

    // COM3 held by another process that opened it without lock or flag.
    QProcess holder;
    holder.setStandardInputFile(controllers[1]->devicePath());
    holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    holder.waitForStarted();
    scanCase("4 pseudo-terminals, COM3 held by another", PortMap(ports, noSystem), rounds);

#ifdef Q_OS_UNIX
    for (const qint64 count : {qint64(10000), qint64(100000)}) {
        bench::DescriptorHolders others(count);
        const QByteArray name = QStringLiteral("same, %1 other descriptors in %2 processes")
                                    .arg(others.opened())
                                    .arg(others.children())
                                    .toUtf8();
        if (others.opened() < count)
            std::printf("(could open only %lld of %lld descriptors)\n", others.opened(), count);
        scanCase(name.constData(), PortMap(ports, noSystem), rounds);
        exactCase({controllers[0]->devicePath()}, rounds);
        firstScanAfterLookAhead(PortMap(ports, noSystem));
    }
#endif
    holder.kill();
    holder.waitForFinished();

    QTemporaryDir empty;
    scanCase("this machine's own devices", PortMap(empty.filePath(QStringLiteral("ports"))),
             rounds);
    return 0;
}
