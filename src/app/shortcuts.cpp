/*
 * Keeps the program's menu shortcuts away from text boxes. An application-wide filter intercepts
 * the ShortcutOverride offered to the focused widget. For any key in the fixed list it refuses the
 * claim, so Qt goes on to match the menu's shortcut. installMenuShortcutsFirst adds the filter
 * only once.
 */
#include "app/shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace timer {

const QList<QKeySequence> &programShortcuts()
{
    static const QList<QKeySequence> keys{
        QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_S),
        QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_J),
        QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::CTRL | Qt::Key_H),
        QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::Key_P),
    };
    return keys;
}

bool MenuShortcutsFirst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out, so the comparison sees only the modifiers and the key, as
        // the list holds them.
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        if (programShortcuts().contains(pressed)) {
            // Not claimed, and no widget on the way up gets to claim it.
            key->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void installMenuShortcutsFirst(QCoreApplication &app)
{
    if (app.findChild<MenuShortcutsFirst *>(QString(), Qt::FindDirectChildrenOnly)) return;
    app.installEventFilter(new MenuShortcutsFirst(&app));
}

}  // namespace timer
