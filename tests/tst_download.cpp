// The download with a scripted serial port and a fake clock: the bytes, their
// order, the pauses, the progress values, the answers of the controller, the
// failures after the handshake, and the window's handler around it.
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTextBlock>
#include <QTimer>
#include <QtMath>
#include <QtTest>
#include <atomic>
#include <memory>

#include "app/mainwindow.h"
#include "link/batchdownload.h"
#include "link/downloader.h"
#include "link/frames.h"
#include "support/fakes.h"
#include "support/fakeserial.h"

using namespace timer;

namespace {

// Builds a table whose filled rows are 15, 20 and 59 as the table indexes them: row 20 gets input
// 1, 5 output seconds and output port 1; row 15 a loop count of 1000; row 59 clock mode with a
// delay of 12 h 34 min 56 s; input 2 is set to SwitchHigh. The same table feeds the Downloader
// benches, the window tests and the many-port run, so the byte counts checked there all come from
// it.
ProgramTable sampleTable()
{
    // Lines past page 1, which the window's boxes would overwrite; the table
    // passes the checks.
    ProgramTable t;
    t.set(Input1, 20, SignalCode::input(1));
    t.set(OutSec, 20, 5);
    t.set(OutputPort, 20, 1);
    t.set(LoopCount, 15, 1000);
    t.set(WorkMode, 59, ModeClock);
    t.set(DelayHour, 59, 12);
    t.set(DelayMin, 59, 34);
    t.set(DelaySec, 59, 56);
    t.setInputType(2, SwitchHigh);
    return t;
}

// The whole byte stream a good run writes: the handshake header twice, then one data frame per
// page in page order. goodDownloadBytes pins its size at 1316 = 2 × 7 + 6 × 217, each frame being
// a 7-byte header and 21 slices of 10.
QByteArray expectedDownload(const ProgramTable &t)
{
    // The header is sent twice in a row; goodDownloadBytes expects two separate 7-byte writes for
    // it.
    QByteArray bytes = frames::handshakeHeader() + frames::handshakeHeader();
    for (int p = 0; p < PageCount; ++p) bytes += frames::dataFrame(t, p);
    return bytes;
}

// A downloader run on fakes.
struct Bench {
    // Declared before serial so that its elapsedMs exists when the constructor points the serial's
    // clock at it.
    FakePauser pauser;
    FakeSerial serial;
    QList<double> progress;
    // The fake serial stamps each call with the pauser's elapsed time, so time moves only when the
    // downloader pauses; timingOnTheLine reads these stamps to measure the gaps exactly.
    Bench() { serial.clock = &pauser.elapsedMs; }
    // Each call builds a fresh Downloader whose progress callback appends to progress, so one
    // Bench is meant for one run; the defaults are sampleTable and port 1.
    DownloadResult run(const ProgramTable &t = sampleTable(), int port = 1)
    {
        Downloader d(serial, pauser, [this](double v) { progress << v; });
        return d.run(t, port);
    }
};

// The exact texts and titles the window's boxes must carry: A for a controller that cannot be
// reached, B for a wrong answer or a lost link, Done for success. windowMessages compares them
// character for character.
const QString TextA = QStringLiteral("请检查串口选择及连接是否正确，控制器是否开机！");
const QString TitleA = QStringLiteral("数据通信错误");
const QString TextB = QStringLiteral("数据通讯错误，请检查串口及是否开机！");
const QString TitleB = QStringLiteral("数据通讯错误");
const QString TextDone = QStringLiteral("数据下载已完成，请重新启动控制器！");
const QString TitleDone = QStringLiteral("数据通讯正常");

}  // namespace

// Registering these types lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(DownloadOutcome)
Q_DECLARE_METATYPE(PortReport)

class TestDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These tests drive the Downloader alone through a Bench; the ones from windowMessages on go
    // through MainWindow with a FakePlatform, and manyPortsAtOnce through downloadToAll.
    void goodDownloadBytes();
    void pausesAndProgress();
    void timingOnTheLine();
    void answers_data();
    void answers();
    void linkLostAfterHandshake_data();
    void linkLostAfterHandshake();

    void windowMessages_data();
    void windowMessages();
    void windowDuringDownload();
    void barWhenThePortDoesNotOpen();
    void windowUsesChosenPort();
    void windowWithoutSerialOrPauser();
    void scanList_data();
    void scanList();
    void portNotice_data();
    void portNotice();
    void timerRescansUnlessPointerOverWindow();
    void manyPortsAtOnce_data();
    void manyPortsAtOnce();
};

void TestDownload::goodDownloadBytes()
{
    Bench b;
    const ProgramTable t = sampleTable();
    const DownloadResult r = b.run(t, 1);
    QCOMPARE(r.outcome, DownloadOutcome::Completed);
    // One frame per page, PageCount being 6.
    QCOMPARE(r.framesSent, 6);
    QCOMPARE(b.serial.written(), expectedDownload(t));
    QCOMPARE(b.serial.written().size(), 1316);

    // Two writes of 7 for the handshake, then per frame the header and 21 slices.
    QList<int> sizes;
    // The fake keeps every write apart, so the split into writes is checked as well as the bytes.
    for (const QByteArray &w : b.serial.writes) sizes << int(w.size());
    QList<int> expected{7, 7};
    for (int p = 0; p < PageCount; ++p) {
        expected << 7;
        for (int k = 0; k < 21; ++k) expected << 10;
    }
    QCOMPARE(sizes, expected);

    // Handshake and frame 0 share the first opening; frames 1..5 each have their own.
    const QList<QByteArray> sent = b.serial.transmissions();
    QCOMPARE(sent.size(), 6);
    // The first opening carries both handshake headers (14 bytes) and frame 0 (217 bytes), 231 in
    // all.
    QCOMPARE(sent[0].size(), 14 + 217);
    for (int p = 1; p < PageCount; ++p) {
        QCOMPARE(sent[p].size(), 217);
        // Byte 3 of each frame holds its page number, so a frame sent out of order would fail
        // here.
        QCOMPARE(int(sent[p][3]), p);
    }
    // Six opens: one for the handshake with frame 0, one for each of frames 1 to 5.
    QCOMPARE(b.serial.openCalls, 6);
    QVERIFY(!b.serial.isOpen());
    // The run must end with close followed by clear, and nothing after them.
    QCOMPARE(b.serial.callNames().mid(b.serial.callNames().size() - 2),
             (QStringList{"close", "clear"}));
}

void TestDownload::pausesAndProgress()
{
    Bench b;
    b.run();
    // Seventeen pauses that add up to 1800 ms: 100 + 100 + 200 for the start, then fourteen of
    // 100. windowDuringDownload counts the same 17 pauses through the window.
    QCOMPARE(b.pauser.pauses, (QList<int>{100, 100, 200, 100, 100, 100, 100, 100, 100, 100, 100,
                                          100, 100, 100, 100, 100, 100}));
    QCOMPARE(b.pauser.elapsedMs, qint64(1800));
    // Events are processed only once during the whole run.
    QCOMPARE(b.pauser.eventRounds, 1);
    // Progress runs to 20: 0.5 at the open, 2 at the handshake, 10 when the answer is right, then
    // pages 2 to 5 add 1, 2, 3 and 4 (11, 13, 16, 20). The bar in windowDuringDownload shows these
    // values in tenths.
    QCOMPARE(b.progress, (QList<double>{0.5, 2, 10, 10, 11, 13, 16, 20, 20, 20}));
}

void TestDownload::timingOnTheLine()
{
    Bench b;
    b.run();
    const QList<FakeSerial::Call> &calls = b.serial.calls;
    // The handshake 100 ms after the open, the first count 300 ms after the handshake.
    const qint64 opened = b.serial.timeOf("open");
    int i = 0;
    while (calls[i].what != "write 7") ++i;
    // The first handshake write comes 100 ms after the open.
    QCOMPARE(calls[i].atMs - opened, qint64(100));
    // calls[i + 1] is the second handshake write; the first count of 320 bytes comes 300 ms after
    // it.
    QCOMPARE(b.serial.timeOf("count 320") - calls[i + 1].atMs, qint64(300));
    // Every later frame: open 100 ms after the close, header 100 ms after the open.
    int reopens = 0;
    for (int k = i + 2; k < calls.size(); ++k) {
        if (calls[k].what != "close") continue;
        // timeOf searches from index k on and gives a negative value when no open follows, which
        // is what happens after the final close.
        const qint64 reopened = b.serial.timeOf("open", k);
        if (reopened < 0) break;
        QCOMPARE(reopened - calls[k].atMs, qint64(100));
        QCOMPARE(b.serial.timeOf("write 7", k) - reopened, qint64(100));
        ++reopens;
    }
    // Frames 1 to 5 each reopen the port, hence five.
    QCOMPARE(reopens, 5);
}

void TestDownload::answers_data()
{
    // replyLength is how many bytes the fake controller answers, replyDelayMs how late it answers,
    // counts the scripted results of the byte counts (-1 unreadable), ports the ports that open,
    // and bytesWritten the total the run may write.
    QTest::addColumn<qint64>("replyLength");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QSet<int>>("ports");
    QTest::addColumn<DownloadOutcome>("outcome");
    QTest::addColumn<int>("bytesWritten");
    const QSet<int> port1{1};
    // Only an answer of exactly 320 bytes completes; 319 or 321 is failure B, silence is failure
    // A, and either way only the 14 handshake bytes go out.
    QTest::newRow("320 bytes") << qint64(320) << 0 << QList<qint64>{} << port1
                               << DownloadOutcome::Completed << 1316;
    QTest::newRow("silent") << qint64(0) << 0 << QList<qint64>{} << port1
                            << DownloadOutcome::FailureA << 14;
    QTest::newRow("319 bytes") << qint64(319) << 0 << QList<qint64>{} << port1
                               << DownloadOutcome::FailureB << 14;
    QTest::newRow("321 bytes") << qint64(321) << 0 << QList<qint64>{} << port1
                               << DownloadOutcome::FailureB << 14;
    // An answer 350 ms late counts as silence.
    QTest::newRow("answer after 350 ms")
        << qint64(320) << 350 << QList<qint64>{} << port1 << DownloadOutcome::FailureA << 14;
    // With no port present nothing is written at all.
    QTest::newRow("port does not open")
        << qint64(320) << 0 << QList<qint64>{} << QSet<int>{} << DownloadOutcome::FailureA << 0;
    // An unreadable first count is failure A, an unreadable second one failure B.
    QTest::newRow("first count unreadable")
        << qint64(320) << 0 << QList<qint64>{-1} << port1 << DownloadOutcome::FailureA << 14;
    QTest::newRow("second count unreadable")
        << qint64(320) << 0 << QList<qint64>{5, -1} << port1 << DownloadOutcome::FailureB << 14;
    // An answer still arriving at the first count (100 of 320) completes once the later counts
    // show 320.
    QTest::newRow("answer still arriving at the first count")
        << qint64(320) << 0 << QList<qint64>{100, 320, 320} << port1 << DownloadOutcome::Completed
        << 1316;
    // An unreadable third count does not stop a download that has already seen 320 twice.
    QTest::newRow("third count unreadable") << qint64(320) << 0 << QList<qint64>{320, 320, -1}
                                            << port1 << DownloadOutcome::Completed << 1316;
    // A byte arriving after the answer was counted (321 at the third count) turns the run into
    // failure B.
    QTest::newRow("one more byte after the test")
        << qint64(320) << 0 << QList<qint64>{320, 320, 321, 321, 321} << port1
        << DownloadOutcome::FailureB << 14;
}

void TestDownload::answers()
{
    QFETCH(qint64, replyLength);
    QFETCH(int, replyDelayMs);
    QFETCH(QList<qint64>, counts);
    QFETCH(QSet<int>, ports);
    QFETCH(DownloadOutcome, outcome);
    QFETCH(int, bytesWritten);
    Bench b;
    b.serial.replyLength = replyLength;
    b.serial.replyDelayMs = replyDelayMs;
    b.serial.counts = counts;
    b.serial.presentPorts = ports;
    const DownloadResult r = b.run();
    QCOMPARE(r.outcome, outcome);
    QVERIFY(!r.linkLost);
    QCOMPARE(b.serial.written().size(), bytesWritten);
    QVERIFY(!b.serial.isOpen());
    // Detail text is filled for every failure and empty only on completion; linkLost stays false
    // because all these outcomes come before or at the handshake.
    QCOMPARE(r.detail.isEmpty(), outcome == DownloadOutcome::Completed);
}

// The mend: after a good handshake a port that will not open again, or a
// write that fails or is short, stops the download with failure B.
void TestDownload::linkLostAfterHandshake_data()
{
    QTest::addColumn<int>("failOpen");
    QTest::addColumn<int>("failWrite");
    QTest::addColumn<int>("shortWrite");
    QTest::addColumn<int>("framesSent");
    QTest::addColumn<int>("bytesWritten");
    // Opens: 1 handshake (and frame 0), 2..6 frames 1..5. Writes: 1-2 handshake,
    // then 22 per frame.
    QTest::newRow("reopen for frame 1 fails") << 2 << -1 << -1 << 1 << 14 + 217;
    // The fake numbers opens and writes from 1 and -1 means never. For "slice of frame 3 fails": 2
    // handshake writes + 3 × 22 for frames 0 to 2 make 68, write 69 is frame 3's header and write
    // 73 its fourth slice; the bytes are 14 + 3 × 217 + 7 + 3 × 10 and 3 frames count as sent.
    QTest::newRow("reopen for frame 5 fails") << 6 << -1 << -1 << 5 << 14 + 5 * 217;
    QTest::newRow("header of frame 0 fails") << -1 << 3 << -1 << 0 << 14;
    QTest::newRow("slice of frame 3 fails")
        << -1 << 2 + 3 * 22 + 5 << -1 << 3 << 14 + 3 * 217 + 7 + 3 * 10;
    // Write 134 = 2 + 6 × 22 is the last slice of frame 5; one byte short gives 1315 bytes, and
    // frame 5 does not count as sent.
    QTest::newRow("last slice of frame 5 short") << -1 << -1 << 2 + 6 * 22 << 5 << 14 + 6 * 217 - 1;
}

void TestDownload::linkLostAfterHandshake()
{
    QFETCH(int, failOpen);
    QFETCH(int, failWrite);
    QFETCH(int, shortWrite);
    QFETCH(int, framesSent);
    QFETCH(int, bytesWritten);
    Bench b;
    b.serial.failOpenNumber = failOpen;
    b.serial.failWriteNumber = failWrite;
    b.serial.shortWriteNumber = shortWrite;
    const DownloadResult r = b.run();
    QCOMPARE(r.outcome, DownloadOutcome::FailureB);
    QVERIFY(r.linkLost);
    QCOMPARE(r.framesSent, framesSent);
    QCOMPARE(b.serial.written().size(), bytesWritten);
    // Nothing is tried after the failure; the port is closed.
    const QStringList calls = b.serial.callNames();
    int failedAt = -1;
    // The marker is a failed open, a failed write, or "write 9", the last slice written one byte
    // short; the latest of them is where the run stopped.
    for (const char *failure : {"open failed", "write failed", "write 9"})
        failedAt = std::max(failedAt, int(calls.indexOf(failure)));
    QVERIFY(failedAt > 0);
    // After the failure only close and clear may follow.
    QCOMPARE(calls.mid(failedAt + 1), (QStringList{"close", "clear"}));
    QVERIFY(!b.serial.isOpen());
}

// ---- the window's handler ----

// Each box keeps its specified text, title, icon and button; the reason,
// naming the port and its device, goes beside it.
void TestDownload::windowMessages_data()
{
    QTest::addColumn<qint64>("replyLength");
    QTest::addColumn<int>("failOpen");
    QTest::addColumn<PortReport>("refusal");  // port 1 does not open when state is not Available
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("detail");
    // Builds a report with a state and a device; with Available the fake's port 1 is left to open
    // normally.
    const auto refused = [](PortState state, const QString &device) {
        PortReport r;
        r.state = state;
        r.device = device;
        return r;
    };
    const PortReport opens = refused(PortState::Available, QString());
    PortReport busy = refused(PortState::Busy, QStringLiteral("/dev/ttyUSB0"));
    busy.holders = QStringList{QStringLiteral("minicom（PID 4242）")};
    PortReport denied = refused(PortState::PermissionDenied, QStringLiteral("/dev/ttyS0"));
    denied.group = QStringLiteral("dialout");
    denied.reason =
        QStringLiteral("需要加入用户组 dialout：sudo usermod -aG dialout tester，然后重新登录");
    PortReport nowhere = refused(PortState::Absent, QStringLiteral("/dev/ttyUSB7"));
    nowhere.folderEntry = QStringLiteral("/home/tester/.local/share/timerconfig/ports/COM1");
    const int error = int(QMessageBox::Critical);
    const int info = int(QMessageBox::Information);

    QTest::newRow("complete") << qint64(320) << -1 << opens << TextDone << TitleDone << info
                              << QString();
    // With no device the detail names only COM1.
    QTest::newRow("no such port")
        << qint64(320) << -1 << refused(PortState::Absent, QString()) << TextA << TitleA << error
        << "COM1：不存在，没有对应的串口设备，请检查连接线和 USB 转串口适配器";
    // On Windows the device of COMn is named COMn (\\.\COMn from COM10 on):
    // the name stands once.
    QTest::newRow("Windows: no such port")
        << qint64(320) << -1 << refused(PortState::Absent, QStringLiteral("COM1")) << TextA
        << TitleA << error << "COM1：不存在，没有对应的串口设备，请检查连接线和 USB 转串口适配器";
    // The detail names only COM1 even though the report's device is \\.\COM1.
    PortReport settingsFailed = refused(PortState::Unusable, QStringLiteral("\\\\.\\COM1"));
    settingsFailed.reason = QStringLiteral("设置通信参数失败：设备不支持这个操作，可能已经拔出");
    QTest::newRow("Windows: line settings refused")
        << qint64(320) << -1 << settingsFailed << TextA << TitleA << error
        << "COM1：无法打开，设置通信参数失败：设备不支持这个操作，可能已经拔出";
    // A device behind a link is shown in parentheses, and the reason names the link's folder
    // entry.
    QTest::newRow("link leads nowhere") << qint64(320) << -1 << nowhere << TextA << TitleA << error
                                        << "COM1（/dev/ttyUSB7）：不存在，/home/tester/.local/"
                                           "share/timerconfig/ports/COM1 指向的设备不存在";
    QTest::newRow("busy")
        << qint64(320) << -1 << busy << TextA << TitleA << error
        << "COM1（/dev/ttyUSB0）：被占用，minicom（PID 4242）正在使用它，请先关闭那个程序";
    QTest::newRow("permission denied") << qint64(320) << -1 << denied << TextA << TitleA << error
                                       << "COM1（/dev/ttyS0）：没有权限，需要加入用户组 "
                                          "dialout：sudo usermod -aG dialout tester，然后重新登录";
    QTest::newRow("not a serial device")
        << qint64(320) << -1 << refused(PortState::NotSerial, "/dev/null") << TextA << TitleA
        << error << "COM1（/dev/null）：不是串口，该设备不是串口设备，请检查串口选择";
    // /dev/fake1 is the device the fake serial gives port 1; a silent controller is failure A with
    // the error icon.
    QTest::newRow("silent: failure A")
        << qint64(0) << -1 << opens << TextA << TitleA << error
        << "控制器没有应答握手（COM1）。\n已打开串口 "
           "COM1（/dev/fake1）并发送握手，控制器没有回答。请检查连接线，并确认控制器已开机。";
    // A wrong answer length is failure B with the information icon.
    QTest::newRow("319: failure B")
        << qint64(319) << -1 << opens << TextB << TitleB << info
        << "控制器应答了 319 字节，应为 320 "
           "字节。\n串口：COM1（/dev/fake1）。请确认这个串口连接的是本控制器。";
    // failOpen 3 is the download's third open, the reopen for page 3, so two pages count as sent;
    // a lost link is failure B shown with the error icon and the port's state added.
    QTest::newRow("link lost: failure B as an error")
        << qint64(320) << 3 << opens << TextB << TitleB << error
        << "已发送 2 页，发送第 3 "
           "页时与控制器的连接中断。\nCOM1：不存在，没有对应的串口设备，请检查连接线和 USB "
           "转串口适配器。\n控制器中的程序可能只写入了一部分，请检查连接后重新下载。";
}

void TestDownload::windowMessages()
{
#ifdef Q_OS_WIN
    if (QTest::currentDataTag() == QLatin1String("link leads nowhere"))
        QSKIP("the ports folder and its COMn links are Unix only; on Windows port n is COMn");
#endif
    QFETCH(qint64, replyLength);
    QFETCH(int, failOpen);
    QFETCH(PortReport, refusal);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, detail);
    FakePlatform fakes;
    FakeSerial serial;
    serial.clock = &fakes.pauser.elapsedMs;
    serial.replyLength = replyLength;
    // For a refusal, port 1 is dropped from the present ports and the refusal is reported for it.
    if (refusal.state != PortState::Available) {
        serial.presentPorts = {};
        serial.refusals.insert(1, refusal);
    }
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    // The opens the constructor's start-up scan makes, counted before the download starts.
    const int scanOpens = serial.openCalls;  // the start-up scan
    // The download first scans ports 1 to 18 (18 opens), so failOpen counts only the opens of the
    // download itself: failOpen 3 becomes scanOpens + 21.
    serial.failOpenNumber =
        failOpen < 0 ? -1 : scanOpens + 18 + failOpen;  // after the download's own scan

    w.download();
    // Paths in a message are shown as the system writes them.
    detail = QDir::toNativeSeparators(detail);
    QCOMPARE(fakes.messages.shown.size(), 1);
    QCOMPARE(fakes.messages.last(),
             (MessageRequest{text, title, QMessageBox::Icon(icon), QMessageBox::Ok, detail}));
    // Restored on every path.
    QVERIFY(!serial.isOpen());
    // Whatever the outcome, the bar is hidden and reset, the buttons are enabled and the timer
    // runs again.
    QVERIFY(w.ProgressBar1->isHidden());
    QCOMPARE(w.ProgressBar1->value(), 0);
    QCOMPARE(w.progressValue(), 0.0);
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
}

// A port that does not open: the bar keeps its values but does not say that
// a handshake went out, neither while it runs nor under the failure box.
void TestDownload::barWhenThePortDoesNotOpen()
{
    FakePlatform fakes;
    FakeSerial serial;
    serial.presentPorts = {};
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    w.table() = sampleTable();

    QStringList tips;
    // Each pause records the bar's tool tip whenever it has changed since the last pause.
    fakes.pauser.onPause = [&](int) {
        if (tips.isEmpty() || tips.last() != w.ProgressBar1->toolTip())
            tips << w.ProgressBar1->toolTip();
    };
    QString atMessage;
    // Captures the bar's text at the moment the box appears, before the window clears it.
    fakes.messages.onShow = [&](const MessageRequest &) { atMessage = w.ProgressBar1->text(); };

    w.download();
    QCOMPARE(tips, (QStringList{"打开串口 COM1", "串口 COM1 没有打开"}));
    QCOMPARE(atMessage, QStringLiteral("串口 COM1 没有打开"));
    QCOMPARE(fakes.messages.last().text, TextA);
    // Once the box is closed the bar's text is empty again.
    QCOMPARE(w.ProgressBar1->text(), QString());
}

void TestDownload::windowDuringDownload()
{
    FakePlatform fakes;
    FakeSerial serial;
    serial.clock = &fakes.pauser.elapsedMs;
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    w.table() = sampleTable();

    // What the window looks like at each pause.
    struct Seen {
        bool barShown, downloadEnabled, timerRunning;
        int bar;
    };
    // One entry per pause, taken through the pauser's hook while the download is still running.
    QList<Seen> seen;
    QStringList tips;       // the bar's tool tip, each time it changes
    bool textIsTip = true;  // and its text says the same
    fakes.pauser.onPause = [&](int) {
        // isVisibleTo is used because the window itself is never shown.
        seen << Seen{w.ProgressBar1->isVisibleTo(&w), w.Command3->isEnabled(), w.Timer1->isActive(),
                     w.ProgressBar1->value()};
        textIsTip &= w.ProgressBar1->text() == w.ProgressBar1->toolTip();
        if (tips.isEmpty() || tips.last() != w.ProgressBar1->toolTip())
            tips << w.ProgressBar1->toolTip();
    };
    bool shownAtMessage = true;
    fakes.messages.onShow = [&](const MessageRequest &) {
        shownAtMessage = w.ProgressBar1->isVisibleTo(&w);
    };

    w.download();
    QCOMPARE(seen.size(), 17);
    QList<int> bars;
    for (const Seen &s : seen) {
        QVERIFY(s.barShown);
        QVERIFY(!s.downloadEnabled);
        QVERIFY(!s.timerRunning);
        // Only changes are kept, so the list lists each step once.
        if (bars.isEmpty() || bars.last() != s.bar) bars << s.bar;
    }
    // Tenths of the progress values: 0.5 → 5, 2 → 20, 10 → 100, up to 20 → 200.
    QCOMPARE(bars, (QList<int>{5, 20, 100, 110, 130, 160, 200}));  // tenths on the bar
    QCOMPARE(tips,
             (QStringList{"打开串口 COM1", "发送握手", "等待控制器应答", "发送第1页（L1～L10）",
                          "发送第2页（L11～L20）", "发送第3页（L21～L30）", "发送第4页（L31～L40）",
                          "发送第5页（L41～L50）", "发送第6页（L51～L60）"}));
    QVERIFY(textIsTip);
    // After the run, the tool tip and the text are both empty.
    QCOMPARE(w.ProgressBar1->toolTip(), QString());
    QCOMPARE(w.ProgressBar1->text(), QString());
    // A maximum of 200 tenths matches the final progress of 20.
    QCOMPARE(w.ProgressBar1->maximum(), 200);
    QVERIFY(shownAtMessage);
    QCOMPARE(fakes.messages.last().text, TextDone);
    // The window sends its own table, including the rows that page 1's boxes do not show.
    QCOMPARE(serial.written(), expectedDownload(w.table()));
}

void TestDownload::windowUsesChosenPort()
{
    FakePlatform fakes;
    FakeSerial serial;
    serial.presentPorts = {10};
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    // The choice always lists COM1 to COM18, whichever ports are present, and starts on COM1.
    QCOMPARE(w.Combo7->count(), 18);
    QCOMPARE(w.Combo7->itemText(0), QStringLiteral("COM1"));
    QCOMPARE(w.Combo7->itemText(17), QStringLiteral("COM18"));
    QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM1"));

    w.Combo7->setCurrentText("COM10");
    serial.calls.clear();
    w.download();
    QCOMPARE(fakes.messages.last().text, TextDone);
    // The download's own scan tries 1..18; the download then sets 10 before every open.
    const QStringList calls = serial.callNames();
    // The download's scan tries ports 1 to 18 before the first write.
    const int firstWrite = calls.indexOf("write 7");
    QVERIFY(firstWrite > 0);
    // Before the first write, the last port set must be 10: the last "port 10" and the last port
    // setting of any number sit at the same index.
    QCOMPARE(calls.mid(0, firstWrite).lastIndexOf("port 10"),
             calls.mid(0, firstWrite).lastIndexOf(QRegularExpression("port \\d+")));
    // From the first write on, any port that is set is 10.
    for (int i = firstWrite; i < calls.size(); ++i)
        if (calls[i].startsWith("port ")) QCOMPARE(calls[i], QStringLiteral("port 10"));
}

void TestDownload::windowWithoutSerialOrPauser()
{
    FakePlatform fakes;
    Platform platform = fakes.platform();
    platform.serial = nullptr;
    platform.pauser = nullptr;
    MainWindow w(platform);
    // With no serial the scan lists nothing; with neither serial nor pauser the download ends in
    // failure A and the window is restored.
    w.ScanPorts();
    QCOMPARE(w.Text11->toPlainText(), QString());
    w.download();
    QCOMPARE(fakes.messages.last().text, TextA);
    QVERIFY(w.ProgressBar1->isHidden());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
}

void TestDownload::scanList_data()
{
    QTest::addColumn<QSet<int>>("ports");
    // The expected plain text, with the number of lines it should have.
    QTest::addColumn<QString>("text");  // as the box shows it: its CR LF as line breaks
    QTest::addColumn<int>("lines");
    // Ports are listed highest first, one "Com n" line each.
    QTest::newRow("1 and 3") << QSet<int>{1, 3} << "Com 3\nCom 1\n" << 2;
    QTest::newRow("1, 3 and 5") << QSet<int>{1, 3, 5} << "Com 5\nCom 3\nCom 1\n" << 3;
    QTest::newRow("12 alone") << QSet<int>{12} << "Com 12\n" << 1;
    QTest::newRow("none") << QSet<int>{} << "" << 0;
    // Ports above 18 are never listed.
    QTest::newRow("only above 18") << QSet<int>{19, 25} << "" << 0;
}

void TestDownload::scanList()
{
    QFETCH(QSet<int>, ports);
    QFETCH(QString, text);
    QFETCH(int, lines);
    FakePlatform fakes;
    FakeSerial serial;
    serial.presentPorts = {1, 2};  // at start-up
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    // The start-up scan already fills the list.
    QCOMPARE(w.Text11->toPlainText(), QStringLiteral("Com 2\nCom 1\n"));

    serial.presentPorts = ports;
    bool timerStoppedDuringScan = true;
    // Each serial call during the scan checks that the timer is stopped.
    serial.onCall = [&](const FakeSerial::Call &) {
        timerStoppedDuringScan &= !w.Timer1->isActive();
    };
    w.Command13->click();
    QVERIFY(timerStoppedDuringScan);
    // The timer is running again once the scan is over.
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Text11->toPlainText(), text);
    // A scan opens ports but writes nothing and leaves none open.
    QCOMPARE(serial.writeCalls, 0);
    QVERIFY(!serial.isOpen());

    const QColor base = w.Text11->palette().color(QPalette::Base);
    if (lines > 0) {
        // A list with ports gets a light green base.
        QCOMPARE(base, QColor(0x80, 0xFF, 0x80));
        // Exactly the listed lines: the box is as tall as they are, no more.
        QTextDocument *doc = w.Text11->document();
        const qreal lineHeight =
            doc->documentLayout()->blockBoundingRect(doc->firstBlock()).height();
        QVERIFY(lineHeight > 5);
        // With two lines of 16 px and a margin of 4 the box must be ceil(32 + 8) = 40 px tall.
        QCOMPARE(w.Text11->height(), qCeil(lines * lineHeight + 2 * doc->documentMargin()));
    } else {
        // An empty list falls back to the default base colour and a height of 0.
        QCOMPARE(base, QApplication::palette(w.Text11).color(QPalette::Base));
        QCOMPARE(w.Text11->height(), 0);
    }
}

// Devices that are there but none of which opens are named beside the empty
// list, with the reason; nothing is said while some port opens, or when there
// are no devices at all.
void TestDownload::portNotice_data()
{
    // opening: ports that open; refusals: why others do not; notice: the label's text; tip: its
    // tool tip.
    QTest::addColumn<QSet<int>>("opening");
    QTest::addColumn<QList<PortReport>>("refusals");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QList<int>>("beyond");  // ports above COM18 with a device
    PortReport ttyS0;
    ttyS0.number = 1;
    ttyS0.device = QStringLiteral("/dev/ttyS0");
    ttyS0.state = PortState::PermissionDenied;
    ttyS0.group = QStringLiteral("dialout");
    ttyS0.reason =
        QStringLiteral("需要加入用户组 dialout：sudo usermod -aG dialout tester，然后重新登录");
    PortReport ttyUSB0 = ttyS0;
    ttyUSB0.number = 2;
    ttyUSB0.device = QStringLiteral("/dev/ttyUSB0");
    PortReport busy;
    busy.number = 3;
    busy.device = QStringLiteral("/dev/ttyACM0");
    busy.state = PortState::Busy;
    busy.holders = QStringList{QStringLiteral("minicom（PID 4242）")};

    // No devices and no refusals means no notice at all.
    QTest::newRow("no devices") << QSet<int>{} << QList<PortReport>{} << QString() << QString()
                                << QList<int>{};
    // Ports in the same state share a line, joined by "、"; the notice gives the state with the
    // group in parentheses, and the tip gives the full reason.
    QTest::newRow("two devices, no permission")
        << QSet<int>{} << QList<PortReport>{ttyS0, ttyUSB0}
        << "有串口设备，但都不能打开：\nCOM1（/dev/ttyS0）、COM2（/dev/ttyUSB0）：没有权限（用户组 "
           "dialout）"
        << "有串口设备，但都不能打开：\nCOM1（/dev/ttyS0）、COM2（/dev/"
           "ttyUSB0）：没有权限，需要加入用户组 "
           "dialout：sudo usermod -aG dialout tester，然后重新登录"
        << QList<int>{};
    // Ports in different states each get a line.
    QTest::newRow("no permission and busy")
        << QSet<int>{} << QList<PortReport>{ttyS0, busy}
        << "有串口设备，但都不能打开：\nCOM1（/dev/ttyS0）：没有权限（用户组 "
           "dialout）\nCOM3（/dev/ttyACM0）：被占用（minicom（PID 4242））"
        << "有串口设备，但都不能打开：\nCOM1（/dev/ttyS0）：没有权限，需要加入用户组 dialout：sudo "
           "usermod -aG "
           "dialout tester，然后重新登录\nCOM3（/dev/ttyACM0）：被占用，minicom（PID "
           "4242）正在使用它，请先关闭那个程序"
        << QList<int>{};
    // A PC with all eighteen ports on devices of a group the user is not in.
    QList<PortReport> eighteen;
    QStringList tipNames;
    for (int n = 1; n <= 18; ++n) {
        PortReport r = ttyS0;
        r.number = n;
        r.device = QStringLiteral("/dev/ttyS%1").arg(n - 1);
        eighteen << r;
        tipNames << QStringLiteral("COM%1（/dev/ttyS%2）").arg(n).arg(n - 1);
    }
    QStringList tipLines;
    // The tip lists all eighteen names three to a line: 6 lines for k = 0, 3, …, 15.
    for (int k = 0; k < 18; k += 3) tipLines << tipNames.mid(k, 3).join(QStringLiteral("、"));
    // In the notice eighteen ports shrink to "COM1、COM2 等 18 个串口".
    QTest::newRow("eighteen devices, no permission")
        << QSet<int>{} << eighteen
        << "有串口设备，但都不能打开：\nCOM1、COM2 等 18 个串口：没有权限（用户组 dialout）"
        << "有串口设备，但都不能打开：\n" + tipLines.join(QStringLiteral("、\n")) +
               "：没有权限，需要加入用户组 dialout：sudo usermod -aG dialout tester，然后重新登录"
        << QList<int>{};
    // Once any port opens, refused ports are not mentioned.
    QTest::newRow("one opens") << QSet<int>{5} << QList<PortReport>{ttyS0, busy} << QString()
                               << QString() << QList<int>{};
    // A USB adapter the system numbered COM20: the window names it and says
    // what to do, with or without ports in the list.
#ifdef Q_OS_WIN
    const QString com20 =
        QStringLiteral("COM20 不在串口选择中，请在设备管理器中把它改成 COM1～COM18 中的一个");
#else
    // The advice for a port above COM18 differs by platform.
    const QString com20 =
        QStringLiteral("COM20 不在串口选择中，请在端口文件夹中把它链接为 COM1～COM18 中的一个");
#endif
    // A port above the choice is named whether or not another port opens.
    QTest::newRow("COM20 alone") << QSet<int>{} << QList<PortReport>{} << com20 << com20
                                 << QList<int>{20};
    QTest::newRow("COM20 and a port that opens")
        << QSet<int>{5} << QList<PortReport>{} << com20 << com20 << QList<int>{20};
    // No room for the whole advice: the tool tip has it.
    QTest::newRow("COM20 beside devices that do not open")
        << QSet<int>{} << QList<PortReport>{busy}
        << "有串口设备，但都不能打开：\nCOM3（/dev/ttyACM0）：被占用（minicom（PID "
           "4242））\nCOM20 不在串口选择中（把鼠标停在这里看怎样改）"
        << "有串口设备，但都不能打开：\nCOM3（/dev/ttyACM0）：被占用，minicom（PID "
           "4242）正在使用它，请先关闭那个程序\n" +
               com20
        << QList<int>{20};
}

void TestDownload::portNotice()
{
    QFETCH(QSet<int>, opening);
    QFETCH(QList<PortReport>, refusals);
    QFETCH(QString, notice);
    QFETCH(QString, tip);
    QFETCH(QList<int>, beyond);
    FakePlatform fakes;
    FakeSerial serial;
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    // Shown so that isVisible and the layout geometry are real.
    w.show();
    QVERIFY(!w.PortNotice->isVisible());

    serial.presentPorts = opening;
    for (const PortReport &r : refusals) serial.refusals.insert(r.number, r);
    serial.beyondChoice = beyond;
    w.ScanPorts();
    QCOMPARE(w.PortNotice->isVisible(), !notice.isEmpty());
    // The brief form is for a notice with no room for the whole advice; with
    // a narrower font (Wine's) the whole advice may fit, and is then shown.
    const QString brief = QStringLiteral("（把鼠标停在这里看怎样改）");
    // The long form swaps the pointer for what follows "COM20 不在串口选择中" on the tip's last line,
    // which is the advice itself.
    const QString whole =
        QString(notice).replace(brief, tip.mid(tip.lastIndexOf(QLatin1Char('\n')) + 1)
                                           .mid(QStringLiteral("COM20 不在串口选择中").size()));
    // Either form passes, but the long one only if it fits the label's height.
    if (notice.contains(brief) && w.PortNotice->text() == QDir::toNativeSeparators(whole))
        QVERIFY(w.PortNotice->heightForWidth(w.PortNotice->width()) <= w.PortNotice->height());
    else
        QCOMPARE(w.PortNotice->text(), QDir::toNativeSeparators(notice));
    QCOMPARE(w.PortNotice->toolTip(), QDir::toNativeSeparators(tip));
    // Fully shown inside the frame, above the progress bar.
    if (!notice.isEmpty()) {
        // Text that is visible must fit the label and stay above the progress bar.
        QVERIFY(w.PortNotice->heightForWidth(w.PortNotice->width()) <= w.PortNotice->height());
        QVERIFY(w.PortNotice->geometry().bottom() < w.ProgressBar1->geometry().top());
        // Never over the list of usable ports.
        if (!opening.isEmpty()) QVERIFY(!w.PortNotice->geometry().intersects(w.Text11->geometry()));
    }

    // Once a port opens (and none is above the choice), the notice goes.
    serial.beyondChoice.clear();
    // With port 7 opening and nothing above the choice, the next scan hides the notice.
    serial.presentPorts = {7};
    w.ScanPorts();
    QVERIFY(!w.PortNotice->isVisible());
    QCOMPARE(w.Text11->toPlainText(), QStringLiteral("Com 7\n"));
}

void TestDownload::timerRescansUnlessPointerOverWindow()
{
    FakePlatform fakes;
    FakeSerial serial;
    Platform platform = fakes.platform();
    platform.serial = &serial;
    MainWindow w(platform);
    // Every scan makes one "refresh" call, so counting them counts scans.
    const auto scans = [&] { return serial.callNames().count("refresh"); };

    const int before = scans();
    w.timerTick();
    QCOMPARE(scans(), before + 1);

    // The pointer moves over the window's bare surface: the next tick does not rescan.
    QWidget *surface = w.centralWidget();
    QPoint bare;
    // Searches a 3 px grid for the first point not covered by a child widget, so the move lands on
    // the window's own surface.
    for (int y = 0; y < surface->height() && bare.isNull(); y += 3)
        for (int x = 0; x < surface->width(); x += 3)
            if (!surface->childAt(x, y)) {
                bare = QPoint(x, y);
                break;
            }
    QMouseEvent move(QEvent::MouseMove, QPointF(bare), surface->mapToGlobal(QPointF(bare)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    // The move sets the mark that the pointer is over the window.
    QCOMPARE(w.mouseOverForm(), 1);
    w.timerTick();
    // A tick with the mark set skips the scan and clears the mark, so the next tick scans again.
    QCOMPARE(scans(), before + 1);
    QCOMPARE(w.mouseOverForm(), 0);
    w.timerTick();
    QCOMPARE(scans(), before + 2);
}

void TestDownload::manyPortsAtOnce_data()
{
    // Ports 1..4: how each controller behaves ("good", "silent", "short",
    // "refused": the look at the port finds it busy, "lost": gone after a page).
    QTest::addColumn<QStringList>("controllers");
    QTest::newRow("four good") << QStringList{"good", "good", "good", "good"};
    QTest::newRow("failures beside good ones") << QStringList{"good", "silent", "refused", "short"};
    QTest::newRow("the waiting port fails, the others go on")
        << QStringList{"lost", "good", "good", "good"};
}

void TestDownload::manyPortsAtOnce()
{
    QFETCH(QStringList, controllers);
    const int count = int(controllers.size());
    QList<int> ports;
    for (int n = 1; n <= count; ++n) ports << n;
    // Indexed by port number, so the array has count + 1 slots and slot 0 stays unused; progress
    // is indexed from 0 like the results.
    std::unique_ptr<std::atomic<int>[]> bytes(new std::atomic<int>[size_t(count) + 1]);
    for (int n = 0; n <= count; ++n) bytes[size_t(n)] = 0;
    std::unique_ptr<std::atomic<double>[]> progress(new std::atomic<double>[size_t(count)]);
    for (int k = 0; k < count; ++k) progress[size_t(k)] = 0;

    // Port 1 holds its first pause until every other port has finished: were
    // the ports served one after another, it would wait in vain.
    QSemaphore othersDone;
    // The counters and flags are atomic, and port 1 waits on a semaphore the others release,
    // because the ports are served at the same time.
    std::atomic<bool> waitedForOthers{false};
    BatchSetup setup;
    setup.check = [&](int port) {
        PortReport report;
        report.number = port;
        report.device = QStringLiteral("/dev/fake%1").arg(port);
        // A refused port is found busy at the look, before any link is made for it.
        report.state = controllers[port - 1] == QLatin1String("refused") ? PortState::Busy
                                                                         : PortState::Available;
        return report;
    };
    setup.makeLink = [&](int port) {
        auto link = std::make_unique<FakeSerial>();
        link->presentPorts = {port};
        const QString kind = controllers[port - 1];
        if (kind == QLatin1String("silent")) link->replyLength = 0;
        if (kind == QLatin1String("short")) link->replyLength = 319;
        // The third open is the reopen for page 2, so the link is lost after one page.
        if (kind == QLatin1String("lost")) link->failOpenNumber = 3;  // the reopen for page 2
        // Sums the bytes of every write the port's link makes.
        link->onCall = [&bytes, port](const FakeSerial::Call &call) {
            if (call.what.startsWith(QLatin1String("write ")))
                bytes[size_t(port)] += call.what.mid(6).toInt();
        };
        return link;
    };
    std::atomic<int> pausers{0};
    setup.makePauser = [&] {
        ++pausers;  // a port refused at the look gets neither link nor pauser
        return std::make_unique<FakePauser>();
    };
    setup.progress = [&](int index, double value) {
        progress[size_t(index)] = value;
        // The first progress report of port 1 blocks for up to 120 s until the other count - 1
        // ports have finished; if they never do, waitedForOthers stays false and the test fails.
        if (index == 0 && !waitedForOthers)
            waitedForOthers = othersDone.tryAcquire(count - 1, 120000);
    };
    setup.finished = [&](int index, const PortDownload &) {
        // Every port but the first releases once when it finishes.
        if (index != 0) othersDone.release();
    };
    const QList<PortDownload> results = downloadToAll(sampleTable(), ports, setup);

    QVERIFY(waitedForOthers);
    QCOMPARE(results.size(), count);
    // Every port that is not refused gets exactly one pauser.
    QCOMPARE(pausers.load(), int(controllers.count(QStringLiteral("good")) +
                                 controllers.count(QStringLiteral("silent")) +
                                 controllers.count(QStringLiteral("short")) +
                                 controllers.count(QStringLiteral("lost"))));
    for (int k = 0; k < count; ++k) {
        const PortDownload &r = results[k];
        const QString kind = controllers[k];
        QCOMPARE(r.port, k + 1);
        QCOMPARE(r.completed(), kind == QLatin1String("good"));
        QCOMPARE(r.started, kind != QLatin1String("refused"));
        if (kind == QLatin1String("good")) {
            // A good port writes all 1316 bytes, sends 6 frames and ends at ProgressMaximum.
            QCOMPARE(bytes[size_t(k + 1)].load(), 1316);
            QCOMPARE(r.result.framesSent, 6);
            QCOMPARE(progress[size_t(k)].load(), Downloader::ProgressMaximum);
        } else if (kind == QLatin1String("refused")) {
            QCOMPARE(bytes[size_t(k + 1)].load(), 0);
            // A refused port writes nothing and fails with A, keeping the Busy state in its
            // report.
            QCOMPARE(r.result.outcome, DownloadOutcome::FailureA);
            QCOMPARE(r.result.port.state, PortState::Busy);
        } else if (kind == QLatin1String("silent")) {
            QCOMPARE(r.result.outcome, DownloadOutcome::FailureA);
            // A silent controller gets only the 14 handshake bytes.
            QCOMPARE(bytes[size_t(k + 1)].load(), 14);
        } else {
            // A short answer or a lost link is failure B.
            QCOMPARE(r.result.outcome, DownloadOutcome::FailureB);
        }
    }
}

// QTEST_MAIN gives a full application, which the window's widgets need.
QTEST_MAIN(TestDownload)
#include "tst_download.moc"
