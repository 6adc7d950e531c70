#include "app/displaycombobox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace timer {

DisplayComboBox::DisplayComboBox(QWidget *parent) : QComboBox(parent)
{
    // Never in the Tab chain and never focused by a click or the wheel.
    setFocusPolicy(Qt::NoFocus);
}

// Every input is taken here and goes no further: neither to the box's own
// handling nor to the frame behind it.
void DisplayComboBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
void DisplayComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
void DisplayComboBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
void DisplayComboBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
void DisplayComboBox::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}
void DisplayComboBox::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
void DisplayComboBox::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

}  // namespace timer
