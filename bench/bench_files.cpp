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
#include "benchfigures.h"
#include "files/settingsfile.h"

using namespace timer;
using bench::fullTable;
using bench::measure;
using bench::print;

namespace {

class InstantMessages : public MessageBoxes {
public:
    QMessageBox::StandardButton show(QWidget *, const MessageRequest &) override
    {
        return QMessageBox::Ok;
    }
};

class InstantFiles : public FileDialogs {
public:
    QString path;
    QString openFileName(QWidget *, const QString &, const QString &) override { return path; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return path; }
};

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

    print("text only: build + scramble", measure(runs, [&](int) {
              volatile qsizetype n = settingsFileContent(table, port).size();
              (void)n;
          }));
    const QByteArray stored = settingsFileContent(table, port);
    print("text only: unscramble + parse", measure(runs, [&](int) {
              ProgramTable t;
              QString p;
              if (!readSettingsContent(stored, &t, &p).ok()) std::abort();
          }));

    print("SaveSettingsJob (file)", measure(runs, [&](int) {
              SaveSettingsJob job;
              job.setFileName(path);
              job.setTable(table);
              job.setPort(port);
              if (!job.start()) std::abort();
          }));
    print("LoadSettingsJob (file)", measure(runs, [&](int) {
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
    print("window save (bc): StorePage + job", measure(runs, [&](int) { window.saveSettings(); }));
    print("window open (dk): job + clear + ShowPage",
          measure(runs, [&](int) { window.openSettings(); }));
    if (window.table() != table) std::abort();
    return 0;
}
