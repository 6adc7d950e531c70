#pragma once
// What the application needs before its first window: style, font and Qt's
// own Chinese texts.

#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;

namespace timer {

void setUpApplication(QApplication &app);

// Where a window's outer top-left corner goes so that the whole window, its
// frame included, stands in the middle of the whole screen:
// (screen size - window size) / 2 from the screen's corner. A window larger
// than the screen keeps its top-left corner on the screen, so that its title
// bar can still be reached.
QPoint centredTopLeft(const QRect &screen, const QSize &window);

}  // namespace timer
