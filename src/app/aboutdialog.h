#pragma once
// The About box "关于" (Dialog): title, version, the maker's details with two
// link labels, a usage warning, "进入网站" and "确定".
//
// The link labels Label5 (the maker's web site) and Label12 (the online shop)
// start in the highlight colour; the mouse over one of them turns it blue and
// 10 pt, and the mouse over the box's bare surface turns both to the
// button-text colour and 9 pt. Addresses are opened through the Launcher seam.

#include <QDialog>

class QLabel;
class QPushButton;

namespace timer {

class Launcher;

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(Launcher *launcher, QWidget *parent = nullptr);
    using QDialog::open;  // not hidden by the private open(address) below

    // The picture of picIcon, drawn rather than loaded.
    static QPixmap controllerPicture(QSize size);

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *Label1 = nullptr;   // version
    QLabel *Label5 = nullptr;   // link to the maker's web site
    QLabel *Label12 = nullptr;  // link to the online shop
    QLabel *lblDisclaimer = nullptr;
    QPushButton *Command1 = nullptr;  // "进入网站"
    QPushButton *cmdOK = nullptr;     // "确定"

    // Where the etched separator lies (client coordinates).
    static QLine separatorLine();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void hoverLink(QLabel *link);  // the mouse over a link label
    void restLinks();              // the mouse over the bare surface
    void open(const QString &address);

    Launcher *m_launcher = nullptr;
};

}  // namespace timer
