#pragma once
// Inserting and deleting a line of the program table, with the line
// references held in other lines following the lines they name.
//
// A line reference is a LineCode (TriggerRow, StartRow, AbortRow: the line
// number 1..60) or a SignalCode naming a line (Input1, Input2, StopSource:
// 21..80). Every such reference, in every line L1..L60, keeps naming the same
// line after an insert or delete; a reference to a line that no longer exists
// (the deleted line, or a line pushed past L60 by an insert) becomes 0, none.
// Input codes X1..X16 never change, and no code outside the lists of the
// table is ever written.
//
// Nothing here touches widgets; the main window stores its page before and
// shows it again after.

#include "table/programtable.h"

namespace timer {

// Inserts an empty line (every column 0, LoopCount 1) at line index r
// (0..59): lines r..58 move down one, the former L60 is lost. At r = 59
// nothing moves and L60 becomes empty.
void InsertLine(ProgramTable &table, int r);

// Deletes line index r (0..59): lines r+1..59 move up one and L60 becomes
// empty. At r = 59 nothing moves and L60 becomes empty.
void DeleteLine(ProgramTable &table, int r);

// A line copied from any line, as it is pasted onto line index r: every
// column as it was, line references included, except that a timer value or
// loop count above its cap comes down to it, as a typed one does at the next
// tick (the caps of the pasted line's own work mode), and that on L60 the
// power-on box follows the work mode, ticked for a clock line and cleared
// otherwise, as the window keeps it there.
LineValues pastedLine(const LineValues &copied, int r);

// Renumbers every line reference of every line after the lines from index r
// on have moved by d (+1 insert, -1 delete).
void RenumberReferences(ProgramTable &table, int r, int d);

// Where a reference to line number n (1..60) points after lines from index r
// on moved by d: unchanged before the moved lines, n + d after, 0 when the
// line is gone. Values outside 1..60 are not line references and come back
// unchanged.
int renumberedLine(int n, int r, int d);

// The same for a SignalCode: line codes 21..80 follow their line (a line that
// is gone gives 0), every other code comes back unchanged.
int renumberedSignal(int code, int r, int d);

}  // namespace timer
