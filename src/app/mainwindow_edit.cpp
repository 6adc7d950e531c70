// Line insert, delete and clear; the table checks and the confirm button.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainwindow.h"
#include "table/lineediting.h"
#include "table/navigation.h"
#include "table/validation.h"

namespace timer {

namespace {
const QString DataSafetyTitle = QStringLiteral("数据安全提示");

QMessageBox::Icon messageIcon(ValidationIcon icon)
{
    switch (icon) {
        case ValidationIcon::Error:
            return QMessageBox::Critical;
        case ValidationIcon::Information:
            return QMessageBox::Information;
        case ValidationIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void MainWindow::InsertLine()
{
    // The insert pushes L60 out of the table (on L60 itself it empties it):
    // when L60 holds anything, visible edits included, the operator says
    // first whether it may go. Cancel changes nothing, the page stays unstored.
    const ProgramTable withPage = tableWithVisiblePage();
    const int last = RowCount - 1;
    if (lineIsUsed(withPage, last) &&
        message(QStringLiteral("请确认，是否真的插入一行并删除第60行数据！"), DataSafetyTitle,
                QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    StorePage();
    EditStep step(*this);
    const int r = CurPage * SlotCount + CurSlot;
    CurRow = int16_t(r);
    timer::InsertLine(m_table, r);
    // The cursor stays: the new empty line is the current line.
    ShowPage();
    focusCurrentLine();
}

void MainWindow::DeleteLine()
{
    if (message(QStringLiteral("请确认，是否真的删除当前行数据！"), DataSafetyTitle,
                QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;  // nothing else happens, not even a store
    StorePage();
    EditStep step(*this);
    const int r = CurPage * SlotCount + CurSlot;
    CurRow = int16_t(r);
    timer::DeleteLine(m_table, r);
    // The cursor stays: the line that followed the deleted one is now current.
    ShowPage();
    focusCurrentLine();
}

bool MainWindow::ClearAll()
{
    // It asks by the same rule as closing: typed values, a changed port,
    // insert and delete count as unsaved work, not only the Modified flag.
    // Cancel leaves everything as it was: the table, the visible page with its
    // unstored edits, the cursor and the unsaved-changes flag, so that leaving
    // the program still warns about them.
    if (workUnsaved() &&
        message(QStringLiteral("尚未保存数据，确认将清除全部数据！"), DataSafetyTitle,
                QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;

    // Undo brings back the work as it was, unstored edits of the page included.
    EditStep step(*this, EditStep::WithVisiblePage);
    CurRow = 0;
    CurSlot = 0;
    CurPage = 0;
    m_table.ResetTable();

    // The ten visible lines back to their start values.
    for (int s = 0; s < SlotCount; ++s) {
        for (QComboBox *box : {Combo1[s], Combo3[s], Combo4[s], Combo5[s], Combo6[s], Combo8[s],
                               Combo10[s], Combo12[s], Combo9[s]})
            box->setCurrentIndex(-1);
        Combo2[s]->setCurrentIndex(int(logicItems().indexOf(QStringLiteral("OR"))));
        for (int f = 0; f < 8; ++f) Text[f][s]->setText(QStringLiteral("0"));
        Combo11[s]->setEditText(QStringLiteral("1"));
        Check1[s]->setChecked(false);
    }

    Modified = 0;
    ClickCounter = 0;
    ShowPage();
    focusCurrentLine();
    recoveryClean();
    return true;
}

int MainWindow::ValidateTable()
{
    Modified = 1;
    Command1->setEnabled(false);
    Command3->setEnabled(false);
    StorePage();  // edits on the visible page are checked too

    const ValidationResult result = validateTable(m_table);
    if (result.hasMessage())
        message(result.text, result.title, messageIcon(result.icon), QMessageBox::Ok);
    // Once the message is answered, the operator is where the fault is.
    if (result.outcome == ValidationOutcome::Failed && result.column)
        goToBox(result.line - 1, *result.column);

    switch (result.outcome) {
        case ValidationOutcome::Passed:
            Command1->setEnabled(true);
            break;
        case ValidationOutcome::BuzzerWarning:
            Command3->setEnabled(true);
            break;
        case ValidationOutcome::Failed:
            Command1->setEnabled(true);
            Command3->setEnabled(true);
            break;
    }
    return result.status();
}

QWidget *MainWindow::lineBox(Column column, int slot) const
{
    switch (column) {
        case PowerOnStart:
            return Check1[slot];
        case Input1:
            return Combo1[slot];
        case Logic:
            return Combo2[slot];
        case Input2:
            return Combo3[slot];
        case StopSource:
            return Combo4[slot];
        case TriggerRow:
            return Combo5[slot];
        case StartRow:
            return Combo6[slot];
        case AbortRow:
            return Combo10[slot];
        case DelayHour:
        case DelayMin:
        case DelaySec:
        case DelayTenMs:
        case OutHour:
        case OutMin:
        case OutSec:
        case OutTenMs:
            return Text[column - DelayHour][slot];
        case LoopCount:
            return Combo11[slot];
        case WorkMode:
            return Combo12[slot];
        case OutputPort:
            return Combo8[slot];
    }
    return nullptr;
}

void MainWindow::goToBox(int row, Column column)
{
    const PageSlot at = pageSlotOfRow(row);
    if (at.page != CurPage) {
        StorePage();
        CurPage = int16_t(at.page);
        ShowPage();
    }
    CurSlot = int16_t(at.slot);
    CurRow = int16_t(row);
    RefreshHighlight();
    if (QWidget *box = lineBox(column, CurSlot)) box->setFocus(Qt::OtherFocusReason);
}

void MainWindow::confirm()
{
    Modified = 1;
    Command1->setEnabled(false);
    Command3->setEnabled(false);
    if (ValidateTable() == 0)
        message(QStringLiteral("设置数据已处理完毕，可以下载数据！"), QStringLiteral("确认提示！"),
                QMessageBox::Information, QMessageBox::Ok);
    // The download button is open after any confirm, whatever the outcome.
    Command3->setEnabled(true);
    Command1->setEnabled(true);
}

}  // namespace timer
