// Line insert, delete and clear; the table checks and the confirm button.
#include "app/mainwindow.h"

namespace timer {

void MainWindow::InsertLine() {}
void MainWindow::DeleteLine() {}
bool MainWindow::ClearAll() { return true; }
int MainWindow::ValidateTable() { return 0; }
void MainWindow::confirm() {}

}  // namespace timer
