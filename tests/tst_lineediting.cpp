/*
 * Checks the line editing of the program table: InsertLine, DeleteLine and pastedLine. fullTable
 * builds a table whose every line holds data and whose DelayHour marks its original line number,
 * so each test can tell after an edit where every line came from. apply runs an insert or a delete
 * on a 0-based row, and the tests turn 1-based line numbers into rows with line - 1. linesMove
 * checks that whole lines shift and a blank line appears; references and
 * everyReferenceFollowsItsLine check that every cell naming a line is renumbered or cleared.
 * pastedLine checks the caps and fixes applied to a pasted line.
 */
#include <QtTest>

#include "table/lineediting.h"

using namespace timer;

namespace {

// Chooses the operation a data row runs; it is declared as a metatype further down so it can be a
// QTest data column.
enum class Edit { Insert, Delete };

// r is a 0-based row index, not a line number, so callers pass line - 1.
void apply(Edit edit, ProgramTable &t, int r)
{
    if (edit == Edit::Insert)
        InsertLine(t, r);
    else
        DeleteLine(t, r);
}

// A full table: every line holds data, and DelayHour = its line number marks
// where each line came from. Reference columns are left 0.
ProgramTable fullTable()
{
    // Reference columns are left 0 here, so linesMove compares whole lines without renumbering
    // getting in the way, and references sees only the one cell it sets.
    ProgramTable t;
    for (int i = 0; i < RowCount; ++i) {
        // The marker i + 1 runs from 1 to RowCount and is never 0, so everyReferenceFollowsItsLine
        // can use it directly as an index into a list of size RowCount + 1.
        t.set(DelayHour, i, i + 1);
        // The other columns vary with the line, with different periods, so comparing whole lines
        // catches a line that lands in the wrong place or loses a field.
        t.set(DelayMin, i, i % 60);
        t.set(OutSec, i, (i * 7) % 60);
        t.set(OutTenMs, i, i % 96);
        t.set(PowerOnStart, i, i % 2);
        t.set(Logic, i, (i / 2) % 2);
        t.set(WorkMode, i, i % 8);
        t.set(OutputPort, i, i % 17);
        // 1000 + i never equals the loop count of 1 that a new empty line holds, so a moved data
        // line cannot pass for the blank line.
        t.set(LoopCount, i, 1000 + i);
    }
    return t;
}

// The six columns whose values name another line; references expects all of them to be 0 except
// the one cell it sets.
constexpr Column ReferenceColumns[] = {Input1, Input2, StopSource, TriggerRow, StartRow, AbortRow};

// Signal columns hold a signal code rather than a plain line number: 0 for none, 1..16 for inputs,
// and line codes that namedLine turns back into a line by subtracting 20.
bool isSignalColumn(Column c)
{
    return c == Input1 || c == Input2 || c == StopSource;
}

// The line number a reference names, 0 when it names none (inputs X1..X16 too).
int namedLine(Column c, int value)
{
    // A row column such as TriggerRow holds the line number itself, so the value is returned
    // unchanged; 0 already means none.
    if (isSignalColumn(c)) return SignalCode::isLine(value) ? value - 20 : 0;
    return value;
}

}  // namespace

// Needed before Edit and Column can be used as QTest::addColumn types and read back with QFETCH.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(timer::Column)

class TestLineEditing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesMove_data();
    void linesMove();
    void references_data();
    void references();
    void everyReferenceFollowsItsLine();
    void pastedLine_data();
    void pastedLine();
};

void TestLineEditing::linesMove_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("line");  // the current line, 1..60
    // Covers the first, a middle and the last line, with an insert and a delete on each: six rows.
    for (int line : {1, 5, 60}) {
        QTest::addRow("insert on L%d", line) << Edit::Insert << line;
        QTest::addRow("delete on L%d", line) << Edit::Delete << line;
    }
}

void TestLineEditing::linesMove()
{
    QFETCH(Edit, edit);
    QFETCH(int, line);
    const ProgramTable before = fullTable();
    ProgramTable t = before;
    const int r = line - 1;
    apply(edit, t, r);

    for (int i = 0; i < RowCount; ++i) {
        // Where line i of the result came from; -1 for the new empty line.
        int from;
        // For an insert on L5 (r = 4), rows 0..3 keep their lines, row 4 is the new blank line,
        // and row i > 4 holds old row i - 1, so the old last line drops off. For a delete on L5,
        // row i >= 4 holds old row i + 1 and the last row becomes blank.
        if (edit == Edit::Insert)
            from = i < r ? i : i == r ? -1 : i - 1;
        else
            from = i < r ? i : i == RowCount - 1 ? -1 : i + 1;
        if (from < 0) {
            QVERIFY2(t.isEmptyLine(i), qPrintable(QStringLiteral("L%1 is not empty").arg(i + 1)));
            // A blank line is not all zeros: its loop count is 1.
            QCOMPARE(t.get(LoopCount, i), 1);
        } else {
            // line() compares every column of the line at once.
            QCOMPARE(t.line(i), before.line(from));
        }
    }
    // The switch types are not per line and never move.
    for (int k = 0; k < RowCount; ++k) QCOMPARE(t.inputType(k), before.inputType(k));
}

void TestLineEditing::references_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("line");  // current line
    QTest::addColumn<Column>("column");
    QTest::addColumn<int>("holder");       // the line holding the reference, before
    QTest::addColumn<int>("value");        // its code before
    // holderAfter and expected are 0 when the holding line itself or the line it named is gone.
    QTest::addColumn<int>("holderAfter");  // where that line is after; 0: it is gone
    QTest::addColumn<int>("expected");     // its code after

    // L(n) is the signal code naming line n, used for Input1, Input2 and StopSource.
    auto L = [](int n) { return SignalCode::line(n); };
    const Edit I = Edit::Insert, D = Edit::Delete;

    // Insert on L5.
    QTest::newRow("ins L5: trigger 7 in L2 -> 8") << I << 5 << TriggerRow << 2 << 7 << 2 << 8;
    QTest::newRow("ins L5: trigger 3 in L2 stays") << I << 5 << TriggerRow << 2 << 3 << 2 << 3;
    // The current line is pushed down by the insert, so a reference to it follows it from 5 to 6.
    QTest::newRow("ins L5: trigger 5 (current) -> 6") << I << 5 << TriggerRow << 2 << 5 << 2 << 6;
    QTest::newRow("ins L5: input1 L5 in L2 -> L6") << I << 5 << Input1 << 2 << L(5) << 2 << L(6);
    // An input code is not a line, so it stays X5 even though its holder moves from L9 to L10.
    QTest::newRow("ins L5: input1 X5 in L9 stays X5") << I << 5 << Input1 << 9 << 5 << 10 << 5;
    QTest::newRow("ins L5: start 9 in L2 -> 10") << I << 5 << StartRow << 2 << 9 << 2 << 10;
    QTest::newRow("ins L5: start 9 in L12 -> 10") << I << 5 << StartRow << 12 << 9 << 13 << 10;
    // The holder is the current line and moves to L6; the value 4 lies before the insert point and
    // stays.
    QTest::newRow("ins L5: abort 4 in L5 stays") << I << 5 << AbortRow << 5 << 4 << 6 << 4;
    // An insert pushes L60 off the table, so any reference to it becomes none.
    QTest::newRow("ins L5: abort 60 in L3 -> none") << I << 5 << AbortRow << 3 << 60 << 3 << 0;
    QTest::newRow("ins L5: stop L7 in L7 -> L8") << I << 5 << StopSource << 7 << L(7) << 8 << L(8);
    QTest::newRow("ins L5: stop L4 in L4 stays") << I << 5 << StopSource << 4 << L(4) << 4 << L(4);
    QTest::newRow("ins L5: input2 L60 in L1 -> none") << I << 5 << Input2 << 1 << L(60) << 1 << 0;
    QTest::newRow("ins L5: trigger 10 in L59 -> L60, 11")
        << I << 5 << TriggerRow << 59 << 10 << 60 << 11;
    QTest::newRow("ins L5: input1 L59 in L59 -> L60, L60")
        << I << 5 << Input1 << 59 << L(59) << 60 << L(60);
    // When the holding line is the one pushed out, no reference cell of the result may hold
    // anything.
    QTest::newRow("ins L5: L60 pushed out") << I << 5 << TriggerRow << 60 << 3 << 0 << 0;
    // Insert on L1.
    QTest::newRow("ins L1: trigger 1 in L1 -> L2, 2") << I << 1 << TriggerRow << 1 << 1 << 2 << 2;
    QTest::newRow("ins L1: input1 X16 in L30") << I << 1 << Input1 << 30 << 16 << 31 << 16;
    QTest::newRow("ins L1: stop L1 in L59 -> L60, L2")
        << I << 1 << StopSource << 59 << L(1) << 60 << L(2);
    QTest::newRow("ins L1: start 60 in L10 -> none") << I << 1 << StartRow << 10 << 60 << 11 << 0;
    QTest::newRow("ins L1: abort 59 in L59 -> 60") << I << 1 << AbortRow << 59 << 59 << 60 << 60;
    // Insert on L60: nothing moves, L60 becomes empty.
    QTest::newRow("ins L60: trigger 60 in L1 -> none")
        << I << 60 << TriggerRow << 1 << 60 << 1 << 0;
    // On L60 the insert blanks L60 itself, so a reference to it is cleared even though nothing
    // else moves.
    QTest::newRow("ins L60: input1 L60 in L59 -> none")
        << I << 60 << Input1 << 59 << L(60) << 59 << 0;
    QTest::newRow("ins L60: start 59 in L59 stays") << I << 60 << StartRow << 59 << 59 << 59 << 59;
    QTest::newRow("ins L60: stop L59 in L30 stays")
        << I << 60 << StopSource << 30 << L(59) << 30 << L(59);
    QTest::newRow("ins L60: abort in L60 gone") << I << 60 << AbortRow << 60 << 5 << 0 << 0;
    // Delete on L5.
    QTest::newRow("del L5: trigger 6 in L1 -> 5") << D << 5 << TriggerRow << 1 << 6 << 1 << 5;
    // A reference to the deleted line itself is cleared, not moved to a neighbour.
    QTest::newRow("del L5: trigger 5 (deleted) -> none")
        << D << 5 << TriggerRow << 1 << 5 << 1 << 0;
    QTest::newRow("del L5: trigger 4 in L1 stays") << D << 5 << TriggerRow << 1 << 4 << 1 << 4;
    QTest::newRow("del L5: input1 L5 in L2 -> none") << D << 5 << Input1 << 2 << L(5) << 2 << 0;
    // Lines after the deleted one move up by one, so L60 becomes L59.
    QTest::newRow("del L5: input2 L60 in L3 -> L59")
        << D << 5 << Input2 << 3 << L(60) << 3 << L(59);
    QTest::newRow("del L5: input2 X9 in L3 stays") << D << 5 << Input2 << 3 << 9 << 3 << 9;
    QTest::newRow("del L5: stop L9 in L8 -> L7, L8")
        << D << 5 << StopSource << 8 << L(9) << 7 << L(8);
    QTest::newRow("del L5: stop L5 in L8 -> none") << D << 5 << StopSource << 8 << L(5) << 7 << 0;
    QTest::newRow("del L5: start 9 in L3 -> 8") << D << 5 << StartRow << 3 << 9 << 3 << 8;
    // Both the holder (L6 to L5) and its value (60 to 59) shift.
    QTest::newRow("del L5: start 60 in L6 -> L5, 59") << D << 5 << StartRow << 6 << 60 << 5 << 59;
    QTest::newRow("del L5: abort 60 in L60 -> L59, 59")
        << D << 5 << AbortRow << 60 << 60 << 59 << 59;
    QTest::newRow("del L5: input1 X3 in L60 stays") << D << 5 << Input1 << 60 << 3 << 59 << 3;
    // The holder is the deleted line, so its reference leaves with it.
    QTest::newRow("del L5: the deleted line's own reference")
        << D << 5 << TriggerRow << 5 << 7 << 0 << 0;
    // Delete on L1.
    QTest::newRow("del L1: trigger 1 -> none") << D << 1 << TriggerRow << 2 << 1 << 1 << 0;
    QTest::newRow("del L1: start 1 -> none") << D << 1 << StartRow << 10 << 1 << 9 << 0;
    QTest::newRow("del L1: abort 1 -> none") << D << 1 << AbortRow << 40 << 1 << 39 << 0;
    // L1 is deleted, so its code must become none, not the code one below L(1), which is not a
    // line code.
    QTest::newRow("del L1: input1 L1 -> none, not 20") << D << 1 << Input1 << 2 << L(1) << 1 << 0;
    QTest::newRow("del L1: input2 L1 in L60 -> none") << D << 1 << Input2 << 60 << L(1) << 59 << 0;
    QTest::newRow("del L1: stop L2 in L3 -> L2, L1")
        << D << 1 << StopSource << 3 << L(2) << 2 << L(1);
    QTest::newRow("del L1: trigger 60 in L60 -> L59, 59")
        << D << 1 << TriggerRow << 60 << 60 << 59 << 59;
    // Delete on L60.
    QTest::newRow("del L60: trigger 60 in L1 -> none")
        << D << 60 << TriggerRow << 1 << 60 << 1 << 0;
    QTest::newRow("del L60: input1 L60 in L59 -> none")
        << D << 60 << Input1 << 59 << L(60) << 59 << 0;
    QTest::newRow("del L60: stop L59 in L59 stays")
        << D << 60 << StopSource << 59 << L(59) << 59 << L(59);
    QTest::newRow("del L60: start 59 in L10 stays") << D << 60 << StartRow << 10 << 59 << 10 << 59;
    QTest::newRow("del L60: abort in L60 gone") << D << 60 << AbortRow << 60 << 2 << 0 << 0;
}

void TestLineEditing::references()
{
    QFETCH(Edit, edit);
    QFETCH(int, line);
    QFETCH(Column, column);
    QFETCH(int, holder);
    QFETCH(int, value);
    QFETCH(int, holderAfter);
    QFETCH(int, expected);

    ProgramTable t = fullTable();
    // The single reference is written into a table whose reference cells are all 0 before the
    // edit.
    t.set(column, holder - 1, value);
    apply(edit, t, line - 1);

    // The reference is where its line went, with its new code; every other
    // reference cell of the table is still none.
    for (int i = 0; i < RowCount; ++i) {
        for (Column c : ReferenceColumns) {
            // With holderAfter 0 the index is -1 and never matches, so the whole table must then
            // hold no reference.
            const bool isHolder = c == column && i == holderAfter - 1;
            if (isHolder)
                QCOMPARE(t.get(c, i), expected);
            else
                QCOMPARE(t.get(c, i), 0);
        }
    }
}

void TestLineEditing::everyReferenceFollowsItsLine()
{
    // Every line holds references of every kind to lines spread over the whole
    // table (and inputs X1..X16). After any insert or delete each reference
    // must name the line it named before, found by its marker, or none when
    // that line is gone; every code stays one the lists can show.
    ProgramTable before = fullTable();
    for (int i = 0; i < RowCount; ++i) {
        // Taken modulo 61, these give values 0..60, so the table holds none and references to
        // every line; for example, the abort value of row 1 is (13 + 60) % 61 = 12.
        before.set(TriggerRow, i, (i * 7) % 61);
        before.set(StartRow, i, (i * 11 + 3) % 61);
        before.set(AbortRow, i, (i * 13 + 60) % 61);
        // Walk through every signal code: 0, 1..16, 21..80.
        auto signal = [](int k) {
            // k % 77 gives 0..76; values up to 16 are kept and the rest move up by 4, so 17 gives
            // 21 and 76 gives 80.
            k %= 77;
            return k <= 16 ? k : k + 4;
        };
        before.set(Input1, i, signal(i));
        before.set(Input2, i, signal(i * 5 + 17));
        before.set(StopSource, i, signal(i * 3 + 40));
    }

    // Every row is tried for both edits, each on a fresh copy of the same table.
    for (Edit edit : {Edit::Insert, Edit::Delete}) {
        for (int r = 0; r < RowCount; ++r) {
            ProgramTable t = before;
            apply(edit, t, r);
            // Which old line number now stands at each position (0: none).
            QList<int> lineNow(RowCount + 1, 0);  // old line number -> new line number
            for (int i = 0; i < RowCount; ++i)
                if (!t.isEmptyLine(i)) lineNow[t.get(DelayHour, i)] = i + 1;

            for (int i = 0; i < RowCount; ++i) {
                if (t.isEmptyLine(i)) continue;
                // from is the 0-based row the line held before the edit, so its old reference
                // values can be read from before.
                const int from = t.get(DelayHour, i) - 1;
                for (Column c : ReferenceColumns) {
                    const int old = before.get(c, from);
                    const int now = t.get(c, i);
                    const QString where = QStringLiteral("%1 on L%2, %3 of L%4: %5 -> %6")
                                              .arg(edit == Edit::Insert ? "insert" : "delete")
                                              .arg(r + 1)
                                              .arg(columnInfo(c).name)
                                              .arg(i + 1)
                                              .arg(old)
                                              .arg(now);
                    // isValidCode checks the new value before comparing it, so a code outside the
                    // column's lists fails here with its location in the message.
                    QVERIFY2(isValidCode(c, now), qPrintable(where));
                    const int oldTarget = namedLine(c, old);
                    int expected = old;  // none and X1..X16 never change
                    if (oldTarget != 0) {
                        const int n = lineNow[oldTarget];
                        // For a delete on L5, an old trigger of 9 finds lineNow[9] = 8 and expects
                        // 8; a signal reference to L9 expects L(8); a reference to L5 finds 0 and
                        // expects none.
                        expected = n == 0 ? 0 : isSignalColumn(c) ? SignalCode::line(n) : n;
                    }
                    QVERIFY2(now == expected, qPrintable(where));
                }
            }
        }
    }
}

void TestLineEditing::pastedLine_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("onto");            // line index
    // changes is a flat list of triples: the column, its value in the copied line, and its value
    // expected after pasting.
    QTest::addColumn<QList<int>>("changes");  // column, copied value, pasted value, ...

    QTest::newRow("within every cap") << int(ModeNone) << 12 << QList<int>{DelayHour, 200, 200};
    // Each value above its cap for this mode is cut to the cap, for example 255 hours to 200 and a
    // loop count of 70000 to 65535.
    QTest::newRow("timer line over its caps")
        << int(ModeNone) << 12
        << QList<int>{DelayHour, 255, 200, DelayMin, 60, 59, DelayTenMs, 96,    95,
                      OutMin,    75,  59,  OutTenMs, 99, 95, LoopCount,  70000, 65535};
    // In pulse mode OutMin and OutSec accept 99, while a second value of 120 is cut to 99, 15 tens
    // of ms to 9 and a loop count of 65535 to 50000.
    QTest::newRow("pulse line keeps its wider groups, caps the rest")
        << int(ModePulse) << 12
        << QList<int>{OutMin, 99, 99, OutSec, 120, 99, OutTenMs, 15, 9, LoopCount, 65535, 50000};
    QTest::newRow("negative loop count stays, as typed")
        << int(ModeNone) << 12 << QList<int>{LoopCount, -5, -5};
    // Reference values are copied unchanged, as written.
    QTest::newRow("references as written")
        << int(ModeNone) << 12
        << QList<int>{
               Input1, SignalCode::line(60), SignalCode::line(60), TriggerRow, 1, 1, StopSource, 17,
               17};
    // onto is a 0-based row, so 59 is L60: a clock-mode line pasted there gets PowerOnStart 1, a
    // line of any other mode gets 0, and on other rows the box is kept.
    QTest::newRow("clock line onto L60 is powered on")
        << int(ModeClock) << 59 << QList<int>{PowerOnStart, 0, 1};
    QTest::newRow("other line onto L60 is not")
        << int(ModeBuzzer) << 59 << QList<int>{PowerOnStart, 1, 0};
    QTest::newRow("clock line elsewhere keeps its box")
        << int(ModeClock) << 58 << QList<int>{PowerOnStart, 0, 0};
}

void TestLineEditing::pastedLine()
{
    QFETCH(int, mode);
    QFETCH(int, onto);
    QFETCH(QList<int>, changes);
    // Starting from a blank line with a mode and an output port set gives a line that is not
    // empty; expected starts as the same line, so only the listed columns differ.
    LineValues copied = ProgramTable::emptyLine();
    copied[WorkMode] = mode;
    copied[OutputPort] = 7;
    LineValues expected = copied;
    // The loop reads whole triples only; a trailing one or two values would be ignored.
    for (int i = 0; i + 2 < changes.size(); i += 3) {
        copied[changes[i]] = changes[i + 1];
        expected[changes[i]] = changes[i + 2];
    }
    // The namespace is needed because inside this member function the unqualified name would find
    // the slot pastedLine.
    QCOMPARE(timer::pastedLine(copied, onto), expected);
}

// Runs the tests under a QCoreApplication, which is enough because no widget is created.
QTEST_GUILESS_MAIN(TestLineEditing)
#include "tst_lineediting.moc"
