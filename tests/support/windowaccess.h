#pragma once
// What tests may see of the main window beyond its widgets (the window names
// this class its friend).

#include "app/mainwindow.h"
#include "table/programtable.h"

namespace timer {

class MainWindowTestAccess {
public:
    // The work as the operator sees it: the table with the visible page's boxes.
    static ProgramTable work(const MainWindow &w) { return w.tableWithVisiblePage(); }
    // Sets the cursor as a command would have left it.
    static void setCursor(MainWindow &w, int page, int slot, int row)
    {
        w.CurPage = int16_t(page);
        w.CurSlot = int16_t(slot);
        w.CurRow = int16_t(row);
    }
    static void focusSlot(MainWindow &w, int slot) { w.onSlotFocus(slot); }
};

}  // namespace timer
