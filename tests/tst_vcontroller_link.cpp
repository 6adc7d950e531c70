// The virtual controller's COMn link: it never replaces or deletes what it did
// not make, unless asked to replace a link, and it needs a ports folder that
// is not at the root of the file system.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "link/frames.h"
#include "support/fixtures.h"
#include "support/toolprocess.h"
#include "virtualcontroller.h"

using vctl::VirtualController;
using namespace timer;

class TestVcontrollerLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void existingEntry_data();
    void existingEntry();
    void leavesALinkItNoLongerOwns();
    void makesNoFolderInAnotherUsersHome();
    void noHomeNoFolder_data();
    void noHomeNoFolder();
    void interruptedDownloadAndRetryApart();
    void servingReportsTheRetryApart();
    void endedInTheMiddle_data();
    void endedInTheMiddle();
    void noLinkIsAPortProblem_data();
    void noLinkIsAPortProblem();
};

void TestVcontrollerLink::existingEntry_data()
{
    QTest::addColumn<QString>("entry");  // what COM4 is before
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("linked");
    QTest::newRow("someone's link") << "link" << false << false;
    QTest::newRow("someone's link, replace asked") << "link" << true << true;
    QTest::newRow("a dangling link") << "dangling" << false << false;
    QTest::newRow("a regular file") << "file" << false << false;
    QTest::newRow("a regular file, replace asked") << "file" << true << false;
    QTest::newRow("nothing there") << "none" << false << true;
}

void TestVcontrollerLink::existingEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, replace);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString ports = dir.filePath(QStringLiteral("ports"));
    QVERIFY(QDir().mkpath(ports));
    const QString com4 = ports + QStringLiteral("/COM4");
    if (entry == QLatin1String("link")) QVERIFY(QFile::link(QStringLiteral("/dev/ttyS3"), com4));
    if (entry == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), com4));
    if (entry == QLatin1String("file")) QVERIFY(writeAll(com4, "mine"));
    const QString before = QFile::symLinkTarget(com4);

    VirtualController controller;
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    const bool ok = controller.linkInto(ports, 4, &error, replace);
    QCOMPARE(ok, linked);
    if (linked) {
        QCOMPARE(QFile::symLinkTarget(com4), controller.devicePath());
        controller.stop();
        QVERIFY(!QFileInfo(com4).isSymLink() && !QFileInfo::exists(com4));
    } else {
        QVERIFY(error.contains(com4));
        controller.stop();
        QCOMPARE(QFile::symLinkTarget(com4), before);
        if (entry == QLatin1String("file")) QCOMPARE(readAll(com4), QByteArray("mine"));
    }
    QCOMPARE(QDir(ports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                   QDir::System),
             linked ? QStringList() : QStringList{"COM4"});
}

// A newer controller took the name: the older one, ending, leaves its link.
void TestVcontrollerLink::leavesALinkItNoLongerOwns()
{
    QTemporaryDir dir;
    QString error;
    VirtualController older;
    QVERIFY2(older.start(&error) && older.linkInto(dir.path(), 2, &error), qPrintable(error));
    VirtualController newer;
    QVERIFY2(newer.start(&error) && newer.linkInto(dir.path(), 2, &error, true), qPrintable(error));
    const QString com2 = dir.filePath(QStringLiteral("COM2"));
    older.stop();
    QCOMPARE(QFile::symLinkTarget(com2), newer.devicePath());
    newer.stop();
    QVERIFY(!QFileInfo(com2).isSymLink());
}

// Root with another user's HOME: the link's folders would be root's in that
// home, and the user could no longer make his own there. Nothing is made.
void TestVcontrollerLink::makesNoFolderInAnotherUsersHome()
{
    if (::geteuid() != 0) QSKIP("only root can give a folder to another user");
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const QString ports = home + QStringLiteral("/.local/share/timerconfig/ports");
    QString error;
    VirtualController controller;
    QVERIFY2(controller.start(&error), qPrintable(error));
    QVERIFY(!controller.linkInto(ports, 5, &error));
    QVERIFY2(error.contains(QStringLiteral("属于另一个用户")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));
    controller.stop();
}

void TestVcontrollerLink::noHomeNoFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("timerctl simulate") << "timerctl" << QStringList{"simulate", "--once"};
    QTest::newRow("vcontroller") << "vcontroller" << QStringList{"--once"};
}

void TestVcontrollerLink::noHomeNoFolder()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    const QString binary = QStringLiteral(TOOLS_BIN_DIR "/") + program;
    if (!QFileInfo::exists(binary)) QSKIP("the tool is not built");
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(binary, args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QString said =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(said.contains(QLatin1String("HOME")) && said.contains(QLatin1String("--ports")),
             qPrintable(said));
    QVERIFY(QDir(dir.path()).isEmpty());
}

namespace {

// Plays the program's side on the pty: a handshake (the header twice), the
// answer read, then `pages` data frames, each written once the controller
// had time to cut the one before.
bool sendDownload(int fd, const ProgramTable &table, int pages)
{
    const QByteArray handshake = frames::handshakeHeader();
    for (int k = 0; k < 2; ++k)
        if (::write(fd, handshake.constData(), size_t(handshake.size())) != handshake.size())
            return false;
    QByteArray answer;
    for (int waited = 0; answer.size() < 320 && waited < 3000; waited += 10) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (answer.size() < 320) return false;
    for (int page = 0; page < pages; ++page) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const QByteArray frame = frames::dataFrame(table, page);
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size()) return false;
    }
    return true;
}

}  // namespace

// The program gives a download up after three pages and starts again at once:
// the broken download stays as it was, to be reported on its own, and the
// retry counts for the next report.
void TestVcontrollerLink::interruptedDownloadAndRetryApart()
{
    VirtualController controller;
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    const int fd = ::open(QFile::encodeName(controller.devicePath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ProgramTable table;
    table.set(LoopCount, 4, 9);

    QVERIFY(sendDownload(fd, table, 3));
    QVERIFY(controller.waitForTransmissions(4, 30000));  // the handshake, three frames
    QVERIFY(!controller.retryWaiting());
    QVERIFY(sendDownload(fd, table, 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The broken download as it was: three frames, incomplete.
    QVERIFY(controller.retryWaiting());
    QCOMPARE(controller.framesReceived(), 3);
    QVERIFY(!controller.downloadComplete());
    QCOMPARE(controller.transmissions().size(), 4);
    const qint64 firstBytes = controller.bytesReceived();
    QCOMPARE(firstBytes, qint64(frames::HandshakeSize + 3 * frames::FrameSize));

    // Reported and cleared: the retry is the next download, complete.
    controller.clear();
    for (int waited = 0; waited < 3000 && !controller.downloadComplete(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QVERIFY(controller.downloadComplete());
    QVERIFY(!controller.retryWaiting());
    QCOMPARE(controller.framesReceived(), 6);
    QCOMPARE(controller.transmissions().size(), 7);
    QCOMPARE(controller.receivedTable(), table);
    QCOMPARE(controller.handshakesAnswered(), 1);  // counted per download
    ::close(fd);
    controller.stop();
}

// The same through the serving loop: two reports, and the exit status says
// that one download was incomplete.
void TestVcontrollerLink::servingReportsTheRetryApart()
{
    VirtualController controller;
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    const int fd = ::open(QFile::encodeName(controller.devicePath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    std::atomic<bool> programDone{false};
    std::thread program([&] {
        sendDownload(fd, ProgramTable(), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sendDownload(fd, ProgramTable(), 6);
        programDone = true;
    });
    QString reports;
    QTextStream out(&reports);
    QElapsedTimer clock;
    clock.start();
    // Ends once the program is done and everything it sent was reported.
    const int status = vctl::serveDownloads(controller, out, false, [&] {
        return (programDone && controller.bytesReceived() == 0 && !controller.retryWaiting()) ||
               clock.elapsed() > 120000;
    });
    program.join();
    ::close(fd);
    controller.stop();
    QVERIFY(clock.elapsed() < 120000);
    // Taken together the retry would look like one complete download.
    QCOMPARE(status, 1);
}

void TestVcontrollerLink::endedInTheMiddle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("signal");
    const QStringList simulate{"simulate", "--link", "COM3"};
    const QStringList vcontroller{"--port", "3"};
    QTest::newRow("timerctl simulate, Ctrl+C") << "timerctl" << simulate << int(SIGINT);
    QTest::newRow("timerctl simulate, SIGTERM") << "timerctl" << simulate << int(SIGTERM);
    QTest::newRow("vcontroller, Ctrl+C") << "vcontroller" << vcontroller << int(SIGINT);
    QTest::newRow("vcontroller, SIGTERM") << "vcontroller" << vcontroller << int(SIGTERM);
}

// Ended while a download is under way (two pages of six sent): the report of
// what came is printed all the same, and the exit code says it was
// incomplete. The link is removed.
void TestVcontrollerLink::endedInTheMiddle()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    QTemporaryDir dir;
    ToolProcess tool(args << QStringLiteral("--ports") << dir.path(), program);
    QVERIFY(tool.start({}, false));
    QVERIFY(tool.waitForOutput(QStringLiteral("按 Ctrl+C 结束"), 1, 20000));
    const QString com3 = dir.filePath(QStringLiteral("COM3"));
    const int fd = ::open(QFile::encodeName(com3).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ProgramTable table;
    table.set(LoopCount, 4, 9);
    // The controller answered the handshake: it has the bytes.
    QVERIFY(sendDownload(fd, table, 2));
    QCOMPARE(::kill(pid_t(tool.process().processId()), signal), 0);
    const ToolResult r = tool.finish(20000);
    ::close(fd);
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    // The last page may still be on its way when the signal comes.
    QVERIFY2(
        r.out.contains(QRegularExpression(QStringLiteral("收到数据页：[0-2] / 6 —— 下载不完整"))),
        qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("\n握手 ")) || r.out.contains(QStringLiteral(" 握手 ")),
             qPrintable(describe(r)));
    QVERIFY(!QFileInfo(com3).isSymLink());
}

void TestVcontrollerLink::noLinkIsAPortProblem_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("timerctl simulate") << "timerctl" << QStringList{"simulate", "--link", "COM4"};
    QTest::newRow("vcontroller") << "vcontroller" << QStringList{"--port", "4"};
}

// COM4 in the ports folder is someone's file: neither program starts, and
// both say so with the code of a port problem (4).
void TestVcontrollerLink::noLinkIsAPortProblem()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("COM4")), "mine"));
    ToolRun how;
    how.tool = program;
    how.args = args << QStringLiteral("--ports") << dir.path();
    const ToolResult r = runTool(how);
    QVERIFY2(r.code == 4, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("无法启动虚拟控制器")), qPrintable(describe(r)));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("COM4"))), QByteArray("mine"));
}

QTEST_GUILESS_MAIN(TestVcontrollerLink)
#include "tst_vcontroller_link.moc"
