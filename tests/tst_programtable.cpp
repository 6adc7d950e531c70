/*
 * Tests the table model's defaults, the item lists that fill its drop-down boxes, the mapping from
 * stored codes to shown texts, and the dsEncrypt scrambler. ResetTable is checked after every row
 * has been filled with other values. The code-to-text rows pin the gaps in the code ranges, where
 * a null string means no item. The scrambler tests cover several things: round trips over every
 * depth, how a depth out of range is normalised in place, the wrap past 255, and the rule that the
 * settings depth never turns any settings character into CR or LF.
 */
#include <QtTest>

#include "files/scrambler.h"
#include "table/programtable.h"

using namespace timer;

class TestProgramTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resetGivesDefaults();
    void listItems_data();
    void listItems();
    void codeTexts_data();
    void codeTexts();
    void scramblerRoundTrip();
    void scramblerDepthNormalisation_data();
    void scramblerDepthNormalisation();
    void scramblerWrap();
    void settingsDepthNeverMakesLineBreaks();
};

void TestProgramTable::resetGivesDefaults()
{
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        t.set(DelayHour, r, 7);
        t.set(LoopCount, r, 99);
        t.setInputType(r, 3);
    }
    // Every row was changed above, so a reset that skipped a row or a column would fail below;
    // LoopCount is the one column whose default is 1.
    t.ResetTable();
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColumnCount; ++c) QCOMPARE(t.get(Column(c), r), c == LoopCount ? 1 : 0);
        QCOMPARE(t.inputType(r), uint8_t(0));
    }
    for (int k = 0; k < SwitchInputCount; ++k)
        QCOMPARE(switchTypeText(t.inputType(k)), QStringLiteral("F"));
    QVERIFY(t.isEmptyLine(0));
}

void TestProgramTable::listItems_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("last");
    QTest::newRow("signal") << signalItems() << 77 << " "
                            << "X1"
                            << "L60";
    QTest::newRow("line") << lineItems() << 61 << " "
                          << "L1"
                          << "L60";
    QTest::newRow("output") << outputItems() << 17 << " "
                            << "Y1"
                            << "Y16";
    // The logic and switch lists have no blank item, so index 0 is already a real choice.
    QTest::newRow("logic") << logicItems() << 2 << "OR"
                           << "AND"
                           << "AND";
    QTest::newRow("mode") << workModeItems() << 8 << " "
                          << "蜂鸣"
                          << "单步";
    QTest::newRow("switch") << switchTypeItems() << 4 << "F"
                            << "B"
                            << "H";
}

void TestProgramTable::listItems()
{
    QFETCH(QStringList, items);
    QFETCH(int, count);
    QCOMPARE(items.size(), count);
    QTEST(items.at(0), "first");
    QTEST(items.at(1), "second");
    QTEST(items.last(), "last");
    QCOMPARE(workModeItems(),
             (QStringList{" ", "蜂鸣", "脉冲", "时钟", "计数", "全停", "暂停", "单步"}));
    // Item indexes run without gaps: after the blank item and X1 to X16, L1 follows at index 17.
    // The signal codes below differ from these indexes.
    QCOMPARE(signalItems().at(16), QStringLiteral("X16"));
    QCOMPARE(signalItems().at(17), QStringLiteral("L1"));
}

void TestProgramTable::codeTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("signal 0 is the blank item") << signalText(0) << " ";
    QTest::newRow("signal 16") << signalText(16) << "X16";
    QTest::newRow("signal 17 has no item") << signalText(17) << QString();
    // Signal codes 17 to 20 are left unused and L lines start at 21, so Ln has code 20 + n; for
    // example, L60 is 80.
    QTest::newRow("signal 20 is not L0") << signalText(20) << QString();
    QTest::newRow("signal 21 is L1") << signalText(21) << "L1";
    QTest::newRow("signal 27 is L7") << signalText(SignalCode::line(7)) << "L7";
    QTest::newRow("signal 80 is L60") << signalText(80) << "L60";
    QTest::newRow("signal 81 has no item") << signalText(81) << QString();
    QTest::newRow("line 7 is L7") << lineText(7) << "L7";
    QTest::newRow("line 61 has no item") << lineText(61) << QString();
    QTest::newRow("output 16") << outputText(16) << "Y16";
    QTest::newRow("output 17") << outputText(17) << QString();
    QTest::newRow("mode pulse") << workModeText(ModePulse) << "脉冲";
    QTest::newRow("switch H") << switchTypeText(SwitchHigh) << "H";
}

void TestProgramTable::codeTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // QCOMPARE treats a null and an empty QString as equal, so nullness is compared on its own to
    // tell "no item" from a text.
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual, expected);
}

void TestProgramTable::scramblerRoundTrip()
{
    dsEncrypt s;
    QByteArray all;
    for (int c = 0; c < 255; ++c) all.append(char(c));
    for (int16_t d = 1; d <= 254; ++d) {
        // Encode and Decode take the depth by reference and may rewrite it, so each call gets its
        // own copy.
        int16_t e = d, f = d;
        const QByteArray scrambled = s.Encode(all, e);
        QCOMPARE(scrambled.size(), all.size());
        QVERIFY(!scrambled.contains('\0'));
        QCOMPARE(s.Decode(scrambled, f), all);
    }
    int16_t d = 5;
    // With empty input, the result is empty and the depth stays as given.
    QCOMPARE(s.Encode(QByteArray(), d), QByteArray());
    QCOMPARE(s.Decode(QByteArray(), d), QByteArray());
    QCOMPARE(d, int16_t(5));
    // Order is kept: each position holds the shifted character of that position.
    QCOMPARE(s.Encode("ABC", d), QByteArray("FGH"));
}

void TestProgramTable::scramblerDepthNormalisation_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("sameAs");
    // A depth of 0 falls back to DefaultDepth, and anything above 254 is clamped to 254.
    QTest::newRow("0 is the default") << 0 << int(dsEncrypt::DefaultDepth);
    QTest::newRow("255 is 254") << 255 << 254;
    QTest::newRow("1000 is 254") << 1000 << 254;
}

void TestProgramTable::scramblerDepthNormalisation()
{
    QFETCH(int, depth);
    QFETCH(int, sameAs);
    dsEncrypt s;
    // The text holds the kinds of bytes a settings text holds: port name, CR LF, numbers and a
    // minus sign.
    const QByteArray text("COM12\r\n 255 \r\n-1 ");
    int16_t d = int16_t(depth), e = int16_t(sameAs);
    QCOMPARE(s.Encode(text, d), s.Encode(text, e));
    QCOMPARE(int(d), sameAs);  // normalised in place
}

void TestProgramTable::scramblerWrap()
{
    dsEncrypt s;
    int16_t d = 10;
    // 250 + 10 passes 255 and wraps to 5; it comes back as 250.
    QCOMPARE(uint8_t(s.Encode(QByteArray(1, char(250)), d)[0]), uint8_t(5));
    QCOMPARE(uint8_t(s.Decode(QByteArray(1, char(5)), d)[0]), uint8_t(250));
    // 0 and 255 both scramble to the depth; 255 comes back as 0.
    QCOMPARE(uint8_t(s.Encode(QByteArray(1, char(0)), d)[0]), uint8_t(10));
    QCOMPARE(uint8_t(s.Encode(QByteArray(1, char(255)), d)[0]), uint8_t(10));
    // Because 255 decodes to 0, a 255 byte is not restored, which is why scramblerRoundTrip only
    // feeds bytes 0 to 254.
    QCOMPARE(uint8_t(s.Decode(s.Encode(QByteArray(1, char(255)), d), d)[0]), uint8_t(0));
}

void TestProgramTable::settingsDepthNeverMakesLineBreaks()
{
    // Everything a settings text can hold: digits, space, minus, letters, CR, LF.
    QByteArray chars("0123456789 -\r\n");
    for (char c = 'A'; c <= 'Z'; ++c) chars.append(c);
    for (char c = 'a'; c <= 'z'; ++c) chars.append(c);
    dsEncrypt s;
    // For the settings depth, no character that a settings text can contain may scramble to CR or
    // LF.
    int16_t d = SettingsFileDepth;
    const QByteArray scrambled = s.Encode(chars, d);
    QVERIFY(!scrambled.contains('\n'));
    QVERIFY(!scrambled.contains('\r'));
}

// No widgets are made here, so a core application is enough.
QTEST_GUILESS_MAIN(TestProgramTable)
#include "tst_programtable.moc"
