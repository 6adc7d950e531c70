// What a full undo history costs: 200 steps (the depth it keeps) made on the
// real main window, one typed value stored at a time, then every step taken
// back and done again. Prints the memory the history holds and the time of
// one step made, one undo and one redo (each with the page shown again), in
// milliseconds.
//
//   bench_undo [rounds]        (QT_QPA_PLATFORM defaults to offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "benchfigures.h"

using namespace timer;

namespace {

struct Times {
    std::vector<double> ms;
    void add(const QElapsedTimer &clock) { ms.push_back(double(clock.nsecsElapsed()) / 1e6); }
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-40s median %7.3f ms   p95 %7.3f ms   worst %7.3f ms   (%zu)\n", what,
                    ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(),
                    ms.size());
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    Platform platform;  // no seams: nothing here asks or blocks
    MainWindow w(platform);
    w.Timer1->stop();
    w.table() = bench::fullTable();
    w.show();
    w.ShowPage();
    QApplication::processEvents();

    const int steps = w.history().depth();
    Times made, undone, redone;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < steps; ++i) {
            // A value typed on a line of the page, stored by a page move.
            w.Text[1][i % SlotCount]->setText(QString::number((i + round) % 59 + 1));
            clock.start();
            i % 2 ? w.pageUp() : w.pageDown();
            made.add(clock);
        }
        for (int i = 0; i < steps; ++i) {
            clock.start();
            w.undo();
            undone.add(clock);
        }
        for (int i = 0; i < steps; ++i) {
            clock.start();
            w.redo();
            redone.add(clock);
        }
    }

    std::printf("%d steps kept, %d rounds\n", w.history().undoCount(), rounds);
    std::printf("history memory: %zu bytes in all, %zu bytes a step (a table is %zu bytes)\n",
                w.history().memoryBytes(), w.history().memoryBytes() / size_t(steps),
                sizeof(ProgramTable));
    made.print("step made (edit stored by a page move)");
    undone.print("undo (page shown again)");
    redone.print("redo (page shown again)");
    return 0;
}
