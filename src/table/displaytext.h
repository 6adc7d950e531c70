#pragma once
// Text from outside the program as it may be shown.
//
// File and folder names, link targets, device paths, process names, command
// line arguments and the cells of a file come from outside and may hold
// anything. Shown raw, an escape sequence in a name clears the operator's
// terminal or writes to its clipboard, and a direction mark draws a message
// backwards. Everything that shows such text, in the window, on a terminal or
// in HTML, passes it through these functions, which write control characters
// (C0, DEL, C1), line and paragraph separators and direction marks as codes:
// \n, \r, \t as such, the others as \xNN or \xNNNN. Other text, Chinese
// included, is shown as it is.

#include <QByteArray>
#include <QString>

namespace timer {

// No cut: the whole text is shown.
constexpr int NoLimit = -1;

// Text from outside as it may be shown in a message: control characters,
// separators and direction marks as codes (see above), and at most maxChars
// characters (NoLimit: all of them), "…" marking the cut. Bytes that are no
// UTF-8 are shown as \xNN.
QString escapedForMessage(const QByteArray &text, int maxChars = 40);
QString escapedForMessage(const QString &text, int maxChars = 40);

// A path as shown: the system's separators, nothing cut, escaped as above.
QString shownPath(const QString &path);

// A whole message that may hold outside text: line ends are kept, everything
// else is escaped as above. For a message whose parts are escaped already it
// changes nothing.
QString escapedMessage(const QString &message);

// Outside text inside HTML: escaped as above, then for HTML (< > & ").
QString escapedForHtml(const QString &text);

// Whether `ch` is a character that is shown as a code.
bool isUnsafeForDisplay(char32_t ch);

}  // namespace timer
