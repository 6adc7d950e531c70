#pragma once
// What the application needs before its first window: style, font and Qt's
// own Chinese texts.

class QApplication;

namespace timer {

void setUpApplication(QApplication &app);

}  // namespace timer
