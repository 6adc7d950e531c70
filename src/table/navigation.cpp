/*
 * Pure decisions for the main window's page: finding used lines, mapping an absolute line to page
 * and slot, and building a HighlightPlan from each visible line's mode text and the switch-type
 * texts. planHighlight paints in layers: every line is reset first, then the current line is
 * shaded, then the current mode's fields are painted, so each later layer wins. fieldCaps and
 * clampedText give the limits the spinners and boxes use.
 */
#include "table/navigation.h"

#include <algorithm>

#include "table/columnranges.h"
#include "table/pagebinding.h"

namespace timer {

// ---- cursor ------------------------------------------------------------------

bool lineIsUsed(const ProgramTable &table, int r)
{
    for (Column c : CountedColumns)
        if (table.get(c, r) != 0) return true;
    return false;
}

std::optional<int> lastUsedLine(const ProgramTable &table)
{
    // Scans from L60 down, so the first used line found is the last one.
    for (int r = RowCount - 1; r >= 0; --r)
        if (lineIsUsed(table, r)) return r;
    return std::nullopt;
}

PageSlot pageSlotOfRow(int row)
{
    // Row 25 gives page index 2, slot 5; row -3 gives page 0, slot 0; row 75 is kept on the last
    // page with slot 5.
    int page = row >= 0 ? row / SlotCount : 0;
    if (page > PageCount - 1) page = PageCount - 1;
    int slot = row % SlotCount;  // the remainder takes the sign of the row
    if (slot < 0) slot = 0;
    return PageSlot{page, slot};
}

// ---- colours -------------------------------------------------------------------

uint32_t shadeRgb(Shade shade)
{
    // Each constant is in &H00BBGGRR& order, so Red's 0x000000FF becomes 0xFF0000.
    switch (shade) {
        case Shade::CurrentLine:
            return rgbFromBgr(0x00FEDF98);
        case Shade::CurrentLineBluer:
            return rgbFromBgr(0x00FFDF98);
        case Shade::Green:
            return rgbFromBgr(0x0080FF80);
        case Shade::Yellow:
            return rgbFromBgr(0x0080FFFF);
        case Shade::Red:
            return rgbFromBgr(0x000000FF);
        default:
            return 0;
    }
}

Shade switchTypeShade(const QString &text)
{
    // Text whose code is none of the four falls to Keep.
    switch (switchTypeFromText(text)) {
        case SwitchLeadingEdge:
            return Shade::Yellow;
        case SwitchTrailingEdge:
            return Shade::Green;
        case SwitchLow:
            return Shade::CurrentLine;
        case SwitchHigh:
            return Shade::Red;
        default:
            return Shade::Keep;
    }
}

bool HighlightPlan::operator==(const HighlightPlan &o) const
{
    return boxes == o.boxes && switchTypes == o.switchTypes && pulseHeading == o.pulseHeading &&
           frequencyHeading == o.frequencyHeading && countHeading == o.countHeading &&
           spinnerMax == o.spinnerMax && upDown8Step == o.upDown8Step &&
           clockNotice == o.clockNotice && check1Slot9 == o.check1Slot9;
}

namespace {

constexpr std::array<LineBox, 8> CurrentLineCombos{BoxCombo1, BoxCombo2, BoxCombo3, BoxCombo4,
                                                   BoxCombo5, BoxCombo6, BoxCombo8, BoxCombo10};

using LineShades = std::array<Shade, LineBoxCount>;

void paintClockFields(LineShades &line)
{
    for (int f = 0; f < 3; ++f) line[textBox(f)] = Shade::Green;
    line[textBox(3)] = Shade::WindowBackground;
}

void paintOutputFields(LineShades &line, Shade shade)
{
    for (int f = 4; f < 8; ++f) line[textBox(f)] = shade;
    line[BoxCombo11] = shade;
}

}  // namespace

HighlightPlan planHighlight(const std::array<QString, SlotCount> &modeTexts,
                            const std::array<QString, SwitchInputCount> &switchTexts, int curPage,
                            int curSlot)
{
    HighlightPlan plan;

    // Switch types by the text of their boxes.
    for (int k = 0; k < SwitchInputCount; ++k)
        plan.switchTypes[k] = switchTypeShade(switchTexts[k]);

    // Every line by its own work mode.
    for (int s = 0; s < SlotCount; ++s) {
        LineShades &line = plan.boxes[s];
        const QString &mode = modeTexts[s];
        // Every box of every line is given a shade here, so nothing painted for an earlier current
        // line or mode stays.
        for (LineBox b : CurrentLineCombos) line[b] = Shade::WindowBackground;
        line[BoxCombo12] = Shade::WindowBackground;
        for (int f = 0; f < 4; ++f) line[textBox(f)] = Shade::WindowBackground;
        // A clock line greens Text1..Text3, a pulse line Text5..Text8 and Combo11, and a count
        // line Combo11.
        if (mode == ModeClockText)
            for (int f = 0; f < 3; ++f) line[textBox(f)] = Shade::Green;
        paintOutputFields(line, Shade::WindowBackground);
        if (mode == ModePulseText) paintOutputFields(line, Shade::Green);
        if (mode == ModeCountText) line[BoxCombo11] = Shade::Green;
        line[BoxText9] = Shade::WindowBackground;
        line[BoxCheck1] = Shade::ButtonFace;
    }

    // The current line; its power-on box is not highlighted.
    LineShades &current = plan.boxes[curSlot];
    // These shades overwrite the per-line ones, which is why the current mode's fields are painted
    // again below.
    for (LineBox b : CurrentLineCombos) current[b] = Shade::CurrentLine;
    for (int f = 2; f < 9; ++f) current[textBox(f)] = Shade::CurrentLine;
    current[BoxCombo11] = Shade::CurrentLine;
    current[BoxCombo12] = Shade::CurrentLine;
    current[textBox(0)] = Shade::CurrentLineBluer;
    current[textBox(1)] = Shade::CurrentLineBluer;

    // Headings, spinners and the mode's own fields on the current line.
    const QString &mode = modeTexts[curSlot];
    // Painted after the current-line shade so that Text1..Text3 stay green and Text4 returns to
    // the window colour.
    if (mode == ModeClockText) paintClockFields(current);
    const std::array<int, 9> caps = fieldCaps(mode);
    // Only the eight timer caps go to the spinners; index 8 is Combo11's cap.
    std::copy(caps.begin(), caps.begin() + 8, plan.spinnerMax.begin());
    // UpDown8 steps by 50, or by 1 on a pulse line.
    plan.upDown8Step = 50;
    if (mode == ModePulseText) {
        plan.pulseHeading = true;
        plan.frequencyHeading = true;
        plan.upDown8Step = 1;
        paintOutputFields(current, Shade::Green);
    }
    if (mode == ModeCountText) {
        plan.countHeading = true;
        current[BoxCombo11] = Shade::Green;
    }

    // The clock line L60: only while page 6 is shown.
    constexpr int ClockSlot = SlotCount - 1;
    constexpr int ClockPage = PageCount - 1;
    // Check1(9) is forced ticked for a clock L60 and cleared for any other L60, but only while the
    // last page is shown; on other pages check1Slot9 stays empty and the box is left alone.
    if (curPage == ClockPage && modeTexts[ClockSlot] == ModeClockText) {
        plan.check1Slot9 = true;
        paintClockFields(plan.boxes[ClockSlot]);
        plan.clockNotice = true;
    } else if (curPage == ClockPage) {
        plan.check1Slot9 = false;
    }
    return plan;
}

// ---- field caps ----------------------------------------------------------------

std::array<int, 9> fieldCaps(bool pulse)
{
    return boxCaps(pulse);
}

QString clampedText(const QString &text, int cap)
{
    // Takes the leading number: with cap 59, "75" gives "59", "3.5x" gives "3.5", an empty box
    // gives "0" and "-5" stays "-5".
    const double value = lenientNumber(text);
    if (value > cap) return QString::number(cap);
    return numberText(value);
}

}  // namespace timer
