#pragma once
// The port scan: tries ports 1..18 in ascending order, opening and closing
// each; a port that opens is usable. Nothing is ever written to a port.

#include <QList>
#include <QString>

#include "link/seriallink.h"

namespace timer {

constexpr int FirstPort = 1;
constexpr int LastPort = 18;

// The port numbers that opened, ascending. The link is closed afterwards and
// its port number is the last one tried. refused, when given, receives what
// the failed opens found (a port without a device included).
QList<int> scanPorts(SerialLink &link, QList<PortReport> *refused = nullptr);

// The list of usable ports as the window shows it: one line "Com n" ended by
// CR LF per port, the highest number first.
QString portListText(const QList<int> &ports);

// The port number of a choice such as "COM7": the number at the start of the
// text from its fourth character on, 0 when there is none.
int portNumberOfChoice(const QString &choice);

}  // namespace timer
