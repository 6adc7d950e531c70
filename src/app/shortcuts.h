#pragma once
// The menu shortcuts act wherever the keyboard focus is.
//
// Before Qt looks for a shortcut it offers the key to the focused widget as a
// QEvent::ShortcutOverride, and a text box claims the keys of its own editing
// commands: a QLineEdit (the timer boxes, the loop-count combo box's editor)
// takes Ctrl+A for "select all". The filter below refuses that claim for
// exactly the program's menu shortcuts, so the menu item runs, as the menu's
// accelerators do on the desktop the program comes from. Every other key stays
// with the box, and where no menu item takes the key (a modal window is open)
// the box still gets it as an ordinary key press.

#include <QKeySequence>
#include <QList>
#include <QObject>

class QCoreApplication;

namespace timer {

// Ctrl+F 打开, Ctrl+S 保存, Ctrl+Q 退出, Ctrl+J 计算器, Ctrl+R 日历,
// Ctrl+H 帮助(PDF格式文件), Ctrl+A 关于, Ctrl+Z 撤销, Ctrl+Y 重做 (these two work on
// the table's one history, mainwindow_undo.cpp; while they cannot act the box
// gets the key, and its own record holds only typing not yet stored on the
// line it shows).
const QList<QKeySequence> &programShortcuts();

class MenuShortcutsFirst : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Installs one MenuShortcutsFirst on the application (once, however often called).
void installMenuShortcutsFirst(QCoreApplication &app);

}  // namespace timer
