#pragma once
// The timer program: 60 lines of 19 columns, kept column by column as the
// controller receives them (one run of ten bytes per column and page), plus
// the switch types of the inputs X1..X8 in InputTypes.
//
// Everything else in the program (page binding, line editing, validation, the
// download and the settings file) reads and writes the table through this
// class and the code families below; none of them defines a code again.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace timer {

constexpr int RowCount = 60;
constexpr int PageCount = 6;
constexpr int SlotCount = 10;
constexpr int SwitchInputCount = 8;  // X1..X8 carry a switch type

// The columns of a line, in the left-to-right order of a line on the main window.
enum Column : int {
    PowerOnStart,
    Input1,
    Logic,
    Input2,
    StopSource,
    TriggerRow,
    StartRow,
    AbortRow,
    DelayHour,
    DelayMin,
    DelaySec,
    DelayTenMs,
    OutHour,
    OutMin,
    OutSec,
    OutTenMs,
    LoopCount,
    WorkMode,
    OutputPort,
};
constexpr int ColumnCount = 19;

enum WorkModeCode : int {
    ModeNone = 0,
    ModeBuzzer = 1,
    ModePulse = 2,
    ModeClock = 3,
    ModeCount = 4,
    ModeAllStop = 5,
    ModePause = 6,
    ModeSingleStep = 7,
};

enum SwitchType : int {
    SwitchLeadingEdge = 0,
    SwitchTrailingEdge = 1,
    SwitchLow = 2,
    SwitchHigh = 3
};

// One line of the table as a position: index r = 0..59, line number r + 1,
// page p = 0..5 and slot s = 0..9 with r = p * 10 + s.
struct ProgramRow {
    int r = 0;
    static constexpr ProgramRow fromPageSlot(int p, int s) { return ProgramRow{p * SlotCount + s}; }
    constexpr int lineNumber() const { return r + 1; }
    constexpr int page() const { return r / SlotCount; }
    constexpr int slot() const { return r % SlotCount; }
};

// All 19 values of one line, indexed by Column (LoopCount as a 32-bit value,
// the others 0..255).
using LineValues = std::array<int32_t, ColumnCount>;

class ProgramTable {
public:
    ProgramTable() { ResetTable(); }

    // Every 8-bit column 0, LoopCount 1, every switch type "F" (0).
    void ResetTable();

    // Element access by column and line index r (0..59). For the 8-bit columns
    // set() keeps the low byte; LoopCount keeps all 32 bits.
    int32_t get(Column c, int r) const;
    void set(Column c, int r, int32_t value);

    // InputTypes entry 0..59; entries 0..7 are the switch types of X1..X8.
    uint8_t inputType(int entry) const { return m_inputTypes[entry]; }
    void setInputType(int entry, uint8_t value) { m_inputTypes[entry] = value; }

    // A whole line, for line editing and tests.
    LineValues line(int r) const;
    void setLine(int r, const LineValues &values);
    static LineValues emptyLine();
    bool isEmptyLine(int r) const { return line(r) == emptyLine(); }

    // The ten bytes of one column on one page, as the download sends them
    // (LoopCount is not a byte column; use get()).
    const uint8_t *byteColumn(Column c) const;

    bool operator==(const ProgramTable &o) const;
    bool operator!=(const ProgramTable &o) const { return !(*this == o); }

private:
    static int byteIndex(Column c);
    std::array<std::array<uint8_t, RowCount>, ColumnCount - 1> m_bytes{};
    std::array<int32_t, RowCount> m_loopCount{};
    std::array<uint8_t, RowCount> m_inputTypes{};
};

// ---- Code families -------------------------------------------------------

// SignalCode (Input1, Input2, StopSource): 0 none, 1..16 X1..X16, 21..80 L1..L60.
namespace SignalCode {
constexpr int None = 0;
constexpr int FirstLine = 21;
constexpr int LastLine = 80;
constexpr int input(int n)
{
    return n;
}
constexpr int line(int n)
{
    return n + 20;
}
constexpr bool isInput(int code)
{
    return code >= 1 && code <= 16;
}
constexpr bool isLine(int code)
{
    return code >= FirstLine && code <= LastLine;
}
constexpr bool isValid(int code)
{
    return code == None || isInput(code) || isLine(code);
}
}  // namespace SignalCode

// LineCode (TriggerRow, StartRow, AbortRow): 0 none, 1..60 the line number.
namespace LineCode {
constexpr bool isValid(int code)
{
    return code >= 0 && code <= RowCount;
}
}  // namespace LineCode

// OutputCode (OutputPort): 0 none, 1..16 Y1..Y16.
namespace OutputCode {
constexpr bool isValid(int code)
{
    return code >= 0 && code <= 16;
}
}  // namespace OutputCode

// The blank item of the coded lists: one space, not an empty string.
inline const QString BlankItem = QStringLiteral(" ");

// List items, in order, of the boxes of a visible line.
const QStringList &signalItems();  // " ", "X1".."X16", "L1".."L60"  (77)
const QStringList &lineItems();    // " ", "L1".."L60"               (61)
const QStringList &outputItems();  // " ", "Y1".."Y16"               (17)
const QStringList &logicItems();   // "OR", "AND"
const QStringList &workModeItems();  // " ", "蜂鸣", "脉冲", "时钟", "计数", "全停", "暂停", "单步"
const QStringList &switchTypeItems();  // "F", "B", "L", "H"

// The item text of a code, or a null QString when the code has no item.
QString signalText(int code);
QString lineText(int code);
QString outputText(int code);
QString logicText(int code);
QString workModeText(int code);
QString switchTypeText(int code);

// The code of an item text, or -1 when the text is not one of the family's items.
int workModeFromText(const QString &text);
int switchTypeFromText(const QString &text);

// Whether a value lies in the range a column may hold (the codes of its family).
bool isValidCode(Column c, int32_t value);

// What the main window shows over and on a column's boxes.
struct ColumnInfo {
    Column column;
    const char *name;  // the column's name, as in the code
    const char *box;   // the control array that shows it on the main window
    QString header;    // the heading over the boxes
    QString toolTip;   // the tool tip of the boxes (slot 0 where they differ)
};
const std::array<ColumnInfo, ColumnCount> &columnInfos();
const ColumnInfo &columnInfo(Column c);

}  // namespace timer
