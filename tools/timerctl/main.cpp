// timerctl: the command-line companion of the configuration program.
// See commands.h; `timerctl --help` lists the commands.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/fontfolder.h"
#include "commands.h"
#include "console.h"

namespace {

// The tool says what went wrong in its own words; Qt's notes (a missing
// runtime folder, font fallbacks) only clutter the terminal. TIMERCTL_DEBUG
// lets them through.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char *argv[])
{
    // Only the PDF sheet needs Qt's GUI classes; it never shows a window, so
    // without a platform chosen it prints offscreen (no display needed).
    if (qEnvironmentVariableIsEmpty("TIMERCTL_DEBUG")) qInstallMessageHandler(quietMessages);
    const bool gui = timerctl::needsGuiApplication(argc, argv);
    // Offscreen even when a platform is chosen: "xcb" with no display would
    // end the tool before it prints anything.
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        timer::useSystemFontFolder();
    }
#ifdef Q_OS_UNIX
    // Past the file size limit a write fails and is reported, instead of the
    // signal ending the tool.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv)
                                              : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationVersion(QStringLiteral(TIMERCTL_VERSION));

    // On a Windows console the text goes as UTF-16 and needs no code page;
    // redirected, it is UTF-8.
    const std::unique_ptr<QIODevice> outDevice = timerctl::openStandardStream(stdout);
    const std::unique_ptr<QIODevice> errDevice = timerctl::openStandardStream(stderr);
    QTextStream out(outDevice.get());
    QTextStream err(errDevice.get());
    timerctl::Console console{out, err, timerctl::isTerminal(stdout), 0};
    const int code = timerctl::runTimerctl(QCoreApplication::arguments().mid(1), console);
    return timerctl::finishStandardOutput(console, code, timerctl::ExitFile);
}
