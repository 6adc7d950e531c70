// The cursor, the six moves, the highlight, the switched headings and spinner
// limits, the clock line L60 and the field caps, on the real main window.
#include <QtTest>

#include "support/fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainwindow.h"
#include "app/updown.h"
#include "support/fakes.h"
#include "support/windowaccess.h"
#include "table/navigation.h"
#include "table/pagebinding.h"

using namespace timer;
using Access = MainWindowTestAccess;

namespace {

// Colours the tests expect on highlighted or coloured boxes. Each is compared as a 24-bit value
// through rgb() below, so alpha never takes part.
constexpr QRgb Blue = 0x98DFFE;    // &H00FEDF98&
constexpr QRgb Bluer = 0x98DFFF;   // &H00FFDF98&
constexpr QRgb Green = 0x80FF80;   // &H0080FF80&
constexpr QRgb Yellow = 0xFFFF80;  // &H0080FFFF&
constexpr QRgb Red = 0xFF0000;     // &H000000FF&

// Drops the alpha byte so a palette colour can be compared with the 24-bit constants above.
QRgb rgb(const QColor &c)
{
    return c.rgb() & 0xFFFFFF;
}
// The plain, unhighlighted colour. The tests expect it for text boxes and also for the combo faces
// of lines with no mode.
QRgb windowBackground()
{
    return rgb(QApplication::palette().color(QPalette::Base));
}
QRgb buttonFace()
{
    return rgb(QApplication::palette().color(QPalette::Button));
}
// baseOf reads the Base role, which colours the text area of a line edit. faceOf reads the Button
// role, which the tests check for combo boxes.
QRgb baseOf(const QWidget *w)
{
    return rgb(w->palette().color(QPalette::Base));
}
QRgb faceOf(const QWidget *w)
{
    return rgb(w->palette().color(QPalette::Button));
}

// A main window with fakes; the timer is stopped so that only the test ticks.
struct Window {
    // Declared before the window so that it is constructed first, because members initialise in
    // declaration order and the window is built from fake.platform().
    FakePlatform fake;
    MainWindow w{fake.platform()};
    // Stopping the timer right after construction leaves every tick (ClampVisibleFields) to
    // explicit calls in the tests, so no result depends on timing.
    Window() { w.Timer1->stop(); }
    // -100 is a sentinel meaning that the row follows the cursor: page 2, slot 3 gives row 23. Any
    // other value, including -1, sets a row unrelated to the slot, which the move tests use to see
    // when the row is kept or replaced.
    void showPage(int page, int slot = 0, int row = -100)
    {
        Access::setCursor(w, page, slot, row == -100 ? page * 10 + slot : row);
        // Setting the cursor alone does not fill the boxes; ShowPage is what loads them from the
        // table for the cursor's page.
        w.ShowPage();
    }
    // Chooses a work mode by the visible text of that slot's mode box. Callers still need
    // RefreshHighlight, focusSlot or ClampVisibleFields before checking its effects.
    void setMode(int slot, const QString &mode) { w.Combo12[slot]->setCurrentText(mode); }
};

}  // namespace

// Each private slot is one QtTest case. A slot named x_data supplies the rows that QFETCH and
// QTEST read in slot x.
class TestNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // widget-free
    void lastUsedLine_data();
    void lastUsedLine();
    void pageSlotOfRow_data();
    void pageSlotOfRow();

    // page binding on the real boxes
    void startUpBoxesStoreDefaultLines();
    void storeThroughTheBoxes();
    void page4ShowsL31();
    void switchTypeBoundWhateverThePage();
    void everyPageShowsAndStoresBack();
    void codeWithoutItemShowsNoSelection();

    // cursor
    void moves_data();
    void moves();
    void lastLineSkipsReferenceOnlyLines_data();
    void lastLineSkipsReferenceOnlyLines();
    void lineUpFromL1ThenLastLine();
    void focusMakesLineCurrent();

    // highlight, headings, limits
    void colours();
    void headingsAndSpinners();
    void clockLineL60();
    void caps_data();
    void caps();
    void capsLeaveRightTextsAlone();
};

// ---- widget-free ----------------------------------------------------------------

void TestNavigation::lastUsedLine_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("expected");  // -1: no used line
    // Any counted column on its own marks row 36 (L37) as used. The four reference-only columns do
    // not, so no line is used and value_or yields -1.
    for (Column c : CountedColumns) QTest::newRow(columnInfo(c).name) << int(c) << 36;
    for (Column c : {TriggerRow, StartRow, AbortRow, LoopCount})
        QTest::newRow(columnInfo(c).name) << int(c) << -1;
}

void TestNavigation::lastUsedLine()
{
    QFETCH(int, column);
    QFETCH(int, expected);
    ProgramTable table;
    // One nonzero value at row 36 in the chosen column of an otherwise default table.
    table.set(Column(column), 36, column == LoopCount ? 7 : 1);
    const std::optional<int> last = timer::lastUsedLine(table);
    QCOMPARE(last.value_or(-1), expected);
}

void TestNavigation::pageSlotOfRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("slot");
    QTest::newRow("L1") << 0 << 0 << 0;
    // Rows are 0-based while L names are 1-based. Row 36 is L37, on page 36/10 = 3 at slot 36%10 =
    // 6.
    QTest::newRow("L37") << 36 << 3 << 6;
    QTest::newRow("L60") << 59 << 5 << 9;
    // Negative rows, such as the -1 that a line-up from L1 leaves, map to the first page and slot.
    QTest::newRow("-1 is L1") << -1 << 0 << 0;
    QTest::newRow("-15 is L1") << -15 << 0 << 0;
}

void TestNavigation::pageSlotOfRow()
{
    QFETCH(int, row);
    const PageSlot at = timer::pageSlotOfRow(row);
    QTEST(at.page, "page");
    QTEST(at.slot, "slot");
}

// ---- page binding on the real boxes ---------------------------------------------------

void TestNavigation::startUpBoxesStoreDefaultLines()
{
    Window win;
    // Puts a value where the reset must clear it. Storing the freshly built boxes afterwards must
    // give exactly a default table, so the start-up box contents match the default lines.
    win.w.table().set(DelayHour, 3, 9);  // a line of page 1 that is not shown yet
    win.w.table().ResetTable();
    win.w.StorePage();
    QCOMPARE(win.w.table(), ProgramTable());
    // Storing does not move the cursor or mark the data as changed.
    QCOMPARE(win.w.curPage(), 0);
    QCOMPARE(win.w.curSlot(), 0);
    QCOMPARE(win.w.modified(), 0);
}

void TestNavigation::storeThroughTheBoxes()
{
    Window win;
    MainWindow &w = win.w;
    // Combo1 texts become codes: "L12" is expected as 32, "X12" as 12 and a blank as 0.
    w.Combo1[0]->setCurrentText(QStringLiteral("L12"));
    w.Combo1[1]->setCurrentText(QStringLiteral("X12"));
    w.Combo1[2]->setCurrentText(QStringLiteral(" "));
    w.Combo5[0]->setCurrentText(QStringLiteral("L12"));
    w.Combo2[0]->setCurrentText(QStringLiteral("AND"));
    w.Combo8[0]->setCurrentText(QStringLiteral("Y16"));
    w.Combo12[0]->setCurrentText(QStringLiteral("计数"));
    w.Check1[0]->setChecked(true);
    // Text[3] feeds DelayTenMs and Text[7] feeds OutTenMs. "950" stores 95 and "125" stores 12: a
    // tenth of the number, with the remainder dropped.
    w.Text[3][0]->setText(QStringLiteral("950"));
    w.Text[7][0]->setText(QStringLiteral("125"));
    // Text[1] feeds DelayMin and Text[2] feeds DelaySec. The expectations round half to even: 12.5
    // stores 12 and 13.5 stores 14.
    w.Text[1][0]->setText(QStringLiteral("12.5"));
    w.Text[2][0]->setText(QStringLiteral("13.5"));
    // Loop counts keep only the leading digits: "1abc" stores 1 and an empty edit stores 0.
    w.Combo11[0]->setEditText(QStringLiteral("1abc"));
    w.Combo11[1]->setEditText(QString());
    w.StorePage();

    const ProgramTable &t = w.table();
    QCOMPARE(t.get(Input1, 0), 32);
    QCOMPARE(t.get(Input1, 1), 12);
    QCOMPARE(t.get(Input1, 2), 0);
    // Combo5 holds the trigger row, and its "L12" is expected as 12, unlike Combo1, where "L12" is
    // 32.
    QCOMPARE(t.get(TriggerRow, 0), 12);
    QCOMPARE(t.get(Logic, 0), 1);
    QCOMPARE(t.get(OutputPort, 0), 16);
    // The count text in the mode box stores ModeCount. The ticked Check1 box stores PowerOnStart
    // 1.
    QCOMPARE(t.get(WorkMode, 0), int(ModeCount));
    QCOMPARE(t.get(PowerOnStart, 0), 1);
    QCOMPARE(t.get(DelayTenMs, 0), 95);
    QCOMPARE(t.get(OutTenMs, 0), 12);
    QCOMPARE(t.get(DelayMin, 0), 12);
    QCOMPARE(t.get(DelaySec, 0), 14);
    QCOMPARE(t.get(LoopCount, 0), 1);
    QCOMPARE(t.get(LoopCount, 1), 0);

    // firstLine stores before it shows, so the boxes show what the table kept. 125 comes back as
    // "120" because only tens of milliseconds survive, and "12.5" comes back as "12".
    w.firstLine();  // stores and shows again
    QCOMPARE(w.Text[3][0]->text(), QStringLiteral("950"));
    QCOMPARE(w.Text[7][0]->text(), QStringLiteral("120"));
    QCOMPARE(w.Text[1][0]->text(), QStringLiteral("12"));
    QCOMPARE(w.Combo11[0]->currentText(), QStringLiteral("1"));
    QCOMPARE(w.Combo11[1]->currentText(), QStringLiteral("0"));
    QCOMPARE(w.Combo1[0]->currentText(), QStringLiteral("L12"));
    QCOMPARE(w.Combo1[2]->currentText(), QStringLiteral(" "));
    QCOMPARE(w.Combo12[0]->currentText(), QStringLiteral("计数"));
    QVERIFY(w.Check1[0]->isChecked());

    // A box that cannot be stored leaves the column as it was.
    w.Text[0][0]->setText(QStringLiteral("300"));
    // Text[0] feeds DelayHour, Text[4] OutHour and Text[5] OutMin. 300 is above the 200 cap, -1 is
    // negative and the empty text has no number, so none of these columns changes. OutMin is
    // preset to 33 to show that the old value stays rather than becoming 0.
    w.Text[4][0]->setText(QStringLiteral("-1"));
    w.Text[5][0]->setText(QString());
    w.table().set(OutMin, 0, 33);
    w.StorePage();
    QCOMPARE(w.table().get(DelayHour, 0), 0);
    QCOMPARE(w.table().get(OutHour, 0), 0);
    QCOMPARE(w.table().get(OutMin, 0), 33);
}

void TestNavigation::page4ShowsL31()
{
    Window win;
    // Three pageDown calls from page 0 reach index 3, shown as "4". Its line numbers in Text[8]
    // run from 31 to 40, and the field values come from variedTable.
    win.w.table() = variedTable();
    win.w.pageDown();
    win.w.pageDown();
    win.w.pageDown();
    QCOMPARE(win.w.curPage(), 3);
    QCOMPARE(win.w.Text10->text(), QStringLiteral("4"));
    QCOMPARE(win.w.Text[8][0]->text(), QStringLiteral("31"));
    QCOMPARE(win.w.Text[8][9]->text(), QStringLiteral("40"));
    QCOMPARE(win.w.Text[0][0]->text(), QStringLiteral("170"));
    QCOMPARE(win.w.Combo6[0]->currentText(), QStringLiteral("L30"));
}

void TestNavigation::switchTypeBoundWhateverThePage()
{
    Window win;
    win.showPage(2);
    win.w.Combo9[2]->setCurrentText(QStringLiteral("H"));
    win.w.StorePage();
    // The switch type is read back by slot index 2, independent of the page, which is why page 4
    // below shows the H stored on page 2.
    QCOMPARE(win.w.table().inputType(2), uint8_t(SwitchHigh));
    // Changed after the store and never stored, so the next ShowPage puts back the stored H with
    // its Red face.
    win.w.Combo9[2]->setCurrentText(QStringLiteral("F"));  // not stored
    win.showPage(4);
    QCOMPARE(win.w.Combo9[2]->currentText(), QStringLiteral("H"));
    QCOMPARE(faceOf(win.w.Combo9[2]), Red);
}

void TestNavigation::everyPageShowsAndStoresBack()
{
    Window win;
    const ProgramTable original = variedTable();
    win.w.table() = original;
    // Each page is shown and stored straight back without edits, which must leave every column
    // unchanged.
    for (int p = 0; p < PageCount; ++p) {
        win.showPage(p);
        win.w.StorePage();
    }
    QCOMPARE(win.w.table(), original);
    // And with the moves themselves.
    for (int i = 0; i < 70; ++i) win.w.lineDown();
    // The seventy line-downs above are more than the 60 lines. They pass every page change and the
    // L60 case, where line-down returns to L51 without storing.
    win.w.lastLine();
    win.w.firstLine();
    QCOMPARE(win.w.table(), original);
}

void TestNavigation::codeWithoutItemShowsNoSelection()
{
    Window win;
    MainWindow &w = win.w;
    // None of these values has an item in its box: 17 for Input1, 61 for TriggerRow, 9 for
    // WorkMode, 3 for Logic, 2 for PowerOnStart and 5 as the input type. The boxes show index -1
    // and the check box shows the partial state.
    w.table().set(Input1, 0, 17);
    w.table().set(TriggerRow, 0, 61);
    w.table().set(WorkMode, 0, 9);
    w.table().set(Logic, 0, 3);
    w.table().set(PowerOnStart, 0, 2);
    w.table().setInputType(0, 5);
    const ProgramTable original = w.table();
    w.ShowPage();
    QCOMPARE(w.Combo1[0]->currentIndex(), -1);
    QCOMPARE(w.Combo5[0]->currentIndex(), -1);
    QCOMPARE(w.Combo12[0]->currentIndex(), -1);
    QCOMPARE(w.Combo2[0]->currentIndex(), -1);
    QCOMPARE(w.Check1[0]->checkState(), Qt::PartiallyChecked);
    QCOMPARE(w.Combo9[0]->currentIndex(), -1);

    // Shown and stored again without edits, the codes stay.
    w.pageDown();
    w.pageUp();
    w.firstLine();
    // Page moves and firstLine store and show again, yet the table keeps the raw codes even though
    // no box displayed them.
    QCOMPARE(w.table(), original);

    // The operator's choice replaces them; the box is an ordinary one again.
    w.Combo1[0]->setCurrentText(QStringLiteral("X3"));
    QTest::mouseClick(w.Check1[0], Qt::LeftButton);
    QCOMPARE(w.Check1[0]->checkState(), Qt::Checked);
    w.firstLine();
    // X3 replaces the Input1 code with 3, and the click turns the partly checked box into a
    // checked one, stored as 1. TriggerRow was not edited, so it keeps its 61.
    QCOMPARE(w.table().get(Input1, 0), 3);
    QCOMPARE(w.table().get(PowerOnStart, 0), 1);
    QCOMPARE(w.table().get(TriggerRow, 0), 61);
    QVERIFY(!w.Check1[0]->isTristate());
}

// ---- cursor --------------------------------------------------------------------------

void TestNavigation::moves_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("newPage");
    QTest::addColumn<int>("newSlot");
    QTest::addColumn<int>("newRow");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("shown");
    // Each row gives the move's name, the starting page, slot and row, the expected ones
    // afterwards, and whether the move stored the page and whether it showed a page.
    auto row = [](const char *name, const char *move, int p, int s, int r, int np, int ns, int nr,
                  bool stored, bool shown) {
        QTest::newRow(name) << QString::fromLatin1(move) << p << s << r << np << ns << nr << stored
                            << shown;
    };
    row("first line", "first", 3, 4, 17, 0, 0, 0, true, true);
    row("page up on page 1 does nothing", "pageUp", 0, 3, 5, 0, 3, 5, false, false);
    row("page up", "pageUp", 2, 3, 5, 1, 3, 5, true, true);
    row("page down on page 6 does nothing", "pageDown", 5, 3, 5, 5, 3, 5, false, false);
    row("page down to page 6", "pageDown", 4, 3, 5, 5, 3, 5, true, true);
    row("line down within the page", "lineDown", 2, 4, 7, 2, 5, 7, false, false);
    row("line down from L10 to L11", "lineDown", 0, 9, 9, 1, 0, 9, true, true);
    // From L60, line-down goes to slot 0 of the same page and neither stores nor shows. The row
    // stays 59.
    row("line down from L60 to L51", "lineDown", 5, 9, 59, 5, 0, 59, false, false);
    row("line up within the page", "lineUp", 3, 5, 35, 3, 4, 34, false, false);
    row("line up from L11 to L10", "lineUp", 1, 0, 10, 0, 9, 9, true, true);
    // Line-up from L1 stays on page 0 and moves to slot 9, but the row becomes -1.
    row("line up from L1 to L10", "lineUp", 0, 0, 0, 0, 9, -1, false, false);
    // With no used line, lastLine goes to the page and slot of the current row and keeps the row:
    // -1 gives page 0, slot 0, and 25 gives page 2, slot 5. Both cases store and show.
    row("last line, none used, row -1", "lastLine", 0, 9, -1, 0, 0, -1, true, true);
    row("last line, none used, row kept", "lastLine", 2, 3, 25, 2, 5, 25, true, true);
}

void TestNavigation::moves()
{
    QFETCH(QString, move);
    QFETCH(int, page);
    QFETCH(int, slot);
    QFETCH(int, row);
    QFETCH(int, newPage);
    QFETCH(int, newSlot);
    QFETCH(int, newRow);
    QFETCH(bool, stored);
    QFETCH(bool, shown);

    Window win;
    MainWindow &w = win.w;
    // The page is shown before the edits below, so those edits exist only in the boxes and not yet
    // in the table.
    win.showPage(page, slot, row);
    // An edit not yet stored (in a column that does not make the line used),
    // and a page number that only showing a page writes again.
    w.Combo5[0]->setCurrentText(QStringLiteral("L7"));
    w.Text10->setText(QStringLiteral("x"));

    // Maps the move names used in moves_data to member functions. value() on a name missing here
    // would give a null pointer, so every name in the data must appear.
    const QHash<QString, void (MainWindow::*)()> handlers{
        {QStringLiteral("first"), &MainWindow::firstLine},
        {QStringLiteral("pageUp"), &MainWindow::pageUp},
        {QStringLiteral("pageDown"), &MainWindow::pageDown},
        {QStringLiteral("lineUp"), &MainWindow::lineUp},
        {QStringLiteral("lineDown"), &MainWindow::lineDown},
        {QStringLiteral("lastLine"), &MainWindow::lastLine}};
    (w.*handlers.value(move))();

    QCOMPARE(w.curPage(), newPage);
    QCOMPARE(w.curSlot(), newSlot);
    QCOMPARE(w.curRow(), newRow);
    // Checks slot 0 of the starting page, row page*10, where the L7 edit was made. The value 7
    // reaches the table only if the move stored the page.
    QCOMPARE(w.table().get(TriggerRow, page * 10) == 7, stored);
    // Only ShowPage rewrites the page number, so a remaining "x" means no page was shown.
    QCOMPARE(w.Text10->text() != QStringLiteral("x"), shown);
    if (shown) {
        QCOMPARE(w.Text10->text(), QString::number(newPage + 1));
        // After a show, Text[8][0] holds the number of the page's first line: page index 5 shows
        // 51.
        QCOMPARE(w.Text[8][0]->text(), QString::number(newPage * 10 + 1));
    }
    // The highlight is on the new current line and on no other.
    for (int s = 0; s < SlotCount; ++s)
        QCOMPARE(baseOf(w.Text[2][s]), s == newSlot ? Blue : windowBackground());
}

void TestNavigation::lastLineSkipsReferenceOnlyLines_data()
{
    QTest::addColumn<int>("column");
    for (Column c : CountedColumns) QTest::newRow(columnInfo(c).name) << int(c);
}

void TestNavigation::lastLineSkipsReferenceOnlyLines()
{
    QFETCH(int, column);
    Window win;
    MainWindow &w = win.w;
    w.table().set(Column(column), 36, 1);  // L37; Logic 1 ("AND") alone counts too
    // Every line after L37 gets only reference columns. lastLine must skip them all and stop at
    // row 36, page 3, slot 6.
    for (int r = 37; r < RowCount; ++r) {
        w.table().set(TriggerRow, r, 5);
        w.table().set(StartRow, r, 3);
        w.table().set(AbortRow, r, 2);
        w.table().set(LoopCount, r, 77);
    }
    w.lastLine();
    QCOMPARE(w.curRow(), 36);
    QCOMPARE(w.curPage(), 3);
    QCOMPARE(w.curSlot(), 6);
    QCOMPARE(w.Text10->text(), QStringLiteral("4"));
    QCOMPARE(baseOf(w.Text[2][6]), Blue);
}

void TestNavigation::lineUpFromL1ThenLastLine()
{
    Window win;
    // A fresh window starts at L1, so this line-up leaves slot 9 with row -1. lastLine then finds
    // no used line and goes to the slot of row -1, which is page 0, slot 0.
    win.w.lineUp();
    QCOMPARE(win.w.curSlot(), 9);
    QCOMPARE(win.w.curRow(), -1);
    win.w.lastLine();
    QCOMPARE(win.w.curPage(), 0);
    QCOMPARE(win.w.curSlot(), 0);
    QCOMPARE(win.w.curRow(), -1);
}

void TestNavigation::focusMakesLineCurrent()
{
    Window win;
    MainWindow &w = win.w;
    win.showPage(2, 0, 20);
    w.Text[0][0]->setText(QStringLiteral("5"));  // not stored by a focus change
    // Qt moves focus only inside an active window, so the window is shown and the test waits for
    // activation before calling setFocus.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The operator puts the focus into a box (by mouse, Tab or a shortcut).
    w.Text[5][4]->setFocus(Qt::MouseFocusReason);
    // Gaining focus moves the current slot to 4 on the same page without storing or showing. The
    // unstored "5" stays in its box and DelayHour of row 20 stays 0.
    QCOMPARE(w.curSlot(), 4);
    QCOMPARE(w.curPage(), 2);
    QCOMPARE(w.curRow(), 20);
    QCOMPARE(w.table().get(DelayHour, 20), 0);
    QCOMPARE(w.Text[0][0]->text(), QStringLiteral("5"));
    // The highlight follows the focus: slot 4 turns Blue and slot 0 returns to the window colour.
    QCOMPARE(baseOf(w.Text[5][4]), Blue);
    QCOMPARE(baseOf(w.Text[5][0]), windowBackground());

    // Focus in the loop box's edit, a check box or a mode box moves the current line just as a
    // text box does.
    w.Combo11[7]->setFocus(Qt::TabFocusReason);  // the edit part of the loop box
    QCOMPARE(w.curSlot(), 7);
    w.Check1[2]->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.curSlot(), 2);
    w.Combo12[8]->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.curSlot(), 8);

    // The buttons take no focus of their own; a focus in a line's box moves
    // with the current line, to the same column.
    QTest::mouseClick(w.Command6, Qt::LeftButton);
    // The first click moved the current line from slot 8 to 9, and the focus followed from
    // Combo12[8] to Combo12[9]. The second click reached page 3, and the focus again stayed in
    // Combo12.
    QCOMPARE(w.curSlot(), 9);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Combo12[9]));
    QTest::mouseClick(w.Command8, Qt::LeftButton);
    QCOMPARE(w.curPage(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Combo12[w.curSlot()]));
}

// ---- highlight, headings, limits ---------------------------------------------------------

void TestNavigation::colours()
{
    Window win;
    MainWindow &w = win.w;
    // Slot 2 becomes a pulse line, slot 3 a clock line and slot 4 a count line. The other slots
    // keep a blank mode.
    win.setMode(2, QStringLiteral("脉冲"));
    win.setMode(3, QStringLiteral("时钟"));
    win.setMode(4, QStringLiteral("计数"));
    for (int k = 0; k < 4; ++k) w.Combo9[k]->setCurrentIndex(k);  // F, B, L, H
    // Colours are checked only after an explicit RefreshHighlight following the mode and index
    // changes.
    w.RefreshHighlight();
    const QRgb window = windowBackground();

    // The current line L1.
    QCOMPARE(baseOf(w.Text[0][0]), Bluer);
    // On the current line L1, the first two text fields use Bluer, the rest Blue, and the check
    // box keeps the default button colour in its Window role.
    QCOMPARE(baseOf(w.Text[1][0]), Bluer);
    for (int f = 2; f < 9; ++f) QCOMPARE(baseOf(w.Text[f][0]), Blue);
    for (QComboBox *c : {w.Combo1[0], w.Combo2[0], w.Combo3[0], w.Combo4[0], w.Combo5[0],
                         w.Combo6[0], w.Combo8[0], w.Combo10[0], w.Combo11[0], w.Combo12[0]})
        QCOMPARE(faceOf(c), Blue);
    QCOMPARE(rgb(w.Check1[0]->palette().color(QPalette::Window)), buttonFace());

    // A line with no mode.
    for (int f = 0; f < 9; ++f) QCOMPARE(baseOf(w.Text[f][1]), window);
    QCOMPARE(faceOf(w.Combo1[1]), window);
    QCOMPARE(faceOf(w.Combo11[1]), window);

    // Pulse, clock and count lines.
    for (int f = 4; f < 8; ++f) QCOMPARE(baseOf(w.Text[f][2]), Green);
    // A pulse line greens Text[4] to Text[7] and the loop box, including its line edit. A clock
    // line greens Text[0] to Text[2], and a count line greens the loop box.
    QCOMPARE(faceOf(w.Combo11[2]), Green);
    QCOMPARE(baseOf(w.Combo11[2]->lineEdit()), Green);
    QCOMPARE(baseOf(w.Text[0][2]), window);
    for (int f = 0; f < 3; ++f) QCOMPARE(baseOf(w.Text[f][3]), Green);
    QCOMPARE(baseOf(w.Text[3][3]), window);
    QCOMPARE(baseOf(w.Text[4][3]), window);
    QCOMPARE(faceOf(w.Combo11[4]), Green);
    QCOMPARE(baseOf(w.Text[4][4]), window);

    // Switch types; a box with no item keeps its colour.
    QCOMPARE(faceOf(w.Combo9[0]), Yellow);
    QCOMPARE(faceOf(w.Combo9[1]), Green);
    QCOMPARE(faceOf(w.Combo9[2]), Blue);
    QCOMPARE(faceOf(w.Combo9[3]), Red);
    // With index -1 the box has no item. After the refresh it still shows the Red it had for H.
    w.Combo9[3]->setCurrentIndex(-1);
    w.RefreshHighlight();
    QCOMPARE(faceOf(w.Combo9[3]), Red);

    // The current pulse line keeps its green fields; L1 goes back to white.
    Access::focusSlot(w, 2);
    // Making the pulse line current keeps its green fields, highlights the rest (Bluer for fields
    // 0 and 1, Blue from field 2 on) and returns L1 to the window colour.
    for (int f = 4; f < 8; ++f) QCOMPARE(baseOf(w.Text[f][2]), Green);
    QCOMPARE(faceOf(w.Combo11[2]), Green);
    QCOMPARE(baseOf(w.Text[0][2]), Bluer);
    QCOMPARE(baseOf(w.Text[3][2]), Blue);
    QCOMPARE(baseOf(w.Text[0][0]), window);
    QCOMPARE(faceOf(w.Combo12[0]), window);

    // The current clock line: green hours, minutes, seconds; milliseconds plain.
    Access::focusSlot(w, 3);
    for (int f = 0; f < 3; ++f) QCOMPARE(baseOf(w.Text[f][3]), Green);
    QCOMPARE(baseOf(w.Text[3][3]), window);
    // Text[4] is not a clock field, so on the current clock line it takes the ordinary Blue.
    QCOMPARE(baseOf(w.Text[4][3]), Blue);

    // The current count line: green loop box.
    Access::focusSlot(w, 4);
    QCOMPARE(faceOf(w.Combo11[4]), Green);
    QCOMPARE(baseOf(w.Text[4][4]), Blue);
}

void TestNavigation::headingsAndSpinners()
{
    Window win;
    MainWindow &w = win.w;
    win.setMode(2, QStringLiteral("脉冲"));
    win.setMode(4, QStringLiteral("计数"));
    win.setMode(5, QStringLiteral("蜂鸣"));
    // Reads which alternative headings are visible. A hidden Label2_16 means the timer heading,
    // and a visible Label2_12 means frequency; otherwise Label2_14 decides between count and loop.
    auto headings = [&] {
        return QStringList{
            w.Label2_16->isHidden() ? "timer" : "pulse",
            w.Label2_12->isHidden() ? (w.Label2_14->isHidden() ? "loop" : "count") : "frequency"};
    };
    // Collects the maximum of the eight spinners of one slot, one per text field.
    auto maxima = [&](int s) {
        QList<int> m;
        for (int f = 0; f < 8; ++f) m << w.UpDowns[f][s]->maximum();
        return m;
    };

    Access::focusSlot(w, 2);
    QCOMPARE(headings(), (QStringList{"pulse", "frequency"}));
    QVERIFY(w.Label2_14->isHidden());
    // On a current pulse line the last three fields cap at 99 and field 7 steps by 1. The timer
    // fields keep 200/59/59/950, with a step of 50 on the tens of milliseconds.
    QCOMPARE(maxima(2), (QList<int>{200, 59, 59, 950, 200, 99, 99, 99}));
    QCOMPARE(w.UpDowns[7][2]->step(), 1);
    QCOMPARE(w.UpDowns[3][2]->step(), 50);

    Access::focusSlot(w, 4);
    QCOMPARE(headings(), (QStringList{"timer", "count"}));
    QCOMPARE(maxima(4), (QList<int>{200, 59, 59, 950, 200, 59, 59, 950}));
    QCOMPARE(w.UpDowns[7][4]->step(), 50);
    // A spinner keeps the limits it last got.
    QCOMPARE(w.UpDowns[7][2]->maximum(), 99);
    QCOMPARE(w.UpDowns[7][2]->step(), 1);
    QCOMPARE(w.UpDowns[7][7]->maximum(), 20000);

    // Slot 0 has no mode and slot 5 has the third mode set above; both show the timer and loop
    // headings.
    for (int s : {0, 5}) {
        Access::focusSlot(w, s);
        QCOMPARE(headings(), (QStringList{"timer", "loop"}));
    }
    // The two headings that others cover are never hidden.
    QVERIFY(!w.Label2_13->isHidden());
    QVERIFY(!w.Label2_22->isHidden());

    // The pulse-count spinner of a current pulse line stops at 99.
    Access::focusSlot(w, 2);
    // 98 plus two steps of 1 would be 100, but the spinner stops at its maximum of 99.
    w.Text[7][2]->setText(QStringLiteral("98"));
    w.UpDowns[7][2]->stepUp();
    w.UpDowns[7][2]->stepUp();
    QCOMPARE(w.Text[7][2]->text(), QStringLiteral("99"));
}

void TestNavigation::clockLineL60()
{
    Window win;
    MainWindow &w = win.w;
    win.showPage(5);
    // Text12 is the notice for a clock L60. Page 6 is shown with no clock line, so the notice
    // starts hidden.
    QVERIFY(w.Text12->isHidden());

    // L60 not a clock line: a ticked power-on box is undone at the next tick.
    w.Check1[9]->setChecked(true);
    // Stands in for a timer tick, since the window's timer is stopped.
    w.ClampVisibleFields();
    QVERIFY(!w.Check1[9]->isChecked());

    // Choosing the clock for L60 ticks it, greens its clock fields, shows the notice.
    win.setMode(9, QStringLiteral("时钟"));
    w.ClampVisibleFields();
    // With L60 in clock mode, the tick forces its power-on box on, and unticking it is undone at
    // the next tick in the same way.
    QVERIFY(w.Check1[9]->isChecked());
    QVERIFY(!w.Text12->isHidden());
    for (int f = 0; f < 3; ++f) QCOMPARE(baseOf(w.Text[f][9]), Green);
    QCOMPARE(baseOf(w.Text[3][9]), windowBackground());
    w.Check1[9]->setChecked(false);
    w.ClampVisibleFields();
    QVERIFY(w.Check1[9]->isChecked());
    Access::focusSlot(w, 9);
    for (int f = 0; f < 3; ++f) QCOMPARE(baseOf(w.Text[f][9]), Green);
    QCOMPARE(baseOf(w.Text[3][9]), windowBackground());
    QCOMPARE(baseOf(w.Text[4][9]), Blue);
    // The forced tick is stored like an operator's choice: row 59 gets PowerOnStart 1 and the
    // clock mode.
    w.StorePage();
    QCOMPARE(w.table().get(PowerOnStart, 59), 1);
    QCOMPARE(w.table().get(WorkMode, 59), int(ModeClock));

    // Another clock line on page 6: green fields, no notice, no forced box.
    win.setMode(9, QStringLiteral(" "));
    win.setMode(3, QStringLiteral("时钟"));
    // With L60 blank again, the tick clears its checked box as before. The clock line in slot 3 is
    // not forced and shows no notice.
    w.ClampVisibleFields();
    QVERIFY(w.Text12->isHidden());
    QVERIFY(!w.Check1[9]->isChecked());
    QVERIFY(!w.Check1[3]->isChecked());
    for (int f = 0; f < 3; ++f) QCOMPARE(baseOf(w.Text[f][3]), Green);

    // On pages 1..5 the tenth line's power-on box is left alone.
    w.pageUp();
    // On page index 4, slot 9 is L50. Neither mode affects its power-on box, which keeps whatever
    // was set, checked or not.
    QCOMPARE(w.curPage(), 4);
    win.setMode(9, QStringLiteral("时钟"));
    w.Check1[9]->setChecked(false);
    w.ClampVisibleFields();
    QVERIFY(w.Text12->isHidden());
    QVERIFY(!w.Check1[9]->isChecked());
    win.setMode(9, QStringLiteral(" "));
    w.Check1[9]->setChecked(true);
    w.ClampVisibleFields();
    QVERIFY(w.Check1[9]->isChecked());

    // Back on page 6 the stored clock line shows its notice again.
    w.table().set(WorkMode, 59, ModeClock);
    // pageDown stores page 5 and then shows page 6 from the table, so the notice follows the clock
    // mode written directly into row 59.
    w.pageDown();
    QVERIFY(!w.Text12->isHidden());
}

void TestNavigation::caps_data()
{
    // The mode changes some caps: Text6 keeps 75 on a pulse line but shows 59 otherwise, and Text8
    // caps at 99 on a pulse line instead of 950.
    QTest::addColumn<int>("field");  // 0..7 Text1..Text8, 8 Combo11
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    const QString none = QStringLiteral(" ");
    const QString pulse = QStringLiteral("脉冲");
    QTest::newRow("Text1 250") << 0 << none << "250"
                               << "200";
    QTest::newRow("Text1 200 stays") << 0 << none << "200"
                                     << "200";
    QTest::newRow("Text2 60") << 1 << pulse << "60"
                              << "59";
    QTest::newRow("Text3 75") << 2 << none << "75"
                              << "59";
    QTest::newRow("Text4 1100") << 3 << none << "1100"
                                << "950";
    QTest::newRow("Text5 201 pulse") << 4 << pulse << "201"
                                     << "200";
    QTest::newRow("Text6 75 pulse stays") << 5 << pulse << "75"
                                          << "75";
    QTest::newRow("Text6 75 not pulse") << 5 << none << "75"
                                        << "59";
    QTest::newRow("Text7 100 pulse") << 6 << pulse << "100"
                                     << "99";
    QTest::newRow("Text7 75 count") << 6 << QStringLiteral("计数") << "75"
                                    << "59";
    QTest::newRow("Text8 960") << 7 << none << "960"
                               << "950";
    QTest::newRow("Text8 960 pulse") << 7 << pulse << "960"
                                     << "99";
    // The loop box caps at 65535 normally and at 50000 on a pulse line, while 60000 stays on a
    // clock line.
    QTest::newRow("Combo11 70000") << 8 << none << "70000"
                                   << "65535";
    QTest::newRow("Combo11 70000 pulse") << 8 << pulse << "70000"
                                         << "50000";
    QTest::newRow("Combo11 60000 clock") << 8 << QStringLiteral("时钟") << "60000"
                                         << "60000";
    // Text with no leading number shows 0, leading digits are kept ("12abc" shows 12), and leading
    // blanks and zeros go (" 007" shows 7). Fractions and negative values are left as typed.
    QTest::newRow("empty shows 0") << 0 << none << ""
                                   << "0";
    QTest::newRow("letters show 0") << 5 << none << "abc"
                                    << "0";
    QTest::newRow("12 then letters") << 6 << none << "12abc"
                                     << "12";
    QTest::newRow("leading blanks and zeros") << 8 << none << " 007"
                                              << "7";
    QTest::newRow("fraction stays") << 8 << none << "2.5"
                                    << "2.5";
    QTest::newRow("negative stays") << 1 << none << "-5"
                                    << "-5";
    QTest::newRow("negative loop stays") << 8 << pulse << "-70000"
                                         << "-70000";
}

void TestNavigation::caps()
{
    QFETCH(int, field);
    QFETCH(QString, mode);
    QFETCH(QString, typed);
    Window win;
    MainWindow &w = win.w;
    // Runs on slot 3, the current line, and slot 8, which is not current, so each cap is expected
    // to be the same whether or not the line is highlighted.
    for (int s : {3, 8}) {  // one line the current one, one not
        Access::focusSlot(w, 3);
        win.setMode(s, mode);
        if (field < 8)
            w.Text[field][s]->setText(typed);
        else
            w.Combo11[s]->setEditText(typed);
        w.ClampVisibleFields();
        // The loop box is editable, so currentText returns the clamped edit text.
        const QString shown = field < 8 ? w.Text[field][s]->text() : w.Combo11[s]->currentText();
        QTEST(shown, "shown");
    }
}

void TestNavigation::capsLeaveRightTextsAlone()
{
    Window win;
    MainWindow &w = win.w;
    w.Text[0][1]->setText(QStringLiteral("12"));
    w.Text[0][1]->setCursorPosition(1);
    w.Combo11[1]->setEditText(QStringLiteral("345"));
    w.Combo11[1]->lineEdit()->setCursorPosition(2);
    // In-range texts must not be set again: no textChanged is emitted and the cursor positions
    // stay where they were put.
    QSignalSpy edits(w.Text[0][1], &QLineEdit::textChanged);
    w.ClampVisibleFields();
    QCOMPARE(edits.count(), 0);
    QCOMPARE(w.Text[0][1]->cursorPosition(), 1);
    QCOMPARE(w.Combo11[1]->lineEdit()->cursorPosition(), 2);
    // Nothing to change: a second tick paints nothing either.
    QSignalSpy shownAgain(w.Combo12[0], &QComboBox::currentIndexChanged);
    // A second tick with nothing to change must not re-select a mode box or change a palette.
    const QPalette before = w.Text[0][0]->palette();
    w.ClampVisibleFields();
    QCOMPARE(shownAgain.count(), 0);
    QCOMPARE(w.Text[0][0]->palette(), before);
}

// QTEST_MAIN creates the application object the widgets need and runs every slot. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
