// Undo and redo, and a line copied onto another.
//
// Every command that changes the table makes one step of the history
// (table/edithistory.h) through an EditStep around its work: StorePage when
// the visible page's edits change the table (the switch types set in their
// window among them, since they reach the table through the page's Combo9),
// insert, delete, clear, open, paste, and a recovery brought back. Edits not
// yet stored are taken back by the first undo, after it stores them as a step.
// A step holds the whole program before and after, with the page shown and
// the current line, so undo and redo show the page and the line the step was
// made on. Neither touches Modified: whether the work is unsaved follows from
// the work itself, which undo can bring back to what was saved.
//
// Ctrl+Z and Ctrl+Y are menu shortcuts, so they reach these handlers wherever
// the focus is (app/shortcuts.h); a text box that holds typing of its own
// takes that back first, as it would by itself.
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

MainWindow::EditStep::EditStep(MainWindow &window, Before before) : m_window(window)
{
    if (m_window.m_stepDepth++ > 0) return;
    m_before = m_window.editState(before == WithVisiblePage ? m_window.tableWithVisiblePage()
                                                            : m_window.m_table);
}

MainWindow::EditStep::~EditStep()
{
    --m_window.m_stepDepth;
    if (!m_before) return;
    m_window.m_history.record(*m_before, m_window.editState(m_window.m_table));
    m_window.updateEditMenu();
}

void MainWindow::EditStep::dismiss()
{
    m_before.reset();
}

EditState MainWindow::editState(const ProgramTable &table) const
{
    return EditState{table, CurPage, CurSlot, CurRow};
}

bool MainWindow::pageHasEdits() const
{
    const ProgramTable stored = tableWithVisiblePage();
    return stored != m_table && stored != m_pageBaseline;
}

QLineEdit *MainWindow::focusedTextBox() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) return edit;
    if (auto *combo = qobject_cast<QComboBox *>(focus)) return combo->lineEdit();
    return nullptr;
}

void MainWindow::restoreEditState(const EditState &state)
{
    // The box with the focus moves along to the restored current line, so
    // that typing goes on where the highlight is.
    QWidget *focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus)) focus = nullptr;
    if (focus && focus->parentWidget() && qobject_cast<QComboBox *>(focus->parentWidget()))
        focus = focus->parentWidget();  // the loop box's editor: the box itself

    m_table = state.table;
    CurPage = int16_t(state.page);
    CurSlot = int16_t(state.slot);
    CurRow = int16_t(state.row);
    ShowPage();

    if (!focus || !focus->property("slot").isValid()) return;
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

void MainWindow::undo()
{
    if (QLineEdit *box = focusedTextBox(); box && box->isUndoAvailable()) {
        box->undo();
    } else {
        StorePage();  // edits on the page become the latest step, the first to go
        if (const std::optional<EditState> back = m_history.undo()) restoreEditState(*back);
    }
    updateEditMenu();
}

void MainWindow::redo()
{
    if (QLineEdit *box = focusedTextBox(); box && box->isRedoAvailable()) {
        box->redo();
    } else if (!pageHasEdits()) {
        // Edits on the page are a new change: once stored they leave nothing to redo.
        if (const std::optional<EditState> forward = m_history.redo()) restoreEditState(*forward);
    }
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
    const QLineEdit *box = focusedTextBox();
    const bool edits = pageHasEdits();
    cx->setEnabled((box && box->isUndoAvailable()) || edits || m_history.canUndo());
    cz->setEnabled((box && box->isRedoAvailable()) || (!edits && m_history.canRedo()));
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
