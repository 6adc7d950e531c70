// Keeps the user guide (docs/guide.md) honest: its pictures exist and are
// made by scripts/screenshots.sh, its contents links lead to its headings,
// and every text it quotes from the program (in “…”) is the program's own.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace {

QDir sourceRoot()
{
    return QDir(QStringLiteral(TEST_DATA_DIR "/../.."));
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

QString guide()
{
    return readText(sourceRoot().filePath(QStringLiteral("docs/guide.md")));
}

QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) found << it.next().captured(1);
    return found;
}

// The anchor a Markdown renderer gives a heading: lower case, blanks to
// hyphens, everything but letters, digits, hyphens and underscores dropped.
QString anchorOf(const QString &heading)
{
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
    }
    return anchor;
}

bool hasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

}  // namespace

class TestGuide : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void picturesExistAndAreMadeByTheScript();
    void contentsLinksLeadToHeadings();
    void quotedTextsAreTheProgramsOwn();
    void helpDocumentSpeaksToTheOperator_data();
    void helpDocumentSpeaksToTheOperator();
};

void TestGuide::initTestCase()
{
    QVERIFY2(!guide().isEmpty(), "docs/guide.md is missing or empty");
}

void TestGuide::picturesExistAndAreMadeByTheScript()
{
    const QStringList pictures = matches(guide(), QStringLiteral("!\\[[^\\]]*\\]\\(([^)#]+)\\)"));
    QVERIFY(pictures.size() >= 5);
    const QString makers =
        readText(sourceRoot().filePath(QStringLiteral("tools/screenshots/main.cpp"))) +
        readText(sourceRoot().filePath(QStringLiteral("scripts/screenshots.sh")));
    QStringList wrong;
    for (const QString &name : pictures) {
        const QImage image(sourceRoot().filePath(QStringLiteral("docs/") + name));
        if (image.isNull()) wrong << name + QStringLiteral(": not a readable picture in docs/");
        // Two pictures come from the package checks: the program started from its
        // menu entry on Debian, and the Windows build started from its Start-menu entry.
        const bool fromPackageCheck =
            name == QStringLiteral("installed.png") || name == QStringLiteral("windows.png");
        if (!fromPackageCheck && !makers.contains(name))
            wrong << name + QStringLiteral(": not made by scripts/screenshots.sh");
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestGuide::contentsLinksLeadToHeadings()
{
    const QString text = guide();
    QStringList anchors;
    for (const QString &heading : matches(text, QStringLiteral("(?m)^#{1,6} (.+)$")))
        anchors << anchorOf(heading);
    const QStringList links = matches(text, QStringLiteral("\\]\\(#([^)]+)\\)"));
    QVERIFY(!links.isEmpty());
    QStringList wrong;
    for (const QString &link : links)
        if (!anchors.contains(link)) wrong << link;
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("no heading for: ") + wrong.join(QStringLiteral(", "))));
}

// Quoted Chinese texts are captions, messages, titles, tool tips and list
// items; each must stand in the program's sources (the window's or
// timerctl's). A message about a line is quoted with its line number, which
// the program adds at run time.
void TestGuide::quotedTextsAreTheProgramsOwn()
{
    QString sources;
    for (const QString &folder : {QStringLiteral("src"), QStringLiteral("tools/timerctl")}) {
        QDirIterator it(sourceRoot().filePath(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) sources += readText(it.next());
    }
    QVERIFY(sources.size() > 10000);

    const QRegularExpression lineNumber(QStringLiteral("^第\\d+"));
    QStringList wrong;
    int checked = 0;
    for (QString quote : matches(guide(), QStringLiteral("“([^”]+)”"))) {
        if (!hasChinese(quote)) continue;  // X1, OR, COM3, Com 3: built from numbers
        quote.remove(lineNumber);
        ++checked;
        if (!sources.contains(quote)) wrong << quote;
    }
    QVERIFY(checked > 50);
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("not in the program: ") +
                                         wrong.join(QStringLiteral(" | "))));
}

// The help documents (jpkgy.htm, and qsx.pdf printed from it) are for the
// operator: how to use the program, not how to build it.
void TestGuide::helpDocumentSpeaksToTheOperator_data()
{
    QTest::addColumn<QString>("word");
    for (const char *word :
         {"scripts/", "build/", "build\\", "bin/", "cmake", "ninja", "src/", "tools/", "help/",
          "git ", "README", "run.sh", ".cpp", "ctest", "helpdoc", "vcontroller"})
        QTest::newRow(word) << QString::fromLatin1(word);
}

void TestGuide::helpDocumentSpeaksToTheOperator()
{
    QFETCH(QString, word);
    const QString help = readText(sourceRoot().filePath(QStringLiteral("help/jpkgy.htm")));
    QVERIFY(help.contains(QStringLiteral("使用说明")));
    QVERIFY2(!help.contains(word, Qt::CaseInsensitive), qPrintable(word));
}

QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
