// Undo and redo, and a line copied onto another.
//
// Every command that changes the table makes one step of the history
// (table/edithistory.h) through an EditStep around its work: StorePage when
// the visible page's edits change the table (the switch types set in their
// window among them, since they reach the table through the page's Combo9),
// insert, delete, clear, open, paste, and a recovery brought back. A step
// holds the whole program before and after, with the page shown and the
// current line, so undo and redo show the page and the line the step was made
// on; the steps of open, clear and a recovery hold the port and the file name
// the save dialog proposes as well. Neither touches Modified: whether the work
// is unsaved follows from the work itself, which undo can bring back to what
// was saved.
//
// There is one history. Edits not yet stored are stored by 撤销 as the latest
// step and taken back at once, so undo never works from a text box's own
// record: such a record would still hold typing that is already a step, or
// typing made on the line the box showed before a page move. The boxes forget
// their typing whenever the page is stored or shown (forgetBoxTyping), so
// their own context menu cannot reach back past that either.
//
// Ctrl+Z and Ctrl+Y are menu shortcuts, so they reach these handlers wherever
// the focus is (app/shortcuts.h).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/mainwindow.h"
#include "table/lineediting.h"

namespace timer {

MainWindow::EditStep::EditStep(MainWindow &window, Before before, std::optional<int> slot)
    : m_window(window), m_withFile(before == WithVisiblePage), m_slot(slot)
{
    if (m_window.m_stepDepth++ > 0) return;
    m_before = m_window.editState(m_window.m_table);
    if (m_withFile) {
        const ProgramTable withPage = m_window.tableWithVisiblePage();
        if (m_window.pageHasEdits()) {
            // The page's edits not yet stored become a step of their own, so
            // that undo can take them back too once it has brought them back.
            EditState stored = *m_before;
            stored.slot = m_window.editedSlot(withPage);
            m_pageEdits = std::make_pair(stored, stored);
            m_pageEdits->second.table = withPage;
        }
        m_before->table = withPage;
        m_before->file = m_window.workFile();
    }
    if (m_slot) m_before->slot = *m_slot;
}

MainWindow::EditStep::~EditStep()
{
    --m_window.m_stepDepth;
    if (!m_before) return;
    if (m_pageEdits) m_window.m_history.record(m_pageEdits->first, m_pageEdits->second);
    EditState after = m_window.editState(m_window.m_table);
    if (m_withFile) after.file = m_window.workFile();
    if (m_slot) after.slot = *m_slot;
    m_window.m_history.record(*m_before, after);
    m_window.updateEditMenu();
}

void MainWindow::EditStep::dismiss()
{
    m_before.reset();
}

EditState MainWindow::editState(const ProgramTable &table) const
{
    return EditState{table, CurPage, CurSlot, CurRow, std::nullopt};
}

WorkFile MainWindow::workFile() const
{
    return WorkFile{Combo7->currentText(), m_lastFileName};
}

bool MainWindow::pageHasEdits() const
{
    const ProgramTable stored = tableWithVisiblePage();
    return stored != m_table && stored != m_pageBaseline;
}

int MainWindow::editedSlot(const ProgramTable &stored) const
{
    const auto edited = [&](int s) {
        const int r = CurPage * SlotCount + s;
        return stored.line(r) != m_table.line(r);
    };
    if (edited(CurSlot)) return CurSlot;
    for (int s = 0; s < SlotCount; ++s)
        if (edited(s)) return s;
    return CurSlot;
}

void MainWindow::forgetBoxTyping()
{
    auto forget = [](QLineEdit *box) {
        if (!box || (!box->isUndoAvailable() && !box->isRedoAvailable())) return;
        // Setting the text empties the box's record; the text and the text
        // cursor stay as they were.
        const int cursor = box->cursorPosition();
        const QSignalBlocker quiet(box);
        box->setText(box->text());
        box->setCursorPosition(cursor);
    };
    for (int s = 0; s < SlotCount; ++s) {
        for (int f = 0; f < 8; ++f) forget(Text[f][s]);
        forget(Combo11[s]->lineEdit());
    }
}

void MainWindow::focusCurrentLine()
{
    QWidget *focus = focusWidget();
    if (!focus) return;
    if (focus->parentWidget() && qobject_cast<QComboBox *>(focus->parentWidget()))
        focus = focus->parentWidget();               // the loop box's editor: the box itself
    if (!focus->property("slot").isValid()) return;  // outside the table
    const int from = focus->property("slot").toInt();
    if (from == CurSlot) return;
    const auto follow = [&](auto &boxes) {
        if (boxes[from] != focus) return false;
        boxes[CurSlot]->setFocus(Qt::OtherFocusReason);
        return true;
    };
    if (follow(Check1) || follow(Combo1) || follow(Combo2) || follow(Combo3) || follow(Combo4) ||
        follow(Combo5) || follow(Combo6) || follow(Combo8) || follow(Combo10) || follow(Combo11) ||
        follow(Combo12))
        return;
    for (int f = 0; f < 8; ++f)
        if (follow(Text[f])) return;
}

void MainWindow::restoreEditState(const EditState &state)
{
    m_table = state.table;
    CurPage = int16_t(state.page);
    CurSlot = int16_t(state.slot);
    CurRow = int16_t(state.row);
    if (state.file) {
        const int port =
            Combo7->findText(state.file->port, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (port >= 0) Combo7->setCurrentIndex(port);
        m_lastFileName = state.file->fileName;
    }
    ShowPage();
    // Typing goes on where the highlight is.
    focusCurrentLine();
}

void MainWindow::undo()
{
    StorePage();  // edits on the page become the latest step, the first to go
    if (const std::optional<EditState> back = m_history.undo()) restoreEditState(*back);
    updateEditMenu();
}

void MainWindow::redo()
{
    // Edits on the page are a new change: once stored they leave nothing to redo.
    if (!pageHasEdits())
        if (const std::optional<EditState> forward = m_history.redo()) restoreEditState(*forward);
    updateEditMenu();
}

void MainWindow::copyLine()
{
    m_copiedLine = tableWithVisiblePage().line(CurPage * SlotCount + CurSlot);
    updateEditMenu();
}

void MainWindow::pasteLine()
{
    if (!m_copiedLine) return;
    StorePage();  // edits on the page are a step of their own
    EditStep step(*this);
    const int r = CurPage * SlotCount + CurSlot;
    m_table.setLine(r, pastedLine(*m_copiedLine, r));
    ShowPage();
}

void MainWindow::updateEditMenu()
{
    if (!cx) return;
    const bool edits = pageHasEdits();
    cx->setEnabled(edits || m_history.canUndo());
    cz->setEnabled(!edits && m_history.canRedo());
    fzbh->setEnabled(true);
    ztbh->setEnabled(m_copiedLine.has_value());
}

void MainWindow::scheduleEditMenuUpdate()
{
    // Many boxes change at once when a page is shown: one update afterwards.
    if (m_editMenuUpdate) m_editMenuUpdate->start();
}

void MainWindow::buildEditMenu(QMenuBar *bar)
{
    QMenu *bj = bar->addMenu(QStringLiteral("  编辑  "));
    bj->setObjectName(QStringLiteral("bj"));
    auto item = [this, bj](const QString &caption, const char *name,
                           const QKeySequence &shortcut = QKeySequence()) {
        return addMenuItem(bj, caption, name, shortcut);
    };
    cx = item(QStringLiteral("撤销"), "cx", QKeySequence(Qt::CTRL | Qt::Key_Z));
    cz = item(QStringLiteral("重做"), "cz", QKeySequence(Qt::CTRL | Qt::Key_Y));
    bj->addSeparator();
    fzbh = item(QStringLiteral("复制本行"), "fzbh");
    ztbh = item(QStringLiteral("粘贴到本行"), "ztbh");
    cx->setEnabled(false);
    cz->setEnabled(false);
    ztbh->setEnabled(false);
    connect(cx, &QAction::triggered, this, &MainWindow::undo);
    connect(cz, &QAction::triggered, this, &MainWindow::redo);
    connect(fzbh, &QAction::triggered, this, &MainWindow::copyLine);
    connect(ztbh, &QAction::triggered, this, &MainWindow::pasteLine);
    connect(bj, &QMenu::aboutToShow, this, &MainWindow::updateEditMenu);

    // Whatever the operator changes on the page, and where the focus goes,
    // can make an item able to act or not.
    m_editMenuUpdate = new QTimer(this);
    m_editMenuUpdate->setSingleShot(true);
    m_editMenuUpdate->setInterval(0);
    connect(m_editMenuUpdate, &QTimer::timeout, this, &MainWindow::updateEditMenu);
    const auto changed = [this] { scheduleEditMenuUpdate(); };
    for (int s = 0; s < SlotCount; ++s) {
        for (int f = 0; f < 8; ++f) connect(Text[f][s], &QLineEdit::textChanged, this, changed);
        for (QComboBox *box : {Combo1[s], Combo2[s], Combo3[s], Combo4[s], Combo5[s], Combo6[s],
                               Combo8[s], Combo10[s], Combo12[s]})
            connect(box, &QComboBox::currentIndexChanged, this, changed);
        connect(Combo11[s], &QComboBox::editTextChanged, this, changed);
        connect(Check1[s], &QCheckBox::stateChanged, this, changed);
    }
    for (int k = 0; k < SwitchInputCount; ++k)
        connect(Combo9[k], &QComboBox::currentIndexChanged, this, changed);
    connect(qApp, &QApplication::focusChanged, this, changed);
}

}  // namespace timer
