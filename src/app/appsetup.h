#pragma once
// What the application needs before its first window: style, font and Qt's
// own Chinese texts.

#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;
class QTextStream;

namespace timer {

class MessageBoxes;

void setUpApplication(QApplication &app);

// Where a window's outer top-left corner goes so that the whole window, its
// frame included, stands in the middle of the whole screen:
// (screen size - window size) / 2 from the screen's corner. A window larger
// than the screen keeps its top-left corner on the screen, so that its title
// bar can still be reached.
// Without a font that can show Chinese every text of the window is blank: when
// hasChineseFont is false, says so on err in English and Chinese and shows
// one box in English (readable with any font), before the window opens.
// Returns whether it warned.
bool warnIfNoChineseFont(bool hasChineseFont, MessageBoxes &boxes, QTextStream &err);

QPoint centredTopLeft(const QRect &screen, const QSize &window);

}  // namespace timer
