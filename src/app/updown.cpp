/*
 * A pair of arrow buttons that step the integer in a line edit it does not own. A press on the
 * upper or lower half adds or subtracts the step from the text's leading number, clamps the result
 * to the range and writes it back as text. Holding the button repeats the step from a timer, first
 * after a longer pause, then quickly until release.
 */
#include "app/updown.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOption>
#include <QStylePainter>

#include <algorithm>

namespace timer {

namespace {
// The number at the start of a text, 0 when there is none.
int leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const qsizetype digitsStart = i;
    while (i < t.size() && t[i].isDigit() && i - digitsStart < 9) ++i;
    if (i == digitsStart) return 0;
    return t.left(i).toInt();
}

constexpr int FirstRepeatMs = 400;
constexpr int RepeatMs = 80;
}  // namespace

UpDown::UpDown(QLineEdit *buddy, QWidget *parent) : QWidget(parent), m_buddy(buddy)
{
    setFocusPolicy(Qt::NoFocus);
}

void UpDown::stepBy(int direction)
{
    // When the maximum lies below the minimum, the minimum serves as both bounds, as std::clamp
    // requires. Example: text 7, step 5, range 0..10: up gives 10, down gives 2.
    const int value = std::clamp(leadingNumber(m_buddy->text()) + direction * m_step, m_min,
                                 std::max(m_min, m_max));
    m_buddy->setText(QString::number(value));
}

void UpDown::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        const bool down = m_pressed == (i == 0 ? +1 : -1);
        button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonBevel, button);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(3, 2, -3, -2);
        painter.drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                              arrow);
    }
}

void UpDown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The upper half steps up (+1) and the lower half down (-1); the same value tells paintEvent
    // which half to draw sunken.
    m_pressed = event->position().y() < height() / 2 ? +1 : -1;
    stepBy(m_pressed);
    m_repeat.start(FirstRepeatMs, this);
    update();
}

void UpDown::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_pressed = 0;
    m_repeat.stop();
    update();
}

void UpDown::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repeat.timerId()) return QWidget::timerEvent(event);
    if (m_pressed == 0) {
        m_repeat.stop();
        return;
    }
    stepBy(m_pressed);
    m_repeat.start(RepeatMs, this);
}

}  // namespace timer
