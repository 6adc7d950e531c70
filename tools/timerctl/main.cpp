// timerctl: the command-line companion of the configuration program.
// See commands.h; `timerctl --help` lists the commands.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "commands.h"
#include "console.h"
#include "files/privatefolder.h"
#include "print/fontfolder.h"
#include "table/displaytext.h"

namespace {

// The tool says what went wrong in its own words; Qt's notes (a missing
// runtime folder, font fallbacks) only clutter the terminal. TIMERCTL_DEBUG
// lets them through.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

#ifdef Q_OS_UNIX
// A name whose bytes are no UTF-8 cannot be carried through as text: it would
// come out as another name, and the file "not found". It is named as it is
// instead, with what to do.
bool refuseNonUtf8Arguments(int argc, char *argv[], QTextStream &err)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QString::fromUtf8(raw).toUtf8() == raw) continue;
        struct stat st {};
        const bool exists = ::stat(raw.constData(), &st) == 0;
        const QString shown = timer::escapedForMessage(raw, timer::NoLimit);
        err << (exists ? QStringLiteral(
                             "【无法使用这个名称】文件“%1”的名称不是 UTF-8 编码的文字，"
                             "timerctl 无法打开它。请把文件改成只含 UTF-8 文字的名称后再试。\n")
                       : QStringLiteral("【无法使用这个名称】参数“%1”不是 UTF-8 编码的文字，"
                                        "timerctl 无法使用它。请只用 UTF-8 文字。\n"))
                   .arg(shown);
        return true;
    }
    return false;
}
#endif

}  // namespace

int main(int argc, char *argv[])
{
    // Only the PDF sheet needs Qt's GUI classes; it never shows a window, so
    // without a platform chosen it prints offscreen (no display needed).
    if (qEnvironmentVariableIsEmpty("TIMERCTL_DEBUG")) qInstallMessageHandler(quietMessages);
    timer::ignoreRelativeDataFolders();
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
#ifdef Q_OS_UNIX
    if (refuseNonUtf8Arguments(argc, argv, err))
        return timerctl::finishStandardOutput(console, timerctl::ExitFile, timerctl::ExitFile);
#endif
    const int code = timerctl::runTimerctl(QCoreApplication::arguments().mid(1), console);
    return timerctl::finishStandardOutput(console, code, timerctl::ExitFile);
}
