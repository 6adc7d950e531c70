#pragma once
// The cursor moves, the last-used-line search, and what the highlight and the
// field caps make of the visible page, as plain functions: the main window
// reads its boxes, asks these functions what to do and applies the answer.
//
// Every decision about colours, headings and limits is taken from the text
// shown in each line's work-mode box, not from the stored work mode.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "table/programtable.h"

namespace timer {

// ---- cursor ------------------------------------------------------------------

// Page up acts on pages 2..6 only.
constexpr bool canPageUp(int curPage)
{
    return curPage > 0;
}
// Page down acts while the page is below 59 / 10 - 1 = 4.9, so never past page 6.
constexpr bool canPageDown(int curPage)
{
    return curPage < 59.0 / 10 - 1;
}

// Line up and line down: the new slot, and the page button run on the way
// (line down runs it after the slot is set, line up before).
enum class PageTurn : uint8_t { None, Up, Down };
struct LineStep {
    int slot;
    PageTurn turn;
};
constexpr LineStep lineDownStep(int curSlot)
{
    return curSlot < SlotCount - 1 ? LineStep{curSlot + 1, PageTurn::None}
                                   : LineStep{0, PageTurn::Down};
}
constexpr LineStep lineUpStep(int curSlot)
{
    return curSlot > 0 ? LineStep{curSlot - 1, PageTurn::None}
                       : LineStep{SlotCount - 1, PageTurn::Up};
}

// The fifteen columns that make a line count as used for "末行". The line
// references TriggerRow, StartRow, AbortRow and LoopCount do not count.
constexpr std::array<Column, 15> CountedColumns{
    DelayHour, DelayMin, DelaySec,     DelayTenMs, OutHour,    OutMin,   OutSec,    OutTenMs,
    Input1,    Input2,   PowerOnStart, Logic,      StopSource, WorkMode, OutputPort};

bool lineIsUsed(const ProgramTable &table, int r);
// The index of the last used line, or nothing when no line is used.
std::optional<int> lastUsedLine(const ProgramTable &table);

// The page and slot of an absolute line index: the index divided by ten
// rounded down and its remainder, each raised to 0 when negative (a negative
// index gives page 1, line L1); pages beyond 6 are kept on page 6.
struct PageSlot {
    int page;
    int slot;
};
PageSlot pageSlotOfRow(int row);

// ---- colours -------------------------------------------------------------------

// A colour written as &H00BBGGRR& to 0xRRGGBB.
constexpr uint32_t rgbFromBgr(uint32_t bgr)
{
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// The colours of the boxes. WindowBackground and ButtonFace are the system's.
enum class Shade : uint8_t {
    Keep,  // leave the box as it is
    WindowBackground,
    ButtonFace,
    CurrentLine,       // &H00FEDF98&
    CurrentLineBluer,  // &H00FFDF98&, Text1 and Text2 of the current line
    Green,             // &H0080FF80&, fields used by a line's work mode; switch type "B"
    Yellow,            // &H0080FFFF&, switch type "F"
    Red,               // &H000000FF&, switch type "H"
};
// 0xRRGGBB of a fixed shade; 0 for Keep and the system colours.
uint32_t shadeRgb(Shade shade);
// The shade of a switch-type box for its text; Keep for any text but F, B, L, H
// ("L" is the light blue of the current line).
Shade switchTypeShade(const QString &text);

// The boxes of one visible line that the highlight paints.
enum LineBox : int {
    BoxCheck1,
    BoxCombo1,
    BoxCombo2,
    BoxCombo3,
    BoxCombo4,
    BoxCombo5,
    BoxCombo6,
    BoxCombo8,
    BoxCombo10,
    BoxText1,  // Text1..Text9 follow in order
    BoxText9 = BoxText1 + 8,
    BoxCombo11,
    BoxCombo12,
    LineBoxCount
};
constexpr LineBox textBox(int f)
{
    return LineBox(BoxText1 + f);
}

inline const QString ModePulseText = QStringLiteral("脉冲");
inline const QString ModeClockText = QStringLiteral("时钟");
inline const QString ModeCountText = QStringLiteral("计数");

// What RefreshHighlight does with the boxes, headings, spinners and notice.
struct HighlightPlan {
    std::array<std::array<Shade, LineBoxCount>, SlotCount> boxes{};
    std::array<Shade, SwitchInputCount> switchTypes{};
    // Label2(16), Label2(12), Label2(14); Label2(13) and Label2(22) always show
    // and are covered by these when they show.
    bool pulseHeading = false;
    bool frequencyHeading = false;
    bool countHeading = false;
    // Maxima of UpDown1..UpDown8 and the step of UpDown8, on the current line only.
    std::array<int, 8> spinnerMax{};
    int upDown8Step = 50;
    bool clockNotice = false;         // Text12
    std::optional<bool> check1Slot9;  // the state forced on Check1(9), if any

    bool operator==(const HighlightPlan &o) const;
};

HighlightPlan planHighlight(const std::array<QString, SlotCount> &modeTexts,
                            const std::array<QString, SwitchInputCount> &switchTexts, int curPage,
                            int curSlot);

// ---- field caps ----------------------------------------------------------------

// The caps of Text1..Text8 and Combo11 (index 8) of a line, by its mode text
// (the box caps of the column ranges, table/columnranges.h).
std::array<int, 9> fieldCaps(bool pulse);
inline std::array<int, 9> fieldCaps(const QString &modeText)
{
    return fieldCaps(modeText == ModePulseText);
}

// The text a numeric box is brought to at a tick: its leading number, or the
// cap when the number is above it. Nothing is raised from below.
QString clampedText(const QString &text, int cap);

}  // namespace timer
