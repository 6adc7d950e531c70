// The settings file on its own: the exact bytes, the round trip, and every
// kind of file the reader refuses without handing anything out.
#include <QtTest>

#include "support/fixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#endif

#include "files/scrambler.h"
#include "files/settingsfile.h"

using namespace timer;

namespace {

// Every column, every InputTypes entry and LoopCount over its whole range.
ProgramTable fullTable(quint32 seed)
{
    // A fixed seed makes each row's table the same on every run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        // LoopCount gets any 32-bit value, every other column a value from 0 to 255, the byte
        // range the reader accepts for those lines.
        for (int c = 0; c < ColumnCount; ++c)
            t.set(Column(c), r,
                  c == LoopCount ? int32_t(rng.generate()) : int32_t(rng.bounded(256)));
        t.setInputType(r, uint8_t(rng.bounded(256)));
    }
    // The extreme and -1 LoopCount values are set by hand, so every run covers the ends of the
    // range whatever the seed gives.
    t.set(LoopCount, 0, std::numeric_limits<int32_t>::min());
    t.set(LoopCount, 1, std::numeric_limits<int32_t>::max());
    t.set(LoopCount, 2, -1);
    // 255 is the top of the byte range, set so the table always holds that edge.
    t.set(DelayHour, 0, 255);
    return t;
}

// The plain lines of a table (without CR LF), to be changed by a test.
QList<QByteArray> plainLines(const ProgramTable &t, const QString &port)
{
    // Text that ends in LF splits into one more piece than it has lines, an empty one that is
    // dropped; e.g. 1201 lines give 1202 pieces, then 1201.
    QList<QByteArray> lines = settingsPlainText(t, port).split('\n');
    lines.removeLast();                     // after the last LF
    for (QByteArray &l : lines) l.chop(1);  // the CR
    return lines;
}

// The inverse of plainLines: CR LF goes after every line, the last one included, as in the saved
// text.
QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines) out += l + "\r\n";
    return out;
}

// A table that a failed read must leave as it is.
ProgramTable marker()
{
    // Each value differs from the cleared table, so a reader that changed the table even in part
    // would make it compare unequal to a fresh marker().
    ProgramTable t;
    t.set(WorkMode, 7, ModePulse);
    t.set(LoopCount, 7, 42);
    t.setInputType(3, SwitchHigh);
    return t;
}

}  // namespace

// Each slot runs on its own; the _data slots give rows to the slot of the same name.
class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clearedTableIsTheGoldenFile();
    void layout_data();
    void layout();
    void roundTrip_data();
    void roundTrip();
    void storedFormIsOneLineOfPlainLength();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void refusedFiles_data();
    void refusedFiles();
    void descriptions_data();
    void descriptions();
    void portNames_data();
    void portNames();
    void saveRefused_data();
    void saveRefused();
    void failedWriteKeepsTheOldFile();
};

void TestSettingsFile::clearedTableIsTheGoldenFile()
{
    const QByteArray golden = readAll(QStringLiteral(TEST_DATA_DIR "/cleared.bin"));
    // 1200 lines of " 0 \r\n" or " 1 \r\n" at 5 bytes each make 6000, plus "COM1\r\n" at 6 bytes,
    // gives 6006.
    QCOMPARE(golden.size(), 6006);
    // settingsFileContent gives the whole stored form for a table and port, the same bytes the
    // save job writes.
    QCOMPARE(settingsFileContent(ProgramTable(), QStringLiteral("COM1")), golden);

    // And through the job, as a file.
    QTemporaryDir dir;
    SaveSettingsJob job;
    job.setFileName(dir.filePath(QStringLiteral("cleared.bin")));
    job.setTable(ProgramTable());
    job.setPort(QStringLiteral("COM1"));
    QVERIFY2(job.start(), qPrintable(job.errorString()));
    QCOMPARE(readAll(job.fileName()), golden);

    // The golden file reads back as the cleared table: 1,200 lines of 0 except
    // the LoopCount lines, which hold 1.
    int16_t depth = SettingsFileDepth;
    // Descrambling at the settings depth gives back the plain text, whose split ends with one
    // empty piece after the last LF.
    const QList<QByteArray> lines = dsEncrypt().Decode(golden, depth).split('\n');
    QCOMPARE(lines.size(), SettingsLineCount + 1);
    // Each of the 60 rows takes 20 lines and its LoopCount is the 15th (index 14 counting from 0),
    // the only value that is 1 in a cleared table.
    for (int i = 0; i < 1200; ++i) QCOMPARE(lines[i], QByteArray(i % 20 == 14 ? " 1 \r" : " 0 \r"));
    QCOMPARE(lines[1200], QByteArray("COM1\r"));
}

void TestSettingsFile::layout_data()
{
    QTest::addColumn<int>("column");  // -1: the InputTypes entry
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("fileLine");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("DelayHour L1") << int(DelayHour) << 0 << 200 << 1 << QByteArray(" 200 ");
    QTest::newRow("DelayTenMs L1") << int(DelayTenMs) << 0 << 95 << 4 << QByteArray(" 95 ");
    QTest::newRow("OutTenMs L2") << int(OutTenMs) << 1 << 9 << 28 << QByteArray(" 9 ");
    QTest::newRow("PowerOnStart L1") << int(PowerOnStart) << 0 << 1 << 9 << QByteArray(" 1 ");
    QTest::newRow("Input1 L3") << int(Input1) << 2 << 27 << 50 << QByteArray(" 27 ");
    QTest::newRow("Input2 L1") << int(Input2) << 0 << 16 << 11 << QByteArray(" 16 ");
    QTest::newRow("Logic L1") << int(Logic) << 0 << 1 << 12 << QByteArray(" 1 ");
    QTest::newRow("X1 switch type") << -1 << 0 << 3 << 13 << QByteArray(" 3 ");
    QTest::newRow("X8 switch type") << -1 << 7 << 2 << 153 << QByteArray(" 2 ");
    QTest::newRow("InputTypes 59") << -1 << 59 << 9 << 1193 << QByteArray(" 9 ");
    QTest::newRow("StopSource L1") << int(StopSource) << 0 << 80 << 14 << QByteArray(" 80 ");
    // A negative number has no leading space, "-5 ", while other values are written as space,
    // number, space.
    QTest::newRow("LoopCount negative") << int(LoopCount) << 0 << -5 << 15 << QByteArray("-5 ");
    QTest::newRow("LoopCount lowest") << int(LoopCount) << 59 << std::numeric_limits<int32_t>::min()
                                      << 1195 << QByteArray("-2147483648 ");
    QTest::newRow("LoopCount highest") << int(LoopCount) << 0 << std::numeric_limits<int32_t>::max()
                                       << 15 << QByteArray(" 2147483647 ");
    QTest::newRow("WorkMode L1") << int(WorkMode) << 0 << int(ModeSingleStep) << 16
                                 << QByteArray(" 7 ");
    QTest::newRow("OutputPort L1") << int(OutputPort) << 0 << 16 << 17 << QByteArray(" 16 ");
    QTest::newRow("TriggerRow L1") << int(TriggerRow) << 0 << 60 << 18 << QByteArray(" 60 ");
    QTest::newRow("StartRow L1") << int(StartRow) << 0 << 2 << 19 << QByteArray(" 2 ");
    QTest::newRow("AbortRow L60") << int(AbortRow) << 59 << 59 << 1200 << QByteArray(" 59 ");
}

void TestSettingsFile::layout()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(int, fileLine);
    QFETCH(QByteArray, text);
    ProgramTable t;
    if (column < 0)
        t.setInputType(row, uint8_t(value));
    else
        t.set(Column(column), row, value);
    // COM12 rather than COM1 checks that the last line carries the given port.
    const QList<QByteArray> lines = plainLines(t, QStringLiteral("COM12"));
    QCOMPARE(lines.size(), SettingsLineCount);
    QCOMPARE(lines[fileLine - 1], text);
    QCOMPARE(lines.last(), QByteArray("COM12"));
    // Only that line differs from the cleared table's text.
    const QList<QByteArray> cleared = plainLines(ProgramTable(), QStringLiteral("COM12"));
    // Only the one changed line may differ, so the value lands on the listed line and nowhere
    // else.
    for (int i = 0; i < SettingsLineCount; ++i)
        if (i != fileLine - 1) QCOMPARE(lines[i], cleared[i]);
}

void TestSettingsFile::roundTrip_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("port");
    // The ports cover both ends of the accepted range, COM1 and COM18, and one between.
    QTest::newRow("full table, COM17") << 1u << "COM17";
    QTest::newRow("full table, COM1") << 2u << "COM1";
    QTest::newRow("full table, COM18") << 3u << "COM18";
}

void TestSettingsFile::roundTrip()
{
    QFETCH(quint32, seed);
    QFETCH(QString, port);
    const ProgramTable saved = fullTable(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.bin"));

    SaveSettingsJob save;
    save.setFileName(path);
    save.setTable(saved);
    save.setPort(port);
    QVERIFY2(save.start(), qPrintable(save.errorString()));
    const QByteArray stored = readAll(path);

    LoadSettingsJob load;
    load.setFileName(path);
    QVERIFY2(load.start(), qPrintable(load.errorString()));
    // Cell by cell first, so a failure names the column and row, before the whole-table
    // comparison.
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            QCOMPARE(load.table().get(Column(c), r), saved.get(Column(c), r));
        QCOMPARE(load.table().inputType(r), saved.inputType(r));
    }
    QVERIFY(load.table() == saved);
    QCOMPARE(load.port(), port);
    QCOMPARE(readAll(path), stored);  // opening leaves the file as it was
}

void TestSettingsFile::storedFormIsOneLineOfPlainLength()
{
    // Scrambling keeps the length, one stored byte for each plain byte, and the stored form holds
    // no line breaks.
    const ProgramTable t = fullTable(7);
    const QByteArray plain = settingsPlainText(t, QStringLiteral("COM18"));
    const QByteArray stored = settingsFileContent(t, QStringLiteral("COM18"));
    QVERIFY(!stored.contains('\r'));
    QVERIFY(!stored.contains('\n'));
    QCOMPARE(stored.size(), plain.size());
    // 1201 lines, each ending in CR LF, the last being the port.
    QCOMPARE(plain.count("\r\n"), SettingsLineCount);
    QVERIFY(plain.endsWith("COM18\r\n"));
}

// Texts that read, with what they give.
void TestSettingsFile::accepted_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("loopCountL1");
    QTest::addColumn<QString>("port");

    const ProgramTable t = fullTable(11);
    // L1's LoopCount is what each accepted row should read, unless the row changes it.
    const int loop = t.get(LoopCount, 0);
    QList<QByteArray> lines = plainLines(t, QStringLiteral("COM3"));

    QList<QByteArray> more = lines;
    // Lines after the port are ignored even when they are junk, empty or an invalid port; the port
    // stays COM3.
    more << " 17 "
         << "anything at all"
         << ""
         << "COM99";
    QTest::newRow("more than 1,201 lines") << scramble(joinLines(more)) << loop << "COM3";

    QByteArray lastWithoutBreak = joinLines(lines);
    // Dropping the final CR LF leaves the port line unterminated, which is still read.
    lastWithoutBreak.chop(2);
    QTest::newRow("port line without CR LF") << scramble(lastWithoutBreak) << loop << "COM3";

    QList<QByteArray> spaced = lines;
    spaced[14] = "    -12     ";
    QTest::newRow("spaces around a number") << scramble(joinLines(spaced)) << -12 << "COM3";

    QList<QByteArray> bare = lines;
    // "-0" reads as 0, and a number with no spaces around it is also accepted.
    bare[14] = "-0";
    QTest::newRow("minus zero, no spaces") << scramble(joinLines(bare)) << 0 << "COM3";

    // CR and LF put into the stored form are skipped by the reader; the second insert counts from
    // the text after the first one.
    QByteArray broken = scramble(joinLines(lines));
    broken.insert(100, "\r\n");
    broken.insert(3000, "\n");
    broken.append("\r\n");
    QTest::newRow("stored file broken into lines") << broken << loop << "COM3";
}

void TestSettingsFile::accepted()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loopCountL1);
    QFETCH(QString, port);
    // Starting from the marker table and COM9 shows that the values compared come from the file.
    ProgramTable t = marker();
    QString p = QStringLiteral("COM9");
    const SettingsProblem problem = readSettingsContent(stored, &t, &p);
    QVERIFY2(problem.ok(), qPrintable(problem.description()));
    QCOMPARE(t.get(LoopCount, 0), loopCountL1);
    // Row 59, the last one, is compared too, so the whole file was read and not just its first
    // lines.
    QCOMPARE(t.get(AbortRow, 59), fullTable(11).get(AbortRow, 59));
    QCOMPARE(p, port);
}

// Texts that are refused, with the first bad line; the table is never touched.
void TestSettingsFile::refused_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");

    const QList<QByteArray> lines = plainLines(fullTable(5), QStringLiteral("COM2"));
    // Replaces one line, counted from 1, in a copy of the plain lines and returns it scrambled.
    auto changed = [&](int line, const QByteArray &text) {
        QList<QByteArray> l = lines;
        l[line - 1] = text;
        return scramble(joinLines(l));
    };

    // For TooFewLines the reported line is the first missing one, e.g. 1200 lines report 1201 and
    // an empty file reports 1.
    QTest::newRow("exactly 1,200 lines")
        << scramble(joinLines(lines.mid(0, 1200))) << int(SettingsProblem::TooFewLines) << 1201;
    QTest::newRow("ends after line 640")
        << scramble(joinLines(lines.mid(0, 640))) << int(SettingsProblem::TooFewLines) << 641;
    QTest::newRow("empty file") << QByteArray() << int(SettingsProblem::TooFewLines) << 1;
    QTest::newRow("not a number") << changed(15, "12a") << int(SettingsProblem::NotANumber) << 15;
    // Spaces around a number are allowed, but a fraction, a plus sign or two numbers on one line
    // are not.
    QTest::newRow("a fraction") << changed(3, " 1.5 ") << int(SettingsProblem::NotANumber) << 3;
    QTest::newRow("a plus sign") << changed(3, "+1") << int(SettingsProblem::NotANumber) << 3;
    QTest::newRow("two numbers") << changed(3, " 1 2 ") << int(SettingsProblem::NotANumber) << 3;
    QTest::newRow("empty line") << changed(600, "") << int(SettingsProblem::NotANumber) << 600;
    QTest::newRow("spaces only") << changed(600, "   ") << int(SettingsProblem::NotANumber) << 600;
    QTest::newRow("a lone minus") << changed(600, "-") << int(SettingsProblem::NotANumber) << 600;
    QTest::newRow("negative byte value")
        << changed(1, "-1 ") << int(SettingsProblem::OutOfRange) << 1;
    QTest::newRow("byte value 256")
        << changed(33, " 256 ") << int(SettingsProblem::OutOfRange) << 33;
    QTest::newRow("switch type 256")
        << changed(13, " 256 ") << int(SettingsProblem::OutOfRange) << 13;
    QTest::newRow("LoopCount above 32 bits")
        << changed(15, " 2147483648 ") << int(SettingsProblem::OutOfRange) << 15;
    QTest::newRow("LoopCount below 32 bits")
        << changed(1195, "-2147483649 ") << int(SettingsProblem::OutOfRange) << 1195;
    // A hundred nines is a number too large, OutOfRange, rather than NotANumber.
    QTest::newRow("a hundred digits")
        << changed(20, QByteArray(100, '9')) << int(SettingsProblem::OutOfRange) << 20;
    // Port names must match exactly: COM1 to COM18, upper case, with no extra characters.
    QTest::newRow("port COM19") << changed(1201, "COM19") << int(SettingsProblem::UnknownPort)
                                << 1201;
    QTest::newRow("port COM0") << changed(1201, "COM0") << int(SettingsProblem::UnknownPort)
                               << 1201;
    QTest::newRow("port com1") << changed(1201, "com1") << int(SettingsProblem::UnknownPort)
                               << 1201;
    QTest::newRow("port with a blank")
        << changed(1201, "COM1 ") << int(SettingsProblem::UnknownPort) << 1201;
    QTest::newRow("empty port line")
        << changed(1201, "") << int(SettingsProblem::UnknownPort) << 1201;
    QTest::newRow("unscrambled file") << joinLines(lines) << int(SettingsProblem::NotANumber) << 1;
    int16_t otherDepth = SettingsFileDepth + 1;
    QTest::newRow("scrambled at another depth") << dsEncrypt().Encode(joinLines(lines), otherDepth)
                                                << int(SettingsProblem::NotANumber) << 1;
}

void TestSettingsFile::refused()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, kind);
    QFETCH(int, line);
    ProgramTable t = marker();
    QString port = QStringLiteral("COM9");
    const SettingsProblem problem = readSettingsContent(stored, &t, &port);
    QCOMPARE(int(problem.kind), kind);
    QCOMPARE(problem.line, line);
    QVERIFY(!problem.description().isEmpty());
    // The table and port stay as they were, so a refused file changes nothing at all.
    QVERIFY(t == marker());
    QCOMPARE(port, QStringLiteral("COM9"));
}

void TestSettingsFile::refusedFiles_data()
{
    QTest::addColumn<QString>("name");  // in a folder that holds "folder/" and "short.bin"
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "nothing.bin" << int(LoadSettingsJob::FileMissing)
                                  << "文件不存在";
    QTest::newRow("a folder") << "folder" << int(LoadSettingsJob::ReadError)
                              << "这是一个文件夹，不是文件";
    QTest::newRow("too short") << "short.bin" << int(LoadSettingsJob::ContentError)
                               << "文件只有1200行，应有1201行，缺少第1201行（串口）";
    QTest::newRow("huge file of junk")
        << "huge.bin" << int(LoadSettingsJob::FileTooLarge) << "文件过大，不是本程序保存的设置文件";
}

void TestSettingsFile::refusedFiles()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // short.bin holds the cleared table cut to 1200 lines, so only the port line is missing.
    QVERIFY(writeAll(
        dir.filePath(QStringLiteral("short.bin")),
        scramble(joinLines(plainLines(ProgramTable(), QStringLiteral("COM1")).mid(0, 1200)))));
    // huge.bin is 10 bytes over MaxReadSize, so the job stops with FileTooLarge before its content
    // matters.
    QVERIFY(writeAll(dir.filePath(QStringLiteral("huge.bin")),
                     QByteArray(LoadSettingsJob::MaxReadSize + 10, char(' ' + SettingsFileDepth))));

    LoadSettingsJob job;
    job.setFileName(dir.filePath(name));
    QVERIFY(!job.start());
    QCOMPARE(int(job.error()), error);
    QCOMPARE(job.errorString(), reason);
    // A refused load leaves the job's table equal to a default table.
    QVERIFY(job.table() == ProgramTable());
}

void TestSettingsFile::descriptions_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("description");
    QTest::newRow("letters in a loop count")
        << 15 << QByteArray("12a") << "第15行（L1的循环次数）不是整数：“12a”";
    QTest::newRow("empty line") << 22 << QByteArray()
                                << "第22行（L2的延时定时器的分）是空行，应为整数";
    QTest::newRow("negative byte")
        << 1 << QByteArray("-1 ")
        << "第1行（L1的延时定时器的时）的数值-1超出范围0～255，该文件可能不是本程序保存的设置文件（未加密或已损坏）";
    QTest::newRow("loop count range")
        << 1195 << QByteArray("-2147483649 ")
        << "第1195行（L60的循环次数）的数值-2147483649超出范围-2147483648～2147483647";
    QTest::newRow("switch type") << 13 << QByteArray(" 300 ")
                                 << "第13行（X1的开关类型）的数值300超出范围0～255";
    QTest::newRow("spare entry") << 173 << QByteArray(" 300 ")
                                 << "第173行（L9的备用项）的数值300超出范围0～255";
    QTest::newRow("port") << 1201 << QByteArray("COM19")
                          << "第1201行（串口）“COM19”不是COM1～COM18中的串口";
    // Unlike the "12a" row, the description for these bytes quotes no text.
    QTest::newRow("unshowable text")
        << 1 << QByteArray("\xba\xcb")
        << "第1行（L1的延时定时器的时）不是整数，该文件可能不是本程序保存的设置文件（未加密或已损坏）";
    QTest::newRow("too few lines")
        << 1201 << QByteArray() << "文件只有1200行，应有1201行，缺少第1201行（串口）";
}

void TestSettingsFile::descriptions()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    QFETCH(QString, description);
    // What the reader reports for such a line, in the program's words.
    QList<QByteArray> lines = plainLines(ProgramTable(), QStringLiteral("COM1"));
    // This row cuts the text to line-1 = 1200 lines instead of replacing a line, so the port is
    // missing.
    if (QByteArray(QTest::currentDataTag()) == "too few lines")
        lines = lines.mid(0, line - 1);
    else
        lines[line - 1] = text;
    ProgramTable t;
    QString port;
    // parseSettingsText reads the plain text directly, with no descrambling, so these rows need no
    // scramble call.
    const SettingsProblem problem = parseSettingsText(joinLines(lines), &t, &port);
    QCOMPARE(problem.line, line);
    QCOMPARE(problem.description(), description);
}

void TestSettingsFile::portNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Only COM1 to COM18 are valid: no leading zero, sign, other case or blank, and "COM" alone or
    // an empty text are refused.
    QTest::newRow("COM1") << "COM1" << true;
    QTest::newRow("COM9") << "COM9" << true;
    QTest::newRow("COM10") << "COM10" << true;
    QTest::newRow("COM18") << "COM18" << true;
    QTest::newRow("COM19") << "COM19" << false;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("COM01") << "COM01" << false;
    QTest::newRow("COM+1") << "COM+1" << false;
    QTest::newRow("COM") << "COM" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("Com 1") << "Com 1" << false;
}

void TestSettingsFile::portNames()
{
    QFETCH(QString, text);
    QTEST(isSettingsPortName(text), "valid");
}

void TestSettingsFile::saveRefused_data()
{
    // Each row gives the target name, the port, the job error expected and its message, where %1
    // stands for the target's folder.
    QTest::addColumn<QString>("target");  // in a folder with "old.bin", "folder/" and "plain"
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder as target")
        << "folder"
        << "COM1" << int(SaveSettingsJob::CreateError) << "这是一个文件夹，不能保存为文件";
    QTest::newRow("parent is a file")
        << "plain/x.bin"
        << "COM1" << int(SaveSettingsJob::CreateError) << "“%1”不是文件夹";
    QTest::newRow("parent is missing")
        << "none/x.bin"
        << "COM1" << int(SaveSettingsJob::CreateError) << "文件夹“%1”不存在";
    QTest::newRow("port no file may name")
        << "old.bin"
        << "COM19" << int(SaveSettingsJob::InvalidPort) << "串口“COM19”不是COM1～COM18中的串口";
    QTest::newRow("no port") << "old.bin"
                             << "" << int(SaveSettingsJob::InvalidPort) << "没有选择串口";
}

void TestSettingsFile::saveRefused()
{
    QFETCH(QString, target);
    QFETCH(QString, port);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("plain")), "not a folder"));
    // old.bin holds a valid file of the marker table, so a refused save can be checked byte for
    // byte against it.
    const QByteArray old = settingsFileContent(marker(), QStringLiteral("COM4"));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("old.bin")), old));

    SaveSettingsJob job;
    job.setFileName(dir.filePath(target));
    job.setTable(fullTable(3));
    job.setPort(port);
    // Every row is refused, both for a bad target and for a bad port with a good target.
    QVERIFY(!job.start());
    QCOMPARE(int(job.error()), error);
    // %1: the folder of the target, as the system writes paths.
    const QString folder = QFileInfo(dir.filePath(target)).path();
    // Only rows whose message holds %1 get the folder filled in, written with the system's
    // separators.
    QCOMPARE(job.errorString(), reason.contains(QLatin1String("%1"))
                                    ? reason.arg(QDir::toNativeSeparators(folder))
                                    : reason);
    // The old file keeps its bytes and the folder lists exactly the three entries it began with,
    // so no target or temporary file was made.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("old.bin"))), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"folder", "old.bin", "plain"}));
}

// A write that fails half-way (the file size limit holds for root too) must
// leave the previous file byte for byte and no temporary file behind.
void TestSettingsFile::failedWriteKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit per process (Unix)");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.bin"));
    // The old file is written before the limit is lowered; the limit only stops writing past 1000
    // bytes, and the new stored form is longer than that.
    const QByteArray old = settingsFileContent(marker(), QStringLiteral("COM4"));
    QVERIFY(writeAll(path, old));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns writing past the limit into a failed write call instead of the end of
    // the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    SaveSettingsJob job;
    job.setFileName(path);
    job.setTable(fullTable(9));
    job.setPort(QStringLiteral("COM2"));
    const bool ok = job.start();

    // Limit and handler are restored before any check, so a failing check cannot leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    // The job reports WriteError, with the message for a file over the allowed size.
    QCOMPARE(int(job.error()), int(SaveSettingsJob::WriteError));
    QCOMPARE(job.errorString(), QStringLiteral("写入文件时出错，文件超过了允许的大小"));
    QCOMPARE(readAll(path), old);
    // Only program.bin remains, so the half-written temporary file was removed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"program.bin"});
#endif
}

// Builds a main function with a QCoreApplication, with no GUI, that runs every test slot of
// TestSettingsFile.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
