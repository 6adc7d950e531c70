// The port scan and the download.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QTimer>

namespace timer {

void MainWindow::ScanPorts() { Timer1->start(); }
void MainWindow::download() {}
void MainWindow::applyPortSettings()
{
    for (int n = 1; n <= 18; ++n) Combo7->addItem(QStringLiteral("COM%1").arg(n));
    Combo7->setCurrentIndex(0);
}

}  // namespace timer
