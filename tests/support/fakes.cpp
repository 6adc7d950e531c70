/*
 * Each fake logs what it was asked in public lists and counters, then answers from values a test
 * set beforehand.
 */
#include "support/fakes.h"

#include <QPrinter>

namespace timer {

QMessageBox::StandardButton FakeMessageBoxes::show(QWidget *, const MessageRequest &request)
{
    // Logged before the answer is chosen, so a box is recorded even when onShow throws or checks
    // it.
    shown << request;
    if (onShow) onShow(request);
    // Scripted answers come first, then fallback, then the button of the lowest flag bit in the
    // request: Yes for Yes|No, Ok for Ok|Cancel.
    if (!answers.isEmpty()) return answers.takeFirst();
    if (fallback != QMessageBox::NoButton) return fallback;
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1)
        if (request.buttons.testFlag(QMessageBox::StandardButton(b)))
            return QMessageBox::StandardButton(b);
    return QMessageBox::Ok;
}

bool FakePrintDialogs::choosePrinter(QWidget *, QPrinter &printer)
{
    ++asked;
    // An empty path means Cancel, and the printer is left untouched.
    if (pdfPath.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    return true;
}

QString FakeFileDialogs::openFileName(QWidget *, const QString &start, const QString &filter)
{
    asked << qMakePair(QStringLiteral("open"), start);
    lastFilter = filter;
    return nextPath;
}

QString FakeFileDialogs::saveFileName(QWidget *, const QString &start, const QString &filter)
{
    asked << qMakePair(QStringLiteral("save"), start);
    lastFilter = filter;
    return nextPath;
}

bool FakeLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    started << qMakePair(program, arguments);
    return startSucceeds;
}

bool FakeLauncher::startCommandLine(const QString &line)
{
    startedLines << line;
    return startSucceeds;
}

bool FakeLauncher::openUrl(const QUrl &url)
{
    opened << url;
    return openSucceeds;
}

ButtonState FakeMouseProbe::leftButton()
{
    ++queries;
    // Once the script is used up the button reads up and not pressed.
    return states.isEmpty() ? ButtonState{} : states.takeFirst();
}

void FakePauser::pause(int ms)
{
    pauses << ms;
    if (onPause) onPause(ms);
    // Time moves on only after onPause, so it sees the moment before the pause.
    elapsedMs += ms;
}

}  // namespace timer
