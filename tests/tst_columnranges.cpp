// The range of every column: the bounds that decide, the codes of the lists
// (SignalCode leaves out 17..20), the pulse line's own ranges, and the faults
// of a whole table in the order they are reported.
#include <QtTest>

#include "table/columnranges.h"
#include "table/navigation.h"

using namespace timer;

// Three checks share the column rules: single values against one column's bounds, the caps the
// window puts on its boxes and spinners, and the faults found in a whole table.
class TestColumnRanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bounds_data();
    void bounds();
    void windowCapsAreTheBoxCaps();
    void faultsOfATable();
};

void TestColumnRanges::bounds_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("pulse");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inRange");
    // The column is stored as a plain int so the data column needs no custom type; bounds() turns
    // it back with Column(column).
    const auto row = [](const char *name, Column c, bool pulse, int value, bool in) {
        QTest::newRow(name) << int(c) << pulse << value << in;
    };
    // Hours stop at 200 whether or not the line is a pulse line, so 201 fails even with pulse set.
    row("hours 200", DelayHour, false, 200, true);
    row("hours 201", OutHour, true, 201, false);
    row("minutes -1", DelayMin, false, -1, false);
    row("minutes 59", DelayMin, false, 59, true);
    row("minutes 60", OutMin, false, 60, false);
    // In a pulse line OutMin takes up to 99, while outside one it stops at 59, as the row before
    // shows.
    row("pulse group 99", OutMin, true, 99, true);
    row("pulse group 100", OutSec, true, 100, false);
    // The delay columns keep their ordinary caps in a pulse line: 60 still fails for DelaySec.
    row("delay seconds keep 59 in a pulse line", DelaySec, true, 60, false);
    row("95 tens of ms", DelayTenMs, true, 95, true);
    row("96 tens of ms", OutTenMs, false, 96, false);
    // In a pulse line the last out group stops at 9, well below the ordinary 95.
    row("pulse last group 9", OutTenMs, true, 9, true);
    row("pulse last group 10", OutTenMs, true, 10, false);
    row("loops 65535", LoopCount, false, 65535, true);
    row("loops 65536", LoopCount, false, 65536, false);
    row("loops -1", LoopCount, false, -1, false);
    // In a pulse line LoopCount takes up to 50000 instead of 65535.
    row("frequency 50000", LoopCount, true, 50000, true);
    row("frequency 50001", LoopCount, true, 50001, false);
    // Input codes run 0 to 16 and 21 to 80, with L number n stored as 20 + n: L1 is 21 and L60 is
    // 80, while 17 to 20 and 81 fail.
    row("X16", Input1, false, 16, true);
    row("code 17", Input2, false, 17, false);
    row("code 20", StopSource, false, 20, false);
    row("L1", Input1, false, 21, true);
    row("L60", Input1, false, 80, true);
    row("code 81", Input1, false, 81, false);
    // Row references stop at 60, so 61 is out of range.
    row("line 60", AbortRow, false, 60, true);
    row("line 61", TriggerRow, false, 61, false);
    row("Y16", OutputPort, false, 16, true);
    row("Y17", OutputPort, false, 17, false);
    row("single step", WorkMode, false, ModeSingleStep, true);
    row("mode 8", WorkMode, false, 8, false);
    row("AND", Logic, false, 1, true);
    row("logic 2", Logic, false, 2, false);
    row("power-on 2", PowerOnStart, false, 2, false);
}

void TestColumnRanges::bounds()
{
    QFETCH(int, column);
    QFETCH(bool, pulse);
    QFETCH(int, value);
    QFETCH(bool, inRange);
    // The pulse flag is passed in rather than read from a table, so the same column and value can
    // be checked against either set of bounds.
    QCOMPARE(inColumnRange(Column(column), value, pulse), inRange);
}

void TestColumnRanges::windowCapsAreTheBoxCaps()
{
    // What the window caps its boxes to, and what its spinners stop at.
    QCOMPARE(fieldCaps(QStringLiteral("脉冲")),
             (std::array<int, 9>{200, 59, 59, 950, 200, 99, 99, 99, 50000}));
    // Only the last four caps differ from the pulse set: 59, 59, 950 and 65535 instead of 99, 99,
    // 99 and 50000.
    QCOMPARE(fieldCaps(QStringLiteral(" ")),
             (std::array<int, 9>{200, 59, 59, 950, 200, 59, 59, 950, 65535}));
    std::array<QString, SlotCount> modes;
    modes.fill(QStringLiteral(" "));
    modes[3] = QStringLiteral("脉冲");
    const std::array<QString, SwitchInputCount> switches{};
    // Only slot 3 is set to the pulse mode text, so a last argument of 3 gives the pulse caps and
    // 2 gives the ordinary ones; the spinners have eight caps, without the ninth.
    QCOMPARE(planHighlight(modes, switches, 0, 3).spinnerMax,
             (std::array<int, 8>{200, 59, 59, 950, 200, 99, 99, 99}));
    QCOMPARE(planHighlight(modes, switches, 0, 2).spinnerMax,
             (std::array<int, 8>{200, 59, 59, 950, 200, 59, 59, 950}));
}

void TestColumnRanges::faultsOfATable()
{
    ProgramTable table;
    // A default table has no faults, so every fault below comes from the values set here.
    QVERIFY(rangeFaults(table).isEmpty());
    table.set(OutMin, 4, 80);  // fine in a pulse line, too much in any other
    table.set(WorkMode, 4, ModePulse);
    table.set(OutMin, 2, 80);
    table.set(LoopCount, 2, 70000);
    // Code 18 lies in the gap from 17 to 20, so it is a fault even though 16 and 21 are allowed.
    table.set(Input1, 59, 18);
    // Switch index 6 is reported as X7, and type 7 lies outside the four allowed types.
    table.setInputType(6, 7);
    table.setInputType(20, 200);  // the spare entries carry no meaning and have no range

    const QList<RangeFault> faults = rangeFaults(table);
    QStringList texts;
    for (const RangeFault &f : faults) texts << rangeFaultText(table, f);
    // Faults come row by row, then column by column within a row, and the switch types come last;
    // row 4 yields nothing because its mode is pulse.
    QCOMPARE(texts,
             (QStringList{QStringLiteral("第3行：“输出分”为 80，应为 0～59"),
                          QStringLiteral("第3行：“循环”为 70000，应为 0～65535"),
                          QStringLiteral("第60行：“输入1”为 #18，应为 空白、X1～X16、L1～L60"),
                          QStringLiteral("X7 的开关类型为 #7，应为 F、B、L、H")}));
}

QTEST_GUILESS_MAIN(TestColumnRanges)
#include "tst_columnranges.moc"
