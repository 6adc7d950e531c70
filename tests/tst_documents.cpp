// The documents follow the program: every timerctl command and option that
// --help lists is in the manual page, the reference and the guide, and their
// examples are what timerctl prints for the documents' own example programs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "files/settingsfile.h"
#include "support/fixtures.h"
#include "support/toolprocess.h"

using namespace timer;

namespace {

QString sourceFile(const QString &path)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/../../") + path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// The commands of `timerctl --help`: the first word of each line of the
// list under "命令：".
QStringList helpCommands(const QString &help)
{
    QStringList commands;
    bool inList = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (line == QStringLiteral("命令：")) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (!line.startsWith(QLatin1String("  "))) break;
        commands << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return commands;
}

// The long options a command's --help names.
QStringList longOptions(const QString &help)
{
    QStringList options;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(--[a-z][a-z-]*)")).globalMatch(help);
    while (it.hasNext()) options << it.next().captured(1);
    options.removeDuplicates();
    return options;
}

// What an example shows after "$ command": its indented lines up to the next
// command or the end of the indented block (blank lines inside kept), without
// the indentation.
QString exampleOutput(const QString &document, const QString &command)
{
    const QStringList lines = document.split(QLatin1Char('\n'));
    const int start = lines.indexOf(QStringLiteral("    $ ") + command);
    if (start < 0) return QStringLiteral("<no example \"$ %1\">").arg(command);
    QStringList shown;
    for (int k = start + 1; k < lines.size(); ++k) {
        const QString &line = lines[k];
        if (line.startsWith(QLatin1String("    $ "))) break;
        if (!line.isEmpty() && !line.startsWith(QLatin1String("    "))) break;
        shown << line.mid(4);
    }
    while (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
    return shown.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsAndOptionsAreDocumented_data();
    void commandsAndOptionsAreDocumented();
    void examplesAreWhatTimerctlPrints_data();
    void examplesAreWhatTimerctlPrints();
};

void TestDocuments::commandsAndOptionsAreDocumented_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("manual page") << "packaging/timerctl.1";
    QTest::newRow("reference") << "docs/timerctl.md";
    QTest::newRow("guide") << "docs/guide.md";
}

void TestDocuments::commandsAndOptionsAreDocumented()
{
    QFETCH(QString, document);
    const QString text = sourceFile(document);
    QVERIFY2(!text.isEmpty(), qPrintable(document));
    // A manual page writes a hyphen as \- (and may set an option in bold).
    QString plain = text;
    plain.replace(QLatin1String("\\-"), QLatin1String("-"));
    plain.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));

    const ToolResult all = runTool({QStringLiteral("--help")});
    QCOMPARE(all.code, 0);
    const QStringList commands = helpCommands(all.out);
    QVERIFY2(commands.size() >= 7, qPrintable(all.out));
    QStringList missing;
    for (const QString &command : commands) {
        // "timerctl show" in prose, `show` in Markdown, .BR show in a manual page.
        const QRegularExpression named(
            QStringLiteral("timerctl %1\\b|`%1\\b|^\\.B[IR]? \"?%1\\b").arg(command),
            QRegularExpression::MultilineOption);
        if (!plain.contains(named)) missing << command;
        const ToolResult help = runTool({command, QStringLiteral("--help")});
        QVERIFY2(help.code == 0, qPrintable(describe(help)));
        for (const QString &option : longOptions(help.out))
            if (!plain.contains(option)) missing << command + QLatin1Char(' ') + option;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(document + QStringLiteral(" lacks: ") +
                                           missing.join(QStringLiteral(", "))));
}

namespace {

// The example programs of the documents, in `folder`: the guide's
// demonstration program as 灌装线.bin and program.bin; the same exported,
// edited as a CSV as the guide says (L1's output seconds 5 → 8, X2 back to
// F, port COM1) and imported as 灌装线2.bin and program2.bin; program.csv,
// its export unedited; 旧程序.bin, an older file with 250 hours of delay in
// L3.
bool makeExamples(const QString &folder, QString *error)
{
    const auto run = [&](const QStringList &args, const QString &tool) {
        ToolProcess process(args, tool);
        process.process().setWorkingDirectory(folder);
        const ToolResult r = process.start() ? process.finish() : ToolResult{};
        if (r.code != 0)
            *error = tool + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char('\n') +
                     describe(r);
        return r.code == 0;
    };
    const auto path = [&](const char *name) {
        return QDir(folder).filePath(QString::fromUtf8(name));
    };
    if (!run({QStringLiteral("--demo-file"), QStringLiteral("灌装线.bin")},
             QStringLiteral("screenshots")) ||
        !QFile::copy(path("灌装线.bin"), path("program.bin")) ||
        !run({QStringLiteral("export"), QStringLiteral("program.bin"), QStringLiteral("-o"),
              QStringLiteral("program.csv")},
             QStringLiteral("timerctl")))
        return false;
    QString text = QString::fromUtf8(readAll(path("program.csv")));
    const QList<QPair<QString, QString>> edits{
        {QStringLiteral("\nL1,1,X1,OR,,,,,,0,0,0,0,0,0,5,0,1,,Y1,"),
         QStringLiteral("\nL1,1,X1,OR,,,,,,0,0,0,0,0,0,8,0,1,,Y1,")},
        {QStringLiteral("\n开关类型,F,B,"), QStringLiteral("\n开关类型,F,F,")},
        {QStringLiteral("\n串口,COM3"), QStringLiteral("\n串口,COM1")}};
    for (const auto &[from, to] : edits) {
        if (!text.contains(from)) {
            *error = from + QStringLiteral(" is not in the export:\n") + text;
            return false;
        }
        text.replace(from, to);
    }
    ProgramTable old;
    old.set(Input1, 2, SignalCode::input(1));
    old.set(DelayHour, 2, 250);
    old.set(OutSec, 2, 1);
    old.set(OutputPort, 2, 1);
    return writeAll(path("edited.csv"), text.toUtf8()) &&
           run({QStringLiteral("import"), QStringLiteral("edited.csv"), QStringLiteral("-o"),
                QStringLiteral("program2.bin")},
               QStringLiteral("timerctl")) &&
           QFile::copy(path("program2.bin"), path("灌装线2.bin")) &&
           writeAll(path("旧程序.bin"), settingsFileContent(old, QStringLiteral("COM1")));
}

}  // namespace

void TestDocuments::examplesAreWhatTimerctlPrints_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("command");  // as the example shows it after "$ "
    QTest::newRow("guide: diff") << "docs/guide.md"
                                 << "timerctl diff 灌装线.bin 灌装线2.bin";
    QTest::newRow("guide: check") << "docs/guide.md"
                                  << "timerctl check 旧程序.bin";
    QTest::newRow("reference: show") << "docs/timerctl.md"
                                     << "timerctl show program.bin";
    QTest::newRow("reference: diff") << "docs/timerctl.md"
                                     << "timerctl diff program.bin program2.bin; echo $?";
    QTest::newRow("reference: diff with a CSV") << "docs/timerctl.md"
                                                << "timerctl diff program.bin program.csv; echo $?";
}

// An example in a document shows what timerctl prints for the documents'
// example programs (standard output, then standard error, then the exit code
// when the example echoes it).
void TestDocuments::examplesAreWhatTimerctlPrints()
{
    QFETCH(QString, document);
    QFETCH(QString, command);
    if (!QFileInfo::exists(toolPath(QStringLiteral("screenshots"))))
        QSKIP("the picture maker, which writes the example program, is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY2(makeExamples(dir.path(), &error), qPrintable(error));

    QString line = command;
    const bool echo = line.endsWith(QLatin1String("; echo $?"));
    if (echo) line.chop(int(qstrlen("; echo $?")));
    QStringList args = line.split(QLatin1Char(' '));
    QCOMPARE(args.takeFirst(), QStringLiteral("timerctl"));
    ToolProcess tool(args);
    tool.process().setWorkingDirectory(dir.path());
    QVERIFY(tool.start());
    const ToolResult r = tool.finish();
    QVERIFY2(r.code >= 0, qPrintable(describe(r)));
    QString printed = r.out + r.err;
    if (echo) printed += QString::number(r.code) + QLatin1Char('\n');
    QCOMPARE(exampleOutput(sourceFile(document), command), printed);
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
