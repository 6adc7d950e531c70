// Page binding, cursor moves, highlight and field caps.
//
// The conversions and decisions are the widget-free functions of
// table/pagebinding.h and table/navigation.h; this file only moves values
// between them and the boxes. Both the highlight and the caps run at every
// tick of Timer1, so they touch a box only when it has to change: a text is
// written only when it differs, a colour only when the box's palette does not
// already hold it (the palette is the record of the colour last applied).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <climits>

#include "app/mainwindow.h"
#include "app/updown.h"
#include "table/navigation.h"
#include "table/pagebinding.h"

namespace timer {

namespace {

Choice readChoice(const QComboBox *box)
{
    const int index = box->currentIndex();
    if (index < 0) return Choice::none();
    return Choice{index, box->currentText()};
}

void writeChoice(QComboBox *box, const Choice &choice)
{
    Q_ASSERT(!choice.selected() || box->itemText(choice.index) == choice.text);
    if (box->currentIndex() != choice.index) box->setCurrentIndex(choice.index);
}

void writeText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text) edit->setText(text);
}

void writeEditText(QComboBox *box, const QString &text)
{
    if (box->currentText() != text) box->setEditText(text);
}

Tick readTick(const QCheckBox *box)
{
    switch (box->checkState()) {
        case Qt::Checked:
            return Tick::Ticked;
        case Qt::PartiallyChecked:
            return Tick::Other;
        default:
            return Tick::Cleared;
    }
}

void writeTick(QCheckBox *box, Tick tick)
{
    // Only a value the box cannot show makes it a three-state box, so the
    // operator never reaches the partly ticked state on an ordinary line.
    const Qt::CheckState state = tick == Tick::Ticked  ? Qt::Checked
                                 : tick == Tick::Other ? Qt::PartiallyChecked
                                                       : Qt::Unchecked;
    if (tick == Tick::Other) box->setTristate(true);
    if (box->checkState() != state) box->setCheckState(state);
    if (tick != Tick::Other && box->isTristate()) box->setTristate(false);
}

void setShown(QWidget *w, bool shown)
{
    if (w->isHidden() == shown) w->setVisible(shown);
}

enum class BoxKind { Edit, List, Check };

// Paints a box: the base of a text box; the face and the list of a combo box
// (the face is what shows for a drop-down list under the Fusion style, the
// base for the edit part of an editable one); the surface of a check box.
void paint(QWidget *w, BoxKind kind, const QColor &colour)
{
    const QPalette &current = w->palette();
    switch (kind) {
        case BoxKind::Edit:
            if (current.color(QPalette::Base) == colour) return;
            break;
        case BoxKind::List:
            if (current.color(QPalette::Button) == colour &&
                current.color(QPalette::Base) == colour)
                return;
            break;
        case BoxKind::Check:
            if (current.color(QPalette::Window) == colour && w->autoFillBackground()) return;
            break;
    }
    QPalette p = current;
    switch (kind) {
        case BoxKind::Edit:
            p.setColor(QPalette::Base, colour);
            break;
        case BoxKind::List:
            p.setColor(QPalette::Button, colour);
            p.setColor(QPalette::Base, colour);
            break;
        case BoxKind::Check:
            p.setColor(QPalette::Window, colour);
            w->setAutoFillBackground(true);
            break;
    }
    w->setPalette(p);
}

struct SystemColours {
    QColor window;  // the window background: the default base of a box
    QColor button;  // the button face
    QColor of(Shade shade) const
    {
        switch (shade) {
            case Shade::WindowBackground:
                return window;
            case Shade::ButtonFace:
                return button;
            default:
                return QColor::fromRgb(shadeRgb(shade));
        }
    }
};

SystemColours systemColours()
{
    const QPalette &p = QApplication::palette();
    return SystemColours{p.color(QPalette::Active, QPalette::Base),
                         p.color(QPalette::Active, QPalette::Button)};
}

}  // namespace

// ---- page binding ------------------------------------------------------------

void MainWindow::StorePage()
{
    const ProgramTable stored = tableWithVisiblePage();
    forgetBoxTyping();
    if (stored == m_table) return;
    // What showing the page itself made of the table (L60's power-on box kept
    // to its mode) is no edit of the operator's and makes no undo step. Once
    // stored, the page as it stands is the new baseline, so that a value
    // typed back to what it was before is a change of its own.
    if (stored == m_pageBaseline) {
        m_table = stored;
        return;
    }
    // The step shows the line that was edited, also when a move stores it.
    EditStep step(*this, EditStep::Table, editedSlot(stored));
    m_table = stored;
    m_pageBaseline = stored;
}

ProgramTable MainWindow::tableWithVisiblePage() const
{
    ProgramTable copy = m_table;
    storeVisiblePage(copy);
    return copy;
}

void MainWindow::storeVisiblePage(ProgramTable &table) const
{
    VisiblePage page;
    for (int s = 0; s < SlotCount; ++s) {
        VisibleLine &line = page.lines[s];
        for (int f = 0; f < 8; ++f) line.timers[f] = Text[f][s]->text();
        line.list(Input1) = readChoice(Combo1[s]);
        line.list(Logic) = readChoice(Combo2[s]);
        line.list(Input2) = readChoice(Combo3[s]);
        line.list(StopSource) = readChoice(Combo4[s]);
        line.list(TriggerRow) = readChoice(Combo5[s]);
        line.list(StartRow) = readChoice(Combo6[s]);
        line.list(OutputPort) = readChoice(Combo8[s]);
        line.list(AbortRow) = readChoice(Combo10[s]);
        line.list(WorkMode) = readChoice(Combo12[s]);
        line.powerOn = readTick(Check1[s]);
        line.loopCount = Combo11[s]->currentText();
    }
    for (int k = 0; k < SwitchInputCount; ++k) page.switchTypes[k] = readChoice(Combo9[k]);
    storePage(page, CurPage, table);
}

void MainWindow::ShowPage()
{
    VisiblePage page;
    showPage(m_table, CurPage, page);
    for (int s = 0; s < SlotCount; ++s) {
        const VisibleLine &line = page.lines[s];
        for (int f = 0; f < 8; ++f) writeText(Text[f][s], line.timers[f]);
        writeText(Text[8][s], line.lineNumber);
        writeChoice(Combo1[s], line.list(Input1));
        writeChoice(Combo2[s], line.list(Logic));
        writeChoice(Combo3[s], line.list(Input2));
        writeChoice(Combo4[s], line.list(StopSource));
        writeChoice(Combo5[s], line.list(TriggerRow));
        writeChoice(Combo6[s], line.list(StartRow));
        writeChoice(Combo8[s], line.list(OutputPort));
        writeChoice(Combo10[s], line.list(AbortRow));
        writeChoice(Combo12[s], line.list(WorkMode));
        writeTick(Check1[s], line.powerOn);
        writeEditText(Combo11[s], line.loopCount);
    }
    writeText(Text10, page.pageNumber);
    for (int k = 0; k < SwitchInputCount; ++k) writeChoice(Combo9[k], page.switchTypes[k]);
    // The switch-type colours are painted by the highlight, first of all.
    RefreshHighlight();
    m_pageBaseline = tableWithVisiblePage();
    forgetBoxTyping();
}

// ---- highlight and caps ----------------------------------------------------------

void MainWindow::RefreshHighlight()
{
    std::array<QString, SlotCount> modes;
    for (int s = 0; s < SlotCount; ++s) modes[s] = Combo12[s]->currentText();
    std::array<QString, SwitchInputCount> switchTexts;
    for (int k = 0; k < SwitchInputCount; ++k) switchTexts[k] = Combo9[k]->currentText();
    const HighlightPlan plan = planHighlight(modes, switchTexts, CurPage, CurSlot);
    const SystemColours system = systemColours();

    for (int k = 0; k < SwitchInputCount; ++k)
        if (plan.switchTypes[k] != Shade::Keep)
            paint(Combo9[k], BoxKind::List, system.of(plan.switchTypes[k]));

    for (int s = 0; s < SlotCount; ++s) {
        const auto &shades = plan.boxes[s];
        auto list = [&](QComboBox *box, LineBox b) {
            paint(box, BoxKind::List, system.of(shades[b]));
        };
        paint(Check1[s], BoxKind::Check, system.of(shades[BoxCheck1]));
        list(Combo1[s], BoxCombo1);
        list(Combo2[s], BoxCombo2);
        list(Combo3[s], BoxCombo3);
        list(Combo4[s], BoxCombo4);
        list(Combo5[s], BoxCombo5);
        list(Combo6[s], BoxCombo6);
        list(Combo8[s], BoxCombo8);
        list(Combo10[s], BoxCombo10);
        list(Combo11[s], BoxCombo11);
        list(Combo12[s], BoxCombo12);
        for (int f = 0; f < 9; ++f) paint(Text[f][s], BoxKind::Edit, system.of(shades[textBox(f)]));
    }

    setShown(Label2_16, plan.pulseHeading);
    setShown(Label2_12, plan.frequencyHeading);
    setShown(Label2_14, plan.countHeading);

    for (int f = 0; f < 8; ++f) UpDowns[f][CurSlot]->setMaximum(plan.spinnerMax[f]);
    UpDowns[7][CurSlot]->setStep(plan.upDown8Step);

    setShown(Text12, plan.clockNotice);
    if (plan.check1Slot9)
        writeTick(Check1[SlotCount - 1], *plan.check1Slot9 ? Tick::Ticked : Tick::Cleared);
}

void MainWindow::ClampVisibleFields()
{
    for (int s = 0; s < SlotCount; ++s) {
        const std::array<int, 9> caps = fieldCaps(Combo12[s]->currentText());
        for (int f = 0; f < 8; ++f) writeText(Text[f][s], clampedText(Text[f][s]->text(), caps[f]));
        writeEditText(Combo11[s], clampedText(Combo11[s]->currentText(), caps[8]));
    }
    RefreshHighlight();
}

// ---- moves -------------------------------------------------------------------------

void MainWindow::firstLine()
{
    StorePage();
    CurPage = 0;
    CurSlot = 0;
    CurRow = 0;
    ShowPage();
    focusCurrentLine();
}

void MainWindow::pageUp()
{
    if (!canPageUp(CurPage)) return;
    StorePage();
    --CurPage;
    ShowPage();
}

void MainWindow::pageDown()
{
    if (!canPageDown(CurPage)) return;
    StorePage();
    ++CurPage;
    ShowPage();
}

void MainWindow::lineDown()
{
    const LineStep step = lineDownStep(CurSlot);
    // The page turns first, so that edits it stores are a step on the line
    // they were made on.
    if (step.turn == PageTurn::Down) pageDown();
    CurSlot = int16_t(step.slot);
    RefreshHighlight();
    focusCurrentLine();
}

void MainWindow::lineUp()
{
    const LineStep step = lineUpStep(CurSlot);
    if (step.turn == PageTurn::Up) pageUp();
    CurSlot = int16_t(step.slot);
    // Repeated line ups on L1 count down; the count stops at the type's floor.
    if (CurRow > INT16_MIN) --CurRow;
    RefreshHighlight();
    focusCurrentLine();
}

void MainWindow::lastLine()
{
    StorePage();
    if (const std::optional<int> last = lastUsedLine(m_table)) CurRow = int16_t(*last);
    const PageSlot at = pageSlotOfRow(CurRow);
    CurPage = int16_t(at.page);
    CurSlot = int16_t(at.slot);
    ShowPage();
    focusCurrentLine();
}

void MainWindow::onSlotFocus(int slot)
{
    CurSlot = int16_t(slot);
    RefreshHighlight();
}

}  // namespace timer
