// Page binding, cursor moves, highlight and field caps.
#include "app/mainwindow.h"

namespace timer {

void MainWindow::StorePage() {}
void MainWindow::ShowPage() { RefreshHighlight(); }
void MainWindow::RefreshHighlight() {}
void MainWindow::ClampVisibleFields() { RefreshHighlight(); }
void MainWindow::firstLine() {}
void MainWindow::pageUp() {}
void MainWindow::pageDown() {}
void MainWindow::lineUp() {}
void MainWindow::lineDown() {}
void MainWindow::lastLine() {}
void MainWindow::onSlotFocus(int slot) { CurSlot = int16_t(slot); RefreshHighlight(); }

}  // namespace timer
