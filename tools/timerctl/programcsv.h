#pragma once
// The program as CSV, for editing in a spreadsheet and diffing as text.
//
//   行,开机,输入1,逻辑,输入2,停止,触发,启动,中止,延时时,延时分,延时秒,延时毫秒,输出时,输出分,输出秒,输出毫秒,循环,工作模式,输出,备用
//   L1,1,X1,OR,,,L2,,,0,0,1,0,0,0,5,0,1,,Y1,
//   ... one row for each of L1..L60 ...
//   开关类型,F,F,B,F,F,F,F,H
//   串口,COM1
//
// The cells are what the window shows: list items for the coded columns (an
// empty cell for the blank item), the timer boxes as numbers with the
// millisecond boxes in milliseconds, the power-on box as 0 or 1. A code that
// has no item in its list (only a settings file can hold one) is written
// "#n". "备用" carries the entries 8..59 of InputTypes, which the window does
// not show; in L1..L8 it is empty because entries 0..7 are the switch types
// of X1..X8, in the row "开关类型".
//
// Written as UTF-8 with a byte-order mark (so spreadsheets take it as UTF-8)
// and LF line ends. Export, import and export again give the same bytes.
//
// Reading is as forgiving as it can be without guessing: columns are found by
// their header and may stand in any order after "行"; rows of lines may be in
// any order, and a line, a column, the switch type row or the port row that
// is left out takes its value from an empty table (port COM1); empty rows are
// skipped; quoted cells, CR LF line ends, and a file saved as GB18030 (a
// spreadsheet's "CSV" on a Chinese system) are read too. A number cell is
// read as the window reads its box; an empty number cell is the value of an
// empty line (0, and 1 for 循环). Anything else that is not a value of its
// column is an error naming the CSV line and the column.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "table/programtable.h"

namespace timerctl {

// A program's CSV is a few kilobytes; input beyond these bounds is refused
// (the file before it is read, a cell before it is quoted in a message).
constexpr qint64 MaxCsvBytes = 1024 * 1024;
constexpr int MaxCsvCellChars = 256;

// The header row's cells.
QStringList csvHeaders();

QByteArray programCsv(const timer::ProgramTable &table, const QString &port);

// Reads CSV into *table and *port; both are written only on success. On
// failure *error says where and why, in Chinese.
bool readProgramCsv(const QByteArray &bytes, timer::ProgramTable *table, QString *port,
                    QString *error);

}  // namespace timerctl
