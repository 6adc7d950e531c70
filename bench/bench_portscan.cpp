// The cost of one port scan of ports 1..18 through the real serial port, with
// the check of who else holds each device: with no devices, with a few
// pseudo-terminals (one of them held by another process), and with this
// machine's own devices. Target: under 20 ms per scan in each case.
//
//   bench_portscan [rounds]     (default 100 scans per case)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "link/portscan.h"
#include "link/serialport.h"
#include "virtualcontroller.h"

using namespace timer;

namespace {

void scanCase(const char *name, const PortMap &map, int rounds)
{
    SerialPort serial(map);
    scanPorts(serial);  // warm up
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
        "%-44s median %7.3f ms  max %7.3f ms per scan of 18 ports (target < 20 ms)  usable: %s\n",
        name, times[times.size() / 2], times.last(), qPrintable(listed.join(' ')));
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
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    holder.waitForStarted();
    scanCase("4 pseudo-terminals, COM3 held by another", PortMap(ports, noSystem), rounds);
    holder.kill();
    holder.waitForFinished();

    QTemporaryDir empty;
    scanCase("this machine's own devices", PortMap(empty.filePath(QStringLiteral("ports"))),
             rounds);
    return 0;
}
