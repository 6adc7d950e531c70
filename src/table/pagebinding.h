#pragma once
// The binding between the ten visible lines of the main window and the table.
//
// VisiblePage is what the boxes of one page hold, as plain values: the text of
// every timer box, the loop box and the line number box, the item chosen in
// every list box and the state of every power-on box, plus the eight
// switch-type boxes of X1..X8. The window copies its boxes into a VisiblePage
// and back; storePage() and showPage() do every conversion between box texts
// and column codes, so they can be tested without widgets.
//
// Two rules keep the table sound whatever the boxes hold:
// - A numeric box that cannot be stored (empty, not a number, negative or
//   above 255 once converted; a loop count beyond 32 bits) leaves the column's
//   value as it was.
// - A code that has no item in its box's list (only a settings file or a
//   renumbering can bring one) is shown as a box with no item selected, and a
//   box with no item selected leaves its column's value as it was. So such a
//   code survives any number of shows and stores until the operator picks an
//   item for it. A power-on value above 1 is shown as a partly ticked box,
//   which likewise keeps the value.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

#include "table/programtable.h"

namespace timer {

// ---- conversions of box texts -------------------------------------------

// Rounds to the nearest integer, a half going to the even neighbour
// (12.5 -> 12, 13.5 -> 14, -2.5 -> -2).
double roundHalfEven(double value);

// The whole text must be a decimal number (blanks around it allowed; a sign,
// digits and at most one decimal point, no exponent); rounded half to even,
// it must lie in 0..255.
std::optional<int> strictNumber(const QString &text);

// The text as a strict decimal number, divided by ten and rounded down; the
// result must lie in 0..255 (125 -> 12, 9 -> 0, 950 -> 95). The millisecond
// boxes show milliseconds and store tens of milliseconds.
std::optional<int> tenthRoundedDown(const QString &text);

// The decimal number at the start of the text (after blanks), 0 when the text
// does not start with one ("12abc" -> 12, "abc" -> 0, "" -> 0, "-3" -> -3,
// "1.5x" -> 1.5). Magnitudes are limited to 1e15.
double lenientNumber(const QString &text);

// A number as the boxes write it back: no leading blanks or zeros, no
// exponent, a fraction only when there is one ("7", "12.5", "-3").
QString numberText(double value);

// The lenient number of the second and third characters: "X7" -> 7,
// "L60" -> 60, "Y16" -> 16, " " and "" -> 0.
int itemNumber(const QString &text);

// The loop box: lenient number rounded half to even; nothing when it does not
// fit in 32 signed bits.
std::optional<int32_t> loopCountFromText(const QString &text);

// A signal box text to its code: "L<n>" -> n + 20, anything else the item number.
int signalCodeFromText(const QString &text);

// ---- the list boxes ------------------------------------------------------

// The list columns of a line, in the order of the boxes on the window.
constexpr std::array<Column, 9> ListColumns{Input1,   Logic,    Input2,   StopSource, TriggerRow,
                                            StartRow, AbortRow, WorkMode, OutputPort};

// The items of the list box that shows a list column.
const QStringList &columnItems(Column c);

// The position of a code's item in its column's list, -1 when it has none.
int itemIndex(Column c, int32_t code);

// What a list box shows: the index of the chosen item in its list and its
// text, or no item at all (index -1, empty text).
struct Choice {
    int index = -1;
    QString text;
    bool selected() const { return index >= 0; }
    static Choice none() { return Choice{}; }
    bool operator==(const Choice &o) const { return index == o.index && text == o.text; }
    bool operator!=(const Choice &o) const { return !(*this == o); }
};

// The choice showing a column's code: its item, or no item when it has none.
Choice choiceFor(Column c, int32_t code);
// The choice of a switch-type box for an InputTypes entry.
Choice switchTypeChoice(int code);

// The code a list box stores, or nothing when the column keeps its value
// (no item selected; a work-mode text that is not one of its items).
std::optional<int32_t> codeFromChoice(Column c, const Choice &choice);

// ---- the visible page ------------------------------------------------------

// The power-on box: cleared, ticked, or partly ticked for a value above 1.
enum class Tick : uint8_t { Cleared, Ticked, Other };

struct VisibleLine {
    Tick powerOn = Tick::Cleared;             // Check1
    std::array<Choice, ColumnCount> lists{};  // the ListColumns entries, by Column
    std::array<QString, 8> timers;            // Text1..Text8
    QString loopCount;                        // Combo11
    QString lineNumber;                       // Text9 (written by showPage only)

    Choice &list(Column c) { return lists[c]; }
    const Choice &list(Column c) const { return lists[c]; }
    bool operator==(const VisibleLine &o) const;
};

struct VisiblePage {
    std::array<VisibleLine, SlotCount> lines{};
    std::array<Choice, SwitchInputCount> switchTypes{};  // Combo9(0)..Combo9(7)
    QString pageNumber;                                  // Text10 (written by showPage only)
    bool operator==(const VisiblePage &o) const;
};

// The boxes as start-up leaves them: timer boxes "0", loop box "1", "OR" in
// the logic box, every other list box with no item, power-on cleared, "F" in
// every switch-type box.
VisiblePage startUpPage();

// The column of the timer box f (0..7 for Text1..Text8).
constexpr Column timerColumn(int f)
{
    return Column(DelayHour + f);
}
// The millisecond boxes (Text4, Text8) show tens of milliseconds times ten.
constexpr bool isTenMsBox(int f)
{
    return f == 3 || f == 7;
}

// Copies the ten visible lines into lines curPage * 10 .. curPage * 10 + 9 of
// the table and the switch-type boxes into InputTypes entries 0..7.
void storePage(const VisiblePage &page, int curPage, ProgramTable &table);

// Fills every box of the ten visible lines from the table, the line and page
// numbers, and the switch-type boxes.
void showPage(const ProgramTable &table, int curPage, VisiblePage &page);

}  // namespace timer
