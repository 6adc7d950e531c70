// Settings file save and open.
#include "app/mainwindow.h"

namespace timer {

void MainWindow::saveSettings() {}
void MainWindow::openSettings() {}

}  // namespace timer
