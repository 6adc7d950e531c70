// timerctl as a process: against settings files in a temporary folder, and
// against the virtual controller on a pseudo-terminal linked into a ports
// folder. Every wait is bounded; a process still running at the end of a test
// is killed.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "files/settingsfile.h"
#include "link/frames.h"
#include "link/serialport.h"
#include "support/downloadtexts.h"
#include "support/fixtures.h"
#include "support/locktoggler.h"
#include "support/toolprocess.h"
#include "table/programtable.h"
#include "virtualcontroller.h"

using namespace timer;
using vctl::ControllerOptions;
using vctl::VirtualController;

namespace {

const QString Utf8Bom = QStringLiteral("\uFEFF");

// A program that passes the checks: a timer line, a pulse line, a line
// triggered by another, a count line and the clock line L60.
ProgramTable passingTable()
{
    // Rows are zero-based: row 0 is L1 and row 59 is L60, as the show output below confirms. set
    // stores each value as given, without checking it.
    ProgramTable t;
    // PowerOnStart 1 starts L1 at power on; show prints it as √ and the CSV as 1.
    t.set(PowerOnStart, 0, 1);
    t.set(Input1, 0, SignalCode::input(1));
    t.set(OutSec, 0, 5);
    t.set(OutputPort, 0, 1);

    // L2 is a pulse line. The millisecond columns count tens of milliseconds, so its OutTenMs of 5
    // is shown as 50.
    t.set(Input1, 1, SignalCode::input(2));
    t.set(WorkMode, 1, ModePulse);
    t.set(OutMin, 1, 12);
    t.set(OutSec, 1, 34);
    t.set(OutTenMs, 1, 5);
    t.set(OutputPort, 1, 5);
    t.set(LoopCount, 1, 1000);

    t.set(Input1, 2, SignalCode::line(12));
    t.set(TriggerRow, 2, 12);
    t.set(DelayTenMs, 2, 95);
    t.set(OutSec, 2, 3);
    t.set(OutputPort, 2, 3);

    // Row 11 is L12, the count line that L3 depends on.
    t.set(Input1, 11, SignalCode::input(3));
    t.set(DelaySec, 11, 2);
    t.set(OutHour, 11, 1);
    t.set(OutputPort, 11, 16);
    t.set(WorkMode, 11, ModeCount);
    t.set(LoopCount, 11, 20);

    // L60 is the clock line; its delay of 12 h 30 min appears in show's L60 row.
    t.set(WorkMode, 59, ModeClock);
    t.set(DelayHour, 59, 12);
    t.set(DelayMin, 59, 30);

    // Input type entries are zero-based too. Entry 1 is X2 (shown as B) and entry 7 is X8 (shown
    // as H); every other switch stays F.
    t.setInputType(1, SwitchTrailingEdge);
    t.setInputType(7, SwitchHigh);
    return t;
}

// Everything a settings file can carry that the window never makes.
ProgramTable edgeTable()
{
    // Values go in raw, past the ranges the window allows, to exercise check's range report and
    // the CSV's #code notation.
    ProgramTable t = passingTable();
    // Rows 4..7 (L5..L8) hold loop counts outside 0..65535, down to INT32_MIN and up to INT32_MAX.
    // Check and the CSV print them unchanged.
    t.set(LoopCount, 4, -5);
    t.set(LoopCount, 5, std::numeric_limits<int32_t>::min());
    t.set(LoopCount, 6, std::numeric_limits<int32_t>::max());
    t.set(LoopCount, 7, 70000);
    // Row 8, which is L9, gets one bad value per column. Check reports them in column order, for
    // example DelayTenMs 255 as 2550 ms and OutTenMs 99 as 990.
    t.set(PowerOnStart, 8, 3);
    t.set(Input1, 8, 18);  // no item: codes 17..20
    t.set(Logic, 8, 2);
    t.set(TriggerRow, 8, 61);
    t.set(DelayHour, 8, 255);
    t.set(DelayTenMs, 8, 255);
    t.set(OutTenMs, 8, 99);
    t.set(WorkMode, 8, 9);
    t.set(OutputPort, 8, 200);
    // Entries from SwitchInputCount upward are the spare ones that the CSV's 备用 column shows. The
    // formula entry * 7 % 256 gives each a different value: entry 8 gives 56, and entry 59 gives
    // 413 - 256 = 157.
    for (int entry = SwitchInputCount; entry < RowCount; ++entry)
        t.setInputType(entry, uint8_t(entry * 7 % 256));
    // Entry 6 is X7; check reports its type as #7, and the CSV writes it the same way.
    t.setInputType(6, 7);  // a switch type without an item
    return t;
}

// passingTable() with every column of L60 (which no rule visits) at the top
// of its range and the spare entries of InputTypes set: the most a program
// the window would send can hold.
ProgramTable boundsTable()
{
    ProgramTable t = passingTable();
    // r is the zero-based row of L60.
    const int r = RowCount - 1;
    // The top of each range that check accepts: 200 hours, 59 minutes and seconds, 95 tens of
    // milliseconds, 65535 loops, X16, L60 and Y16.
    const std::array<std::pair<Column, int32_t>, 18> top{{{PowerOnStart, 1},
                                                          {Input1, SignalCode::line(60)},
                                                          {Logic, 1},
                                                          {Input2, SignalCode::input(16)},
                                                          {StopSource, SignalCode::line(1)},
                                                          {TriggerRow, 60},
                                                          {StartRow, 60},
                                                          {AbortRow, 60},
                                                          {DelayHour, 200},
                                                          {DelayMin, 59},
                                                          {DelaySec, 59},
                                                          {DelayTenMs, 95},
                                                          {OutHour, 200},
                                                          {OutMin, 59},
                                                          {OutSec, 59},
                                                          {OutTenMs, 95},
                                                          {LoopCount, 65535},
                                                          {OutputPort, 16}}};
    for (const auto &[column, value] : top) t.set(column, r, value);
    // A pulse line has other limits: loop counts up to 50000 and groups up to 99, with the last
    // group at most 9, which is 90 ms.
    t.set(LoopCount, 1, 50000);  // the pulse line L2 at its highest frequency
    t.set(OutMin, 1, 99);
    t.set(OutSec, 1, 99);
    t.set(OutTenMs, 1, 9);
    for (int entry = SwitchInputCount; entry < RowCount; ++entry)
        t.setInputType(entry, uint8_t(entry * 7 % 256));
    return t;
}

// Returns the job's start() result; Bench::save turns a failure into an empty path.
bool saveSettings(const QString &path, const ProgramTable &table, const QString &port)
{
    SaveSettingsJob job;
    job.setFileName(path);
    job.setTable(table);
    job.setPort(port);
    return job.start();
}

// Returns nullopt when the file cannot be loaded, otherwise the table and the port name stored
// with it.
std::optional<std::pair<ProgramTable, QString>> loadSettings(const QString &path)
{
    LoadSettingsJob job;
    job.setFileName(path);
    if (!job.start()) return std::nullopt;
    return std::make_pair(job.table(), job.port());
}

// The pages of a PDF as its page tree counts them.
int pdfPageCount(const QByteArray &pdf)
{
    // Finds the first /Pages dictionary that carries a /Count; [^>]* keeps the match inside that
    // dictionary. Latin-1 maps each byte to one character, so binary streams cannot break the
    // decoding. Returns -1 when no page tree is found.
    const QRegularExpression pages(QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList tokens(const QString &line)
{
    // Splits show's space-aligned output into cells. Runs of spaces vanish, so empty cells leave
    // no token and rows are compared without them.
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Returns the first line with that start, or an empty string. Callers end the start with a space
// so that L1 cannot match L10.
QString lineStartingWith(const QString &text, const QString &start)
{
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start)) return line;
    return QString();
}

// A temporary folder with a ports folder and virtual controllers linked into it.
struct Bench {
    QTemporaryDir dir;
    QString ports;
    // Members are destroyed in reverse order, so the controllers are gone before the temporary
    // folder is removed.
    std::vector<std::unique_ptr<VirtualController>> controllers;

    // The ports folder is what the tool is given with --ports, and where the COMn links are made.
    Bench() : ports(dir.filePath(QStringLiteral("ports"))) { QDir().mkpath(ports); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString save(const QString &name, const ProgramTable &table,
                 const QString &port = QStringLiteral("COM1"))
    {
        const QString p = path(name);
        return saveSettings(p, table, port) ? p : QString();
    }
    // The bench keeps each controller alive. A failed start or link is only warned about, and the
    // pointer is returned anyway, so the test fails on its own later checks.
    VirtualController *controller(int port, ControllerOptions options = {})
    {
        controllers.push_back(std::make_unique<VirtualController>(options));
        VirtualController *c = controllers.back().get();
        QString error;
        if (!c->start(&error) || !c->linkInto(ports, port, &error)) qWarning() << error;
        return c;
    }
    // COMn leads nowhere: the port has no device, whatever the system has.
    void absent(int port) const
    {
        // Any existing link is replaced by one to a name in the temporary folder that is never
        // created, so the link dangles.
        const QString link = QDir(ports).filePath(QStringLiteral("COM%1").arg(port));
        QFile::remove(link);
        QFile::link(path(QStringLiteral("nothing")), link);
    }
    QStringList portsArgs() const { return {QStringLiteral("--ports"), ports}; }
};

// Polls every 20 ms. Returns true as soon as done() holds, even on the first call, and false once
// more than timeoutMs has passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

class TestTimerctl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void helpOnEveryCommand_data();
    void helpOnEveryCommand();
    void usageErrors_data();
    void usageErrors();
    void showLikeTheWindow();
    void badFiles_data();
    void badFiles();
    void check_data();
    void check();
    void checkRanges_data();
    void checkRanges();
    void checkListsEveryValueOutOfRange();
    void csvLayout();
    void csvRoundTripIsExact();
    void importReadsSpreadsheetCsv();
    void importGb18030();
    void importErrors_data();
    void importErrors();
    void importTellsTheChecks_data();
    void importTellsTheChecks();
    void showReadsACsvAsTheProgram();
    void importRanges_data();
    void importRanges();
    void printableSheet();
    void sheetListsLinesInUse_data();
    void sheetListsLinesInUse();
    void portStates_data();
    void portStates();
    void allPortsListed();
    void portAboveTheChoice_data();
    void portAboveTheChoice();
    void downloadGood_data();
    void downloadGood();
    void downloadFailing_data();
    void downloadFailing();
    void downloadRepeat();
    void nonUtf8FileName_data();
    void nonUtf8FileName();
    void downloadsBesideAPrankOnTheLockNames();
    void downloadToManyPorts_data();
    void downloadToManyPorts();
    void simulate_data();
    void simulate();
    void controllerReportGolden();

private:
    // Set in initTestCase; every test that needs a virtual controller skips when it is false.
    bool m_ptys = true;
};

void TestTimerctl::initTestCase()
{
    // The tests run the built tool as a separate process, so they fail at once without it.
    QVERIFY2(QFileInfo::exists(toolPath(QStringLiteral("timerctl"))),
             "build the timerctl target first");
    VirtualController probe;
    QString error;
    // If a controller can start, pseudo-terminals can be made here; the probe itself is dropped
    // when this function returns.
    m_ptys = probe.start(&error);
}

void TestTimerctl::helpOnEveryCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("usage");
    // The usage line may open the output or start any later line.
    QTest::newRow("--help") << QStringList{"--help"} << "用法：timerctl <命令>";
    QTest::newRow("help download") << QStringList{"help", "download"} << "用法：timerctl download";
    for (const char *command :
         {"show", "check", "export", "import", "ports", "download", "simulate"})
        QTest::newRow(command) << QStringList{command, "--help"}
                               << QStringLiteral("用法：timerctl %1").arg(command);
    // -h is honoured even after a file argument.
    QTest::newRow("-h after arguments")
        << QStringList{"check", "x.bin", "-h"} << "用法：timerctl check";
}

void TestTimerctl::helpOnEveryCommand()
{
    QFETCH(QStringList, args);
    QFETCH(QString, usage);
    const ToolResult r = runTool(args);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.startsWith(usage) || r.out.contains(QLatin1Char('\n') + usage),
             qPrintable(r.out));
    // Every help text names the exit codes.
    QVERIFY2(r.out.contains(QStringLiteral("退出码")), qPrintable(r.out));
    QVERIFY(r.err.isEmpty());
}

void TestTimerctl::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{} << "用法：timerctl <命令>";
    QTest::newRow("unknown command") << QStringList{"flash"} << "没有命令“flash”";
    QTest::newRow("unknown option")
        << QStringList{"show", "--wide", "a.bin"} << "未知的选项“--wide”";
    QTest::newRow("missing file") << QStringList{"show"} << "需要一个设置文件";
    QTest::newRow("option without value")
        << QStringList{"export", "a.bin", "-o"} << "选项“--output”后面需要";
    QTest::newRow("pdf to stdout")
        << QStringList{"export", "a.bin", "--format", "pdf"} << "PDF 需要用 -o";
    QTest::newRow("unknown format")
        << QStringList{"export", "a.bin", "--format", "xls"} << "格式“xls”";
    QTest::newRow("import without output") << QStringList{"import", "a.csv"} << "需要用 -o";
    QTest::newRow("port out of range")
        << QStringList{"download", "a.bin", "--port", "COM19"} << "COM1～COM18";
    QTest::newRow("ports: bad name") << QStringList{"ports", "LPT1"} << "串口“LPT1”";
    // Port names are compared without regard to case, so COM3 and com3 count as the same port
    // given twice.
    QTest::newRow("download: a port twice")
        << QStringList{"download", "a.bin", "--port", "COM3", "--port", "com3"}
        << "串口 COM3 给出了两次";
    QTest::newRow("download: --all and --port")
        << QStringList{"download", "a.bin", "--all", "--port", "COM3"} << "--all 和 --port";
    QTest::newRow("download: --repeat on many ports")
        << QStringList{"download", "a.bin", "--port", "COM3", "--port", "COM4", "--repeat"}
        << "--repeat 只能用于一个串口";
}

void TestTimerctl::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const ToolResult r = runTool(args);
    // Exit code 2 marks a usage error; each row checks only that standard error contains its
    // words.
    QVERIFY2(r.code == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

void TestTimerctl::showLikeTheWindow()
{
    Bench bench;
    const QString file =
        bench.save(QStringLiteral("program.bin"), passingTable(), QStringLiteral("COM7"));
    const ToolResult r = runTool({QStringLiteral("show"), file});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    // The port stored in the settings file.
    QVERIFY(r.out.contains(QStringLiteral("串口：COM7\n")));
    // X2 B and X8 H come from the input types that passingTable sets.
    QVERIFY(r.out.contains(
        QStringLiteral("开关类型：X1 F  X2 B  X3 F  X4 F  X5 F  X6 F  X7 F  X8 H\n")));
    // Five lines are in use: L1, L2, L3, L12 and L60.
    QVERIFY(r.out.contains(QStringLiteral("已用 5 行，空行 55 行（共 60 行）")));

    // The frames' captions over the window's headers, in the window's order.
    const QString header = lineStartingWith(r.out, QStringLiteral("行 "));
    QCOMPARE(tokens(header),
             (QStringList{"行",   "开机", "输入1", "逻辑", "输入2",    "停止", "触发",
                          "启动", "中止", "时",    "分",   "秒",       "毫秒", "时",
                          "分",   "秒",   "毫秒",  "循环", "工作模式", "输出"}));
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    const int headerIndex = int(lines.indexOf(header));
    QCOMPARE(
        tokens(lines.value(headerIndex - 1)),
        (QStringList{"输入设置", "程序行控制", "延时定时器", "输出定时器/脉冲个数", "输出控制"}));

    // Used lines only, with list items and the millisecond boxes in milliseconds.
    QCOMPARE(
        tokens(lineStartingWith(r.out, QStringLiteral("L1 "))),
        (QStringList{"L1", "√", "X1", "OR", "0", "0", "0", "0", "0", "0", "5", "0", "1", "Y1"}));
    // 50 is OutTenMs 5 in milliseconds, and 1000 is the pulse line's loop count.
    QCOMPARE(tokens(lineStartingWith(r.out, QStringLiteral("L2 "))),
             (QStringList{"L2", "X2", "OR", "0", "0", "0", "0", "0", "12", "34", "50", "1000",
                          "脉冲", "Y5"}));
    // 950 is DelayTenMs 95 in milliseconds.
    QCOMPARE(tokens(lineStartingWith(r.out, QStringLiteral("L3 "))),
             (QStringList{"L3", "L12", "OR", "L12", "0", "0", "0", "950", "0", "0", "3", "0", "1",
                          "Y3"}));
    // L60 has no power-on and no input, so its row starts with OR; 12 and 30 are the delay hours
    // and minutes.
    QCOMPARE(tokens(lineStartingWith(r.out, QStringLiteral("L60 "))),
             (QStringList{"L60", "OR", "12", "30", "0", "0", "0", "0", "0", "0", "1", "时钟"}));
    // L4 is empty, so it is left out without --all.
    QVERIFY(lineStartingWith(r.out, QStringLiteral("L4 ")).isEmpty());
    // A list cell stands under its header.
    const QString l2 = lineStartingWith(r.out, QStringLiteral("L2 "));
    // Counts terminal columns before the first occurrence of the text. Characters from U+2E80 up
    // count as two, so 脉冲 must start in the same column as the 工作模式 header.
    const auto column = [](const QString &line, const QString &text) {
        // Terminal cells before the text: two for a Chinese character.
        int cells = 0;
        for (QChar ch : line.left(line.indexOf(text))) cells += ch.unicode() >= 0x2E80 ? 2 : 1;
        return cells;
    };
    QCOMPARE(column(l2, QStringLiteral("脉冲")), column(header, QStringLiteral("工作模式")));
    // Notes after the table explain the pulse line and the clock line.
    QVERIFY(r.out.contains(QStringLiteral("注：脉冲行")));
    QVERIFY(r.out.contains(QStringLiteral("注：L60 是时钟行")));

    // --all shows the 55 empty lines too.
    const ToolResult all = runTool({QStringLiteral("show"), QStringLiteral("--all"), file});
    // An empty line under --all shows logic OR, all timers at 0 and a loop count of 1.
    QCOMPARE(tokens(lineStartingWith(all.out, QStringLiteral("L4 "))),
             (QStringList{"L4", "OR", "0", "0", "0", "0", "0", "0", "0", "0", "1"}));
}

void TestTimerctl::badFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("reason");
    // Every command that reads a settings file reports the same file faults.
    for (const char *command : {"show", "check", "export", "download"}) {
        QTest::addRow("%s: missing", command) << command << QByteArray() << "原因：文件不存在。";
        // Plain text, not the scrambled form that settingsFileContent writes, is taken as a file
        // this program did not save.
        QTest::addRow("%s: not scrambled", command)
            << command << QByteArray(" 0 \r\n 0 \r\n") << "该文件可能不是本程序保存的设置文件";
    }
    // The content "cut" stands for the first 500 bytes of a real settings file, substituted in
    // badFiles; only the reason heading is required.
    QTest::newRow("show: cut short") << "show" << QByteArray("cut") << "原因：";
}

void TestTimerctl::badFiles()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    Bench bench;
    QString file = bench.path(QStringLiteral("bad.bin"));
    if (!content.isEmpty()) {
        if (content == "cut")
            content = settingsFileContent(passingTable(), QStringLiteral("COM1")).left(500);
        QVERIFY(writeAll(file, content));
    }
    const ToolResult r = runTool({command, file});
    // File faults exit with 3, and the message always opens with the fixed heading, then the file,
    // then 原因：.
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY2(
        r.err.startsWith(QStringLiteral("未能打开指定的设置文件！\n文件：%1\n原因：").arg(file)),
        qPrintable(r.err));
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
}

void TestTimerctl::check_data()
{
    QTest::addColumn<ProgramTable>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Passed is what check prints on standard output when a table passes; an empty table passes
    // too.
    QTest::newRow("passes") << passingTable() << 0 << Passed << QString();
    QTest::newRow("empty table passes") << ProgramTable() << 0 << Passed << QString();

    // Giving L12 the same signal on both inputs breaks rule 2a; standard output stays empty and
    // the fault goes to standard error.
    ProgramTable same = passingTable();
    same.set(Input1, 11, SignalCode::input(4));
    same.set(Input2, 11, SignalCode::input(4));
    QTest::newRow("rule 2a on L12")
        << same << 1 << QString()
        << QStringLiteral("【输入设置错误！】第12行：同一程序行的两个输入端相同！");

    // On a pulse line the loop count is the frequency, and 29 is below the 30 Hz minimum.
    ProgramTable slow = passingTable();
    slow.set(LoopCount, 1, 29);
    QTest::newRow("pulse below 30 Hz on L2")
        << slow << 1 << QString()
        << QStringLiteral("【设置的数据不合理！】第2行：脉冲输出频率不能小于30赫兹！");

    // Two buzzer lines only warn: the exit code is 0, Passed goes to standard output and the
    // warning to standard error.
    ProgramTable buzzers = passingTable();
    buzzers.set(WorkMode, 0, ModeBuzzer);
    buzzers.set(WorkMode, 2, ModeBuzzer);
    buzzers.set(LoopCount, 1, 10);  // not reported after the warning
    QTest::newRow("buzzer warning still passes")
        << buzzers << 0 << Passed
        << QStringLiteral("【蜂鸣器设置提示！】不建议多行同时设置蜂鸣器输出！但允许使用。");

    // The rules skip L60, even when the clock line has an input.
    ProgramTable clock;
    clock.set(WorkMode, 59, ModeClock);  // L60 is never checked
    clock.set(Input1, 59, SignalCode::input(1));
    QTest::newRow("L60 is not checked") << clock << 0 << Passed << QString();
}

void TestTimerctl::check()
{
    QFETCH(ProgramTable, table);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Bench bench;
    const ToolResult r =
        runTool({QStringLiteral("check"), bench.save(QStringLiteral("p.bin"), table)});
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    // Each expected text is one line with its newline, or nothing at all.
    QCOMPARE(r.out, out.isEmpty() ? QString() : out + QLatin1Char('\n'));
    QCOMPARE(r.err, err.isEmpty() ? QString() : err + QLatin1Char('\n'));
}

void TestTimerctl::checkRanges_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("fault");  // empty: in range, the check passes

    // L60 is used because no rule visits it, so only range faults can be reported there.
    const int l60 = RowCount - 1;
    const int pulse = 1;  // L2 of passingTable() is a pulse line
    QTest::newRow("hours 200") << l60 << int(DelayHour) << 200 << QString();
    QTest::newRow("hours 201") << l60 << int(DelayHour) << 201
                               << "第60行：“延时时”为 201，应为 0～200";
    QTest::newRow("output hours 201")
        << l60 << int(OutHour) << 201 << "第60行：“输出时”为 201，应为 0～200";
    QTest::newRow("minutes 59") << l60 << int(DelayMin) << 59 << QString();
    QTest::newRow("minutes 60") << l60 << int(DelayMin) << 60
                                << "第60行：“延时分”为 60，应为 0～59";
    QTest::newRow("seconds 60") << l60 << int(OutSec) << 60 << "第60行：“输出秒”为 60，应为 0～59";
    // Values stored in tens of milliseconds are reported in milliseconds: 96 appears as 960,
    // against a limit of 950.
    QTest::newRow("950 ms") << l60 << int(DelayTenMs) << 95 << QString();
    QTest::newRow("960 ms") << l60 << int(DelayTenMs) << 96
                            << "第60行：“延时毫秒”为 960，应为 0～950";
    QTest::newRow("output 960 ms")
        << l60 << int(OutTenMs) << 96 << "第60行：“输出毫秒”为 960，应为 0～950";
    // On the pulse line the groups allow 0..99 instead of 0..59. The last group is stored in tens,
    // so 10 is reported as 100.
    QTest::newRow("pulse group 99") << pulse << int(OutMin) << 99 << QString();
    QTest::newRow("pulse group 100")
        << pulse << int(OutSec) << 100 << "第2行：“输出秒”为 100，应为 0～99（脉冲行）";
    QTest::newRow("pulse last group 90") << pulse << int(OutTenMs) << 9 << QString();
    QTest::newRow("pulse last group 100")
        << pulse << int(OutTenMs) << 10 << "第2行：“输出毫秒”为 100，应为 0～99（脉冲行）";
    QTest::newRow("loops 65535") << l60 << int(LoopCount) << 65535 << QString();
    QTest::newRow("loops 65536") << l60 << int(LoopCount) << 65536
                                 << "第60行：“循环”为 65536，应为 0～65535";
    QTest::newRow("loops -1") << l60 << int(LoopCount) << -1
                              << "第60行：“循环”为 -1，应为 0～65535";
    QTest::newRow("frequency 50000") << pulse << int(LoopCount) << 50000 << QString();
    QTest::newRow("frequency 50001")
        << pulse << int(LoopCount) << 50001 << "第2行：“循环”为 50001，应为 0～50000（脉冲行）";
    QTest::newRow("input L60") << l60 << int(Input1) << SignalCode::line(60) << QString();
    // Codes with no list item are reported as #code, followed by the items the column allows.
    QTest::newRow("input code 17")
        << l60 << int(Input2) << 17 << "第60行：“输入2”为 #17，应为 空白、X1～X16、L1～L60";
    QTest::newRow("input code 81")
        << l60 << int(StopSource) << 81 << "第60行：“停止”为 #81，应为 空白、X1～X16、L1～L60";
    QTest::newRow("line 61") << l60 << int(AbortRow) << 61
                             << "第60行：“中止”为 #61，应为 空白、L1～L60";
    QTest::newRow("output Y17") << l60 << int(OutputPort) << 17
                                << "第60行：“输出”为 #17，应为 空白、Y1～Y16";
    QTest::newRow("mode 8")
        << l60 << int(WorkMode) << 8
        << "第60行：“工作模式”为 #8，应为 空白、蜂鸣、脉冲、时钟、计数、全停、暂停、单步";
    QTest::newRow("logic 2") << l60 << int(Logic) << 2 << "第60行：“逻辑”为 #2，应为 OR、AND";
    QTest::newRow("power-on 2") << l60 << int(PowerOnStart) << 2 << "第60行：“开机”为 2，应为 0～1";
}

void TestTimerctl::checkRanges()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, value);
    QFETCH(QString, fault);
    ProgramTable table = passingTable();
    // Only one cell of the passing table changes, so any fault comes from that cell alone.
    table.set(Column(column), row, value);
    Bench bench;
    const ToolResult r =
        runTool({QStringLiteral("check"), bench.save(QStringLiteral("p.bin"), table)});
    if (fault.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QCOMPARE(r.out, Passed + QLatin1Char('\n'));
        return;
    }
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    // On a fault nothing goes to standard output: Passed is not printed.
    QCOMPARE(r.out, QString());  // no "can be downloaded"
    QCOMPARE(r.err, QStringLiteral("【数值超出范围！】%1\n").arg(fault));
}

void TestTimerctl::checkListsEveryValueOutOfRange()
{
    // The rules come first, then every value out of range, line by line.
    ProgramTable table = edgeTable();
    // A rule fault is added to the edge table, so the report shows rules and ranges in their
    // order.
    table.set(Input1, 11, SignalCode::input(4));
    table.set(Input2, 11, SignalCode::input(4));
    Bench bench;
    const QString file = bench.save(QStringLiteral("edge.bin"), table);
    // Two files go into one run; each report line starts with its file and a full-width colon.
    const ToolResult r = runTool(
        {QStringLiteral("check"), file, bench.save(QStringLiteral("bounds.bin"), boundsTable())});
    // The exit code is 1 because one of the two files fails, even though the other passes.
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    const QString title = QStringLiteral("%1：【数值超出范围！】").arg(file);
    // The rule fault comes first, then range faults line by line, in column order within L9, and
    // the switch type last.
    QCOMPARE(
        r.err,
        QStringLiteral("%1：【输入设置错误！】第12行：同一程序行的两个输入端相同！\n").arg(file) +
            title + QStringLiteral("第5行：“循环”为 -5，应为 0～65535\n") + title +
            QStringLiteral("第6行：“循环”为 -2147483648，应为 0～65535\n") + title +
            QStringLiteral("第7行：“循环”为 2147483647，应为 0～65535\n") + title +
            QStringLiteral("第8行：“循环”为 70000，应为 0～65535\n") + title +
            QStringLiteral("第9行：“开机”为 3，应为 0～1\n") + title +
            QStringLiteral("第9行：“输入1”为 #18，应为 空白、X1～X16、L1～L60\n") + title +
            QStringLiteral("第9行：“逻辑”为 #2，应为 OR、AND\n") + title +
            QStringLiteral("第9行：“触发”为 #61，应为 空白、L1～L60\n") + title +
            QStringLiteral("第9行：“延时时”为 255，应为 0～200\n") + title +
            QStringLiteral("第9行：“延时毫秒”为 2550，应为 0～950\n") + title +
            QStringLiteral("第9行：“输出毫秒”为 990，应为 0～950\n") + title +
            QStringLiteral(
                "第9行：“工作模式”为 #9，应为 空白、蜂鸣、脉冲、时钟、计数、全停、暂停、单步\n") +
            title + QStringLiteral("第9行：“输出”为 #200，应为 空白、Y1～Y16\n") + title +
            QStringLiteral("X7 的开关类型为 #7，应为 F、B、L、H\n"));
    // The second file, at the top of every range, passes.
    QCOMPARE(r.out,
             QStringLiteral("%1：%2\n").arg(bench.path(QStringLiteral("bounds.bin")), Passed));
}

void TestTimerctl::csvLayout()
{
    Bench bench;
    const QString file =
        bench.save(QStringLiteral("edge.bin"), edgeTable(), QStringLiteral("COM12"));
    const QString csv = bench.path(QStringLiteral("edge.csv"));
    const ToolResult r = runTool({QStringLiteral("export"), file, QStringLiteral("-o"), csv});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    const QByteArray bytes = readAll(csv);
    // The file starts with a UTF-8 byte order mark.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    // Splitting on LF gives 64 parts: the header, 60 lines, the switch type row, the port row, and
    // an empty part after the final LF.
    QCOMPARE(lines.size(), 1 + 60 + 2 + 1);  // header, L1..L60, switch types, port, and the last LF
    QCOMPARE(
        lines[0],
        QStringLiteral("行,开机,输入1,逻辑,输入2,停止,触发,启动,中止,延时时,延时分,延时秒,延时毫秒,"
                       "输出时,输出分,输出秒,输出毫秒,循环,工作模式,输出,备用"));
    // Power-on is written as 1, not √; empty codes are blank cells, and the spare column stays
    // empty on L1..L8.
    QCOMPARE(lines[1], QStringLiteral("L1,1,X1,OR,,,,,,0,0,0,0,0,0,5,0,1,,Y1,"));
    QCOMPARE(lines[2], QStringLiteral("L2,0,X2,OR,,,,,,0,0,0,0,0,12,34,50,1000,脉冲,Y5,"));
    // The CSV keeps out-of-range values exactly, here INT32_MIN on L6.
    QCOMPARE(lines[6], QStringLiteral("L6,0,,OR,,,,,,0,0,0,0,0,0,0,0,-2147483648,,,"));
    // The spare value 56 is entry 8 * 7, and DelayTenMs 255 and OutTenMs 99 appear as 2550 and
    // 990.
    QCOMPARE(lines[9], QStringLiteral("L9,3,#18,#2,,,#61,,,255,0,0,2550,0,0,0,990,1,#9,#200,56"));
    // The spare value 157 is 59 * 7 = 413, less 256.
    QCOMPARE(lines[60], QStringLiteral("L60,0,,OR,,,,,,12,30,0,0,0,0,0,0,1,时钟,,157"));
    // X7's type has no item, so it is written as #7.
    QCOMPARE(lines[61], QStringLiteral("开关类型,F,B,F,F,F,F,#7,H"));
    QCOMPARE(lines[62], QStringLiteral("串口,COM12"));

    // Without -o the same bytes go to standard output.
    ToolProcess tool({QStringLiteral("export"), file});
    QVERIFY(tool.start());
    QVERIFY(tool.process().waitForFinished(10000));
    QCOMPARE(tool.process().readAllStandardOutput(), bytes);
}

void TestTimerctl::csvRoundTripIsExact()
{
    Bench bench;
    // Every column is at the top of its range, so the round trip covers the widest values; COM18
    // is the highest port.
    const ProgramTable table = boundsTable();
    const QString first = bench.save(QStringLiteral("first.bin"), table, QStringLiteral("COM18"));
    const QString csv1 = bench.path(QStringLiteral("one.csv"));
    const QString second = bench.path(QStringLiteral("second.bin"));
    const QString csv2 = bench.path(QStringLiteral("two.csv"));

    ToolResult r = runTool({QStringLiteral("export"), first, QStringLiteral("--format"),
                            QStringLiteral("csv"), QStringLiteral("-o"), csv1});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    r = runTool({QStringLiteral("import"), csv1, QStringLiteral("-o"), second});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QCOMPARE(r.out, QStringLiteral("已经将数据保存到指定的文件！文件：%1\n").arg(second));
    r = runTool({QStringLiteral("export"), second, QStringLiteral("-o"), csv2});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    // Export, import and export again must give the same CSV bytes, the same table and port, and
    // even the same settings file bytes.
    QCOMPARE(readAll(csv2), readAll(csv1));
    const auto loaded = loadSettings(second);
    QVERIFY(loaded);
    QVERIFY(loaded->first == table);  // every column at its top and InputTypes 0..59
    QCOMPARE(loaded->second, QStringLiteral("COM18"));
    QCOMPARE(readAll(second), readAll(first));
}

void TestTimerctl::importReadsSpreadsheetCsv()
{
    // What a spreadsheet may make of it: CR LF, quotes, columns in another
    // order, lines and columns left out, blank rows, lower case, "√".
    const QByteArray csv =
        "\"行\",输出,工作模式,输入1,\"开机\",输出秒,延时毫秒,循环,,\r\n"
        "L3,y2,\"脉冲\",x4,√,7,505,\"1,000\",,\r\n"
        ",,,,,,,,,\r\n"
        "\"L1\",Y1,,L60,0,5,,,,\r\n"
        "串口,com2,,,,,,,,\r\n";
    Bench bench;
    const QString csvPath = bench.path(QStringLiteral("sheet.csv"));
    QVERIFY(writeAll(csvPath, csv));
    const QString out = bench.path(QStringLiteral("sheet.bin"));
    ToolResult r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    // A quoted 1,000 is one cell and not a number, so the whole import fails with exit 3 and no
    // output file is made.
    QVERIFY2(r.code == 3, qPrintable(describe(r)));  // "1,000" is no number of 循环
    QVERIFY2(r.err.contains(QStringLiteral("CSV 第2行（L3）：“循环”栏的“1,000”不是该栏的值")),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(out));

    QVERIFY(writeAll(csvPath, QByteArray(csv).replace("\"1,000\"", "1000")));
    r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    // L3 is row 2 and L1 is row 0. The lower-case y2 and x4 are read as Y2 and X4, √ as power-on
    // 1, and the blank CSV row adds nothing; every cell the sheet leaves out keeps a new table's
    // value.
    ProgramTable expected;
    expected.set(OutputPort, 2, 2);
    expected.set(WorkMode, 2, ModePulse);
    expected.set(Input1, 2, SignalCode::input(4));
    expected.set(PowerOnStart, 2, 1);
    expected.set(OutSec, 2, 7);
    expected.set(DelayTenMs, 2, 50);  // read as the window reads its box: 505 ms -> 50
    expected.set(LoopCount, 2, 1000);
    expected.set(OutputPort, 0, 1);
    expected.set(Input1, 0, SignalCode::line(60));
    expected.set(OutSec, 0, 5);
    const auto loaded = loadSettings(out);
    QVERIFY(loaded);
    QVERIFY(loaded->first == expected);
    // The lower-case com2 is read as COM2.
    QCOMPARE(loaded->second, QStringLiteral("COM2"));
}

void TestTimerctl::importGb18030()
{
    // The test is skipped when Qt has no GB18030 encoder to write the sheet with.
    QStringEncoder gb18030("GB18030");
    if (!gb18030.isValid()) QSKIP("no GB18030 codec in this Qt");
    const QByteArray csv =
        gb18030(QStringLiteral("行,工作模式,输出,输出秒,输入1\nL4,蜂鸣,Y1,1,X1\n开关类型,H\n"));
    Bench bench;
    const QString csvPath = bench.path(QStringLiteral("gb.csv"));
    QVERIFY(writeAll(csvPath, csv));
    const QString out = bench.path(QStringLiteral("gb.bin"));
    const ToolResult r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    const auto loaded = loadSettings(out);
    QVERIFY(loaded);
    // L4 is row 3. A switch type row with one entry sets X1 only.
    QCOMPARE(loaded->first.get(WorkMode, 3), int32_t(ModeBuzzer));
    QCOMPARE(int(loaded->first.inputType(0)), int(SwitchHigh));
    // Without a 串口 row, the port is COM1.
    QCOMPARE(loaded->second, QStringLiteral("COM1"));
}

void TestTimerctl::importErrors_data()
{
    QTest::addColumn<QByteArray>("csv");  // "missing": no file
    QTest::addColumn<QString>("says");
    QTest::newRow("no such item")
        << QByteArray("行,输入1\nL3,X17\n")
        << "CSV 第2行（L3）：“输入1”栏的“X17”不是该栏的值，应为空白、X1～X16、L1～L60";
    QTest::newRow("line twice") << QByteArray("行,输入1\nL3,X1\n\nL3,X2\n")
                                << "CSV 第4行：L3 已经在第2行出现过";
    QTest::newRow("unknown column")
        << QByteArray("行,输入3\n") << "CSV 第1行：表头中的“输入3”不是本程序的栏目";
    QTest::newRow("column twice") << QByteArray("行,循环,循环\n") << "“循环”出现了两次";
    QTest::newRow("no header") << QByteArray("L1,1\n") << "CSV 第1行应是表头，第一栏为“行”";
    QTest::newRow("no such line") << QByteArray("行\nL61\n")
                                  << "CSV 第2行：第一栏“L61”应为 L1～L60";
    QTest::newRow("loop count too large")
        << QByteArray("行,循环\nL1,2147483648\n") << "“循环”栏的“2147483648”";
    // 2560 is reported as no value of the column, while 960 in importRanges is reported as out of
    // range.
    QTest::newRow("milliseconds too large") << QByteArray("行,延时毫秒\nL1,2560\n")
                                            << "“延时毫秒”栏的“2560”不是该栏的值，应为0～950 的数";
    QTest::newRow("hours not a number") << QByteArray("行,输出时\nL1,1h\n") << "“输出时”栏的“1h”";
    // A cell beyond the last header column is an error, not ignored.
    QTest::newRow("cell without header") << QByteArray("行,循环\nL1,1,5\n") << "第3栏“5”没有表头";
    QTest::newRow("port") << QByteArray("行\n串口,COM19\n")
                          << "CSV 第2行：串口“COM19”应为 COM1～COM18";
    QTest::newRow("switch type") << QByteArray("行\n开关类型,F,X\n")
                                 << "X2 的开关类型“X”应为 F、B、L 或 H";
    // The spare column must stay empty on L1..L8.
    QTest::newRow("spare entry in L1") << QByteArray("行,备用\nL1,5\n") << "在 L1～L8 中应空着";
    QTest::newRow("open quote") << QByteArray("行,循环\nL1,\"5\n") << "CSV 第2行：引号没有结束";
    QTest::newRow("not text") << QByteArray("行\n\xff\xfe\xff\n") << "既不是 UTF-8 也不是 GB18030";
    // A file of nothing but empty lines counts as empty.
    QTest::newRow("empty") << QByteArray("\n\n") << "CSV 文件是空的";
    QTest::newRow("missing file") << QByteArray("missing") << "未能读取 CSV 文件";
}

void TestTimerctl::importErrors()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, says);
    Bench bench;
    const QString csvPath = bench.path(QStringLiteral("in.csv"));
    if (csv != "missing") QVERIFY(writeAll(csvPath, csv));
    // The output path already holds a valid settings file, which a failed import must leave
    // unchanged byte for byte.
    const QString out = bench.save(QStringLiteral("old.bin"), passingTable());
    const QByteArray before = readAll(out);
    const ToolResult r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(readAll(out), before);  // the old file stays as it was

    // show reads a CSV as import does and explains a fault in the same words.
    const ToolResult shown = runTool({QStringLiteral("show"), csvPath});
    QVERIFY2(shown.code == 3, qPrintable(describe(shown)));
    QVERIFY2(shown.err.contains(says), qPrintable(describe(shown)));
    QVERIFY2(shown.out.isEmpty(), qPrintable(describe(shown)));
}

void TestTimerctl::importTellsTheChecks_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("says");  // on standard error; empty: nothing
    QTest::newRow("passes") << QByteArray("行,输入1,输出秒,输出\nL1,X1,5,Y1\n") << QString();
    // The expected text includes the trailing newline, since r.err is compared whole.
    QTest::newRow("two equal inputs") << QByteArray("行,输入1,输入2,输出\nL4,X1,X1,Y1\n")
                                      << "【输入设置错误！】第4行：同一程序行的两个输入端相同！\n";
    QTest::newRow("two buzzer lines (a warning)")
        << QByteArray("行,输入1,工作模式\nL1,X1,蜂鸣\nL2,X2,蜂鸣\n")
        << "【蜂鸣器设置提示！】不建议多行同时设置蜂鸣器输出！但允许使用。\n";
}

// The file is written as asked, the exit code stays 0, and whatever check
// would say of the program follows on standard error, in check's words.
void TestTimerctl::importTellsTheChecks()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, says);
    Bench bench;
    const QString csvPath = bench.path(QStringLiteral("in.csv"));
    QVERIFY(writeAll(csvPath, csv));
    const QString out = bench.path(QStringLiteral("out.bin"));
    // The import succeeds with exit 0 whether or not the checks pass; their words go to standard
    // error.
    const ToolResult r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QCOMPARE(r.out, QStringLiteral("已经将数据保存到指定的文件！文件：%1\n").arg(out));
    QVERIFY(loadSettings(out));
    QCOMPARE(r.err, says);

    // Running check on the written file must print exactly what import printed.
    const ToolResult check = runTool({QStringLiteral("check"), out});
    QCOMPARE(check.err, r.err);
}

// A CSV is listed as the settings file made from it would be.
void TestTimerctl::showReadsACsvAsTheProgram()
{
    Bench bench;
    const QString file =
        bench.save(QStringLiteral("program.bin"), passingTable(), QStringLiteral("COM7"));
    // The upper-case .CSV extension is still read as a CSV.
    const QString csv = bench.path(QStringLiteral("program.CSV"));
    ToolResult r = runTool({QStringLiteral("export"), file, QStringLiteral("-o"), csv});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    const ToolResult fromFile = runTool({QStringLiteral("show"), file, QStringLiteral("--all")});
    const ToolResult fromCsv = runTool({QStringLiteral("show"), csv, QStringLiteral("--all")});
    QVERIFY2(fromCsv.code == 0 && fromCsv.err.isEmpty(), qPrintable(describe(fromCsv)));
    // Apart from the path in the 文件： line, listing the CSV must give the same text as listing the
    // settings file.
    QCOMPARE(fromCsv.out,
             QString(fromFile.out)
                 .replace(QStringLiteral("文件：") + file, QStringLiteral("文件：") + csv));
}

void TestTimerctl::importRanges_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("fault");  // empty: in range, the file is written
    // Wraps each row; the fault is UTF-8 text, empty when the value is in range.
    const auto row = [](const char *name, const char *csv, const char *fault) {
        QTest::newRow(name) << QByteArray(csv) << QString::fromUtf8(fault);
    };
    row("hours 200", "行,延时时\nL1,200\n", "");
    row("hours 201", "行,延时时\nL1,201\n",
        "CSV 第2行（L1）：“延时时”栏的“201”超出范围，应为0～200");
    row("output hours 201", "行,输出时\nL1,201\n",
        "CSV 第2行（L1）：“输出时”栏的“201”超出范围，应为0～200");
    row("minutes 59", "行,延时分\nL1,59\n", "");
    row("minutes 60", "行,延时分\nL1,60\n", "CSV 第2行（L1）：“延时分”栏的“60”超出范围，应为0～59");
    row("seconds 60", "行,输出秒\nL1,60\n", "CSV 第2行（L1）：“输出秒”栏的“60”超出范围，应为0～59");
    // 959 ms keeps 950: the value is read in tens with the last digit dropped, as 505 became 50
    // above.
    row("959 ms keeps 950", "行,延时毫秒\nL1,959\n", "");
    row("960 ms", "行,延时毫秒\nL1,960\n",
        "CSV 第2行（L1）：“延时毫秒”栏的“960”超出范围，应为0～950");
    // The pulse limits follow the line's mode whatever the column order: here the mode comes after
    // the value, and in the last-group rows it comes before.
    row("pulse group 99", "行,输出分,工作模式\nL4,99,脉冲\n", "");
    row("pulse group 100", "行,输出分,工作模式\nL4,100,脉冲\n",
        "CSV 第2行（L4）：“输出分”栏的“100”超出范围，应为0～99（脉冲行）");
    // The same 60 on a count line is checked against 0..59.
    row("pulse group 60 elsewhere", "行,输出分,工作模式\nL4,60,计数\n",
        "CSV 第2行（L4）：“输出分”栏的“60”超出范围，应为0～59");
    row("pulse last group 99", "行,工作模式,输出毫秒\nL4,脉冲,99\n", "");
    row("pulse last group 100", "行,工作模式,输出毫秒\nL4,脉冲,100\n",
        "CSV 第2行（L4）：“输出毫秒”栏的“100”超出范围，应为0～99（脉冲行）");
    row("loops 65535", "行,循环\nL1,65535\n", "");
    row("loops 65536", "行,循环\nL1,65536\n",
        "CSV 第2行（L1）：“循环”栏的“65536”超出范围，应为0～65535");
    row("loops -1", "行,循环\nL1,-1\n", "CSV 第2行（L1）：“循环”栏的“-1”超出范围，应为0～65535");
    row("frequency 50000", "行,循环,工作模式\nL2,50000,脉冲\n", "");
    row("frequency 50001", "行,循环,工作模式\nL2,50001,脉冲\n",
        "CSV 第2行（L2）：“循环”栏的“50001”超出范围，应为0～50000（脉冲行）");
    row("input code 17", "行,输入1\nL1,#17\n",
        "CSV 第2行（L1）：“输入1”栏的“#17”超出范围，应为空白、X1～X16、L1～L60");
    row("input code 81", "行,停止\nL1,#81\n",
        "CSV 第2行（L1）：“停止”栏的“#81”超出范围，应为空白、X1～X16、L1～L60");
    row("line 61", "行,触发\nL1,#61\n",
        "CSV 第2行（L1）：“触发”栏的“#61”超出范围，应为空白、L1～L60");
    row("output 17", "行,输出\nL1,#17\n",
        "CSV 第2行（L1）：“输出”栏的“#17”超出范围，应为空白、Y1～Y16");
    row("mode 8", "行,工作模式\nL1,#8\n", "CSV 第2行（L1）：“工作模式”栏的“#8”超出范围");
    row("logic 2", "行,逻辑\nL1,#2\n", "CSV 第2行（L1）：“逻辑”栏的“#2”超出范围，应为OR、AND");
    row("power-on 2", "行,开机\nL1,2\n", "CSV 第2行（L1）：“开机”栏的“2”超出范围，应为0～1");
    // A switch type written as its item passes; a number is reported as #4.
    row("switch type H", "行\n开关类型,H\n", "");
    row("switch type 4", "行\n开关类型,F,#4\n", "CSV 第2行：X2 的开关类型“#4”应为 F、B、L 或 H");
    row("the line of the fault", "行,延时时\nL1,1\n\nL9,250\n",
        "CSV 第4行（L9）：“延时时”栏的“250”超出范围");
}

void TestTimerctl::importRanges()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, fault);
    Bench bench;
    const QString csvPath = bench.path(QStringLiteral("in.csv"));
    QVERIFY(writeAll(csvPath, csv));
    const QString out = bench.path(QStringLiteral("out.bin"));
    const ToolResult r = runTool({QStringLiteral("import"), csvPath, QStringLiteral("-o"), out});
    if (fault.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        QVERIFY(loadSettings(out));
        return;
    }
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(fault), qPrintable(r.err));
    // A range fault leaves no output file behind.
    QVERIFY(!QFile::exists(out));  // nothing written
}

void TestTimerctl::printableSheet()
{
    Bench bench;
    const QString file =
        bench.save(QStringLiteral("sheet.bin"), passingTable(), QStringLiteral("COM7"));
    const QString html = bench.path(QStringLiteral("sheet.html"));
    ToolResult r = runTool({QStringLiteral("export"), file, QStringLiteral("-o"), html});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    const QString text = QString::fromUtf8(readAll(html));
    // The title names the file without its folder; the full path follows on the next line of the
    // sheet.
    QVERIFY(text.contains(QStringLiteral("<h3>程序表：sheet.bin</h3>")));
    QVERIFY(text.contains(QStringLiteral("文件：%1").arg(file)));
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("打印时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"))));
    QVERIFY(text.contains(QStringLiteral("<th colspan=\"4\">输出定时器/脉冲个数</th>")));
    // L60, the clock line, is the last used line: all 60 lines in six page groups on three sheets.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("<tr><td>L\\d+</td>"))), 60);
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("第\\d页（L\\d+～L\\d+）</td></tr>"))),
             6);
    QVERIFY(text.contains(QStringLiteral("第 3 张，共 3 张")));
    QVERIFY(text.contains(QStringLiteral("<td class=\"c\" align=\"center\">脉冲</td>")));

    // The PDF needs no display: the tool prints offscreen by itself.
    const QString pdf = bench.path(QStringLiteral("sheet.pdf"));
    ToolProcess tool({QStringLiteral("export"), file, QStringLiteral("--format"),
                      QStringLiteral("pdf"), QStringLiteral("-o"), pdf});
    // The platform choice and the display variables are removed, so the PDF can come only from the
    // tool's own offscreen printing.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tool.process().setProcessEnvironment(env);
    QVERIFY(tool.start());
    r = tool.finish(30000);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    const QByteArray bytes = readAll(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.size() > 5000);
    QCOMPARE(pdfPageCount(bytes), 3);  // one page for each sheet

    // A folder that does not exist cannot take the sheet.
    r = runTool({QStringLiteral("export"), file, QStringLiteral("-o"),
                 bench.path(QStringLiteral("no/such/folder/x.csv"))});
    // An unwritable path gives exit 3 and a message starting with 无法写入文件.
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY(r.err.startsWith(QStringLiteral("无法写入文件")));
}

void TestTimerctl::sheetListsLinesInUse_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("name");
    QTest::newRow("the lines in use") << false << 6 << 1 << QStringLiteral("six.bin");
    QTest::newRow("--all") << true << 60 << 3 << QStringLiteral("six.bin");
    // A name that holds place markers is shown as it is, and the sheet numbers stay right.
    QTest::newRow("%1 in the name") << true << 60 << 3 << QStringLiteral("%1 six%2.bin");
}

void TestTimerctl::sheetListsLinesInUse()
{
    QFETCH(bool, all);
    QFETCH(int, lines);
    QFETCH(int, sheets);
    QFETCH(QString, name);
    // Six lines in use, the pulse line L2 among them; L7..L60 hold only line
    // references and loop counts, which "末行" does not count.
    ProgramTable table = passingTable();
    // Rows from 6 on (L7..L60) are emptied, which leaves L1..L3 of passingTable.
    for (int r = 6; r < RowCount; ++r) table.setLine(r, ProgramTable::emptyLine());
    // L6 becomes a used line, with L4 and L5 empty before it, so six lines are in use.
    table.set(OutSec, 5, 1);
    table.set(OutputPort, 5, 2);
    table.set(Input1, 5, SignalCode::input(6));
    table.set(LoopCount, 40, 7);
    table.set(StartRow, 50, 3);
    Bench bench;
    const QString file = bench.save(name, table);
    QStringList args{QStringLiteral("export"), file, QStringLiteral("-o"),
                     bench.path(QStringLiteral("six.html"))};
    if (all) args << QStringLiteral("--all");
    ToolResult r = runTool(args);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    const QString html = QString::fromUtf8(readAll(bench.path(QStringLiteral("six.html"))));

    // Each sheet names the file and its number; a page group stays on one sheet.
    const QStringList parts = html.split(QStringLiteral("<div class=\"sheet\">"));
    QCOMPARE(parts.size() - 1, sheets);
    const QRegularExpression lineRow(QStringLiteral("<tr><td>L(\\d+)</td>"));
    QList<int> listed;
    for (int k = 1; k < parts.size(); ++k) {
        const QString &sheet = parts[k];
        // The heading keeps the name exactly as saved: %1 and %2 must not be replaced, and the
        // sheet numbers must still read k of sheets.
        QVERIFY(sheet.contains(QStringLiteral("<h3>程序表：") + name + QStringLiteral("</h3>")));
        QVERIFY(sheet.contains(QStringLiteral("文件：%1").arg(file)));
        QVERIFY(sheet.contains(QStringLiteral("第 %1 张，共 %2 张").arg(k).arg(sheets)));
        QList<int> here;
        for (const QRegularExpressionMatch &m : lineRow.globalMatch(sheet))
            here << m.captured(1).toInt();
        QVERIFY(!here.isEmpty());
        QCOMPARE((here.first() - 1) % SlotCount,
                 0);  // a sheet starts with the first line of a group
        // Only the last sheet may end mid-group, as it does at L6 without --all.
        if (k + 1 < parts.size())
            QCOMPARE(here.last() % SlotCount, 0);  // and ends with the last one
        listed += here;
        // The note on the pulse line stands on the sheet that holds it.
        QCOMPARE(sheet.contains(QStringLiteral("注：脉冲行 L2（工作模式“脉冲”）")),
                 here.contains(2));
    }
    QList<int> expected;
    for (int n = 1; n <= lines; ++n) expected << n;
    // Across all sheets, each line appears once, in order, with none skipped.
    QCOMPARE(listed, expected);

    // The PDF: one page for each sheet.
    const QString pdf = bench.path(QStringLiteral("six.pdf"));
    // args[3] is the path after -o; --all stays in args when it was given.
    args[3] = pdf;
    r = runTool(args);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QCOMPARE(pdfPageCount(readAll(pdf)), sheets);

    // The CSV keeps all 60 lines.
    r = runTool({QStringLiteral("export"), file});
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // The CSV always lists every line, with or without --all. Each line label follows a LF because
    // the header comes first.
    QCOMPARE(r.out.count(QRegularExpression(QStringLiteral("\\nL\\d+,"))), RowCount);
}

void TestTimerctl::portStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("available") << "可用" << 0 << QString();
    // The holder is opened in this test process, so the busy message names tst_timerctl and this
    // PID.
    QTest::newRow("busy") << "被占用" << 4
                          << QStringLiteral("tst_timerctl（PID %1）正在使用它").arg(::getpid());
    QTest::newRow("absent") << "不存在" << 4 << "COM3 指向的设备不存在";
    QTest::newRow("permission denied") << "没有权限" << 4 << "设备的权限不允许";
}

void TestTimerctl::portStates()
{
    QFETCH(QString, state);
    QFETCH(int, code);
    QFETCH(QString, says);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    // Root can open a device with mode 0, so this case cannot be made as root.
    if (state == QStringLiteral("没有权限") && ::geteuid() == 0) QSKIP("root opens every device");

    Bench bench;
    VirtualController *controller = bench.controller(3);
    // A port map over the bench's folder with no system ports, used only to hold COM3 open.
    SerialPort holder(PortMap(bench.ports, [] { return QStringList{}; }));
    const QByteArray device = QFile::encodeName(controller->devicePath());
    // The device's mode is saved first, so it can be restored after the run.
    struct stat before {};
    QVERIFY(::stat(device.constData(), &before) == 0);
    if (state == QStringLiteral("被占用")) {
        holder.setPortNumber(3);
        QVERIFY(holder.open());
    } else if (state == QStringLiteral("不存在")) {
        bench.absent(3);
    } else if (state == QStringLiteral("没有权限")) {
        // Mode 0 denies every open by a non-root user.
        QVERIFY(::chmod(device.constData(), 0) == 0);
    }

    const ToolResult r =
        runTool(QStringList{QStringLiteral("ports"), QStringLiteral("COM3")} + bench.portsArgs());
    ::chmod(device.constData(), before.st_mode & 07777);
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    QVERIFY(r.out.startsWith(QStringLiteral("端口文件夹：%1\n").arg(bench.ports)));
    // The row's cells are the port, the device path (- when the link dangles), where the port came
    // from, and its state.
    const QStringList row = tokens(lineStartingWith(r.out, QStringLiteral("COM3 ")));
    QVERIFY2(row.size() >= 4, qPrintable(r.out));
    QCOMPARE(row[1],
             state == QStringLiteral("不存在") ? QStringLiteral("-") : controller->devicePath());
    QCOMPARE(row[2], QStringLiteral("端口文件夹"));
    QCOMPARE(row[3], state);
    if (!says.isEmpty()) QVERIFY2(r.out.contains(says), qPrintable(r.out));
    QVERIFY(r.err.isEmpty());
    if (state == QStringLiteral("被占用"))
        QVERIFY(holder.isOpen());  // asking did not disturb the holder
}

void TestTimerctl::allPortsListed()
{
    Bench bench;
    // With an empty ports folder, every port COM1..COM18 is still listed, and none above.
    const ToolResult r = runTool(QStringList{QStringLiteral("ports")} + bench.portsArgs());
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    for (int n = 1; n <= 18; ++n)
        QVERIFY2(!lineStartingWith(r.out, QStringLiteral("COM%1 ").arg(n)).isEmpty(),
                 qPrintable(r.out));
    QVERIFY(lineStartingWith(r.out, QStringLiteral("COM19")).isEmpty());
}

// A device numbered above COM18 is listed with what to do about it; asked
// for by name, it counts as not usable: the window cannot choose it.
void TestTimerctl::portAboveTheChoice_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("code");
    QTest::newRow("all ports") << QStringList{} << 0;
    QTest::newRow("COM20 by name") << QStringList{QStringLiteral("COM20")} << 4;
    QTest::newRow("com20 as 20") << QStringList{QStringLiteral("20")} << 4;
}

void TestTimerctl::portAboveTheChoice()
{
    QFETCH(QStringList, ports);
    QFETCH(int, code);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    // The controller is linked as COM20, above the range the window can choose.
    VirtualController *controller = bench.controller(20);
    const ToolResult r = runTool(QStringList{QStringLiteral("ports")} + ports + bench.portsArgs());
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    const QString row = lineStartingWith(r.out, QStringLiteral("COM20 "));
    // The row still shows the device path and reports it as available.
    QVERIFY2(row.contains(controller->devicePath()), qPrintable(r.out));
    QVERIFY2(row.contains(QStringLiteral("可用")), qPrintable(r.out));
    QVERIFY2(row.contains(QStringLiteral("不在串口选择中，请在端口文件夹中把它链接为 COM1～COM18 "
                                         "中的一个")),
             qPrintable(r.out));
    QVERIFY(r.err.isEmpty());
}

void TestTimerctl::downloadGood_data()
{
    QTest::addColumn<bool>("portFromFile");
    QTest::addColumn<bool>("paced");
    QTest::newRow("--port, instant answer") << false << false;
    QTest::newRow("the file's port, paced answer") << true << true;
}

void TestTimerctl::downloadGood()
{
    QFETCH(bool, portFromFile);
    QFETCH(bool, paced);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    ControllerOptions options;
    // pace9600 paces the controller's answers; the paced row also takes the port from the file.
    options.pace9600 = paced;
    VirtualController *controller = bench.controller(5, options);
    const ProgramTable table = boundsTable();  // every column at its top: it passes
    // Without portFromFile, the file names COM1 and --port com5 overrides it.
    const QString file = bench.save(QStringLiteral("p.bin"), table,
                                    portFromFile ? QStringLiteral("COM5") : QStringLiteral("COM1"));

    QStringList args{QStringLiteral("download"), file};
    if (!portFromFile) args << QStringLiteral("--port") << QStringLiteral("com5");
    const ToolResult r = runTool(args + bench.portsArgs());
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.startsWith(QStringLiteral("下载到 COM5（%1）\n").arg(controller->devicePath())),
             qPrintable(r.out));
    // Progress lines show the handshake wait at 50% and the sixth page, L51..L60, at 100%.
    QVERIFY(r.out.contains(QStringLiteral("[ 50%] 等待控制器应答\n")));
    QVERIFY(r.out.contains(QStringLiteral("[100%] 发送第6页（L51～L60）\n")));
    QVERIFY(r.out.endsWith(Completed + QLatin1Char('\n')));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

    // The tool may exit before the controller has recorded everything, so the controller's side is
    // polled.
    QVERIFY(waitUntil([&] { return controller->downloadComplete(); }, 30000));
    QCOMPARE(controller->bytesReceived(), qint64(1316));
    // The controller receives what frames::loopCountOnLine makes of each loop count, so the
    // expected table is converted the same way.
    ProgramTable sent = table;
    for (int r = 0; r < RowCount; ++r)  // the two LoopCount bytes carry 0..65535
        sent.set(LoopCount, r, frames::loopCountOnLine(table.get(LoopCount, r)));
    QVERIFY(controller->receivedTable() == sent);
}

void TestTimerctl::downloadFailing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    // FailureA heads the rows where the port cannot be used or the handshake gets no answer;
    // FailureB heads a short answer or a break after a page. The exit code is 1 for a failed
    // exchange or check, and 4 for a port that cannot be used.
    QTest::newRow("silent controller")
        << "silent" << 1 << FailureA + QStringLiteral("\n控制器没有应答握手（COM17）。\n");
    QTest::newRow("short answer") << "reply 100" << 1
                                  << FailureB + QStringLiteral(
                                                    "\n控制器应答了 100 字节，应为 320 字节。\n");
    QTest::newRow("gone after a page")
        << "vanish" << 1
        << FailureB + QStringLiteral("\n已发送 1 页，发送第 2 页时与控制器的连接中断。\n");
    QTest::newRow("absent port") << "absent" << 4 << FailureA + QStringLiteral("\nCOM17：不存在，");
    // A ports folder that other users can write to makes the tool ignore its COMn links.
    QTest::newRow("ports folder others may change")
        << "open folder" << 4 << QStringLiteral("端口文件夹中的 COMn 链接没有使用：文件夹“");
    QTest::newRow("busy port") << "busy" << 4 << FailureA + QStringLiteral("\nCOM17（");
    QTest::newRow("table breaks a rule")
        << "rule" << 1
        << QStringLiteral("【输入设置错误！】第12行：同一程序行的两个输入端相同！\n");
    QTest::newRow("value out of range")
        << "range" << 1
        << QStringLiteral("【数值超出范围！】第60行：“延时时”为 250，应为 0～200\n");
}

void TestTimerctl::downloadFailing()
{
    QFETCH(QString, setup);
    QFETCH(int, code);
    QFETCH(QString, err);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    // COM17: once the controller has gone, no system device stands in for it.
    Bench bench;
    ControllerOptions options;
    // replyLength 0 makes the controller never answer, and 100 makes it answer short of the 320
    // bytes the tool expects.
    if (setup == QStringLiteral("silent")) options.replyLength = 0;
    if (setup == QStringLiteral("reply 100")) options.replyLength = 100;
    // The controller goes away after its first page.
    if (setup == QStringLiteral("vanish")) options.vanishAfterFrames = 1;
    VirtualController *controller = bench.controller(17, options);
    // The controller is linked first; absent then replaces its link with a dangling one.
    if (setup == QStringLiteral("absent")) bench.absent(17);
    // Mode 0777 makes the ports folder writable by every user.
    if (setup == QStringLiteral("open folder"))
        QVERIFY(::chmod(QFile::encodeName(bench.ports).constData(), 0777) == 0);
    // The holder keeps COM17 open from this process for the busy case.
    SerialPort holder(PortMap(bench.ports, [] { return QStringList{}; }));
    if (setup == QStringLiteral("busy")) {
        holder.setPortNumber(17);
        QVERIFY(holder.open());
    }
    ProgramTable table = passingTable();
    if (setup == QStringLiteral("rule")) {
        table.set(Input1, 11, SignalCode::input(4));
        table.set(Input2, 11, SignalCode::input(4));
    }
    if (setup == QStringLiteral("range"))
        table.set(DelayHour, RowCount - 1, 250);  // the window would send 200
    const QString file = bench.save(QStringLiteral("p.bin"), table, QStringLiteral("COM17"));

    const ToolResult r = runTool(QStringList{QStringLiteral("download"), file} + bench.portsArgs());
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    QVERIFY2(r.err.startsWith(err), qPrintable(describe(r)));
    // No failure ever prints Completed.
    QVERIFY(!r.out.contains(Completed));
    if (setup == QStringLiteral("busy"))
        QVERIFY2(r.err.contains(QStringLiteral("被占用，tst_timerctl（PID")), qPrintable(r.err));
    if (setup == QStringLiteral("open folder")) {
        // Said once, with the folder, and the port is the system's COM17.
        QCOMPARE(r.err.count(QStringLiteral("端口文件夹中的 COMn 链接没有使用")), 1);
        // The message names the folder that others can write to.
        QVERIFY2(r.err.contains(QStringLiteral("文件夹“%1”可以被其他用户写入").arg(bench.ports)),
                 qPrintable(r.err));
        // Without the links, the tool falls back to the system's COM17, which does not exist.
        QVERIFY2(r.err.contains(FailureA + QStringLiteral("\nCOM17：不存在，")), qPrintable(r.err));
    }
    // These faults are found before anything is sent: standard output stays empty and the
    // controller receives no bytes.
    if (setup == QStringLiteral("rule") || setup == QStringLiteral("range") ||
        setup == QStringLiteral("busy") || setup == QStringLiteral("absent") ||
        setup == QStringLiteral("open folder")) {
        QVERIFY(r.out.isEmpty());  // nothing was sent
        QCOMPARE(controller->bytesReceived(), qint64(0));
    }
}

void TestTimerctl::downloadToManyPorts_data()
{
    // What stands at COM2..COM6 ("good", "silent", "short", "absent", "-": no
    // link) and which of them the command names (empty: --all).
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QList<int>>("named");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("results");  // 结果 of each port, in order
    // COM6 has no link and is not named.
    QTest::newRow("four controllers")
        << QStringList{"good", "good", "good", "good", "-"} << QList<int>{2, 3, 4, 5} << 0
        << QStringList{"完成", "完成", "完成", "完成"};
    // Results follow the order named: COM6 good, COM3 silent, COM4 absent, COM5 short and COM2
    // good. The exit code is 1 because exchanges failed.
    QTest::newRow("failures beside good ones")
        << QStringList{"good", "silent", "absent", "short", "good"} << QList<int>{6, 3, 4, 5, 2}
        << 1 << QStringList{"完成", "数据通信错误", "不存在", "数据通讯错误", "完成"};
    // When the only failure is a port without a device, the exit code is 4.
    QTest::newRow("only a port without a device fails")
        << QStringList{"good", "absent", "-", "-", "-"} << QList<int>{2, 3} << 4
        << QStringList{"完成", "不存在"};
    // --all takes COM2, COM4, COM5 and COM6 in port order, skipping COM3, which has no link.
    QTest::newRow("--all: every port the scan opens")
        << QStringList{"good", "-", "good", "silent", "good"} << QList<int>{} << 1
        << QStringList{"完成", "完成", "数据通信错误", "完成"};
}

void TestTimerctl::downloadToManyPorts()
{
    QFETCH(QStringList, setup);
    QFETCH(QList<int>, named);
    QFETCH(int, code);
    QFETCH(QStringList, results);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    // Every other COMn leads nowhere, so --all finds only these controllers
    // whatever serial devices the machine has.
    for (int n = 1; n <= 18; ++n)
        if (n < 2 || n > 6 || setup[n - 2] == QStringLiteral("-") ||
            setup[n - 2] == QStringLiteral("absent"))
            bench.absent(n);
    std::map<int, VirtualController *> good;
    for (int n = 2; n <= 6; ++n) {
        ControllerOptions options;
        if (setup[n - 2] == QStringLiteral("silent")) options.replyLength = 0;
        if (setup[n - 2] == QStringLiteral("short")) options.replyLength = 100;
        // Good controllers are kept by port for the checks after the run; silent and short ones
        // are only linked.
        if (setup[n - 2] == QStringLiteral("good")) good[n] = bench.controller(n, options);
        if (setup[n - 2] == QStringLiteral("silent") || setup[n - 2] == QStringLiteral("short"))
            bench.controller(n, options);
    }
    const ProgramTable table = passingTable();
    const QString file = bench.save(QStringLiteral("p.bin"), table);

    QStringList args{QStringLiteral("download"), file};
    for (int n : named) args << QStringLiteral("--port") << QStringLiteral("COM%1").arg(n);
    if (named.isEmpty()) args << QStringLiteral("--all");
    const ToolResult r = runTool(args + bench.portsArgs());
    QVERIFY2(r.code == code, qPrintable(describe(r)));

    // With --all, the expected ports are those with anything set up, in rising order.
    QList<int> ports = named;
    if (ports.isEmpty())
        for (int n = 2; n <= 6; ++n)
            if (setup[n - 2] != QStringLiteral("-")) ports << n;
    QCOMPARE(ports.size(), results.size());
    // One progress line per port and step, and a last one saying how it ended;
    // then the table with a row per port in the order given.
    const QString table1 = r.out.mid(r.out.indexOf(QStringLiteral("\n串口")));
    const QStringList rows = table1.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(rows.size() == ports.size() + 2, qPrintable(r.out));
    int completed = 0;
    for (int k = 0; k < ports.size(); ++k) {
        const QString name = QStringLiteral("COM%1").arg(ports[k]);
        const bool done = results[k] == QStringLiteral("完成");
        completed += done;
        // A finished port prints its name padded to five characters, then [100%] and 完成; a failed
        // port never prints that line.
        QVERIFY2(
            r.out.contains(QStringLiteral("%1 [100%] 完成\n").arg(name.leftJustified(5))) == done,
            qPrintable(r.out));
        QVERIFY2(tokens(rows[k + 1]).value(0) == name, qPrintable(rows[k + 1]));
        // The result either stands between spaces or ends the row.
        QVERIFY2(rows[k + 1].contains(QStringLiteral(" ") + results[k] + QStringLiteral(" ")) ||
                     rows[k + 1].endsWith(results[k]),
                 qPrintable(rows[k + 1]));
    }
    // The total line counts the ports, the completed ones and the rest as failures.
    QCOMPARE(rows.last(), QStringLiteral("共 %1 个串口：完成 %2 个，失败 %3 个。")
                              .arg(ports.size())
                              .arg(completed)
                              .arg(ports.size() - completed));
    // Every good controller got the whole program, whatever the others did.
    for (const auto &entry : good) {
        // Named apart: a lambda cannot take a structured binding in C++17.
        const int n = entry.first;
        VirtualController *const controller = entry.second;
        QVERIFY2(waitUntil([&] { return controller->downloadComplete(); }, 30000),
                 qPrintable(QStringLiteral("COM%1").arg(n)));
        // Each good controller got the full 1316 bytes.
        QCOMPARE(controller->bytesReceived(), qint64(1316));
        ProgramTable sent = table;
        for (int r = 0; r < RowCount; ++r)
            sent.set(LoopCount, r, frames::loopCountOnLine(table.get(LoopCount, r)));
        QVERIFY(controller->receivedTable() == sent);
    }
}

void TestTimerctl::downloadRepeat()
{
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    VirtualController *controller = bench.controller(3);
    const QString file =
        bench.save(QStringLiteral("p.bin"), passingTable(), QStringLiteral("COM3"));
    // The prompt that follows each download of the batch.
    const QString prompt = QStringLiteral("接上下一台控制器后按回车键开始下载");

    ToolProcess tool(QStringList{QStringLiteral("download"), file, QStringLiteral("--repeat")} +
                     bench.portsArgs());
    QVERIFY(tool.start({}, false));
    // The first download runs at once, without waiting for a key.
    QVERIFY2(tool.waitForOutput(prompt, 1, 60000), "no prompt after the first download");

    // Enter: the next controller.
    tool.process().write("\n");
    // Pressing Enter starts the second download.
    QVERIFY2(tool.waitForOutput(prompt, 2, 60000), "no prompt after the second download");

    // The adapter is pulled out and plugged in again: the next one, no key needed.
    bench.absent(3);
    QVERIFY2(tool.waitForOutput(QStringLiteral("COM3 已断开"), 1, 30000),
             "the pulled adapter was not seen");
    QString error;
    // Once the link is made again, the third download starts without Enter.
    QVERIFY2(controller->linkInto(bench.ports, 3, &error, true), qPrintable(error));
    QVERIFY2(tool.waitForOutput(prompt, 3, 60000), "no download after the adapter came back");

    // End of input ends the batch.
    tool.process().closeWriteChannel();
    const ToolResult r = tool.finish(5000);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    // The output must show three completions, a notice that the port came back, and a summary.
    QCOMPARE(r.out.count(Completed), 3);
    QVERIFY(r.out.contains(QStringLiteral("COM3 已接上。\n")));
    QVERIFY(r.out.endsWith(QStringLiteral("共下载 3 次：完成 3 次，失败 0 次。\n")));
    // Three downloads mean three answered handshakes.
    QCOMPARE(controller->handshakesAnswered(), 3);
}

void TestTimerctl::simulate_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    // Both front ends get equivalent options, each ending with --ports; the ports folder is
    // appended when the process is started.
    QTest::newRow("timerctl simulate")
        << "timerctl" << QStringList{"simulate", "--link", "COM4", "--once", "--ports"};
    QTest::newRow("vcontroller") << "vcontroller"
                                 << QStringList{"--port", "4", "--once", "--ports"};
}

void TestTimerctl::simulate()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    const QString link = QDir(bench.ports).filePath(QStringLiteral("COM4"));
    // args << bench.ports puts the folder right after the trailing --ports.
    ToolProcess controller(args << bench.ports, program);
    QVERIFY(controller.start());
    // The controller's COM4 link shows that it is ready for a download.
    QVERIFY2(waitUntil([&] { return QFileInfo(link).isSymLink(); }, 30000),
             "the controller made no link");

    const QString file =
        bench.save(QStringLiteral("p.bin"), passingTable(), QStringLiteral("COM4"));
    const ToolResult d = runTool(QStringList{QStringLiteral("download"), file} + bench.portsArgs());
    QVERIFY2(d.code == 0, qPrintable(describe(d)));

    // --once ends the controller after one download; its report is on standard output.
    const ToolResult r = controller.finish(10000);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("共收到 1316 字节，7 次传输")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("收到数据页：6 / 6 —— 下载完整")));
    // The report lists the received program, including L2's cells.
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\nL2 +- +X2 +OR"))));
    QVERIFY(!QFileInfo(link).isSymLink());  // removed on the way out
}

void TestTimerctl::controllerReportGolden()
{
    // A download that went wrong: a stray byte run before the handshake, two
    // pages, then the controller went away.
    ProgramTable received = passingTable();
    // Lines from SlotCount * 2 on are emptied, as though only the first two pages arrived.
    for (int r = SlotCount * 2; r < RowCount; ++r) received.setLine(r, ProgramTable::emptyLine());
    received.set(OutTenMs, 1, 9);
    ControllerOptions options;
    options.pace9600 = true;
    options.vanishAfterFrames = 2;
    vctl::DownloadRecord record;
    // Only the payload's size matters to the report; its bytes are all zero.
    const auto transmission = [](int size, double start, double end, const char *kind,
                                 const char *fault) {
        return vctl::Transmission{QByteArray(size, '\0'), start, end, QString::fromUtf8(kind),
                                  QString::fromUtf8(fault)};
    };
    record.transmissions = {transmission(5, 20.0, 20.0, "无法识别", "既不是握手也不是数据页"),
                            transmission(14, 100.0, 101.5, "握手", ""),
                            transmission(217, 700.25, 702.0, "第1页", ""),
                            transmission(217, 903.0, 905.0, "第2页", "")};
    // The moments at which the port was closed, on the same scale as the transmission times.
    record.closeTimes = {50.0, 800.0, 850.0};
    // 453 = 5 + 14 + 217 + 217, the four transmissions together.
    record.bytes = 453;
    record.handshakesAnswered = 1;
    record.framesReceived = 2;
    record.faults = {QStringLiteral("第1次传输（无法识别，5 字节）：既不是握手也不是数据页")};
    record.vanished = true;
    record.table = received;

    const QString report = vctl::reportText(record, options);
    if (qEnvironmentVariableIsSet(
            "UPDATE_GOLDEN"))  // to write the file again after a deliberate change
        QVERIFY(writeAll(QStringLiteral(TEST_DATA_DIR "/vcontroller-report.txt"), report.toUtf8()));
    // The comparison reads the file back, so right after an update it passes by construction.
    const QByteArray golden = readAll(QStringLiteral(TEST_DATA_DIR "/vcontroller-report.txt"));
    // An empty or missing golden file fails, instead of comparing equal to an empty report.
    QVERIFY(!golden.isEmpty());
    QCOMPARE(report, QString::fromUtf8(golden));
}

// The generated main only needs the class declaration above, so slots defined below it still run.
QTEST_GUILESS_MAIN(TestTimerctl)
void TestTimerctl::nonUtf8FileName_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("exists");
    // Each command that takes a settings file is tried with the file present and with it absent.
    for (const char *command : {"show", "check", "export", "download"}) {
        QTest::addRow("%s: a file", command) << command << true;
        QTest::addRow("%s: no file", command) << command << false;
    }
}

// A name whose bytes are no UTF-8 is named as it is, escaped, with what to
// do, instead of a file "not found".
void TestTimerctl::nonUtf8FileName()
{
    QFETCH(QString, command);
    QFETCH(bool, exists);
    Bench bench;
    // The name's four bytes are not valid UTF-8, so the name is built as raw bytes.
    const QByteArray name = QFile::encodeName(bench.dir.path()) + "/\xb3\xcc\xd0\xf2.bin";
    if (exists) {
        const QByteArray content = settingsFileContent(passingTable(), QStringLiteral("COM1"));
        // fopen takes the bytes as they are, whereas QFile would encode a QString name.
        FILE *f = std::fopen(name.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(content.constData(), 1, size_t(content.size()), f),
                 size_t(content.size()));
        std::fclose(f);
    }
    // The name's bytes go through the shell as they are.
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    // $0 is the tool, $1 the command and $2 the folder; printf's octal escapes produce the same
    // four bytes as the name above.
    shell.setArguments(
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" \"$1\" \"$2/$(printf '\\263\\314\\320\\362').bin\""),
         toolPath(QStringLiteral("timerctl")), command, bench.dir.path()});
    shell.start();
    QVERIFY(shell.waitForFinished(60000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    // The exit code is 3 whether or not the file exists.
    QCOMPARE(shell.exitCode(), 3);
    QVERIFY2(!err.contains(QStringLiteral("文件不存在")), qPrintable(err));
    // The bytes are named as \x escapes.
    QVERIFY2(err.contains(QStringLiteral("\\xb3\\xcc\\xd0\\xf2.bin")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("不是 UTF-8 编码的文字")), qPrintable(err));
    // An existing file is named as a file, and a missing one as an argument.
    QVERIFY2(err.contains(exists ? QStringLiteral("文件“") : QStringLiteral("参数“")),
             qPrintable(err));
    // The file is removed by its raw name.
    std::remove(name.constData());
}

// Another user plants something that is no lock under every lock name of the
// port, and removes it, over and over, while timerctl downloads: each
// download ends, whole or refused with the reason; none hangs.
void TestTimerctl::downloadsBesideAPrankOnTheLockNames()
{
    if (!m_ptys) QSKIP("no pseudo-terminals here");
    Bench bench;
    VirtualController *controller = bench.controller(1);
    const QString file = bench.save(QStringLiteral("p.bin"), passingTable());
    {
        // The toggler runs through the three downloads and stops when the block ends.
        LockToggler toggler(LockToggler::Fifo, controller->devicePath(), bench.dir.path());
        for (int i = 0; i < 3; ++i) {
            ToolProcess tool(QStringList{QStringLiteral("download"), file} + bench.portsArgs());
            QVERIFY(tool.start());
            // Far more than a download takes on the busiest machine.
            const ToolResult r = tool.finish(120000);
            // A code of -2 marks a run that did not end within the wait.
            QVERIFY2(r.code != -2, "timerctl download hung on the planted file");
            // Each download either completes or is refused with exit 4 or 1 and the lock-file
            // reason.
            if (r.code == 0) {
                QVERIFY2(r.out.contains(Completed), qPrintable(describe(r)));
                QVERIFY(controller->downloadComplete());
            } else {
                QVERIFY2(r.code == 4 || r.code == 1, qPrintable(describe(r)));
                QVERIFY2(r.err.contains(QStringLiteral("不是串口的锁文件")),
                         qPrintable(describe(r)));
            }
        }
        // The toggler must have done at least one round, or the test proved nothing.
        QVERIFY(toggler.rounds() > 0);
    }
    // With the toggler gone, a download must work again.
    const ToolResult r = runTool(QStringList{QStringLiteral("download"), file} + bench.portsArgs());
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
}

#include "tst_timerctl.moc"
