// Save and open of a full table: the file jobs alone (build, scramble, write
// through a temporary file and rename / read, unscramble, parse), and the
// window's commands bc and dk on the real widgets offscreen, dialogs and
// message boxes answered at once. Prints median, 95th percentile and worst
// of each, in milliseconds.
//
//   bench_files [runs]        (QT_QPA_PLATFORM defaults to offscreen; 300 runs)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/mainwindow.h"
#include "files/settingsfile.h"

using namespace timer;

namespace {

class InstantMessages : public MessageBoxes {
public:
    QMessageBox::StandardButton show(QWidget *, const MessageRequest &) override { return QMessageBox::Ok; }
};

class InstantFiles : public FileDialogs {
public:
    QString path;
    QString openFileName(QWidget *, const QString &, const QString &) override { return path; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return path; }
};

// Every column of every line used with codes the page can show, the numbers
// at their widest.
ProgramTable fullTable()
{
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        for (Column c : {DelayHour, DelayMin, DelaySec, DelayTenMs, OutHour, OutMin, OutSec, OutTenMs})
            t.set(c, r, 100 + (r * 7 + int(c)) % 156);
        t.set(PowerOnStart, r, r % 2);
        t.set(Input1, r, r % 16 + 1);
        t.set(Input2, r, SignalCode::line(60 - r));
        t.set(Logic, r, r % 2);
        t.set(StopSource, r, SignalCode::line(r + 1));
        t.set(LoopCount, r, 1000000000 + r);
        t.set(WorkMode, r, r % 8);
        t.set(OutputPort, r, r % 16 + 1);
        t.set(TriggerRow, r, (r + 1) % 60 + 1);
        t.set(StartRow, r, 60 - r);
        t.set(AbortRow, r, r % 59 + 1);
        t.setInputType(r, uint8_t(r % 4));
    }
    return t;
}

struct Figures {
    double median, p95, worst;
};

Figures measure(int runs, const std::function<void()> &work)
{
    for (int i = 0; i < 5; ++i) work();  // warm the caches and the file system
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        clock.start();
        work();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Figures{ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-42s median %7.3f ms   p95 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p95, f.worst);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.bin"));
    const ProgramTable table = fullTable();
    const QString port = QStringLiteral("COM18");
    const qsizetype size = settingsFileContent(table, port).size();
    std::printf("full table, port %s: %lld bytes, %d runs each\n", qPrintable(port),
                static_cast<long long>(size), runs);

    print("text only: build + scramble", measure(runs, [&] {
              volatile qsizetype n = settingsFileContent(table, port).size();
              (void)n;
          }));
    const QByteArray stored = settingsFileContent(table, port);
    print("text only: unscramble + parse", measure(runs, [&] {
              ProgramTable t;
              QString p;
              if (!readSettingsContent(stored, &t, &p).ok()) std::abort();
          }));

    print("SaveSettingsJob (file)", measure(runs, [&] {
              SaveSettingsJob job;
              job.setFileName(path);
              job.setTable(table);
              job.setPort(port);
              if (!job.start()) std::abort();
          }));
    print("LoadSettingsJob (file)", measure(runs, [&] {
              LoadSettingsJob job;
              job.setFileName(path);
              if (!job.start() || job.table() != table) std::abort();
          }));

    InstantMessages messages;
    InstantFiles files;
    files.path = path;
    Platform platform;
    platform.messages = &messages;
    platform.files = &files;
    MainWindow window(platform);
    window.Timer1->stop();
    window.table() = table;
    window.ShowPage();
    print("window save (bc): StorePage + job", measure(runs, [&] { window.saveSettings(); }));
    print("window open (dk): job + clear + ShowPage", measure(runs, [&] { window.openSettings(); }));
    if (window.table() != table) std::abort();
    return 0;
}
