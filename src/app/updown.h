#pragma once
// An up-down spinner attached to a text box: the arrows read the box's number,
// add or subtract the step, keep the result within minimum..maximum and write
// it back. The limits can change at run time. One widget draws both arrows
// (the main window carries eighty of them).

#include <QBasicTimer>
#include <QWidget>

class QLineEdit;

namespace timer {

class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QLineEdit *buddy, QWidget *parent = nullptr);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int step() const { return m_step; }
    void setMinimum(int v) { m_min = v; }
    void setMaximum(int v) { m_max = v; }
    void setStep(int v) { m_step = v; }
    QLineEdit *buddy() const { return m_buddy; }

    void stepUp() { stepBy(+1); }
    void stepDown() { stepBy(-1); }

    QSize sizeHint() const override { return QSize(14, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void stepBy(int direction);
    QLineEdit *m_buddy;
    QBasicTimer m_repeat;
    int m_pressed = 0;  // +1 up arrow held, -1 down arrow held
    int m_min = 0;
    int m_max = 100;
    int m_step = 1;
};

}  // namespace timer
