#pragma once
// The program's font: 宋体, with the Chinese fonts a fresh Linux machine has
// standing in for it.

#include <QFont>

namespace timer {

// 宋体 at the given point size.
QFont programFont(double pointSize);
// Makes 宋体 the application font and registers the stand-ins.
void installProgramFont();

}  // namespace timer
