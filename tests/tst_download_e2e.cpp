// The download end to end: the real main window (offscreen) and the real
// QSerialPort-based port, talking to the virtual controller on a
// pseudo-terminal that a ports folder in a temporary directory links as COMn.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtMath>
#include <QtTest>
#include <memory>
#include <thread>

#include "app/guipauser.h"
#include "app/mainwindow.h"
#include "link/frames.h"
#include "link/serialport.h"
#include "support/fakes.h"
#include "support/locktoggler.h"
#include "virtualcontroller.h"

using namespace timer;
using vctl::ControllerOptions;
using vctl::VirtualController;

namespace {

const QString TextA = QStringLiteral("请检查串口选择及连接是否正确，控制器是否开机！");
const QString TextB = QStringLiteral("数据通讯错误，请检查串口及是否开机！");
const QString TitleB = QStringLiteral("数据通讯错误");
const QString TextDone = QStringLiteral("数据下载已完成，请重新启动控制器！");

// The window's own pauser, watched: what the window looks like at each pause.
class WatchedPauser : public GuiPauser {
public:
    std::function<void()> onPause;
    void pause(int ms) override
    {
        if (onPause) onPause();
        GuiPauser::pause(ms);
    }
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

// A ports folder, controllers linked into it, and the main window with the
// real serial port mapped through that folder and a system list of devices
// that the test decides (empty unless set).
struct Rig {
    QTemporaryDir dir;
    QString ports;
    QStringList systemList;
    std::vector<std::unique_ptr<VirtualController>> controllers;
    SerialPort serial;
    WatchedPauser pauser;
    FakePlatform fakes;
    std::unique_ptr<MainWindow> window;

    Rig() : ports(dir.filePath("ports")), serial(PortMap(ports, [this] { return systemList; }))
    {
        QDir().mkpath(ports);
    }
    // A controller linked as COMn, or (port 0) not linked at all.
    VirtualController *addController(int port, ControllerOptions options = {})
    {
        controllers.push_back(std::make_unique<VirtualController>(options));
        VirtualController *c = controllers.back().get();
        QString error;
        if (!c->start(&error) || (port > 0 && !c->linkInto(ports, port, &error)))
            qWarning() << error;
        return c;
    }
    MainWindow &openWindow()
    {
        Platform p = fakes.platform();
        p.serial = &serial;
        p.pauser = &pauser;
        window = std::make_unique<MainWindow>(p);
        window->show();
        return *window;
    }
};

int byteAt(const QByteArray &bytes, int offset)
{
    return int(uint8_t(bytes[offset]));
}

}  // namespace

class TestDownloadE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void countIsWhatHasArrived();
    void closeLetsEveryByteOut();
    void goodDownload_data();
    void goodDownload();
    void badAnswers_data();
    void badAnswers();
    void tableBreaksARule();
    void portVanishesMidDownload();
    void oneDeviceFromStartToEnd_data();
    void oneDeviceFromStartToEnd();
    void controllerKeepsTalking();
    void heldPortIsNeitherListedNorOpened_data();
    void heldPortIsNeitherListedNorOpened();
    void linkToNothing();
    void listedDeviceMissing();
    void scanList_data();
    void scanList();
    void busyPortIsNotListed();
    void lockNamesToggledByAnotherUser_data();
    void lockNamesToggledByAnotherUser();
};

void TestDownloadE2E::initTestCase()
{
    VirtualController probe;
    QString error;
    if (!probe.start(&error)) QSKIP(qPrintable("no pseudo-terminals here: " + error));
}

// The count is asked of the system when it is read; no event loop runs here.
void TestDownloadE2E::countIsWhatHasArrived()
{
    Rig rig;
    ControllerOptions paced;
    paced.pace9600 = true;
    VirtualController *c = rig.addController(2, paced);
    rig.serial.setPortNumber(2);
    QVERIFY(rig.serial.open());
    QCOMPARE(rig.serial.bytesReceived(), qint64(0));
    rig.serial.write(frames::handshakeHeader());
    rig.serial.write(frames::handshakeHeader());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(c->waitForTransmissions(1, 30000));

    // A paced answer takes 333 ms; part of it is there after 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const qint64 early = rig.serial.bytesReceived();
    if (clock.elapsed() < 250) {
        QVERIFY2(early > 0 && early < 320, qPrintable(QString::number(early)));
    }
    // The rest follows; on a busy machine it may take a while.
    QTRY_COMPARE_WITH_TIMEOUT(rig.serial.bytesReceived(), qint64(320), 30000);
    QCOMPARE(rig.serial.readAll().size(), 320);
    QCOMPARE(rig.serial.bytesReceived(), qint64(0));
    rig.serial.close();
    QCOMPARE(rig.serial.bytesReceived(), qint64(-1));
}

void TestDownloadE2E::closeLetsEveryByteOut()
{
    Rig rig;
    VirtualController *c = rig.addController(1);
    ProgramTable t;
    t.set(OutSec, 3, 9);
    rig.serial.setPortNumber(1);
    QVERIFY(rig.serial.open());
    rig.serial.write(frames::handshakeHeader() + frames::handshakeHeader());
    QVERIFY(c->waitForTransmissions(1, 30000));
    // Written slice by slice and closed at once, with no event loop.
    rig.serial.write(frames::header(0, frames::FrameSize));
    for (int k = 0; k < frames::SliceCount; ++k)
        QCOMPARE(rig.serial.write(frames::slice(t, 0, k)), qint64(10));
    rig.serial.close();
    QVERIFY(c->waitForTransmissions(2, 30000));
    QCOMPARE(c->transmissions().at(1).bytes, frames::dataFrame(t, 0));
    QCOMPARE(c->framesReceived(), 1);
}

void TestDownloadE2E::goodDownload_data()
{
    QTest::addColumn<bool>("paced");
    QTest::newRow("instant answer") << false;
    QTest::newRow("line paced like 9600 baud") << true;
}

void TestDownloadE2E::goodDownload()
{
    QFETCH(bool, paced);
    Rig rig;
    ControllerOptions options;
    options.pace9600 = paced;
    VirtualController *c = rig.addController(1, options);
    MainWindow &w = rig.openWindow();

    // Line 1 through its boxes; further lines straight into the table, past
    // the visible page. Every line passes the checks.
    w.Combo1[0]->setCurrentText("X2");
    w.Text[6][0]->setText("3");  // output seconds
    w.Combo8[0]->setCurrentText("Y1");
    w.Combo11[0]->setEditText("300");
    w.Combo9[2]->setCurrentText("H");
    ProgramTable &t = w.table();
    t.set(Input1, 15, SignalCode::input(4));
    t.set(OutMin, 15, 2);
    t.set(OutputPort, 15, 3);
    t.set(LoopCount, 15, 1000);
    t.set(WorkMode, 59, ModeClock);  // L60, the clock line
    t.set(DelayHour, 59, 12);
    t.set(DelayMin, 59, 34);
    t.set(DelaySec, 59, 56);

    QList<int> barValues;
    connect(w.ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) { barValues << v; });
    int pauses = 0;
    bool barAlwaysShown = true;
    rig.pauser.onPause = [&] {
        ++pauses;
        barAlwaysShown &=
            w.ProgressBar1->isVisible() && !w.Command3->isEnabled() && !w.Timer1->isActive();
    };

    w.download();

    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last(),
             (MessageRequest{TextDone, QStringLiteral("数据通讯正常"), QMessageBox::Information,
                             QMessageBox::Ok}));
    QVERIFY(c->waitForTransmissions(7, 30000));
    QVERIFY2(c->faults().isEmpty(), qPrintable(c->faults().join('\n')));
    QVERIFY(c->downloadComplete());

    // 1316 bytes in seven transmissions: 14, then 217 for blocks 0..5.
    QCOMPARE(c->bytesReceived(), qint64(1316));
    const QList<vctl::Transmission> sent = c->transmissions();
    QCOMPARE(sent.size(), 7);
    QCOMPARE(sent[0].bytes, QByteArray::fromHex("010A053F080E10010A053F080E10"));
    for (int p = 0; p < PageCount; ++p) {
        QCOMPARE(sent[p + 1].bytes.size(), 217);
        QCOMPARE(byteAt(sent[p + 1].bytes, 3), p);
    }
    // The program arrives as edited (and stored from the boxes).
    QCOMPARE(c->receivedTable(), w.table());
    QCOMPARE(byteAt(sent[2].bytes, 67 + 5), 0xE8);  // LoopCount 1000 of L16
    QCOMPARE(byteAt(sent[2].bytes, 77 + 5), 0x03);
    QCOMPARE(byteAt(sent[6].bytes, 106), 12);  // L60's clock
    QCOMPARE(byteAt(sent[6].bytes, 116), 34);
    QCOMPARE(byteAt(sent[6].bytes, 126), 56);

    // The handshake and frame 0 share one opening; the port is closed and
    // opened again between the frames, 200 ms of pauses apart.
    QCOMPARE(c->closesBetween(0), 0);
    const QList<double> gaps = c->gaps();
    // 600 ms of pauses after the handshake, 200 ms between pages. On a busy
    // machine the controller's thread may note a transmission's end late,
    // which shortens the gap it sees: the test shows that each pause is there
    // (without it the gap is a few milliseconds); how closely the pace is
    // kept is bench_download's figure.
    QVERIFY2(gaps[0] >= 400, qPrintable(QString::number(gaps[0])));
    for (int k = 1; k < 6; ++k) {
        QVERIFY2(c->closesBetween(k) >= 1, qPrintable(QString::number(k)));
        QVERIFY2(gaps[k] >= 100, qPrintable(QString::number(gaps[k])));
    }

    // The bar moved through the values while shown, and is back to hidden and 0.
    QCOMPARE(pauses, 17);
    QVERIFY(barAlwaysShown);
    QCOMPARE(barValues, (QList<int>{5, 20, 100, 110, 130, 160, 200, 0}));
    QVERIFY(!w.ProgressBar1->isVisible());
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!rig.serial.isOpen());
}

void TestDownloadE2E::badAnswers_data()
{
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("detail");
    const QString silent = QStringLiteral(
        "控制器没有应答握手（COM1）。\n已打开串口 "
        "COM1（%1）并发送握手，控制器没有回答。请检查连接线，并确认控制器已开机。");
    const auto wrong = [](int bytes) {
        return QStringLiteral("控制器应答了 %1 字节，应为 320 字节。\n").arg(bytes) +
               QStringLiteral("串口：COM1（%1）。请确认这个串口连接的是本控制器。");
    };
    QTest::newRow("silent") << 0 << 0 << TextA << int(QMessageBox::Critical) << silent;
    QTest::newRow("late") << 320 << 450 << TextA << int(QMessageBox::Critical) << silent;
    QTest::newRow("319 bytes") << 319 << 0 << TextB << int(QMessageBox::Information) << wrong(319);
    QTest::newRow("321 bytes") << 321 << 0 << TextB << int(QMessageBox::Information) << wrong(321);
}

void TestDownloadE2E::badAnswers()
{
    QFETCH(int, replyLength);
    QFETCH(int, replyDelayMs);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(QString, detail);
    Rig rig;
    ControllerOptions options;
    options.replyLength = replyLength;
    options.replyDelayMs = replyDelayMs;
    VirtualController *c = rig.addController(1, options);
    MainWindow &w = rig.openWindow();

    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last().text, text);
    QCOMPARE(int(rig.fakes.messages.last().icon), icon);
    // The reason names the port and the device behind it.
    QCOMPARE(rig.fakes.messages.last().detail, detail.arg(c->devicePath()));
    // Only the handshake went out.
    QCOMPARE(c->bytesReceived(), qint64(14));
    QCOMPARE(c->transmissions().size(), 1);
    QVERIFY(!w.ProgressBar1->isVisible());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!rig.serial.isOpen());
}

void TestDownloadE2E::tableBreaksARule()
{
    Rig rig;
    VirtualController *c = rig.addController(1);
    MainWindow &w = rig.openWindow();
    ShowCounter barShows;
    w.ProgressBar1->installEventFilter(&barShows);
    // L13 stops on the input that starts it.
    w.table().set(Input1, 12, SignalCode::input(5));
    w.table().set(StopSource, 12, SignalCode::input(5));

    int pauses = 0;
    rig.pauser.onPause = [&] { ++pauses; };

    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last(),
             (MessageRequest{QStringLiteral("第13行：启动输入端1与停止输入端不能相同！"),
                             QStringLiteral("启动输入端与停止收入端冲突"), QMessageBox::Critical,
                             QMessageBox::Ok}));
    QCOMPARE(pauses, 0);
    QCOMPARE(barShows.shows, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(c->bytesReceived(), qint64(0));
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!rig.serial.isOpen());
}

// The mend: the port goes away after two frames; the download stops with
// failure B as an error and never reports completion.
void TestDownloadE2E::portVanishesMidDownload()
{
    Rig rig;
    ControllerOptions options;
    options.vanishAfterFrames = 2;
    VirtualController *c = rig.addController(1, options);
    MainWindow &w = rig.openWindow();

    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    const QString device = c->devicePath();
    const MessageRequest shown = rig.fakes.messages.last();
    QCOMPARE(shown.text, TextB);
    QCOMPARE(shown.title, TitleB);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Another test running beside this one may get the same pseudo-terminal
    // number before the third page: then the device is there but not the same.
    const QStringList reasons{
        QStringLiteral("COM1（%1）：不存在，下载开始时使用的设备 %1 已不在了。").arg(device),
        QStringLiteral("COM1（%1）：无法打开，%1 已不是下载开始时的设备。").arg(device)};
    const QString lost = QStringLiteral(
        "已发送 2 页，发送第 3 页时与控制器的连接中断。\n%1\n"
        "控制器中的程序可能只写入了一部分，请检查连接后重新下载。");
    QVERIFY2(shown.detail == lost.arg(reasons[0]) || shown.detail == lost.arg(reasons[1]),
             qPrintable(shown.detail));
    QVERIFY(c->vanished());
    QCOMPARE(c->framesReceived(), 2);
    QVERIFY(!w.ProgressBar1->isVisible());
    QCOMPARE(w.ProgressBar1->value(), 0);
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!rig.serial.isOpen());
}

// After the handshake, port 1 is made to stand for a second controller: the
// pages still go to the first one, and only its six frames count as done.
void TestDownloadE2E::oneDeviceFromStartToEnd_data()
{
    QTest::addColumn<bool>("viaSystemList");
    QTest::addColumn<int>("firstVanishesAfter");
    QTest::newRow("folder link re-pointed") << false << -1;
    QTest::newRow("folder link re-pointed, first gone after 2 frames") << false << 2;
    QTest::newRow("system list changed and read again") << true << -1;
    QTest::newRow("system list changed, first gone after 2 frames") << true << 2;
}

void TestDownloadE2E::oneDeviceFromStartToEnd()
{
    QFETCH(bool, viaSystemList);
    QFETCH(int, firstVanishesAfter);
    Rig rig;
    ControllerOptions options;
    options.vanishAfterFrames = firstVanishesAfter;
    VirtualController *first = rig.addController(viaSystemList ? 0 : 1, options);
    VirtualController *second = rig.addController(0);
    if (viaSystemList) rig.systemList = {first->devicePath()};
    MainWindow &w = rig.openWindow();

    // The fifth pause is the first one of page 0: the answer has been taken.
    int pauses = 0;
    bool repointed = false;
    rig.pauser.onPause = [&] {
        if (++pauses != 5) return;
        QVERIFY(first->handshakesAnswered() == 1);
        if (viaSystemList) {
            rig.systemList = {second->devicePath()};
            rig.serial.refreshDevices();  // as a scan would
            rig.serial.scanDone();
        } else {
            QString error;
            repointed = second->linkInto(rig.ports, 1, &error, /*replace=*/true);
            QVERIFY2(repointed, qPrintable(error));
        }
    };

    w.download();
    QVERIFY(viaSystemList || repointed);
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(second->bytesReceived(), qint64(0));
    if (firstVanishesAfter < 0) {
        QCOMPARE(rig.fakes.messages.last(),
                 (MessageRequest{TextDone, QStringLiteral("数据通讯正常"), QMessageBox::Information,
                                 QMessageBox::Ok}));
        QVERIFY(first->waitForTransmissions(7, 30000));
        QVERIFY(first->downloadComplete());
        QCOMPARE(first->framesReceived(), 6);
    } else {
        QCOMPARE(rig.fakes.messages.last().text, TextB);
        QCOMPARE(rig.fakes.messages.last().title, TitleB);
        QCOMPARE(rig.fakes.messages.last().icon, QMessageBox::Critical);
        QCOMPARE(first->framesReceived(), firstVanishesAfter);
    }
    QVERIFY(!rig.serial.isOpen());
    QVERIFY(w.Timer1->isActive());
}

// The mend: what a controller sends after its answer, however much, is
// dropped and does not stop the pages.
void TestDownloadE2E::controllerKeepsTalking()
{
    Rig rig;
    ControllerOptions options;
    options.talkAfterMs = 700;  // after the count of the answer, during the pages
    VirtualController *c = rig.addController(1, options);
    MainWindow &w = rig.openWindow();

    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last().text, TextDone);
    QVERIFY(c->waitForTransmissions(7, 30000));
    QVERIFY2(c->faults().isEmpty(), qPrintable(c->faults().join('\n')));
    QVERIFY(c->downloadComplete());
    // Far more than the port's receive buffer of 4000 bytes.
    QVERIFY2(c->bytesTalked() > 20000, qPrintable(QString::number(c->bytesTalked())));
}

// A port that another program holds: not listed, and the download does not
// open it (failure A, nothing written), whichever way it is held.
void TestDownloadE2E::heldPortIsNeitherListedNorOpened_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("open in another process, no lock, not exclusive") << "process";
    QTest::newRow("lock file of a running process") << "lock";
    QTest::newRow("exclusive flag") << "exclusive";
    QTest::newRow("serial port of this program") << "serial";
}

void TestDownloadE2E::heldPortIsNeitherListedNorOpened()
{
    QFETCH(QString, how);
    Rig rig;
    VirtualController *held = rig.addController(1);
    rig.addController(2);
    const QString device = held->devicePath();

    QProcess other;
    QString lockPath;
    int fd = -1;
    SerialPort port(PortMap(rig.ports, [] { return QStringList{}; }));
    if (how == "process") {
        other.setStandardInputFile(device);
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
    } else if (how == "lock") {
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        lockPath = QDir::tempPath() + "/LCK.." + device.mid(5).replace('/', '_');
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(other.processId()) + "\n");
    } else if (how == "exclusive") {
        fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QVERIFY(::ioctl(fd, TIOCEXCL) == 0);
    } else {
        port.setPortNumber(1);
        QVERIFY(port.open());
    }
    const auto cleanup = qScopeGuard([&] {
        if (fd >= 0) ::close(fd);
        if (!lockPath.isEmpty()) QFile::remove(lockPath);
        other.kill();
        other.waitForFinished();
    });

    MainWindow &w = rig.openWindow();
    QCOMPARE(w.Text11->toPlainText(), QStringLiteral("Com 2\n"));
    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last().text, TextA);
    QCOMPARE(rig.fakes.messages.last().icon, QMessageBox::Critical);
    QCOMPARE(rig.serial.lastOpen().state, PortState::Busy);
    const QString detail = rig.fakes.messages.last().detail;
    QVERIFY2(detail.startsWith(QStringLiteral("COM1（%1）：被占用，").arg(device)),
             qPrintable(detail));
    if (how == "process" || how == "lock")
        QVERIFY2(
            detail.contains(QStringLiteral("sleep（PID %1）正在使用它").arg(other.processId())),
            qPrintable(detail));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QCOMPARE(held->bytesReceived(), qint64(0));
}

// A ports folder entry that leads nowhere is named in the reason.
void TestDownloadE2E::linkToNothing()
{
    Rig rig;
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/99999"),
                        QDir(rig.ports).filePath(QStringLiteral("COM1"))));
    MainWindow &w = rig.openWindow();
    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last(),
             (MessageRequest{TextA, QStringLiteral("数据通信错误"), QMessageBox::Critical,
                             QMessageBox::Ok,
                             QStringLiteral("COM1：不存在，%1 指向的设备不存在")
                                 .arg(QDir(rig.ports).filePath("COM1"))}));
}

// A port whose device the system names but that is not there (on Windows
// every COMn is named so) was never there: it is not told as gone during the
// download, and its name is not doubled.
void TestDownloadE2E::listedDeviceMissing()
{
    Rig rig;
    const QString device = rig.dir.filePath(QStringLiteral("ttyGone0"));
    rig.systemList = {device};
    MainWindow &w = rig.openWindow();
    w.download();
    QCOMPARE(rig.fakes.messages.shown.size(), 1);
    QCOMPARE(rig.fakes.messages.last(),
             (MessageRequest{
                 TextA, QStringLiteral("数据通信错误"), QMessageBox::Critical, QMessageBox::Ok,
                 QStringLiteral("COM1（%1）：不存在，没有对应的串口设备，请检查连接线和 "
                                "USB 转串口适配器")
                     .arg(device)}));
}

void TestDownloadE2E::scanList_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("text");
    QTest::newRow("ports 1 and 3") << QList<int>{1, 3} << "Com 3\nCom 1\n";
    QTest::newRow("port 12 alone") << QList<int>{12} << "Com 12\n";
    QTest::newRow("none") << QList<int>{} << "";
}

void TestDownloadE2E::scanList()
{
    QFETCH(QList<int>, ports);
    QFETCH(QString, text);
    Rig rig;
    MainWindow &w = rig.openWindow();
    QCOMPARE(w.Text11->toPlainText(), QString());  // nothing there at start-up

    for (int n : ports) rig.addController(n);
    w.ScanPorts();
    QCOMPARE(w.Text11->toPlainText(), text);
    QVERIFY(w.Timer1->isActive());
    const QColor base = w.Text11->palette().color(QPalette::Base);
    if (ports.isEmpty()) {
        QCOMPARE(w.Text11->height(), 0);
        QCOMPARE(base, QApplication::palette(w.Text11).color(QPalette::Base));
    } else {
        QCOMPARE(base, QColor(0x80, 0xFF, 0x80));
        // As tall as the listed lines: the last one fully inside, nothing more.
        QTextDocument *doc = w.Text11->document();
        const qreal line = doc->documentLayout()->blockBoundingRect(doc->firstBlock()).height();
        const qreal lastBottom = doc->documentMargin() + ports.size() * line;
        QVERIFY(lastBottom <= w.Text11->height());
        QVERIFY(lastBottom + line > w.Text11->height());
    }
    // A scan writes nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (const auto &c : rig.controllers) QCOMPARE(c->bytesReceived(), qint64(0));
}

void TestDownloadE2E::busyPortIsNotListed()
{
    Rig rig;
    rig.addController(1);
    rig.addController(2);
    SerialPort other(PortMap(rig.ports, [] { return QStringList{}; }));
    other.setPortNumber(1);
    QVERIFY(other.open());
    MainWindow &w = rig.openWindow();
    QCOMPARE(w.Text11->toPlainText(), QStringLiteral("Com 2\n"));
    other.close();
    w.ScanPorts();
    QCOMPARE(w.Text11->toPlainText(), QStringLiteral("Com 2\nCom 1\n"));
}

void TestDownloadE2E::lockNamesToggledByAnotherUser_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a FIFO") << int(LockToggler::Fifo);
    QTest::newRow("a device node") << int(LockToggler::Node);
    QTest::newRow("a link to a FIFO") << int(LockToggler::Link);
}

// Something that is no lock comes and goes under every lock name of the
// port while downloads run: each download ends, either whole or refused
// with the reason; none waits on the planted file.
void TestDownloadE2E::lockNamesToggledByAnotherUser()
{
    QFETCH(int, kind);
    if (!LockToggler::possible(LockToggler::Kind(kind))) QSKIP("making a device node needs root");
    Rig rig;
    VirtualController *c = rig.addController(1);
    MainWindow &w = rig.openWindow();
    {
        LockToggler toggler(LockToggler::Kind(kind), c->devicePath(), rig.dir.path());
        QVERIFY(!LockToggler::lockNames(c->devicePath()).isEmpty());
        // A download caught by the FIFO would never end: the watchdog frees
        // it, and the row fails.
        std::atomic<bool> running{true};
        std::atomic<bool> freed{false};
        std::thread watchdog([&] {
            const QDeadlineTimer limit(120000);
            while (running && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            while (running) {
                freed = true;
                toggler.release();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        for (int i = 0; i < 4; ++i) {
            rig.fakes.messages.shown.clear();
            w.download();
            QCOMPARE(rig.fakes.messages.shown.size(), 1);
            const MessageRequest said = rig.fakes.messages.last();
            if (said.text == TextDone) {
                QVERIFY(c->waitForTransmissions(7, 30000));
                QVERIFY(c->downloadComplete());
            } else {
                QCOMPARE(said.text, TextA);
                QVERIFY2(said.detail.contains(QStringLiteral("不是串口的锁文件")),
                         qPrintable(said.detail));
            }
        }
        running = false;
        watchdog.join();
        QVERIFY2(!freed, "a download hung on the planted file");
        QVERIFY(toggler.rounds() > 0);
    }
    // Once the prank stops, the port is the program's again, and its own
    // lock is gone after every download.
    rig.fakes.messages.shown.clear();
    w.download();
    QCOMPARE(rig.fakes.messages.last().text, TextDone);
    for (const QString &path : LockToggler::lockNames(c->devicePath()))
        QVERIFY2(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), qPrintable(path));
}

QTEST_MAIN(TestDownloadE2E)
#include "tst_download_e2e.moc"
