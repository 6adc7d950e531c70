// Undo and redo of every change to the table, the 编辑 menu, and a line
// copied onto another, on the real main window.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/mainwindow.h"
#include "app/shortcuts.h"
#include "files/recovery.h"
#include "files/settingsfile.h"
#include "support/fakes.h"
#include "support/windowaccess.h"
#include "switchtypes/form3.h"
#include "table/edithistory.h"

using namespace timer;
using Access = MainWindowTestAccess;

namespace {

enum class Command {
    TypedEdit,  // a number typed into a box, stored by 确认
    ListEdit,   // a work mode chosen in a list, stored by 确认
    Insert,
    Delete,
    Clear,
    ClearWithEdit,  // clear while the page holds an edit not yet stored
    Open,
    Paste,
    SwitchTypes,  // saved in their window: edits of the page until it is stored
    Recovery,     // the work of a run that did not end cleanly, brought back
};

// A program whose lines differ from each other, within every cap.
ProgramTable program()
{
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        t.set(Input1, r, r % 16 + 1);
        t.set(TriggerRow, r, (r + 3) % 61);
        t.set(DelayHour, r, r + 1);
        t.set(DelaySec, r, r % 50);
        t.set(OutMin, r, r % 59);
        t.set(LoopCount, r, 100 + r);
        t.set(OutputPort, r, r % 17);
    }
    for (int k = 0; k < SwitchInputCount; ++k) t.setInputType(k, uint8_t(k % 4));
    return t;
}

// What undo and redo must bring back.
struct Seen {
    ProgramTable work;
    int page = 0;
    int slot = 0;
};

Seen seen(const MainWindow &w)
{
    return Seen{Access::work(w), w.curPage(), w.curSlot()};
}

bool same(const Seen &a, const Seen &b)
{
    return a.work == b.work && a.page == b.page && a.slot == b.slot;
}

struct Window {
    QTemporaryDir dir;
    RecoveryStore store{dir.path()};
    FakePlatform fake;
    std::unique_ptr<MainWindow> w;

    explicit Window(bool keepRecovery = false)
    {
        Platform p = fake.platform();
        if (keepRecovery) p.recovery = &store;
        w = std::make_unique<MainWindow>(p);
        w->Timer1->stop();
    }

    // Shows `table` with line n (1..60) current, through the window's own moves.
    void show(const ProgramTable &table, int n)
    {
        w->table() = table;
        w->ShowPage();
        w->firstLine();
        for (int p = 0; p < (n - 1) / SlotCount; ++p) w->pageDown();
        for (int s = 0; s < (n - 1) % SlotCount; ++s) w->lineDown();
    }
};

// The operator's own hands on a shown, active window: clicks and keys.
struct Hands {
    MainWindow &w;
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Clicks into the box and types `text` over what it held.
    void type(QLineEdit *box, const QString &text)
    {
        click(box);
        QTest::keyClick(box, Qt::Key_End);
        for (int i = 0; i < 6; ++i) QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QCoreApplication::processEvents();  // the menu items follow the boxes first
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(target, Qt::Key(k), modifiers);
        QCoreApplication::processEvents();
    }
};

// The undo and redo sequences an operator found to misplace a value.
enum class Sequence {
    RedoAfterPageUp,     // L13 typed, Ctrl+Z, 上页, Ctrl+Y
    UndoAfterPageDown,   // L3 typed, 下页 by mouse, Ctrl+Z
    TwoLinesConfirmed,   // L3 and L4 typed, each confirmed, Ctrl+Z twice
    TypedBackConfirmed,  // L3 typed and confirmed, typed back and confirmed, Ctrl+Z
    StoredByLineDown,    // L10 typed, 下行, Ctrl+Z
    OpenUndone,          // a save, another file opened, Ctrl+Z, Ctrl+Y
};

}  // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Sequence)

class TestUndo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void historySteps();
    void historyKeepsItsDepth();
    void commandUndoneAndRedone_data();
    void commandUndoneAndRedone();
    void hundredSteps();
    void undoWhileABoxHasTheFocus();
    void undoNeverWritesModified();
    void undoBackToSavedCountsAsSaved_data();
    void undoBackToSavedCountsAsSaved();
    void editMenu();
    void pasteKeepsReferencesAndCaps();
    void operatorSequence_data();
    void operatorSequence();
    void focusFollowsTheCurrentLine_data();
    void focusFollowsTheCurrentLine();
};

void TestUndo::initTestCase()
{
    installMenuShortcutsFirst(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

// A new change after an undo drops what could be redone; a "change" that
// leaves the table as it was is no step.
void TestUndo::historySteps()
{
    EditHistory history;
    EditState a;
    EditState b = a;
    b.table.set(DelayHour, 0, 1);
    b.page = 2;
    EditState c = b;
    c.table.set(DelayHour, 1, 2);
    c.slot = 5;

    QVERIFY(!history.record(a, a));
    QVERIFY(!history.canUndo());
    QVERIFY(history.record(a, b));
    QVERIFY(history.record(b, c));
    QVERIFY(history.undo() == b);
    QVERIFY(history.undo() == a);
    QVERIFY(!history.undo());
    QVERIFY(history.redo() == b);
    QCOMPARE(history.redoCount(), 1);

    EditState d = b;
    d.table.set(LoopCount, 59, 7);
    QVERIFY(history.record(b, d));
    QVERIFY(!history.canRedo());
    QVERIFY(history.undo() == b);
    QVERIFY(history.redo() == d);
}

// Beyond its depth the history forgets the oldest steps, never the latest.
void TestUndo::historyKeepsItsDepth()
{
    EditHistory history;
    QVERIFY(history.depth() >= 100);
    const int steps = history.depth() + 30;
    std::vector<EditState> states(size_t(steps + 1));
    for (int i = 1; i <= steps; ++i) {
        states[size_t(i)] = states[size_t(i - 1)];
        states[size_t(i)].table.set(LoopCount, i % RowCount, 1000 + i);
        QVERIFY(history.record(states[size_t(i - 1)], states[size_t(i)]));
    }
    QCOMPARE(history.undoCount(), history.depth());
    std::optional<EditState> back;
    for (int i = steps - 1; i >= 30; --i) {
        back = history.undo();
        QVERIFY(back);
        QVERIFY(*back == states[size_t(i)]);
    }
    QVERIFY(!history.canUndo());
}

void TestUndo::commandUndoneAndRedone_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("typed edit") << Command::TypedEdit;
    QTest::newRow("list edit") << Command::ListEdit;
    QTest::newRow("insert") << Command::Insert;
    QTest::newRow("delete") << Command::Delete;
    QTest::newRow("clear") << Command::Clear;
    QTest::newRow("clear, edit not stored") << Command::ClearWithEdit;
    QTest::newRow("open") << Command::Open;
    QTest::newRow("paste") << Command::Paste;
    QTest::newRow("switch types") << Command::SwitchTypes;
    QTest::newRow("recovery brought back") << Command::Recovery;
}

// Each command done, undone and redone: the whole table with the switch
// types, the page shown and the current line come back each time.
void TestUndo::commandUndoneAndRedone()
{
    QFETCH(Command, command);
    Window win(command == Command::Recovery);
    MainWindow &w = *win.w;
    const ProgramTable start = program();

    // What the command starts from.
    switch (command) {
        case Command::Recovery: {
            RecoverySnapshot copy;
            copy.table = start;
            copy.port = QStringLiteral("COM1");
            copy.page = 1;
            copy.slot = 4;
            copy.row = 14;
            QVERIFY(win.store.write(copy));
            win.fake.messages.answers = {QMessageBox::Yes};
            break;
        }
        case Command::ClearWithEdit:
            win.show(start, 13);
            w.Text[0][2]->setText(QStringLiteral("150"));
            break;
        case Command::Paste:
            win.show(start, 13);
            w.fzbh->trigger();  // L13
            w.lineDown();       // onto L14
            break;
        default:
            win.show(start, 13);
            break;
    }
    const Seen before = seen(w);

    switch (command) {
        case Command::TypedEdit:
            w.Text[2][2]->setText(QStringLiteral("33"));
            w.Command1->click();
            break;
        case Command::ListEdit:
            w.Combo12[2]->setCurrentIndex(int(workModeItems().indexOf(QStringLiteral("脉冲"))));
            w.Command1->click();
            break;
        case Command::Insert:
            w.Command9->click();
            break;
        case Command::Delete:
            w.Command10->click();  // answered OK
            break;
        case Command::Clear:
        case Command::ClearWithEdit:
            w.Command4->click();
            break;
        case Command::Open: {
            ProgramTable other = program();
            other.set(WorkMode, 40, ModeBuzzer);
            other.setInputType(3, SwitchHigh);
            SaveSettingsJob job;
            job.setFileName(win.dir.filePath(QStringLiteral("other.bin")));
            job.setTable(other);
            job.setPort(QStringLiteral("COM1"));
            QVERIFY(job.start());
            win.fake.files.nextPath = job.fileName();
            w.dk->trigger();
            QCOMPARE(w.table(), other);
            break;
        }
        case Command::Paste:
            w.ztbh->trigger();
            break;
        case Command::SwitchTypes:
            w.modalRunner = [](QDialog &dialog) {
                auto *form = qobject_cast<Form3 *>(&dialog);
                QVERIFY(form);
                form->Combo1[1]->setCurrentText(QStringLiteral("H"));
                form->Command2->click();
                form->Command1->click();
            };
            w.Command14->click();
            break;
        case Command::Recovery:
            w.offerRecovery();
            QCOMPARE(w.table(), start);
            break;
    }
    const Seen after = seen(w);
    QVERIFY(after.work != before.work);
    // The switch types stand in the page's boxes until the page is stored;
    // every other command leaves nothing unstored.
    QCOMPARE(w.pageHasEdits(), command == Command::SwitchTypes);
    QCoreApplication::processEvents();  // the menu follows the boxes' changes

    for (int round = 0; round < 2; ++round) {
        QVERIFY(w.cx->isEnabled());
        w.cx->trigger();
        QVERIFY(same(seen(w), before));
        QCOMPARE(w.table(), before.work);  // shown from the table, nothing left unstored
        QVERIFY(w.cz->isEnabled());
        w.cz->trigger();
        QVERIFY(same(seen(w), after));
        QVERIFY(!w.cz->isEnabled());
    }
    if (command == Command::ClearWithEdit) {
        // The edit the clear replaced is a step of its own, before the clear.
        w.cx->trigger();
        w.cx->trigger();
        QCOMPARE(Access::work(w), start);
        QVERIFY(!w.cx->isEnabled());
    }
}

// A hundred and one stored edits are all taken back, in order.
void TestUndo::hundredSteps()
{
    Window win;
    MainWindow &w = *win.w;
    const ProgramTable start = Access::work(w);
    for (int i = 1; i <= 101; ++i) {
        w.Text[0][i % SlotCount]->setText(QString::number(i));
        w.StorePage();
    }
    QCOMPARE(w.table().get(DelayHour, 0), 100);
    for (int i = 0; i < 101; ++i) w.undo();
    QCOMPARE(w.table(), start);
    QVERIFY(!w.cx->isEnabled());
    for (int i = 0; i < 101; ++i) w.redo();
    QCOMPARE(w.table().get(DelayHour, 0), 100);
    QCOMPARE(w.table().get(DelayHour, 1), 101);
}

// Ctrl+Z and Ctrl+Y in a box: typing not yet stored is taken back whole, as
// the latest step, then the table's steps; the keys reach the menu items
// wherever the focus is, and the box's own record never acts after a store.
void TestUndo::undoWhileABoxHasTheFocus()
{
    Window win;
    MainWindow &w = *win.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit *box = w.Text[1][0];  // L1 延时分
    box->setText(QStringLiteral("5"));
    w.StorePage();  // one step of the table: 0 -> 5

    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCoreApplication::processEvents();

    auto key = [&](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Z);  // the typing, whole
    QCOMPARE(box->text(), QStringLiteral("5"));
    QCOMPARE(w.table().get(DelayMin, 0), 5);
    QVERIFY(!box->isUndoAvailable());
    key(Qt::Key_Z);  // now the earlier step
    QCOMPARE(w.table().get(DelayMin, 0), 0);
    QCOMPARE(box->text(), QStringLiteral("0"));
    QVERIFY(box->hasFocus());
    key(Qt::Key_Y);
    QCOMPARE(w.table().get(DelayMin, 0), 5);
    QCOMPARE(box->text(), QStringLiteral("5"));
    key(Qt::Key_Y);
    QCOMPARE(box->text(), QStringLiteral("12"));

    // The same keys in a list box.
    w.Combo5[0]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w.Combo5[0]->hasFocus());
    key(Qt::Key_Z);
    QCOMPARE(w.table().get(DelayMin, 0), 5);
    key(Qt::Key_Y);
    QCOMPARE(w.table().get(DelayMin, 0), 12);
}

// Undo and redo leave the unsaved-changes flag as it was, 0 or 1.
void TestUndo::undoNeverWritesModified()
{
    for (int flag : {0, 1}) {
        Window win;
        MainWindow &w = *win.w;
        win.show(program(), 5);
        w.Command9->click();
        w.setModified(flag);
        w.undo();
        QCOMPARE(w.modified(), flag);
        w.redo();
        QCOMPARE(w.modified(), flag);
    }
}

void TestUndo::undoBackToSavedCountsAsSaved_data()
{
    QTest::addColumn<bool>("open");  // the saved state comes from an open, else from a save
    QTest::newRow("saved") << false;
    QTest::newRow("opened") << true;
}

// Undo back to what was last saved or opened counts as saved: closing asks
// nothing. Every other undo or redo leaves the work unsaved, and the question
// comes. Modified stays 0 all along.
void TestUndo::undoBackToSavedCountsAsSaved()
{
    QFETCH(bool, open);
    Window win;
    MainWindow &w = *win.w;
    win.fake.files.nextPath = win.dir.filePath(QStringLiteral("program.bin"));
    if (open) {
        SaveSettingsJob job;
        job.setFileName(win.fake.files.nextPath);
        job.setTable(program());
        job.setPort(QStringLiteral("COM1"));
        QVERIFY(job.start());
        win.show(program(), 1);
        w.Command9->click();  // a step before the open
        w.dk->trigger();
    } else {
        win.show(program(), 1);
        w.Command9->click();  // a step before the save
        w.bc->trigger();
    }
    QVERIFY(!w.workUnsaved());
    w.Command10->click();  // delete, answered OK
    QVERIFY(w.workUnsaved());

    // Whether closing asks (and a No keeps the window).
    auto asks = [&] {
        const int before = int(win.fake.messages.shown.size());
        win.fake.messages.answers = {QMessageBox::No};
        const bool closed = w.close();
        const bool asked = win.fake.messages.shown.size() > before;
        return asked && !closed;
    };
    w.undo();  // back to the saved table
    QVERIFY(!w.workUnsaved());
    QVERIFY(!asks());
    w.undo();  // before the save or open
    QVERIFY(w.workUnsaved());
    QVERIFY(asks());
    w.redo();  // the saved table again
    QVERIFY(!w.workUnsaved());
    w.redo();  // the delete
    QVERIFY(w.workUnsaved());
    QVERIFY(asks());
    QCOMPARE(w.modified(), 0);
}

// The menu between 文件 and 工具, its items in order, and which can act.
void TestUndo::editMenu()
{
    Window win;
    MainWindow &w = *win.w;
    const QList<QAction *> titles = w.menuBar()->actions();
    QCOMPARE(titles.at(1)->text(), QStringLiteral("  编辑  "));
    const QList<QAction *> items = titles.at(1)->menu()->actions();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(0), w.cx);
    QCOMPARE(items.at(1), w.cz);
    QVERIFY(items.at(2)->isSeparator());
    QCOMPARE(items.at(3), w.fzbh);
    QCOMPARE(items.at(4), w.ztbh);
    QCOMPARE(w.cx->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(w.cz->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));

    auto states = [&] {
        QCoreApplication::processEvents();
        return QList<bool>{w.cx->isEnabled(), w.cz->isEnabled(), w.fzbh->isEnabled(),
                           w.ztbh->isEnabled()};
    };
    QCOMPARE(states(), (QList<bool>{false, false, true, false}));
    w.Combo8[3]->setCurrentIndex(4);  // an edit, not yet stored, can be taken back
    QCOMPARE(states(), (QList<bool>{true, false, true, false}));
    w.undo();
    QCOMPARE(w.Combo8[3]->currentText(), BlankItem);
    QCOMPARE(states(), (QList<bool>{false, true, true, false}));
    w.Text[4][0]->setText(QStringLiteral("9"));  // a new change: nothing to redo
    QCOMPARE(states(), (QList<bool>{true, false, true, false}));
    w.copyLine();
    QCOMPARE(states(), (QList<bool>{true, false, true, true}));
    w.redo();  // cannot act: the edit stays
    QCOMPARE(w.Text[4][0]->text(), QStringLiteral("9"));
}

// 粘贴到本行 writes all 19 columns, line references as written, numbers above
// their caps brought down as typed ones are, in one step; L3 stays as it was.
void TestUndo::pasteKeepsReferencesAndCaps()
{
    Window win;
    MainWindow &w = *win.w;
    ProgramTable t = program();
    t.set(Input1, 2, SignalCode::line(5));
    t.set(Input2, 2, SignalCode::line(60));
    t.set(TriggerRow, 2, 7);
    t.set(StartRow, 2, 1);
    t.set(AbortRow, 2, 60);
    t.set(DelayHour, 2, 250);  // from a file: above the cap 200
    t.set(OutSec, 2, 75);      // above 59
    t.set(LoopCount, 2, 70000);
    t.set(PowerOnStart, 2, 1);
    win.show(t, 3);
    QVERIFY(!w.ztbh->isEnabled());
    w.fzbh->trigger();
    QVERIFY(w.ztbh->isEnabled());
    w.pageDown();  // L13
    w.ztbh->trigger();

    LineValues expected = t.line(2);
    expected[DelayHour] = 200;
    expected[OutSec] = 59;
    expected[LoopCount] = 65535;
    QCOMPARE(w.table().line(12), expected);
    QCOMPARE(w.table().line(2), t.line(2));
    QCOMPARE(w.Combo1[2]->currentText(), QStringLiteral("L5"));
    QCOMPARE(w.Text[0][2]->text(), QStringLiteral("200"));

    w.undo();
    QCOMPARE(w.table(), t);
}

void TestUndo::operatorSequence_data()
{
    QTest::addColumn<Sequence>("sequence");
    QTest::newRow("L13 typed, undone, page up, redone") << Sequence::RedoAfterPageUp;
    QTest::newRow("L3 typed, page down by mouse, undone") << Sequence::UndoAfterPageDown;
    QTest::newRow("two lines confirmed, undone twice") << Sequence::TwoLinesConfirmed;
    QTest::newRow("typed back and confirmed, undone") << Sequence::TypedBackConfirmed;
    QTest::newRow("L10 stored by line down, undone") << Sequence::StoredByLineDown;
    QTest::newRow("open undone and redone") << Sequence::OpenUndone;
}

// Each sequence as the operator does it, with the mouse and the keys: undo
// and redo put every value back on the line it was typed on, the page and the
// current line with it.
void TestUndo::operatorSequence()
{
    QFETCH(Sequence, sequence);
    Window win;
    MainWindow &w = *win.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Hands hands{w};
    ProgramTable start = program();
    // L13 shows what is typed on L3, so showing it leaves the box's text as it is.
    if (sequence == Sequence::UndoAfterPageDown) start.set(DelayMin, 12, 7);
    win.show(start, 1);
    auto with = [&](std::initializer_list<std::pair<int, int>> minutes) {
        ProgramTable t = start;
        for (auto [line, value] : minutes) t.set(DelayMin, line - 1, value);
        return t;
    };
    const int l3 = 2;  // slots of L3, L4, L13 on their pages
    switch (sequence) {
        case Sequence::RedoAfterPageUp:
            hands.click(w.Command8);
            hands.type(w.Text[1][l3], QStringLiteral("7"));  // L13
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            hands.click(w.Command7);
            hands.key(Qt::Key_Y);
            QCOMPARE(Access::work(w), with({{13, 7}}));
            QCOMPARE(w.curPage(), 1);
            QCOMPARE(w.curSlot(), l3);
            break;
        case Sequence::UndoAfterPageDown:
            hands.type(w.Text[1][l3], QStringLiteral("7"));  // L3
            hands.click(w.Command8);
            QCOMPARE(w.table(), with({{3, 7}}));
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            QCOMPARE(w.curPage(), 0);
            QCOMPARE(w.curSlot(), l3);
            hands.click(w.Command1);  // whatever is stored now is what the page shows
            QCOMPARE(w.table(), start);
            break;
        case Sequence::TwoLinesConfirmed:
            hands.type(w.Text[1][l3], QStringLiteral("7"));
            hands.click(w.Command1);
            hands.type(w.Text[1][l3 + 1], QStringLiteral("8"));
            hands.click(w.Command1);
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), with({{3, 7}}));
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            hands.key(Qt::Key_Y);
            QCOMPARE(Access::work(w), with({{3, 7}}));
            break;
        case Sequence::TypedBackConfirmed:
            hands.type(w.Text[1][l3], QStringLiteral("7"));
            hands.click(w.Command1);
            hands.type(w.Text[1][l3], QStringLiteral("0"));
            hands.click(w.Command1);
            QVERIFY(w.cx->isEnabled());
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), with({{3, 7}}));
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            break;
        case Sequence::StoredByLineDown:
            for (int s = 0; s < 9; ++s) hands.click(w.Command6);
            hands.type(w.Text[1][9], QStringLiteral("7"));  // L10
            hands.click(w.Command6);
            QCOMPARE(w.curPage(), 1);
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            QCOMPARE(w.curPage(), 0);
            QCOMPARE(w.curSlot(), 9);
            hands.key(Qt::Key_Y);
            QCOMPARE(Access::work(w), with({{10, 7}}));
            QCOMPARE(w.curPage(), 0);
            QCOMPARE(w.curSlot(), 9);
            break;
        case Sequence::OpenUndone: {
            const QString mine = win.dir.filePath(QStringLiteral("mine.bin"));
            const QString other = win.dir.filePath(QStringLiteral("other.bin"));
            SaveSettingsJob job;
            job.setFileName(other);
            job.setTable(with({{40, 9}}));
            job.setPort(QStringLiteral("COM5"));
            QVERIFY(job.start());
            win.fake.files.nextPath = mine;
            hands.key(Qt::Key_S);  // saved as mine.bin, on COM1
            win.fake.files.nextPath = other;
            hands.key(Qt::Key_F);
            QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM5"));
            hands.key(Qt::Key_Z);
            QCOMPARE(Access::work(w), start);
            QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM1"));
            QVERIFY(w.workUnsaved());         // other.bin is the saved state now
            win.fake.files.nextPath.clear();  // the save dialog is cancelled
            hands.key(Qt::Key_S);
            QCOMPARE(win.fake.files.asked.last(), qMakePair(QStringLiteral("save"), mine));
            hands.key(Qt::Key_Y);
            QCOMPARE(Access::work(w), with({{40, 9}}));
            QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM5"));
            QVERIFY(!w.workUnsaved());
            hands.key(Qt::Key_S);
            QCOMPARE(win.fake.files.asked.last(), qMakePair(QStringLiteral("save"), other));
            break;
        }
    }
}

void TestUndo::focusFollowsTheCurrentLine_data()
{
    QTest::addColumn<QString>("button");  // object name of the button clicked
    QTest::addColumn<int>("from");        // line whose box holds the focus, 1..60
    QTest::addColumn<int>("to");          // the current line afterwards
    QTest::addColumn<int>("column");      // 0..7: Text1..Text8; 8: the loop box
    QTest::newRow("首行 from L3") << "Command11" << 3 << 1 << 1;
    QTest::newRow("末行 from L3") << "Command12" << 3 << 45 << 0;
    QTest::newRow("上行 from L3") << "Command5" << 3 << 2 << 2;
    QTest::newRow("上行 from L11") << "Command5" << 11 << 10 << 1;
    QTest::newRow("下行 from L10") << "Command6" << 10 << 11 << 8;
    QTest::newRow("下行 from L60") << "Command6" << 60 << 51 << 4;
    QTest::newRow("插入 on L7") << "Command9" << 7 << 7 << 5;
    QTest::newRow("删除 on L7") << "Command10" << 7 << 7 << 6;
}

// After a line move, an insert or a delete, the keyboard focus stands in the
// same column of the current line: what the operator types lands on the line
// the window highlights. A focus outside the table stays where it is.
void TestUndo::focusFollowsTheCurrentLine()
{
    QFETCH(QString, button);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, column);
    Window win;
    MainWindow &w = *win.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Hands hands{w};
    ProgramTable start = program();
    for (int r = 45; r < RowCount; ++r) start.setLine(r, ProgramTable().line(r));
    win.fake.messages.fallback = QMessageBox::Ok;
    win.show(start, from);
    auto box = [&](int slot) -> QWidget * {
        return column < 8 ? static_cast<QWidget *>(w.Text[column][slot])
                          : static_cast<QWidget *>(w.Combo11[slot]);
    };
    hands.click(box((from - 1) % SlotCount));
    auto *pushed = w.findChild<QPushButton *>(button);
    QVERIFY(pushed);
    hands.click(pushed);
    QCOMPARE(w.curPage() * SlotCount + w.curSlot() + 1, to);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus == box(w.curSlot()) || focus->parentWidget() == box(w.curSlot()));

    const ProgramTable before = Access::work(w);
    QTest::keyClick(focus, Qt::Key_Home);
    QTest::keyClicks(focus, QStringLiteral("1"));
    const ProgramTable after = Access::work(w);
    for (int r = 0; r < RowCount; ++r)
        QVERIFY2((before.line(r) == after.line(r)) == (r != to - 1),
                 qPrintable(QStringLiteral("L%1").arg(r + 1)));

    // The port list keeps the focus through a line move.
    w.Combo7->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w.Combo7->hasFocus());
    hands.click(w.Command6);
    QVERIFY(w.Combo7->hasFocus());
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
