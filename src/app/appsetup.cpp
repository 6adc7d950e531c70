#include "app/appsetup.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTextStream>
#include <QtMath>
#include <cmath>

#include "app/shortcuts.h"
#include "app/translations.h"
#include "files/privatefolder.h"
#include "widgets/programfont.h"
#include "widgets/seams.h"

namespace timer {

void setUpApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("timerconfig"));
    ignoreRelativeDataFolders();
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

bool warnIfNoChineseFont(bool hasChineseFont, MessageBoxes &boxes, QTextStream &err)
{
    if (hasChineseFont) return false;
    const QString english = QStringLiteral(
        "No font that can show Chinese was found. Install fonts-wqy-zenhei (Debian) or another "
        "Chinese font, then start the program again. Until then the menus, buttons and messages "
        "of the window stay blank.");
    err << "timerconfig: " << english << '\n'
        << QStringLiteral(
               "timerconfig：找不到能显示中文的字体，窗口中的文字将无法显示。请安装 "
               "fonts-wqy-zenhei（Debian）或其他中文字体，然后重新启动程序。")
        << '\n';
    err.flush();
    boxes.show(nullptr, MessageRequest(english, QStringLiteral("timerconfig"), QMessageBox::Warning,
                                       QMessageBox::Ok));
    return true;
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
