// Outside text as the program shows it: names, paths and cells with escape
// sequences, direction marks and other control characters are shown as codes,
// Chinese and other text as it is.
#include <QtTest>

#include "table/displaytext.h"

using namespace timer;

class TestDisplayText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escaped_data();
    void escaped();
    void hostileText_data();
    void hostileText();
    void cutKeepsCharactersWhole();
    void messageKeepsItsLines();
    void html();
};

void TestDisplayText::escaped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("COM3") << "COM3";
    // ESC and BEL are shown as \x with two lowercase hex digits, so the sequence prints as plain
    // text.
    QTest::newRow("escape sequence") << QByteArray("\x1b]0;owned\x07") << "\\x1b]0;owned\\x07";
    // NUL gets the \x form, while CR and LF get their short forms \r and \n.
    QTest::newRow("NUL and line ends") << QByteArray("a\0b\r\n", 5) << "a\\x00b\\r\\n";
    QTest::newRow("Chinese kept") << QByteArray("串口") << "串口";
    // The bytes are read as UTF-8 first, so the two bytes C2 9B become one control character,
    // shown as \x9b.
    QTest::newRow("C1 control") << QByteArray(
                                       "\xc2\x9b"
                                       "31m")
                                << "\\x9b31m";
    // Bytes that are not valid UTF-8 are shown one by one in the \x form.
    QTest::newRow("not UTF-8") << QByteArray("\xba\xcb") << "\\xba\\xcb";
    // Without a limit argument the text is cut at 40 characters with an ellipsis added: 100 x's
    // give 40 x's and "…".
    QTest::newRow("cut") << QByteArray(100, 'x')
                         << QString(40, QLatin1Char('x')) + QStringLiteral("…");
}

void TestDisplayText::escaped()
{
    QFETCH(QByteArray, text);
    QTEST(escapedForMessage(text), "shown");
}

// Names a file, a folder or an argument can have on a Unix system.
void TestDisplayText::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clear screen") << QStringLiteral("a\x1b[2Jb.bin") << "a\\x1b[2Jb.bin";
    QTest::newRow("clipboard OSC 52")
        << QStringLiteral("\x1b]52;c;b3duZWQ=\x07.bin") << "\\x1b]52;c;b3duZWQ=\\x07.bin";
    // Characters above 0xFF get four hex digits: U+202E shows as \x202e.
    QTest::newRow("right-to-left override")
        << QStringLiteral("x\u202Egpj.bin") << "x\\x202egpj.bin";
    QTest::newRow("isolates") << QStringLiteral("\u2066x\u2067y\u2068z\u2069.bin")
                              << "\\x2066x\\x2067y\\x2068z\\x2069.bin";
    QTest::newRow("marks") << QStringLiteral("a\u200Eb\u200Fc\u061C") << "a\\x200eb\\x200fc\\x061c";
    QTest::newRow("embeddings") << QStringLiteral("\u202A\u202B\u202C\u202D")
                                << "\\x202a\\x202b\\x202c\\x202d";
    QTest::newRow("newline") << QStringLiteral("a\nb.bin") << "a\\nb.bin";
    QTest::newRow("tab") << QStringLiteral("a\tb.bin") << "a\\tb.bin";
    QTest::newRow("DEL") << QStringLiteral(
                                "a\x7f"
                                "b")
                         << "a\\x7fb";
    QTest::newRow("C1 CSI") << QStringLiteral("a\u009b31m") << "a\\x9b31m";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029") << "a\\x2028b\\x2029";
    // A lone surrogate is shown as its code, not dropped or replaced.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << "\\xd800x";
    QTest::newRow("Chinese and symbols kept") << QStringLiteral("程序表（第1版）—“备份”.bin")
                                              << QStringLiteral("程序表（第1版）—“备份”.bin");
    QTest::newRow("emoji kept") << QStringLiteral("\U0001F600.bin")
                                << QStringLiteral("\U0001F600.bin");
    // The backslash is not doubled, which is why escaped text passes through escapedMessage
    // unchanged.
    QTest::newRow("backslash kept") << QStringLiteral("C:\\x1b") << "C:\\x1b";
}

void TestDisplayText::hostileText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(escapedForMessage(text, NoLimit), shown);
    // shownPath gives the same result as the uncut escape on every row here.
    QCOMPARE(shownPath(text), shown);
    // Escaped text passes through again unchanged.
    QCOMPARE(escapedMessage(shown), shown);
}

void TestDisplayText::cutKeepsCharactersWhole()
{
    // The cut counts characters: a character outside the basic plane is one.
    const QString faces = QStringLiteral("\U0001F600").repeated(5);
    // A limit of 3 on five emoji keeps three whole emoji and adds the ellipsis, splitting no
    // surrogate pair; a limit of 5 equals the length, so nothing is cut.
    QCOMPARE(escapedForMessage(faces, 3),
             QStringLiteral("\U0001F600").repeated(3) + QStringLiteral("…"));
    QCOMPARE(escapedForMessage(faces, 5), faces);
    QCOMPARE(escapedForMessage(QString(100, QLatin1Char('x')), NoLimit),
             QString(100, QLatin1Char('x')));
    // The byte-array overload also honours NoLimit.
    QCOMPARE(escapedForMessage(QByteArray(100, 'y'), NoLimit), QString(100, QLatin1Char('y')));
}

void TestDisplayText::messageKeepsItsLines()
{
    const QString message =
        QStringLiteral("未能打开指定的设置文件！\n文件：a\u202Eb\x1b[2J\r\n原因：文件不存在。");
    // The real line breaks are kept, but the CR before one is escaped: \r\n becomes \r followed by
    // a real newline.
    QCOMPARE(
        escapedMessage(message),
        QStringLiteral("未能打开指定的设置文件！\n文件：a\\x202eb\\x1b[2J\\r\n原因：文件不存在。"));
}

void TestDisplayText::html()
{
    // The HTML characters <, >, & and " become entities, and control characters are still escaped
    // as in plain messages.
    QCOMPARE(escapedForHtml(QStringLiteral("<b>a&\"b\"</b>\x1b[2J\u202E.bin")),
             QStringLiteral("&lt;b&gt;a&amp;&quot;b&quot;&lt;/b&gt;\\x1b[2J\\x202e.bin"));
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
