// vcontroller: a virtual timer controller on a pseudo-terminal.
//
//   vcontroller [--port N] [--ports DIR] [--reply BYTES | --silent]
//               [--delay MS] [--pace] [--vanish-after FRAMES] [--once]
//
// It puts a link COMN (default COM1) to its pty into the program's ports
// folder, so that the program finds it as that port, then waits for
// downloads. After each one it prints the transmissions with their gaps and
// the program received as a table. Ctrl+C ends it and removes the link.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

#include "link/portmap.h"
#include "virtualcontroller.h"

namespace {

volatile std::sig_atomic_t g_quit = 0;
void onSignal(int) { g_quit = 1; }

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's own name, so that the default ports folder is the program's.
    QCoreApplication::setApplicationName(QStringLiteral("timerconfig"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A virtual timer controller on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port number N of the link COMN (default 1)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption portsOption(QStringLiteral("ports"),
                                         QStringLiteral("Ports folder for the link (default: the program's, %1).")
                                             .arg(timer::PortMap::defaultPortsFolder()),
                                         QStringLiteral("DIR"));
    const QCommandLineOption replyOption(QStringLiteral("reply"), QStringLiteral("Bytes answered to the handshake (default 320)."),
                                         QStringLiteral("BYTES"), QStringLiteral("320"));
    const QCommandLineOption silentOption(QStringLiteral("silent"), QStringLiteral("Do not answer the handshake."));
    const QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Answer the handshake MS late."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption paceOption(QStringLiteral("pace"), QStringLiteral("Answer at the pace of a 9600-baud line."));
    const QCommandLineOption vanishOption(QStringLiteral("vanish-after"),
                                          QStringLiteral("Go away after FRAMES frames, like a pulled cable."),
                                          QStringLiteral("FRAMES"), QStringLiteral("-1"));
    const QCommandLineOption onceOption(QStringLiteral("once"), QStringLiteral("End after the first download."));
    const QCommandLineOption replaceOption(
        QStringLiteral("replace-link"),
        QStringLiteral("Replace a COMN link that is already in the ports folder."));
    parser.addOptions({portOption, portsOption, replyOption, silentOption, delayOption, paceOption,
                       vanishOption, onceOption, replaceOption});
    parser.process(app);

    QTextStream out(stdout);
    vctl::ControllerOptions options;
    options.replyLength = parser.isSet(silentOption) ? 0 : parser.value(replyOption).toInt();
    options.replyDelayMs = parser.value(delayOption).toInt();
    options.pace9600 = parser.isSet(paceOption);
    options.vanishAfterFrames = parser.value(vanishOption).toInt();
    const int port = parser.value(portOption).toInt();
    const QString folder = parser.isSet(portsOption) ? parser.value(portsOption) : timer::PortMap::defaultPortsFolder();
    if (port < 1 || port > 18) {
        out << "The port number must be 1..18.\n";
        return 2;
    }
    if (!parser.isSet(portsOption) && qEnvironmentVariableIsEmpty("HOME")) {
        // Without a home folder the program's ports folder would land at the
        // root of the file system.
        out << "vcontroller: HOME is not set, so the program has no ports folder; give one with "
               "--ports DIR.\n";
        return 2;
    }

    vctl::VirtualController controller(options);
    QString error;
    if (!controller.start(&error) ||
        !controller.linkInto(folder, port, &error, parser.isSet(replaceOption))) {
        out << "vcontroller: " << error << '\n';
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    out << "Virtual controller on " << controller.devicePath() << ", linked as " << controller.linkPath() << '\n'
        << "Choose COM" << port << " in the program and press the download button. Ctrl+C ends.\n";
    out.flush();

    const int status = vctl::serveDownloads(controller, out, parser.isSet(onceOption), [] { return g_quit != 0; });
    controller.stop();
    return status;
}
