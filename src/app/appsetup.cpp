#include "app/appsetup.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/programfont.h"

namespace timer {

void setUpApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("timerconfig"));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    installProgramFont();
}

}  // namespace timer
