/*
 * Pauses by running a local event loop that a single-shot precise timer quits after ms
 * milliseconds, keeping user input out; a zero or negative ms only processes the pending events
 * once.
 */
#include "app/guipauser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace timer {

void GuiPauser::pause(int ms)
{
    if (ms <= 0) {
        processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void GuiPauser::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace timer
