/*
 * Moves whole lines with setLine, then rewrites every line reference through renumberedLine and
 * renumberedSignal, so InsertLine and DeleteLine share one renumbering rule; pastedLine only
 * brings a copied line down to its caps and sets the L60 power-on box.
 */
#include "table/lineediting.h"

#include <algorithm>

#include "table/columnranges.h"

namespace timer {

namespace {
constexpr Column LineReferenceColumns[] = {TriggerRow, StartRow, AbortRow};
constexpr Column SignalReferenceColumns[] = {Input1, Input2, StopSource};
}  // namespace

int renumberedLine(int n, int r, int d)
{
    if (n < 1 || n > RowCount) return n;  // none, or not a line number at all
    if (n <= r) return n;                 // a line before the moved ones
    // A delete at r = 4 (L5) turns a reference to 5, the deleted line, into 0 and a reference to 6
    // into 5; an insert at r = 4 turns 5 into 6.
    if (d < 0 && n == r + 1) return 0;    // the deleted line itself
    const int moved = n + d;
    // An insert at r = 59 turns a reference to 60 into 61, which is gone and gives 0.
    return moved >= 1 && moved <= RowCount ? moved : 0;  // pushed past L60: gone
}

int renumberedSignal(int code, int r, int d)
{
    if (!SignalCode::isLine(code)) return code;  // none and X1..X16 never change
    // The code less SignalCode::line(0) is the line number, so it follows the same rule as a
    // LineCode.
    const int n = renumberedLine(code - SignalCode::line(0), r, d);
    return n == 0 ? SignalCode::None : SignalCode::line(n);
}

LineValues pastedLine(const LineValues &copied, int r)
{
    LineValues line = copied;
    const bool pulse = line[WorkMode] == ModePulse;
    for (Column c :
         {DelayHour, DelayMin, DelaySec, DelayTenMs, OutHour, OutMin, OutSec, OutTenMs, LoopCount})
        line[c] = std::min(line[c], columnRange(c, pulse).high);
    if (r == RowCount - 1) line[PowerOnStart] = line[WorkMode] == ModeClock ? 1 : 0;
    return line;
}

void RenumberReferences(ProgramTable &table, int r, int d)
{
    for (int i = 0; i < RowCount; ++i) {
        for (Column c : LineReferenceColumns)
            table.set(c, i, renumberedLine(table.get(c, i), r, d));
        for (Column c : SignalReferenceColumns)
            table.set(c, i, renumberedSignal(table.get(c, i), r, d));
    }
}

void InsertLine(ProgramTable &table, int r)
{
    Q_ASSERT(r >= 0 && r < RowCount);
    // Copies from the bottom up, so each line is read before it is overwritten.
    for (int i = RowCount - 1; i > r; --i) table.setLine(i, table.line(i - 1));
    RenumberReferences(table, r, +1);
    table.setLine(r, ProgramTable::emptyLine());
}

void DeleteLine(ProgramTable &table, int r)
{
    Q_ASSERT(r >= 0 && r < RowCount);
    for (int i = r; i < RowCount - 1; ++i) table.setLine(i, table.line(i + 1));
    table.setLine(RowCount - 1, ProgramTable::emptyLine());
    RenumberReferences(table, r, -1);
}

}  // namespace timer
