#include "link/portscan.h"

namespace timer {

QList<int> scanPorts(SerialLink &link, QList<PortReport> *refused)
{
    link.close();
    link.refreshDevices();
    QList<int> found;
    for (int n = FirstPort; n <= LastPort; ++n) {
        link.setPortNumber(n);
        link.open();
        if (link.isOpen()) {
            found << n;
            link.close();
        } else if (refused) {
            *refused << link.lastOpen();
        }
    }
    link.close();
    link.scanDone();
    return found;
}

QString portListText(const QList<int> &ports)
{
    QString text;
    // Each port found goes in front of the ones before it.
    for (int n : ports) text.prepend(QStringLiteral("Com %1\r\n").arg(n));
    return text;
}

int portNumberOfChoice(const QString &choice)
{
    // Lenient, like every number read outside the timer boxes: leading blanks
    // are skipped and the digits that follow make the number.
    const QString rest = choice.mid(3);
    int i = 0;
    while (i < rest.size() && rest[i] == QLatin1Char(' ')) ++i;
    qint64 value = 0;
    while (i < rest.size() && rest[i].isDigit() && value < 1000000)
        value = value * 10 + rest[i++].digitValue();
    return int(value);
}

}  // namespace timer
