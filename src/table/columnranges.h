#pragma once
// The range of every column of a line, in one place: the caps and spinner
// limits of the main window, the range check of the command-line tool before
// it writes or downloads a program, and its CSV import all read it.
//
// Ranges are of the stored values. The millisecond columns store tens of
// milliseconds; their boxes show milliseconds, so a box cap and a range shown
// to the operator are in milliseconds. In a pulse line (work mode 脉冲) the
// output timer holds the pulse count in groups and the loop box the
// frequency, so four columns have other ranges there:
//
//   column              range            pulse line
//   开机                0..1
//   输入1 输入2 停止    空白, X1..X16, L1..L60 (codes 0, 1..16, 21..80)
//   逻辑                OR, AND (0..1)
//   触发 启动 中止      空白, L1..L60 (0..60)
//   延时/输出 时        0..200
//   延时 分 秒          0..59
//   输出 分 秒          0..59            0..99
//   延时毫秒            0..950 ms (0..95 stored)
//   输出毫秒            0..950 ms        0..99 (0..9 stored)
//   循环                0..65535         0..50000
//   工作模式            空白 and the seven modes (0..7)
//   输出                空白, Y1..Y16 (0..16)
//   开关类型 X1..X8     F, B, L, H (0..3)
//
// The window applies only the upper bounds of the numeric boxes (its caps);
// the lower bound 0 of the loop count is the tool's, since the controller
// takes the loop count as an unsigned 16-bit number.

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

#include "table/programtable.h"

namespace timer {

struct ColumnRange {
    int32_t low;
    int32_t high;    // of the stored value
    int32_t boxCap;  // the largest number its box shows; 0 for the list columns
};

// The range of a column in a line of the given kind.
ColumnRange columnRange(Column c, bool pulseLine);

// Whether a pulse line gives the column another range than other lines.
bool pulseRangeDiffers(Column c);

// Whether a stored value lies in its column's range (SignalCode leaves out 17..20).
bool inColumnRange(Column c, int32_t value, bool pulseLine);
// Whether a switch type code is one of F, B, L, H.
constexpr bool switchTypeInRange(int code)
{
    return code >= SwitchLeadingEdge && code <= SwitchHigh;
}

// The caps of the boxes Text1..Text8 and Combo11 (index 8) of a line.
std::array<int, 9> boxCaps(bool pulseLine);

// A column's name as the operator knows it: the window's header, with
// "延时" or "输出" in front of the timer headers ("延时时", "输出毫秒").
QString columnTitle(Column c);
// The range as the operator reads it: "0～200", "0～950", "空白、X1～X16、L1～L60".
QString rangeText(Column c, bool pulseLine);
QString switchTypeRangeText();
// A stored value as the window shows it: the milliseconds in milliseconds, a
// code as its list item ("空白" for the blank one) or "#n" when it has none.
QString shownValue(Column c, int32_t value);

// A value of a program that lies outside its range.
struct RangeFault {
    int row = 0;  // line index 0..59, or the switch type entry 0..7
    bool switchType = false;
    Column column = PowerOnStart;
    int32_t value = 0;
};

// Every value of the table outside its range: lines L1..L60 in order, the
// columns of a line left to right, then the switch types of X1..X8.
QList<RangeFault> rangeFaults(const ProgramTable &table);

// "第3行：“延时时”为 250，应为 0～200"; "X2 的开关类型为 #7，应为 F、B、L、H".
QString rangeFaultText(const ProgramTable &table, const RangeFault &fault);

// The title the tool gives these reports.
inline const QString RangeFaultTitle = QStringLiteral("数值超出范围！");

}  // namespace timer
