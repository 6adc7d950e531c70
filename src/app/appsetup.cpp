#include "app/appsetup.h"

#include <QApplication>
#include <QStyleFactory>
#include <QtMath>

#include <cmath>

#include "app/programfont.h"
#include "app/shortcuts.h"
#include "app/translations.h"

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

WindowFit fitWindow(const QSize &client, const QSize &frame, const QSize &available,
                    qreal systemScale, int scrollBar)
{
    WindowFit fit;
    fit.clientSize = client;
    const QSize room = available - frame;
    if (client.isEmpty() || room.isEmpty()) return fit;
    if (client.width() <= room.width() && client.height() <= room.height()) return fit;
    const qreal fitting =
        qMin(qreal(room.width()) / client.width(), qreal(room.height()) / client.height());
    // In whole percent of the device pixels, rounded down, so that the
    // rounded sizes of the controls still fit.
    const qreal device = qMax(systemScale, qreal(1));
    const qreal percent = qMax(std::floor(fitting * device * 100 + 1e-6), qreal(100));
    fit.scale = percent / (device * 100);
    const QSize scaled(qCeil(client.width() * fit.scale - 1e-6),
                       qCeil(client.height() * fit.scale - 1e-6));
    fit.scroll = scaled.width() > room.width() || scaled.height() > room.height();
    fit.clientSize = scaled;
    if (fit.scroll) {
        // Room for the scroll bars: a bar across the bottom may call for one
        // at the side too.
        bool across = false, side = false;
        for (int round = 0; round < 2; ++round) {
            across = across || fit.clientSize.width() > room.width();
            side = side || fit.clientSize.height() > room.height();
            fit.clientSize = QSize(scaled.width() + (side ? scrollBar : 0),
                                   scaled.height() + (across ? scrollBar : 0));
        }
        fit.clientSize = fit.clientSize.boundedTo(room);
    }
    return fit;
}

}  // namespace timer
