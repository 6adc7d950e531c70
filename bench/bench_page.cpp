// Cost of the two things the operator must never feel: one timer tick's work
// on the visible page (ClampVisibleFields, which ends with RefreshHighlight)
// and one page move (StorePage + ShowPage), on the real widgets of the main
// window. Prints the median and the worst of many runs, in milliseconds.
//
//   bench_page [runs]        (QT_QPA_PLATFORM defaults to offscreen)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/appsetup.h"
#include "app/mainwindow.h"

using namespace timer;

namespace {

// A table with every work mode, pulse and clock lines among them.
void fill(ProgramTable &t)
{
    for (int r = 0; r < RowCount; ++r) {
        t.set(Input1, r, (r % 16) + 1);
        t.set(Input2, r, SignalCode::line((r + 3) % 60 + 1));
        t.set(TriggerRow, r, (r + 1) % 61);
        t.set(DelayHour, r, r % 24);
        t.set(DelayMin, r, r % 60);
        t.set(DelaySec, r, (r * 7) % 60);
        t.set(DelayTenMs, r, r % 96);
        t.set(OutHour, r, 1);
        t.set(OutMin, r, r % 60);
        t.set(OutSec, r, 30);
        t.set(OutTenMs, r, 5);
        t.set(LoopCount, r, 100 + r);
        t.set(WorkMode, r, (r * 3) % 8);
        t.set(OutputPort, r, r % 17);
    }
    t.set(WorkMode, 59, ModeClock);
    for (int k = 0; k < SwitchInputCount; ++k) t.setInputType(k, uint8_t(k % 4));
}

struct Figures {
    double median;
    double p99;
    double worst;
    double cpuMedian;  // time on this thread's CPU only: without the time other
    double cpuWorst;   // processes of a busy machine take from it
};

double threadCpuMs()
{
#ifdef Q_OS_WIN
    // Kernel and user time of this thread, in units of 100 ns.
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto units = [](const FILETIME &t) {
        return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return double(units(kernel) + units(user)) / 1e4;
#else
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#endif
}

Figures measure(int runs, const std::function<void(int)> &step)
{
    std::vector<double> ms, cpu;
    ms.reserve(size_t(runs));
    cpu.reserve(size_t(runs));
    QElapsedTimer clock;
    for (int i = 0; i < 10; ++i)
        step(i);  // first-use costs (caches, fonts) are not what a tick costs
    for (int i = 0; i < runs; ++i) {
        const double cpuStart = threadCpuMs();
        clock.start();
        step(i);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return Figures{ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), cpu[cpu.size() / 2],
                   cpu.back()};
}

void report(const char *what, const Figures &f)
{
    std::printf("%-50s median %7.3f  99%% %7.3f  worst %7.3f  | cpu median %7.3f  worst %7.3f\n",
                what, f.median, f.p99, f.worst, f.cpuMedian, f.cpuWorst);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 500;

    Platform platform;  // no seams: nothing here asks or blocks
    MainWindow w(platform);
    w.Timer1->stop();
    fill(w.table());
    w.show();
    w.ShowPage();
    QApplication::processEvents();

    std::printf("%d runs each; milliseconds of wall time, then of this thread's CPU time\n", runs);

    report("tick, nothing to change", measure(runs, [&](int) { w.ClampVisibleFields(); }));

    report("tick, a work mode and a typed number changed", measure(runs, [&](int i) {
               w.Combo12[4]->setCurrentIndex(i % 2 ? ModePulse : ModeNone);
               w.Text[5][4]->setText(QStringLiteral("75abc"));
               w.ClampVisibleFields();
           }));

    report("page move (StorePage + ShowPage)",
           measure(runs, [&](int i) { i % 2 ? w.pageUp() : w.pageDown(); }));

    report("line move within the page (RefreshHighlight)",
           measure(runs, [&](int i) { i % 20 < 10 ? w.lineDown() : w.lineUp(); }));

    // What the operator sees also includes the repaint of the boxes that changed.
    report("page move and the repaint it causes", measure(runs / 5 + 1, [&](int i) {
               i % 2 ? w.pageUp() : w.pageDown();
               QApplication::processEvents();
           }));
    report("tick with a mode change and the repaint it causes", measure(runs / 5 + 1, [&](int i) {
               w.Combo12[4]->setCurrentIndex(i % 2 ? ModePulse : ModeNone);
               w.ClampVisibleFields();
               QApplication::processEvents();
           }));
    return 0;
}
