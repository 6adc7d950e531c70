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

// How a window laid out for 100 % is shown on a screen: scale is the size of
// its content against its design (1: as designed), scroll whether it stands
// inside scroll bars, clientSize the size of its inside (without the frame).
struct WindowFit {
    qreal scale = 1;
    bool scroll = false;
    QSize clientSize;
    bool operator==(const WindowFit &o) const
    {
        return qFuzzyCompare(scale, o.scale) && scroll == o.scroll && clientSize == o.clientSize;
    }
};

// client: the inside of the window as designed; frame: what the frame adds
// round it (title bar, borders), which does not scale with the content;
// available: the screen's work area (without the task bar). All in the
// screen's logical pixels; systemScale is device pixels per logical pixel (1.5
// at 144 dots per inch). A window that fits stays as designed. Else it is
// shown at the largest scale at which it fits, in whole percent of the device
// pixels, never below 100 % of them (scale 1 / systemScale); where even 100 %
// does not fit, at 100 % inside scroll bars (scrollBar wide), as large as
// the work area allows.
WindowFit fitWindow(const QSize &client, const QSize &frame, const QSize &available,
                    qreal systemScale, int scrollBar = 0);

}  // namespace timer
