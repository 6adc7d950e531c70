// Start-up time to the first shown window and peak memory of the program's
// main window, side by side with a minimal Qt Widgets window started the same
// way. Each start is a fresh process; the figures are medians.
//
//   bench_startup [runs]        (QT_QPA_PLATFORM defaults to offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtplatform.h"

namespace {

// The largest resident size of this process so far, in KiB.
long peakResidentKib()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
#endif
}

// Reports once the window is exposed: the time since the process started is
// measured by the parent, the peak resident size here.
class ShownProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("shown %ld\n", peakResidentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

int child(int argc, char **argv, bool program)
{
    QApplication app(argc, argv);
    ShownProbe probe;
    app.installEventFilter(&probe);
    QTemporaryDir lockDir;
    std::unique_ptr<timer::QtPlatform> seams;  // outlives the window
    std::unique_ptr<QWidget> window;
    if (program) {
        timer::setUpApplication(app);
        seams = std::make_unique<timer::QtPlatform>(lockDir.filePath(QStringLiteral("bench.lock")));
        window = std::make_unique<timer::MainWindow>(seams->platform());
    } else {
        auto *label = new QLabel(QStringLiteral("minimal"));
        label->resize(1127, 590);
        window.reset(label);
    }
    window->show();
    return app.exec();
}

struct Sample {
    double ms;
    long rssKb;
};

Sample runOnce(const QString &self, const char *mode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(self, {QStringLiteral("--child"), QLatin1String(mode)});
    p.waitForStarted();
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(10000)) out += p.readAllStandardOutput();
    const double ms = clock.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    const QList<QByteArray> parts = out.trimmed().split(' ');
    return Sample{ms, parts.size() == 2 ? parts[1].toLong() : -1};
}

template <typename T>
T median(QList<T> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QByteArray(argv[2]) == "program");

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    runOnce(self, "minimal");  // warm the file cache
    runOnce(self, "program");
    QList<double> tMin, tProg;
    QList<long> mMin, mProg;
    for (int i = 0; i < runs; ++i) {
        const Sample a = runOnce(self, "minimal");
        const Sample b = runOnce(self, "program");
        tMin << a.ms;
        mMin << a.rssKb;
        tProg << b.ms;
        mProg << b.rssKb;
    }
    const double t0 = median(tMin), t1 = median(tProg);
    const long m0 = median(mMin), m1 = median(mProg);
    std::printf(
        "start-up to first shown window, median of %d runs (platform %s)\n", runs,
        qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8().constData());
    std::printf("  minimal Qt window : %7.1f ms  peak %6ld KiB\n", t0, m0);
    std::printf("  main window       : %7.1f ms  peak %6ld KiB\n", t1, m1);
    std::printf(
        "  ratio             : %7.2fx time (target <= 1.5)  %5.2fx memory (target <= 1.3)\n",
        t1 / t0, double(m1) / double(m0));
    return 0;
}
