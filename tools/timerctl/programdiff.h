#pragma once
// Two programs compared in the table's words: one line for each field that
// differs, L1..L60 in order and within a line the columns left to right as the
// window shows them (then "备用", the InputTypes entry the settings file keeps
// on L9..L60), then the switch types of X1..X8, then the port:
//
//   L5 延时秒：5 → 7
//   L12 工作模式：空白 → 脉冲
//   X2 开关类型：F → B
//   串口：COM1 → COM3
//
// Values are shown as the window shows them (milliseconds in milliseconds,
// codes as their list items, "空白" for the blank item, "#n" for a code
// without one).

#include <QString>
#include <QStringList>

#include "table/programtable.h"

namespace timerctl {

QStringList programDifferences(const timer::ProgramTable &from, const QString &fromPort,
                               const timer::ProgramTable &to, const QString &toPort);

}  // namespace timerctl
