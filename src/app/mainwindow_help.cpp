// The switch type window, the Tools and Help menus and the About box.
#include "app/mainwindow.h"

namespace timer {

void MainWindow::openSwitchTypes() {}
void MainWindow::runDeviceManager() {}
void MainWindow::runCalculator() {}
void MainWindow::runDateTime() {}
void MainWindow::helpPdf() {}
void MainWindow::helpWeb() {}
void MainWindow::helpHtml() {}
void MainWindow::about() {}

}  // namespace timer
