/*
 * Holds the allowed values of each program-table column and turns values outside them into
 * messages. columnRange gives low, high and a box cap per column, and several columns differ in a
 * pulse line (WorkMode is ModePulse). inColumnRange adds the signal-code check, and rangeFaults
 * applies it to every cell of every row and to every switch type. rangeFaultText words a fault
 * from columnTitle, shownValue and rangeText.
 */
#include "table/columnranges.h"

#include "table/pagebinding.h"

namespace timer {

namespace {

bool isTenMs(Column c)
{
    return c == DelayTenMs || c == OutTenMs;
}

}  // namespace

ColumnRange columnRange(Column c, bool pulseLine)
{
    switch (c) {
        case PowerOnStart:
        case Logic:
            return {0, 1, 0};
        case Input1:
        case Input2:
        case StopSource:
            return {0, SignalCode::LastLine, 0};
        case TriggerRow:
        case StartRow:
        case AbortRow:
            return {0, RowCount, 0};
        case DelayHour:
        case OutHour:
            return {0, 200, 200};
        case DelayMin:
        case DelaySec:
            return {0, 59, 59};
        case OutMin:
        case OutSec:
            return pulseLine ? ColumnRange{0, 99, 99} : ColumnRange{0, 59, 59};
        case DelayTenMs:
            return {0, 95, 950};
        case OutTenMs:
            // In a pulse line the box holds the last two digits of the pulse
            // count and keeps their tens digit.
            return pulseLine ? ColumnRange{0, 9, 99} : ColumnRange{0, 95, 950};
        case LoopCount:
            return pulseLine ? ColumnRange{0, 50000, 50000} : ColumnRange{0, 65535, 65535};
        case WorkMode:
            return {ModeNone, ModeSingleStep, 0};
        case OutputPort:
            return {0, 16, 0};
    }
    // Any column value not handled above gets 0..255.
    return {0, 255, 255};
}

bool inColumnRange(Column c, int32_t value, bool pulseLine)
{
    const ColumnRange range = columnRange(c, pulseLine);
    if (value < range.low || value > range.high) return false;
    // Passing the numeric bounds is not enough for signal columns: the value must also be a valid
    // SignalCode.
    if (c == Input1 || c == Input2 || c == StopSource) return SignalCode::isValid(value);
    return true;
}

std::array<int, 9> boxCaps(bool pulseLine)
{
    std::array<int, 9> caps{};
    // Relies on the eight timer columns following DelayHour in enum order; caps[8] is LoopCount.
    for (int f = 0; f < 8; ++f) caps[f] = columnRange(Column(DelayHour + f), pulseLine).boxCap;
    caps[8] = columnRange(LoopCount, pulseLine).boxCap;
    return caps;
}

QString columnTitle(Column c)
{
    const QString header = columnInfo(c).header;
    // Tells the delay and output timer columns apart by their enum ranges, since they share
    // headers.
    if (c >= DelayHour && c <= DelayTenMs) return QStringLiteral("延时") + header;
    if (c >= OutHour && c <= OutTenMs) return QStringLiteral("输出") + header;
    return header;
}

QString rangeText(Column c, bool pulseLine)
{
    switch (c) {
        case Input1:
        case Input2:
        case StopSource:
            return QStringLiteral("空白、X1～X16、L1～L60");
        case TriggerRow:
        case StartRow:
        case AbortRow:
            return QStringLiteral("空白、L1～L60");
        case OutputPort:
            return QStringLiteral("空白、Y1～Y16");
        case Logic:
            return QStringLiteral("OR、AND");
        case WorkMode:
            return QStringLiteral("空白、蜂鸣、脉冲、时钟、计数、全停、暂停、单步");
        default:
            break;
    }
    const ColumnRange range = columnRange(c, pulseLine);
    // The box cap wins when set: DelayTenMs reads "0～950", while PowerOnStart, with cap 0, reads
    // "0～1".
    const int high = range.boxCap > 0 ? range.boxCap : range.high;
    return QStringLiteral("%1～%2").arg(range.low).arg(high);
}

QString switchTypeRangeText()
{
    return QStringLiteral("F、B、L、H");
}

QString shownValue(Column c, int32_t value)
{
    // Ten-millisecond columns show milliseconds: 12 becomes "120". qint64 keeps a large int32 from
    // overflowing when multiplied.
    if (isTenMs(c)) return QString::number(qint64(value) * 10);
    const int index = itemIndex(c, value);
    if (index < 0) {
        // A value without a list item shows as "#n" in coded columns. It shows as a plain number
        // in PowerOnStart, LoopCount and the timer columns.
        const bool coded = c != PowerOnStart && c != LoopCount && (c < DelayHour || c > OutTenMs);
        return coded ? QStringLiteral("#%1").arg(value) : QString::number(value);
    }
    const QString item = columnItems(c).at(index);
    return item == BlankItem ? QStringLiteral("空白") : item;
}

QList<RangeFault> rangeFaults(const ProgramTable &table)
{
    QList<RangeFault> faults;
    for (int r = 0; r < RowCount; ++r) {
        // The pulse range is chosen per row. An OutSec of 70 passes in a pulse line (0..99) but is
        // a fault elsewhere (0..59).
        const bool pulse = table.get(WorkMode, r) == ModePulse;
        for (int c = 0; c < ColumnCount; ++c) {
            const int32_t value = table.get(Column(c), r);
            if (!inColumnRange(Column(c), value, pulse))
                faults << RangeFault{r, false, Column(c), value};
        }
    }
    // Switch-type faults use the input index as row, and switchType marks them. Their column is
    // only a filler that rangeFaultText never reads.
    for (int k = 0; k < SwitchInputCount; ++k)
        if (!switchTypeInRange(table.inputType(k)))
            faults << RangeFault{k, true, PowerOnStart, table.inputType(k)};
    return faults;
}

bool pulseRangeDiffers(Column c)
{
    // True for OutMin, OutSec, OutTenMs and LoopCount, whose high bound changes in a pulse line.
    return columnRange(c, true).high != columnRange(c, false).high;
}

QString rangeFaultText(const ProgramTable &table, const RangeFault &fault)
{
    if (fault.switchType)
        return QStringLiteral("X%1 的开关类型为 #%2，应为 %3")
            .arg(fault.row + 1)
            .arg(fault.value)
            .arg(switchTypeRangeText());
    // Uses the same per-row pulse test as rangeFaults, so the message names the range the fault
    // was judged by.
    const bool pulse = table.get(WorkMode, fault.row) == ModePulse;
    // The "（脉冲行）" mark appears only when the row is a pulse line and that column's range differs
    // there.
    return QStringLiteral("第%1行：“%2”为 %3，应为 %4%5")
        .arg(fault.row + 1)
        .arg(columnTitle(fault.column), shownValue(fault.column, fault.value),
             rangeText(fault.column, pulse),
             pulse && pulseRangeDiffers(fault.column) ? QStringLiteral("（脉冲行）") : QString());
}

}  // namespace timer
