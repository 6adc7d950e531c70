#include "portstate.h"

#include <QCoreApplication>

namespace timerctl {

QString windowPortsFolder()
{
    // The folder belongs to the window's program name.
    const QString own = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("timerconfig"));
    const QString folder = timer::PortMap::defaultPortsFolder();
    QCoreApplication::setApplicationName(own);
    return folder;
}

}  // namespace timerctl
