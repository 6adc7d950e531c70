// timerctl's outputs and inputs as a process: targets that are no regular
// file, a full standard output, a file size limit, inputs far beyond any real
// program and text that must not reach the terminal raw.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files/settingsfile.h"
#include "support/fixtures.h"
#include "support/toolprocess.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#endif

using namespace timer;

namespace {

#ifdef Q_OS_UNIX
// The tests that use these run timerctl on Unix systems only.
// The first character in `text` that could drive a terminal or turn the text
// round (a control character other than the line end, DEL, a C1 control, a
// direction mark, a line or paragraph separator); a null QChar when none.
QChar rawControl(const QString &text)
{
    // The loop walks UTF-16 code units, so a character beyond the Basic Multilingual Plane arrives
    // as two surrogates; neither falls in any range tested, so it never counts as raw.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Only the newline is let through, so tab and carriage return count as controls. The
        // second range takes DEL and the whole C1 block in one comparison.
        if ((u < 0x20 && u != u'\n') || (u >= 0x7F && u < 0xA0) || u == 0x061C || u == 0x200E ||
            u == 0x200F || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069))
            return ch;
    }
    return QChar();
}

// Hidden and system entries are included, so a leftover temporary file beside a target shows up
// when listings from before and after a run are compared. QDir sorts by name, so two listings of
// the same folder compare equal.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}
#endif

}  // namespace

// Each test runs timerctl, and in one test vcontroller, as a child process through runTool and
// checks its exit code, standard output and standard error. init gives every test function and
// data row a fresh folder holding two settings files.
class TestTimerctlOutputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and before each of its data rows.
    void init();
    void fullStandardOutput_data();
    void fullStandardOutput();
    void targetNotReplaced_data();
    void targetNotReplaced();
    void sizeLimitKeepsTheOldFile_data();
    void sizeLimitKeepsTheOldFile();
    void importBounded_data();
    void importBounded();
    void pdfWithAPlatformButNoDisplay();
    void hostileNames_data();
    void hostileNames();
    void causesInChinese_data();
    void causesInChinese();
    void pdfCarriesItsText_data();
    void pdfCarriesItsText();

private:
    std::unique_ptr<QTemporaryDir> m_dir;  // a fresh one for each test
    QString m_program;                     // a settings file with every column used
    QString m_cleared;                     // a cleared table, which passes the checks
};

void TestTimerctlOutputs::init()
{
    // Assigning a new pointer destroys the previous QTemporaryDir, which removes its folder and
    // contents. So a listing taken in a test holds only the two settings files plus what that test
    // adds.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->filePath(QStringLiteral("program.bin"));
    // The two files differ in table and port: the varied table with COM3 here, an empty table with
    // COM1 below.
    QVERIFY(writeAll(m_program, settingsFileContent(variedTable(), QStringLiteral("COM3"))));
    m_cleared = m_dir->filePath(QStringLiteral("cleared.bin"));
    QVERIFY(writeAll(m_cleared, settingsFileContent(ProgramTable(), QStringLiteral("COM1"))));
}

// "%1" and "%2" are placeholders, replaced in the test with the paths of m_program and m_cleared,
// since those paths exist only once init has run.
void TestTimerctlOutputs::fullStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("show") << QStringList{"show", "%1"} << 3;
    QTest::newRow("check") << QStringList{"check", "%2"} << 3;
    QTest::newRow("export csv") << QStringList{"export", "%1"} << 3;
    // "-o -" sends the HTML to standard output, so it meets the full device like the other
    // commands.
    QTest::newRow("export html") << QStringList{"export", "%1", "--format", "html", "-o", "-"} << 3;
    // diff's codes are those of diff(1): a lost result is trouble (2), never
    // "the same" (0) or "different" (1).
    QTest::newRow("diff, the same") << QStringList{"diff", "%1", "%1"} << 2;
    // The varied program against the cleared table, so diff would have something to print.
    QTest::newRow("diff, different") << QStringList{"diff", "%1", "%2"} << 2;
}

void TestTimerctlOutputs::fullStandardOutput()
{
    // Opening /dev/full works, but every write to it fails with "no space", so the tool can only
    // learn of the loss from a failed write or flush.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
    QFETCH(QStringList, args);
    QFETCH(int, code);
    // The placeholders are replaced in place on the fetched copy of the arguments.
    for (QString &a : args) {
        a.replace(QLatin1String("%1"), m_program);
        a.replace(QLatin1String("%2"), m_cleared);
    }
    ToolRun how;
    how.args = args;
    // Only standard output goes to the device; standard error is still captured, which lets the
    // test read the tool's message.
    how.stdoutFile = QStringLiteral("/dev/full");
    const ToolResult r = runTool(how);
    QVERIFY2(r.code == code, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("写入标准输出时出错")), qPrintable(describe(r)));
}

void TestTimerctlOutputs::targetNotReplaced_data()
{
    // Six rows: each of the two commands against each of the three kinds of target.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    const QStringList commands{"export", "import"};
    for (const QString &command : commands)
        for (const char *kind : {"fifo", "device", "folder"})
            QTest::addRow("%s to a %s", qPrintable(command), kind)
                << command << QString::fromLatin1(kind);
}

void TestTimerctlOutputs::targetNotReplaced()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes and device nodes in the file system are a Unix matter");
#else
    QFETCH(QString, command);
    QFETCH(QString, kind);
    // The name ends in ".csv" for both commands; for import it is the settings file to be written,
    // and the name does not matter.
    const QString target = m_dir->filePath(QStringLiteral("target.csv"));
    const QByteArray native = QFile::encodeName(target);
    if (kind == QLatin1String("fifo")) {
        // A FIFO with no reader: the test expects the tool to refuse it with code 3 rather than
        // write into it.
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("device")) {
        // Making a character device needs root, so the row is skipped for any other effective
        // user.
        if (geteuid() != 0) QSKIP("only root can make a device node");
        QCOMPARE(::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);  // like /dev/null
    } else {
        QVERIFY(QDir().mkdir(target));
    }
    struct stat was {};
    // lstat looks at the node itself. If the tool replaced it with a regular file or a link,
    // st_mode would change. If it removed and recreated it, st_ino would change.
    QCOMPARE(::lstat(native.constData(), &was), 0);

    QStringList args;
    if (command == QLatin1String("export")) {
        args = QStringList{"export", m_program, "--format", "csv", "-o", target};
    } else {
        const QString csv = m_dir->filePath(QStringLiteral("in.csv"));
        QVERIFY(writeAll(csv, "行,循环\nL1,3\n"));
        args = QStringList{"import", csv, "-o", target};
    }
    // The listing is taken after in.csv is written, so the comparison below catches only entries
    // the tool itself left.
    const QStringList withInput = entries(m_dir->path());
    const ToolResult r = runTool(args);
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    // A folder gets its own words; a FIFO and a device share the "cannot replace it" message.
    QVERIFY2(r.err.contains(kind == QLatin1String("folder") ? QStringLiteral("这是一个文件夹")
                                                            : QStringLiteral("不能替换它")),
             qPrintable(describe(r)));
    struct stat now {};
    QCOMPARE(::lstat(native.constData(), &now), 0);
    QCOMPARE(now.st_mode, was.st_mode);
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(entries(m_dir->path()), withInput);
#endif
}

void TestTimerctlOutputs::sizeLimitKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("html") << "html";
    QTest::newRow("pdf") << "pdf";
}

void TestTimerctlOutputs::sizeLimitKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit per process (Unix)");
#else
    QFETCH(QString, format);
    const QString target = m_dir->filePath(QStringLiteral("sheet.") + format);
    // The existing content is what must survive the failed export, byte for byte.
    QVERIFY(writeAll(target, "the old sheet"));
    ToolRun how;
    how.args = QStringList{"export", m_program, "-o", target};
    // The limit is in bytes and applies only to the tool's process. A write past it fails, and the
    // tool has to report that with code 3.
    how.fileSizeLimit = 1000;  // every sheet is larger
    const ToolResult r = runTool(how);
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("文件超过了允许的大小")), qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("已将程序表导出")));
    // Together with the listing below, this requires that the target is only replaced once the
    // whole sheet is written, and that no partial file is left behind.
    QCOMPARE(readAll(target), QByteArray("the old sheet"));
    QCOMPARE(entries(m_dir->path()),
             (QStringList{"cleared.bin", "program.bin", QStringLiteral("sheet.") + format}));
#endif
}

void TestTimerctlOutputs::importBounded_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("neverShown");
    // One valid row followed by 1 MiB of newlines: the size alone is over the limit, and the
    // message states it in KiB.
    QTest::newRow("over 1 MiB") << QByteArray("行,循环\nL1,1\n") + QByteArray(1024 * 1024, '\n')
                                << "文件超过 1024 KiB" << QString();
    // The cell holds 100000 characters against a limit of 256. Row 2 counts the header as row 1.
    // The neverShown text of 300 sevens checks that the cell is not echoed in full.
    QTest::newRow("a huge cell") << QByteArray("行,循环\nL1,") + QByteArray(100000, '7') + "\n"
                                 << "CSV 第2行：第2栏有 100000 个字符，超过了 256 个字符的上限"
                                 << QString(300, QLatin1Char('7'));
    // The escape and bell bytes must appear as written "\x1b"-style text. A raw ESC anywhere in
    // standard error fails the row.
    QTest::newRow("escape sequence in a cell")
        << QByteArray("行,循环\nL1,\x1b]0;owned\x07\x1b[2J\n") << "\\x1b]0;owned\\x07\\x1b[2J"
        << "\x1b";
    // The explicit length keeps the bytes after the NUL, which a plain C-string constructor would
    // stop at.
    QTest::newRow("NUL in a label")
        << QByteArray("行,循环\nL\0x,1\n", 15) << "L\\x00x" << QString(QChar(0));
    // The message must quote "%1%2" as it stands, so the cell text must not be treated as
    // arguments for QString::arg.
    QTest::newRow("a placeholder in a cell")
        << QByteArray("行,循环\nL1,%1%2\n") << "“%1%2”" << QString();
}

void TestTimerctlOutputs::importBounded()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, says);
    QFETCH(QString, neverShown);
    const QString in = m_dir->filePath(QStringLiteral("in.csv"));
    const QString out = m_dir->filePath(QStringLiteral("out.bin"));
    QVERIFY(writeAll(in, csv));
    // Each CSV is fed twice: once by file name and once through standard input, given as "-".
    for (const bool fromStdin : {false, true}) {
        ToolRun how;
        how.args = QStringList{"import", fromStdin ? QStringLiteral("-") : in, "-o", out};
        if (fromStdin) how.input = csv;
        const ToolResult r = runTool(how);
        QVERIFY2(r.code == 3, qPrintable(describe(r)));
        QVERIFY2(r.err.contains(says), qPrintable(describe(r)));
        if (!neverShown.isEmpty()) QVERIFY2(!r.err.contains(neverShown), qPrintable(describe(r)));
        // Whatever the input, the whole message stays under 2000 characters.
        QVERIFY(r.err.size() < 2000);
        // A refused import writes no settings file at all.
        QVERIFY(!QFileInfo::exists(out));
    }
}

// A platform chosen for windows ("xcb") with no display does not stop the
// PDF: the sheet never needs one.
void TestTimerctlOutputs::pdfWithAPlatformButNoDisplay()
{
    ToolRun how;
    const QString pdf = m_dir->filePath(QStringLiteral("sheet.pdf"));
    how.args = QStringList{"export", m_program, "-o", pdf};
    // The xcb platform is forced while both display variables are removed from the child's
    // environment.
    how.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    how.env.remove(QStringLiteral("DISPLAY"));
    how.env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const ToolResult r = runTool(how);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QVERIFY(readAll(pdf).startsWith("%PDF-"));
}

// Names a file, a folder or an argument can have on a Unix system, and how
// they are shown.
void TestTimerctlOutputs::hostileNames_data()
{
    // The shared fixture adds the "name" and "shown" columns: a name as given, and the escaped
    // form the tool must print.
    addHostileNameRows();
}

// Every place a command shows a name it was given or found: the name is
// shown escaped, and nothing of it reaches standard output or standard error
// raw.
void TestTimerctlOutputs::hostileNames()
{
#ifndef Q_OS_UNIX
    QSKIP("these names are Unix file names");
#else
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString dir = m_dir->path() + QLatin1Char('/');
    // The name is used inside a file name, so it is joined to the temporary folder and can carry
    // none of that folder's own characters.
    const QString bin = dir + name + QStringLiteral(".bin");
    QVERIFY(QFile::copy(m_cleared, bin));
    // A device reached through the ports folder: a pipe under the name.
    const QString ports = dir + QStringLiteral("ports");
    QVERIFY(QDir().mkpath(ports));
    const QString fifo = ports + QLatin1Char('/') + name;
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // COM4 in the ports folder is a link to the FIFO. The tool then reports the link target, so
    // the name appears in the ports and download messages, and the FIFO is not a serial port.
    QVERIFY(QFile::link(fifo, ports + QStringLiteral("/COM4")));
    // A ports folder that cannot be made: a regular file is on its way.
    const QString unmakeable = m_cleared + QLatin1Char('/') + name;

    // Each case gives the tool and its arguments, the expected exit code, the stream that carries
    // the message, and the text with the escaped name in it.
    struct Case {
        QString tool;
        QStringList args;
        int code;
        bool onStdout;
        QString says;
    };
    const QList<Case> cases{
        {"timerctl",
         {"check", bin, m_cleared},
         0,
         true,
         dir + shown + QStringLiteral(".bin：【确认提示！】")},
        {"timerctl",
         {"check", dir + name + QStringLiteral(".missing.bin")},
         3,
         false,
         QStringLiteral("文件：") + dir + shown + QStringLiteral(".missing.bin\n")},
        {"timerctl", {"show", bin}, 0, true, QStringLiteral("文件：") + dir + shown + ".bin\n"},
        {"timerctl",
         {"export", bin, "--format", "html"},
         0,
         true,
         QStringLiteral("程序表：") + shown + QStringLiteral(".bin</h3>")},
        {"timerctl",
         {"export", m_cleared, "-o", dir + name + QStringLiteral(".csv")},
         0,
         true,
         QStringLiteral("已将程序表导出到 ") + dir + shown + QStringLiteral(".csv\n")},
        {"timerctl",
         {"import", dir + name + QStringLiteral(".missing.csv"), "-o", dir + "out.bin"},
         3,
         false,
         QStringLiteral("未能读取 CSV 文件“") + dir + shown + QStringLiteral(".missing.csv”")},
        {"timerctl",
         {"ports", "--ports", dir + name},
         0,
         true,
         QStringLiteral("端口文件夹：") + dir + shown + QStringLiteral("（不存在）\n")},
        {"timerctl", {"ports", "COM4", "--ports", ports}, 4, true, ports + "/" + shown + " "},
        {"timerctl", {"ports", name}, 2, false, QStringLiteral("串口“") + shown + "”应为"},
        {"timerctl",
         {"download", m_cleared, "--port", "COM4", "--ports", ports},
         4,
         false,
         QStringLiteral("COM4（") + ports + "/" + shown + QStringLiteral("）：不是串口")},
        {"timerctl",
         {"show", "--" + name, m_cleared},
         2,
         false,
         QStringLiteral("未知的选项“--") + shown + "”"},
        {"timerctl",
         {"simulate", "--ports", unmakeable},
         4,
         false,
         QStringLiteral("无法建立端口文件夹 ") + m_cleared + "/" + shown + "\n"},
        {"vcontroller",
         {"--ports", unmakeable},
         4,
         false,
         QStringLiteral("无法建立端口文件夹 ") + m_cleared + "/" + shown + "\n"},
        {"vcontroller", {name}, 2, false, QStringLiteral("多余的参数“") + shown + "”"},
    };
    for (const Case &c : cases) {
        ToolRun how;
        how.tool = c.tool;
        how.args = c.args;
        const ToolResult r = runTool(how);
        // A failing case prints the command line with the tool's result, so the report shows which
        // of the fourteen cases broke.
        const QString what = c.tool + QLatin1Char(' ') + c.args.join(QLatin1Char(' ')) +
                             QLatin1Char('\n') + describe(r);
        QVERIFY2(r.code == c.code, qPrintable(what));
        QVERIFY2((c.onStdout ? r.out : r.err).contains(c.says), qPrintable(what));
        // Both streams are checked for raw controls, not only the one that carries the expected
        // message.
        QVERIFY2(rawControl(r.out).isNull() && rawControl(r.err).isNull(), qPrintable(what));
    }
#endif
}

// The reasons the system gives are said in Chinese, its own words beside.
void TestTimerctlOutputs::causesInChinese_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<QString>("says");
    // The system's words come from std::strerror at test time and are decoded as the locale's
    // encoding, so they match whatever language the C library speaks here.
    QTest::newRow("standard output full")
        << QStringList{"export", "%1"} << "/dev/full"
        << QStringLiteral("写入标准输出时出错：磁盘空间不足（%1），输出不完整。")
               .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QTest::newRow("CSV is a folder")
        << QStringList{"import", "%d", "-o", "%d/x.bin"} << QString()
        << QStringLiteral("未能读取 CSV 文件“%d”：这是一个文件夹，不是文件");
    // The ".arg" call consumes the "%1" in the expected text when the row is built. Only "%d" is
    // left for the test to replace, while "%1" in the arguments still stands for m_program.
    QTest::newRow("output in a missing folder")
        << QStringList{"export", "%1", "-o", "%d/missing/x.csv"} << QString()
        << QStringLiteral("无法写入文件“%d/missing/x.csv”：文件夹“%d/missing”不存在（%1）")
               .arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void TestTimerctlOutputs::causesInChinese()
{
#ifndef Q_OS_UNIX
    QSKIP("the C library's words are those of a Unix system here");
#else
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(QString, says);
    // Only rows that redirect standard output to a device depend on it existing.
    if (!stdoutFile.isEmpty() && !QFileInfo::exists(stdoutFile)) QSKIP("no such device here");
    for (QString &a : args) {
        a.replace(QLatin1String("%1"), m_program);
        a.replace(QLatin1String("%d"), m_dir->path());
    }
    // The expected text gets the same folder path as the arguments, so the message must name the
    // full path.
    says.replace(QLatin1String("%d"), m_dir->path());
    ToolRun how;
    how.args = args;
    how.stdoutFile = stdoutFile;
    const ToolResult r = runTool(how);
    QVERIFY2(r.code == 3, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(says), qPrintable(describe(r)));
#endif
}

// The sheet is printed with a Chinese font the tool finds by itself (on
// Windows in the system's fonts folder); with none to be found it writes no
// PDF rather than one with no text.
void TestTimerctlOutputs::pdfCarriesItsText_data()
{
    QTest::addColumn<bool>("fonts");
    QTest::newRow("the system's fonts") << true;
    QTest::newRow("no font at all") << false;
}

void TestTimerctlOutputs::pdfCarriesItsText()
{
    QFETCH(bool, fonts);
    ToolRun how;
    const QString pdf = m_dir->filePath(QStringLiteral("sheet.pdf"));
    how.args = QStringList{"export", m_program, "-o", pdf};
    // The tool must find fonts on its own. For the second row the variable is set again, to an
    // empty folder.
    how.env.remove(QStringLiteral("QT_QPA_FONTDIR"));
    if (!fonts) {
        // An empty fonts folder, and a font configuration without folders.
        const QString empty = m_dir->filePath(QStringLiteral("no-fonts"));
        QVERIFY(QDir().mkpath(empty));
        const QString config = m_dir->filePath(QStringLiteral("fonts.conf"));
        // A configuration with no elements lists no font folders, so fontconfig finds no font
        // either.
        QVERIFY(writeAll(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));
        how.env.insert(QStringLiteral("QT_QPA_FONTDIR"), QDir::toNativeSeparators(empty));
        how.env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    }
    const ToolResult r = runTool(how);
    if (fonts) {
        QVERIFY2(r.code == 0, qPrintable(describe(r)));
        const QByteArray bytes = readAll(pdf);
        QVERIFY(bytes.startsWith("%PDF-"));
        // Text: an embedded font, and the map from its glyphs back to characters.
        QVERIFY2(bytes.contains("/FontFile2"), "no font embedded");
        QVERIFY2(bytes.contains("/ToUnicode"), "no text");
    } else {
        QVERIFY2(r.code == 3, qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("无法生成 PDF：找不到能显示中文的字体")),
                 qPrintable(describe(r)));
        QVERIFY(!r.out.contains(QStringLiteral("已将程序表导出")));
        // A missing Chinese font is fatal before any file is written, so no PDF without text can
        // appear.
        QVERIFY(!QFileInfo::exists(pdf));
    }
}

// The test process needs no GUI of its own; the tools run as separate processes with their own
// environment.
QTEST_GUILESS_MAIN(TestTimerctlOutputs)
#include "tst_timerctl_outputs.moc"
