// The copy of unsaved work: writing it (build, scramble, write through a
// temporary file and rename) in the user's own data folder and in the
// temporary folder; a whole timer tick of the main window with the copy kept
// and without; the look for a copy at start-up when there is none. Prints
// median, 95th percentile and worst, in milliseconds.
//
//   bench_recovery [runs]     (QT_QPA_PLATFORM defaults to offscreen; 300 runs)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/mainwindow.h"
#include "benchfigures.h"
#include "files/recovery.h"

using namespace timer;
using bench::Figures;
using bench::fullTable;
using bench::measure;
using bench::print;

namespace {

void measureWrites(const char *what, const QString &folder, int runs)
{
    RecoveryStore store(folder);
    RecoverySnapshot snapshot;
    snapshot.table = fullTable();
    snapshot.port = QStringLiteral("COM18");
    print(what, measure(runs, [&](int i) {
              snapshot.slot = i % SlotCount;  // a different copy every time
              if (!store.write(snapshot)) std::abort();
          }));
    store.remove();
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

    RecoverySnapshot full;
    full.table = fullTable();
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    std::printf("full table: %lld bytes a copy, %d runs each\n",
                static_cast<long long>(recoveryFileContent(full).size()), runs);
    print("text only: build + scramble", measure(runs, [&](int) {
              volatile qsizetype n = recoveryFileContent(full).size();
              (void)n;
          }));

    // The user's data folder is where the copy lives; its file system decides.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dataHome);
    QTemporaryDir inHome(QDir(dataHome).filePath(QStringLiteral("bench_recovery-XXXXXX")));
    QTemporaryDir inTemp;
    if (!inHome.isValid() || !inTemp.isValid()) return 1;
    std::printf("user data folder: %s\n", qPrintable(QDir::toNativeSeparators(dataHome)));
    measureWrites("write the copy (user data folder)", inHome.path(), runs);
    measureWrites("write the copy (temporary folder)", inTemp.path(), runs);

    // Whole ticks of the window with a full table and an edit on the page
    // before every tick, the copy kept and not kept.
    auto tickFigures = [&](RecoveryStore *store, bool edit) {
        Platform platform;
        platform.recovery = store;
        MainWindow window(platform);
        window.Timer1->stop();
        window.offerRecovery();
        window.table() = fullTable();
        window.ShowPage();
        return measure(runs, [&](int i) {
            if (edit) window.Text[0][0]->setText(QString::number(100 + i % 100));
            window.timerTick();
            window.Timer1->stop();
        });
    };
    RecoveryStore store(inHome.path());
    print("tick, no copy kept, an edit each tick", tickFigures(nullptr, true));
    print("tick, copy kept, an edit each tick", tickFigures(&store, true));
    print("tick, copy kept, nothing changed", tickFigures(&store, false));

    // Start-up with no copy: the whole offer (a snapshot of the start-up
    // state and one look at the folder) on fresh windows.
    RecoveryStore empty(inTemp.path());
    {
        const int windows = std::max(5, runs / 10);
        std::vector<double> ms;
        QElapsedTimer clock;
        for (int i = 0; i < windows; ++i) {
            Platform platform;
            platform.recovery = &empty;
            MainWindow window(platform);
            window.Timer1->stop();
            clock.start();
            window.offerRecovery();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (QFileInfo::exists(empty.filePath())) std::abort();
        }
        std::sort(ms.begin(), ms.end());
        print("start-up offer, no copy (fresh windows)",
              Figures{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)],
                      ms.back()});
    }
    return 0;
}
