// A download by the Windows build of timerctl, run under Wine, through Wine's
// COM port to the virtual controller on this machine: every transmission
// byte for byte, the pauses between them, and the failures of a silent
// controller, a short answer and a controller that goes away.
//
// scripts/windows/test.sh runs it with
//   TIMER_WINE_RUN       the Wine runner (scripts/windows/wine-run.sh)
//   TIMER_WINE_TIMERCTL  timerctl.exe of the Windows build
//   TIMER_WINE_PORTS     a folder for the controller's link
//   TIMER_WINE_COM       the COM port of the Wine prefix to use (the runner's
//                        --map-port points it at each controller)
// and skips without them.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "files/settingsfile.h"
#include "link/frames.h"
#include "support/downloadtexts.h"
#include "support/toolprocess.h"
#include "virtualcontroller.h"

using namespace timer;
using vctl::ControllerOptions;
using vctl::VirtualController;

namespace {

ProgramTable downloadTable()
{
    ProgramTable t;
    t.set(PowerOnStart, 0, 1);
    t.set(Input1, 0, SignalCode::input(1));
    t.set(OutSec, 0, 5);
    t.set(OutputPort, 0, 1);
    t.set(Input1, 1, SignalCode::input(2));
    t.set(WorkMode, 1, ModePulse);
    t.set(OutMin, 1, 12);
    t.set(OutSec, 1, 34);
    t.set(OutTenMs, 1, 5);
    t.set(OutputPort, 1, 5);
    t.set(LoopCount, 1, 1000);
    t.set(WorkMode, RowCount - 1, ModeClock);  // L60: the clock
    t.set(DelayHour, RowCount - 1, 12);
    t.set(DelayMin, RowCount - 1, 34);
    t.set(DelaySec, RowCount - 1, 56);
    return t;
}

}  // namespace

class TestWindowsDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void download_data();
    void download();

private:
    QString m_run, m_timerctl, m_ports;
    int m_com = 0;
};

void TestWindowsDownload::initTestCase()
{
    m_run = qEnvironmentVariable("TIMER_WINE_RUN");
    m_timerctl = qEnvironmentVariable("TIMER_WINE_TIMERCTL");
    m_ports = qEnvironmentVariable("TIMER_WINE_PORTS");
    m_com = qEnvironmentVariableIntValue("TIMER_WINE_COM");
    if (m_run.isEmpty() || m_timerctl.isEmpty() || m_ports.isEmpty() || m_com < 1)
        QSKIP("run by scripts/windows/test.sh, with the Windows build and Wine");
}

void TestWindowsDownload::download_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    QTest::newRow("complete") << "complete" << 0 << QString();
    QTest::newRow("silent controller") << "silent" << 1 << FailureA;
    QTest::newRow("short answer") << "reply 100" << 1 << FailureB;
    QTest::newRow("gone after two pages") << "vanish" << 1 << FailureB;
}

void TestWindowsDownload::download()
{
    QFETCH(QString, setup);
    QFETCH(int, code);
    QFETCH(QString, err);

    ControllerOptions options;
    if (setup == QLatin1String("silent")) options.replyLength = 0;
    if (setup == QLatin1String("reply 100")) options.replyLength = 100;
    if (setup == QLatin1String("vanish")) options.vanishAfterFrames = 2;
    VirtualController controller(options);
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    QVERIFY2(controller.linkInto(m_ports, m_com, &error, true), qPrintable(error));
    QProcess map;
    map.start(m_run,
              {QStringLiteral("--map-port"), QString::number(m_com), controller.devicePath()});
    QVERIFY2(
        map.waitForFinished(120000) && map.exitCode() == 0,
        qPrintable(
            QStringLiteral("COM%1 was not mapped to %2").arg(m_com).arg(controller.devicePath())));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.bin"));
    const ProgramTable table = downloadTable();
    SaveSettingsJob job;
    job.setFileName(file);
    job.setTable(table);
    job.setPort(QStringLiteral("COM1"));
    QVERIFY(job.start());

    // timerctl.exe through the Wine runner.
    ToolProcess tool({m_timerctl, QStringLiteral("download"), file, QStringLiteral("--port"),
                      QStringLiteral("COM%1").arg(m_com)});
    tool.process().setProgram(m_run);
    QVERIFY2(tool.start(), "the Wine runner did not start");
    const ToolResult r = tool.finish(120000);
    QVERIFY2(r.code != -2, "timerctl.exe did not end");
    const QString &out = r.out;
    const QString &errText = r.err;
    const QString said = describe(r) + QLatin1Char('\n') + controller.report();
    // Wine's server ends, listing its objects ("0x…:1: Mutex …"), when the
    // pseudo-terminal goes away while a COM port on it is open; the program
    // dies with it. The Linux build's download test covers that case.
    if (setup == QLatin1String("vanish") &&
        errText.contains(QRegularExpression(QStringLiteral("^0x[0-9a-f]+:[0-9]+: "),
                                            QRegularExpression::MultilineOption)))
        QSKIP(
            "Wine limitation: its server ended when the pseudo-terminal closed under an open "
            "COM port");
    QVERIFY2(r.code == code, qPrintable(said));

    const QList<vctl::Transmission> sent = controller.transmissions();
    QVERIFY2(!sent.isEmpty(), qPrintable(said));
    // The handshake: the 7-byte header twice.
    QVERIFY2(sent[0].bytes == frames::handshakeHeader() + frames::handshakeHeader(),
             qPrintable(said));
    if (code == 0) {
        QVERIFY2(out.trimmed().endsWith(Completed), qPrintable(said));
        QVERIFY2(controller.downloadComplete(), qPrintable(said));
        QCOMPARE(sent.size(), 7);
        for (int p = 0; p < PageCount; ++p)
            QVERIFY2(sent[p + 1].bytes == frames::dataFrame(table, p),
                     qPrintable(QStringLiteral("page %1\n%2").arg(p + 1).arg(said)));
        // 600 ms of pauses after the handshake; between the pages the port
        // is closed and opened again, 200 ms of pauses apart. A busy machine
        // may shorten the gaps the controller sees (it notes an end late): the
        // test shows each pause is there; the pace itself is a benchmark's.
        const QList<double> gaps = controller.gaps();
        QCOMPARE(controller.closesBetween(0), 0);
        QVERIFY2(gaps[0] >= 400, qPrintable(QString::number(gaps[0])));
        for (int k = 1; k < PageCount; ++k) {
            QVERIFY2(controller.closesBetween(k) >= 1, qPrintable(QString::number(k)));
            QVERIFY2(gaps[k] >= 100, qPrintable(QString::number(gaps[k])));
        }
        QVERIFY2(errText.isEmpty(), qPrintable(said));
        return;
    }
    QVERIFY2(errText.startsWith(err), qPrintable(said));
    QVERIFY(!out.contains(Completed));
    if (setup == QLatin1String("silent") || setup == QLatin1String("reply 100"))
        QCOMPARE(sent.size(), 1);  // nothing after the handshake
    if (setup == QLatin1String("vanish")) {
        QVERIFY(controller.vanished());
        QCOMPARE(sent.size(), 3);  // the handshake and the two pages it took
        for (int p = 0; p < 2; ++p) QCOMPARE(sent[p + 1].bytes, frames::dataFrame(table, p));
    }
}

QTEST_GUILESS_MAIN(TestWindowsDownload)
#include "tst_windows_download.moc"
