#include "app/appsetup.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/shortcuts.h"
#include "app/translations.h"
#include "widgets/programfont.h"

namespace timer {

void setUpApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("timerconfig"));
    app.setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    installProgramFont();

    // Qt's own buttons, dialogs and menus in Chinese, whatever the locale.
    // Native file dialogs would follow the desktop's language instead, so the
    // program always uses Qt's own.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const char *const chineseInstalled = "timerChineseInstalled";
    if (!app.property(chineseInstalled).toBool()) {
        app.setProperty(chineseInstalled, true);
        installChineseTranslations(app);
        installChineseFileDialogs(app);
    }

    // The menu shortcuts win over the text boxes' own key bindings.
    installMenuShortcutsFirst(app);
}

QPoint centredTopLeft(const QRect &screen, const QSize &window)
{
    const int left = (screen.width() - window.width()) / 2;
    const int top = (screen.height() - window.height()) / 2;
    return screen.topLeft() + QPoint(qMax(0, left), qMax(0, top));
}

}  // namespace timer
