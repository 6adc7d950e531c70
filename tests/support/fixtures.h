#pragma once
// Small fixtures shared by the tests: whole-file reads and writes, a table
// whose lines use every column, the settings file's scrambling.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "table/programtable.h"

namespace timer {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A table whose lines use every column, each with codes that have list items,
// and the switch types of X1..X8 in all four kinds.
ProgramTable variedTable();

// Plain settings text scrambled as a settings file stores it.
QByteArray scramble(const QByteArray &plain);

// Builds a table from the start-up table and a short description such as
// "L12 Input1=X3 Input2=L7 WorkMode=脉冲 LoopCount=29": "Ln" makes line n the
// one written; "Column=value" writes a column, where the value is a number,
// Xn (input n), Ln (line n: n in line columns, n + 20 in input and stop
// columns) or a work-mode item.
ProgramTable tableFrom(const QString &description);

// Rows "name" and "shown" of a test table: outside text that would drive a
// terminal or turn a message round (escape sequences, direction marks,
// control characters), and how the program shows each.
void addHostileNameRows();

}  // namespace timer
