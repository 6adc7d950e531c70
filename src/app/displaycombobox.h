#pragma once
// A combo box that only shows its item: the operator can point at it and read
// its tooltip, but no click, wheel or key opens its list or changes it. The
// program still sets its item (the switch type boxes of the main window, set
// from the switch type window and from the table).

#include <QComboBox>

namespace timer {

class DisplayComboBox : public QComboBox {
public:
    explicit DisplayComboBox(QWidget *parent = nullptr);
    void showPopup() override {}

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

}  // namespace timer
