// The documents follow the program: every timerctl command and option that
// --help lists is in the manual page, the reference and the guide, and the
// guide's diff example is what timerctl prints for the guide's own example
// program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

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

// The lines of the guide's example that starts with `command`: the command
// line's indented block, without the indentation and the command itself.
QString exampleOutput(const QString &document, const QString &command)
{
    const QStringList lines = document.split(QLatin1Char('\n'));
    const int start = lines.indexOf(QStringLiteral("    $ ") + command);
    if (start < 0) return QStringLiteral("<no example \"$ %1\">").arg(command);
    QString out;
    for (int k = start + 1; k < lines.size() && lines[k].startsWith(QLatin1String("    ")); ++k)
        out += lines[k].mid(4) + QLatin1Char('\n');
    return out;
}

}  // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsAndOptionsAreDocumented_data();
    void commandsAndOptionsAreDocumented();
    void guideDiffExampleIsWhatTimerctlPrints();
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

// The guide's example program, exported, edited as a CSV (L1's output seconds
// 5 → 8, X2 back to F, port COM1), imported as 灌装线2.bin and compared: what
// the guide shows is what timerctl prints.
void TestDocuments::guideDiffExampleIsWhatTimerctlPrints()
{
    if (!QFileInfo::exists(toolPath(QStringLiteral("screenshots"))))
        QSKIP("the picture maker, which writes the example program, is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto inDir = [&](const QStringList &args, const QString &tool) {
        ToolProcess process(args, tool);
        process.process().setWorkingDirectory(dir.path());
        if (!process.start()) return ToolResult{};
        return process.finish();
    };
    ToolResult r = inDir({QStringLiteral("--demo-file"), QStringLiteral("灌装线.bin")},
                         QStringLiteral("screenshots"));
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    r = inDir({QStringLiteral("export"), QStringLiteral("灌装线.bin"), QStringLiteral("-o"),
               QStringLiteral("灌装线.csv")},
              QStringLiteral("timerctl"));
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    QFile csv(dir.filePath(QStringLiteral("灌装线.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(csv.readAll());
    csv.close();
    const QList<QPair<QString, QString>> edits{
        {QStringLiteral("\nL1,1,X1,OR,,,,,,0,0,0,0,0,0,5,0,1,,Y1,"),
         QStringLiteral("\nL1,1,X1,OR,,,,,,0,0,0,0,0,0,8,0,1,,Y1,")},
        {QStringLiteral("\n开关类型,F,B,"), QStringLiteral("\n开关类型,F,F,")},
        {QStringLiteral("\n串口,COM3"), QStringLiteral("\n串口,COM1")}};
    for (const auto &[from, to] : edits) {
        QVERIFY2(text.contains(from), qPrintable(from + QStringLiteral(" not in\n") + text));
        text.replace(from, to);
    }
    QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write(text.toUtf8());
    csv.close();
    r = inDir({QStringLiteral("import"), QStringLiteral("灌装线.csv"), QStringLiteral("-o"),
               QStringLiteral("灌装线2.bin")},
              QStringLiteral("timerctl"));
    QVERIFY2(r.code == 0, qPrintable(describe(r)));

    r = inDir({QStringLiteral("diff"), QStringLiteral("灌装线.bin"), QStringLiteral("灌装线2.bin")},
              QStringLiteral("timerctl"));
    QVERIFY2(r.code == 1, qPrintable(describe(r)));
    QCOMPARE(exampleOutput(sourceFile(QStringLiteral("docs/guide.md")),
                           QStringLiteral("timerctl diff 灌装线.bin 灌装线2.bin")),
             r.out);
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
