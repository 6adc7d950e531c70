// Page binding without widgets: the conversions of the box texts, and
// storePage / showPage on a VisiblePage.
#include <QtTest>

#include "support/fixtures.h"

#include "table/pagebinding.h"

using namespace timer;

// Lets the data tables carry optional numbers through addColumn, QFETCH and QTEST, where an empty
// optional means the text cannot be stored.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

}  // namespace

// Each conversion has a _data table whose rows QTest runs one at a time through the slot of the
// same name; the later slots build a VisiblePage by hand and pass it through storePage and
// showPage against a ProgramTable.
class TestPageBinding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundHalfEven_data();
    void roundHalfEven();
    void strictNumber_data();
    void strictNumber();
    void tenthRoundedDown_data();
    void tenthRoundedDown();
    void lenientNumber_data();
    void lenientNumber();
    void numberText_data();
    void numberText();
    void itemNumber_data();
    void itemNumber();
    void loopCount_data();
    void loopCount();
    void listBoxCodes_data();
    void listBoxCodes();
    void choices_data();
    void choices();

    void startUpBoxesStoreDefaultLines();
    void storeEdgeCases();
    void unstorableNumberKeepsValue_data();
    void unstorableNumberKeepsValue();
    void showPage4();
    void switchTypesWhateverThePage();
    void showThenStoreKeepsEveryValidCode();
    void codesWithoutItemSurviveShowAndStore();
    void tenthsLoseTheirUnits();
};

// Halves go to the even neighbour on both sides of zero (12.5 to 12, 13.5 to 14, -2.5 to -2), and
// every other fraction goes to the nearest whole number.
void TestPageBinding::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("12.5 to even 12") << 12.5 << 12.0;
    QTest::newRow("13.5 to even 14") << 13.5 << 14.0;
    QTest::newRow("0.5 to 0") << 0.5 << 0.0;
    QTest::newRow("12.4") << 12.4 << 12.0;
    QTest::newRow("12.6") << 12.6 << 13.0;
    QTest::newRow("-2.5 to -2") << -2.5 << -2.0;
    QTest::newRow("-3.5 to -4") << -3.5 << -4.0;
    QTest::newRow("-0.4") << -0.4 << 0.0;
}

void TestPageBinding::roundHalfEven()
{
    QFETCH(double, value);
    // QTEST compares the result with the row's "rounded" column.
    QTEST(timer::roundHalfEven(value), "rounded");
}

void TestPageBinding::strictNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("value");
    const std::optional<int> none;
    QTest::newRow("0") << "0" << std::optional<int>(0);
    QTest::newRow("255") << "255" << std::optional<int>(255);
    QTest::newRow("256 too big") << "256" << none;
    QTest::newRow("blanks around") << "  12 " << std::optional<int>(12);
    QTest::newRow("12.5 half to even") << "12.5" << std::optional<int>(12);
    QTest::newRow("13.5 half to even") << "13.5" << std::optional<int>(14);
    QTest::newRow("255.5 rounds out of range") << "255.5" << none;
    QTest::newRow("254.5 stays") << "254.5" << std::optional<int>(254);
    QTest::newRow("-1") << "-1" << none;
    QTest::newRow("-0.4 rounds to 0") << "-0.4" << std::optional<int>(0);
    QTest::newRow("plus sign") << "+7" << std::optional<int>(7);
    QTest::newRow("leading zeros") << "007" << std::optional<int>(7);
    QTest::newRow("point first") << ".6" << std::optional<int>(1);
    QTest::newRow("point last") << "9." << std::optional<int>(9);
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blank") << " " << none;
    QTest::newRow("letters") << "abc" << none;
    QTest::newRow("number then letters") << "1abc" << none;
    QTest::newRow("two numbers") << "1 2" << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("exponent") << "1e2" << none;
    QTest::newRow("sign only") << "-" << none;
    QTest::newRow("point only") << "." << none;
    // Four hundred nines must be refused, not wrapped or overflowed into a small number.
    QTest::newRow("very long") << QString(400, u'9') << none;
}

void TestPageBinding::strictNumber()
{
    QFETCH(QString, text);
    QTEST(timer::strictNumber(text), "value");
}

// Milliseconds typed in a box become tens of milliseconds: the fraction and the units digit are
// dropped (125.9 to 12), and the result must fit 0..255, so 2559 gives 255 and 2560 is refused.
void TestPageBinding::tenthRoundedDown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("value");
    const std::optional<int> none;
    QTest::newRow("950 ms") << "950" << std::optional<int>(95);
    QTest::newRow("125 loses its units") << "125" << std::optional<int>(12);
    QTest::newRow("9 gives 0") << "9" << std::optional<int>(0);
    QTest::newRow("0") << "0" << std::optional<int>(0);
    QTest::newRow("37 pulse group") << "37" << std::optional<int>(3);
    QTest::newRow("fraction") << "125.9" << std::optional<int>(12);
    QTest::newRow("blanks") << " 30 " << std::optional<int>(3);
    QTest::newRow("2559 is 255") << "2559" << std::optional<int>(255);
    QTest::newRow("2560 too big") << "2560" << none;
    QTest::newRow("negative") << "-5" << none;
    QTest::newRow("letters after") << "12x" << none;
    QTest::newRow("empty") << "" << none;
}

void TestPageBinding::tenthRoundedDown()
{
    QFETCH(QString, text);
    QTEST(timer::tenthRoundedDown(text), "value");
}

// Unlike strictNumber, only the number at the start is read and the rest is ignored; text with no
// number gives 0, an exponent is not read (1e5 gives 1), and the size is capped at 1e15 on both
// sides.
void TestPageBinding::lenientNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("number then letters") << "12abc" << 12.0;
    QTest::newRow("1abc") << "1abc" << 1.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("fraction") << "1.5x" << 1.5;
    QTest::newRow("leading blanks") << "  7" << 7.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("no exponent") << "1e5" << 1.0;
    QTest::newRow("huge") << QString(30, u'9') << 1e15;
    QTest::newRow("huge negative") << "-" + QString(400, u'9') << -1e15;
}

void TestPageBinding::lenientNumber()
{
    QFETCH(QString, text);
    QTEST(timer::lenientNumber(text), "value");
}

// Texts are plain decimals with no exponent, and minus zero is written as 0.
void TestPageBinding::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 7.0 << "7";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("minus zero") << -0.0 << "0";
    QTest::newRow("negative") << -3.0 << "-3";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("tiny fraction has no exponent") << 1e-7 << "0.0000001";
    QTest::newRow("limit") << -1e15 << "-1000000000000000";
}

void TestPageBinding::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(timer::numberText(value), text);
    // Reading the text back gives the same number, so the caps settle at once.
    QCOMPARE(timer::numberText(timer::lenientNumber(text)), text);
}

// The number after an item's letter; texts with no number, such as a blank or AND, give 0.
void TestPageBinding::itemNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("X7") << "X7" << 7;
    QTest::newRow("L60") << "L60" << 60;
    QTest::newRow("Y16") << "Y16" << 16;
    QTest::newRow("L1") << "L1" << 1;
    QTest::newRow("blank item") << " " << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("AND") << "AND" << 0;
}

void TestPageBinding::itemNumber()
{
    QFETCH(QString, text);
    QTEST(timer::itemNumber(text), "number");
}

// Read leniently and rounded half to even like the other numbers, but any signed 32-bit value is
// accepted; empty text or letters store 0, and only values outside 32 bits give no value.
void TestPageBinding::loopCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int32_t>>("value");
    QTest::newRow("1") << "1" << std::optional<int32_t>(1);
    QTest::newRow("1abc") << "1abc" << std::optional<int32_t>(1);
    QTest::newRow("empty stores 0") << "" << std::optional<int32_t>(0);
    QTest::newRow("letters store 0") << "x" << std::optional<int32_t>(0);
    QTest::newRow("2.5 half to even") << "2.5" << std::optional<int32_t>(2);
    QTest::newRow("3.5 half to even") << "3.5" << std::optional<int32_t>(4);
    QTest::newRow("negative") << "-7" << std::optional<int32_t>(-7);
    QTest::newRow("65535") << "65535" << std::optional<int32_t>(65535);
    QTest::newRow("largest") << "2147483647" << std::optional<int32_t>(2147483647);
    QTest::newRow("beyond 32 bits") << "2147483648" << std::optional<int32_t>();
    QTest::newRow("below 32 bits") << "-2147483649" << std::optional<int32_t>();
}

void TestPageBinding::loopCount()
{
    QFETCH(QString, text);
    QTEST(loopCountFromText(text), "value");
}

// The code for a chosen item depends on the column: in the signal lists X items keep their number
// and L items add 20 (L12 is 32, L60 is 80), while the row lists store the line number itself.
void TestPageBinding::listBoxCodes_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int32_t>>("code");
    auto row = [](const char *name, Column c, const char *text, std::optional<int32_t> code) {
        QTest::newRow(name) << int(c) << QString::fromUtf8(text) << code;
    };
    row("Input1 L12 is 32", Input1, "L12", 32);
    row("Input1 X12 is 12", Input1, "X12", 12);
    row("Input1 blank is 0", Input1, " ", 0);
    row("Input2 L60 is 80", Input2, "L60", 80);
    row("StopSource L1 is 21", StopSource, "L1", 21);
    row("TriggerRow L12 is 12", TriggerRow, "L12", 12);
    row("StartRow blank", StartRow, " ", 0);
    row("AbortRow L60", AbortRow, "L60", 60);
    row("OutputPort Y16", OutputPort, "Y16", 16);
    row("Logic OR", Logic, "OR", 0);
    row("Logic AND", Logic, "AND", 1);
    row("WorkMode blank", WorkMode, " ", ModeNone);
    row("WorkMode pulse", WorkMode, "脉冲", ModePulse);
    row("WorkMode single step", WorkMode, "单步", ModeSingleStep);
    row("WorkMode not an item keeps", WorkMode, "时间", std::nullopt);
}

void TestPageBinding::listBoxCodes()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    // Every row uses index 0 whatever the text, so the expected codes show the code is taken from
    // the item's text, not its index.
    const Choice chosen{0, text};
    QTEST(codeFromChoice(Column(column), chosen), "code");
    // No item selected keeps the column, whatever the box.
    QCOMPARE(codeFromChoice(Column(column), Choice::none()), std::optional<int32_t>());
}

// In the signal lists the blank and X1..X16 fill indexes 0..16 and L1..L60 follow at 17..76, so
// code 21 is at index 17 and 80 at 76; codes 17..20 and those above 80 get index -1 and empty
// text.
void TestPageBinding::choices_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    auto row = [](const char *name, Column c, int code, int index, const char *text) {
        QTest::newRow(name) << int(c) << code << index << QString::fromUtf8(text);
    };
    row("signal 0", Input1, 0, 0, " ");
    row("signal 16", Input1, 16, 16, "X16");
    row("signal 17 has no item", Input1, 17, -1, "");
    row("signal 20 has no item", Input2, 20, -1, "");
    row("signal 21", StopSource, 21, 17, "L1");
    row("signal 80", Input1, 80, 76, "L60");
    row("signal 81 has no item", Input1, 81, -1, "");
    row("line 60", TriggerRow, 60, 60, "L60");
    row("line 61 has no item", StartRow, 61, -1, "");
    row("output 16", OutputPort, 16, 16, "Y16");
    row("output 17 has no item", OutputPort, 17, -1, "");
    row("logic 1", Logic, 1, 1, "AND");
    row("logic 2 has no item", Logic, 2, -1, "");
    row("mode 3", WorkMode, 3, 3, "时钟");
    row("mode 8 has no item", WorkMode, 8, -1, "");
}

void TestPageBinding::choices()
{
    QFETCH(int, column);
    QFETCH(int, code);
    QFETCH(int, index);
    QFETCH(QString, text);
    const Choice choice = choiceFor(Column(column), code);
    QCOMPARE(choice.index, index);
    QCOMPARE(choice.text, text);
    // Only codes with an item can round-trip back through codeFromChoice.
    if (index >= 0) {
        QCOMPARE(columnItems(Column(column)).at(index), text);
        QCOMPARE(codeFromChoice(Column(column), choice), std::optional<int32_t>(code));
    }
}

// The boxes as they start stand for a default line, so storing them on any page leaves a default
// table unchanged.
void TestPageBinding::startUpBoxesStoreDefaultLines()
{
    for (int page = 0; page < PageCount; ++page) {
        ProgramTable table;
        storePage(startUpPage(), page, table);
        QCOMPARE(table, ProgramTable());
    }
}

// Page index 3 holds rows 30..39, so lines[2] is row 32 and lines[3] row 33.
void TestPageBinding::storeEdgeCases()
{
    VisiblePage page = startUpPage();
    VisibleLine &line = page.lines[2];
    line.list(Input1) = choiceFor(Input1, 32);
    QCOMPARE(line.list(Input1).text, QStringLiteral("L12"));
    line.list(Input2) = Choice{12, QStringLiteral("X12")};
    line.list(StopSource) = Choice{0, QStringLiteral(" ")};
    line.list(TriggerRow) = Choice{12, QStringLiteral("L12")};
    line.timers[3] = QStringLiteral("950");
    line.timers[7] = QStringLiteral("125");
    line.loopCount = QStringLiteral("1abc");
    line.powerOn = Tick::Ticked;
    page.lines[3].loopCount = QString();

    ProgramTable table;
    // A value already there before the store, so the expected 0 shows a blank item overwrites it
    // instead of keeping it.
    table.set(StopSource, 32, 5);
    storePage(page, 3, table);
    QCOMPARE(table.get(Input1, 32), 32);
    QCOMPARE(table.get(Input2, 32), 12);
    QCOMPARE(table.get(StopSource, 32), 0);
    QCOMPARE(table.get(TriggerRow, 32), 12);
    // Timer box 3 holds 950 ms, stored as 95; box 7 holds 125, stored as 12, and so shown back as
    // 120 below.
    QCOMPARE(table.get(DelayTenMs, 32), 95);
    QCOMPARE(table.get(OutTenMs, 32), 12);
    QCOMPARE(table.get(LoopCount, 32), 1);
    QCOMPARE(table.get(PowerOnStart, 32), 1);
    // The empty loop box on the next line stores 0 and is shown back as "0".
    QCOMPARE(table.get(LoopCount, 33), 0);
    QCOMPARE(table.get(WorkMode, 32), ModeNone);

    VisiblePage shown;
    showPage(table, 3, shown);
    QCOMPARE(shown.lines[2].timers[3], QStringLiteral("950"));
    QCOMPARE(shown.lines[2].timers[7], QStringLiteral("120"));
    QCOMPARE(shown.lines[2].loopCount, QStringLiteral("1"));
    QCOMPARE(shown.lines[3].loopCount, QStringLiteral("0"));
}

// Each row names a timer box, 0..7, and text storePage cannot take for it.
void TestPageBinding::unstorableNumberKeepsValue_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 0 << "";
    QTest::newRow("not a number") << 1 << "abc";
    QTest::newRow("number then letters") << 2 << "12abc";
    QTest::newRow("negative") << 4 << "-3";
    QTest::newRow("above 255") << 5 << "256";
    QTest::newRow("ms above 2559") << 3 << "2560";
    QTest::newRow("ms negative") << 7 << "-10";
    QTest::newRow("ms not a number") << 7 << "x";
}

void TestPageBinding::unstorableNumberKeepsValue()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    ProgramTable table;
    // Row 15 is page index 1, slot 5, matching lines[5] below; its preset 5 must survive the bad
    // text.
    table.set(timerColumn(box), 15, 5);
    VisiblePage page;
    showPage(table, 1, page);
    page.lines[5].timers[box] = text;
    page.lines[6].timers[box] = QStringLiteral("40");
    storePage(page, 1, table);
    QCOMPARE(table.get(timerColumn(box), 15), 5);
    // The neighbouring line shows that the rest of the page is still stored: 40 stays 40, or
    // becomes 4 in the boxes that hold tens of milliseconds.
    QCOMPARE(table.get(timerColumn(box), 16), isTenMsBox(box) ? 4 : 40);
}

// Page index 3 is shown as page "4" with lines numbered 31..40, and the tens-of-milliseconds
// columns are shown multiplied by ten.
void TestPageBinding::showPage4()
{
    const ProgramTable table = variedTable();
    VisiblePage page;
    showPage(table, 3, page);
    QCOMPARE(page.pageNumber, QStringLiteral("4"));
    QCOMPARE(page.lines[0].lineNumber, QStringLiteral("31"));
    QCOMPARE(page.lines[9].lineNumber, QStringLiteral("40"));
    const VisibleLine &l31 = page.lines[0];
    QCOMPARE(l31.timers[0], QString::number(table.get(DelayHour, 30)));
    QCOMPARE(l31.timers[3], QString::number(table.get(DelayTenMs, 30) * 10));
    QCOMPARE(l31.list(Input2).text, QStringLiteral("L30"));
    QCOMPARE(l31.list(StartRow).text, QStringLiteral("L30"));
    QCOMPARE(l31.list(AbortRow).text, QStringLiteral("L30"));
    QCOMPARE(l31.list(WorkMode).text, QStringLiteral("暂停"));
    QCOMPARE(l31.list(Logic).text, QStringLiteral("AND"));
    QCOMPARE(l31.loopCount, QStringLiteral("29993"));
    QCOMPARE(page.lines[1].loopCount, QString::number(table.get(LoopCount, 31)));
    QCOMPARE(page.lines[0].list(Input1).text, QStringLiteral(" "));  // code 0
}

// The switch types are part of every page, so they are stored and shown whichever page index is
// used.
void TestPageBinding::switchTypesWhateverThePage()
{
    ProgramTable table;
    VisiblePage page;
    showPage(table, 2, page);
    // Item 3, "H", stores SwitchHigh; the entry at 5 has no item chosen, so its preset type 1
    // stays and later shows as "B".
    page.switchTypes[2] = Choice{3, QStringLiteral("H")};
    page.switchTypes[5] = Choice::none();  // no item: the entry stays
    table.setInputType(5, 1);
    storePage(page, 2, table);
    QCOMPARE(table.inputType(2), uint8_t(SwitchHigh));
    QCOMPARE(table.inputType(5), uint8_t(SwitchTrailingEdge));

    VisiblePage page5;
    showPage(table, 4, page5);
    QCOMPARE(page5.switchTypes[2].text, QStringLiteral("H"));
    QCOMPARE(page5.switchTypes[5].text, QStringLiteral("B"));

    // Entries 8.. are never bound.
    table.setInputType(8, 3);
    storePage(startUpPage(), 0, table);
    QCOMPARE(table.inputType(8), uint8_t(3));
}

// Showing and then storing each page in turn must give back a table whose every value has an item.
void TestPageBinding::showThenStoreKeepsEveryValidCode()
{
    const ProgramTable original = variedTable();
    ProgramTable table = original;
    for (int p = 0; p < PageCount; ++p) {
        VisiblePage page;
        showPage(table, p, page);
        storePage(page, p, table);
    }
    QCOMPARE(table, original);
}

// Codes with no list item, and a power-on value that is neither 0 nor 1, must not be lost just
// because the page was shown and stored.
void TestPageBinding::codesWithoutItemSurviveShowAndStore()
{
    ProgramTable table;
    // With ten lines to a page, row 47 is page index 4 and lines[7].
    const int r = 47;  // page 5, slot 7
    table.set(Input1, r, 17);
    table.set(Input2, r, 81);
    table.set(StopSource, r, 200);
    table.set(TriggerRow, r, 61);
    table.set(StartRow, r, 99);
    table.set(AbortRow, r, 255);
    table.set(OutputPort, r, 17);
    table.set(Logic, r, 2);
    table.set(WorkMode, r, 8);
    table.set(PowerOnStart, r, 2);
    table.setInputType(1, 4);
    const ProgramTable original = table;

    VisiblePage page;
    showPage(table, 4, page);
    const VisibleLine &line = page.lines[7];
    for (Column c : ListColumns) QVERIFY2(!line.list(c).selected(), columnInfo(c).name);
    // A power-on value of 2 shows as neither ticked nor cleared, and storing that state keeps the
    // 2.
    QCOMPARE(line.powerOn, Tick::Other);
    QVERIFY(!page.switchTypes[1].selected());
    storePage(page, 4, table);
    QCOMPARE(table, original);

    // Picking an item stores it like on any line.
    page.lines[7].list(Input1) = choiceFor(Input1, 3);
    page.lines[7].powerOn = Tick::Cleared;
    storePage(page, 4, table);
    QCOMPARE(table.get(Input1, r), 3);
    QCOMPARE(table.get(PowerOnStart, r), 0);
    QCOMPARE(table.get(Input2, r), 81);
}

// Box 7 of a pulse line is read like any tens-of-milliseconds box, so 37 stores 3 and 7 stores 0,
// shown back as 30 and 0.
void TestPageBinding::tenthsLoseTheirUnits()
{
    // A pulse line keeps only the tens digit of its last pulse-count group.
    VisiblePage page = startUpPage();
    page.lines[0].list(WorkMode) = choiceFor(WorkMode, ModePulse);
    page.lines[0].timers[7] = QStringLiteral("37");
    page.lines[1].timers[7] = QStringLiteral("7");
    ProgramTable table;
    storePage(page, 0, table);
    QCOMPARE(table.get(OutTenMs, 0), 3);
    QCOMPARE(table.get(OutTenMs, 1), 0);
    showPage(table, 0, page);
    QCOMPARE(page.lines[0].timers[7], QStringLiteral("30"));
    QCOMPARE(page.lines[1].timers[7], QStringLiteral("0"));
}

// No QApplication is made, because these tests use no widgets.
QTEST_APPLESS_MAIN(TestPageBinding)
#include "tst_pagebinding.moc"
