// vcontroller: a virtual timer controller on a pseudo-terminal.
//
//   vcontroller [--port N] [--ports DIR] [--reply BYTES | --silent]
//               [--delay MS] [--pace] [--vanish-after FRAMES] [--once] [--replace-link]
//
// It puts a link COMN (default COM1) to its pty into the program's ports
// folder, so that the program finds it as that port, then waits for
// downloads. After each one it prints, in Chinese like the window, the
// transmissions with their gaps and the program received under the window's
// column headers. Ctrl+C or SIGTERM ends it, with the report of a download
// it was in the middle of, and removes the link. Its exit codes are those of
// timerctl simulate.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <optional>

#include "files/privatefolder.h"
#include "link/portmap.h"
#include "table/displaytext.h"
#include "virtualcontroller.h"

namespace {

volatile std::sig_atomic_t g_quit = 0;
void onSignal(int)
{
    g_quit = 1;
}

const QString Help = QStringLiteral(
    "用法：vcontroller [--port N] [--ports DIR] [--reply BYTES | --silent] [--delay MS] [--pace]\n"
    "                  [--vanish-after FRAMES] [--once] [--replace-link]\n"
    "\n"
    "在伪终端上运行虚拟控制器，并在端口文件夹中建立链接 COMN 指向它，这样设置软件就能把它当作\n"
    "串口 COMN 使用。每次下载后显示收到的每次传输（字节数、时间、间隔）、发现的问题和收到的程序。\n"
    "按 Ctrl+C 结束，并删除链接。\n"
    "\n"
    "选项：\n"
    "  --port N              链接的串口号 N（1～18，默认 1）\n"
    "  --ports DIR           端口文件夹（默认为设置软件的：%1）\n"
    "  --reply BYTES         对握手应答 BYTES 字节（默认 320）\n"
    "  --silent              不应答握手\n"
    "  --delay MS            晚 MS 毫秒应答\n"
    "  --pace                以 9600 波特的速度应答\n"
    "  --vanish-after FRAMES 收到 FRAMES 页后消失，如同拔掉连接线\n"
    "  --once                第一次下载后结束\n"
    "  --replace-link        端口文件夹中已有链接 COMN 时替换它（只替换链接，不替换普通文件）\n"
    "  -h, --help            显示本说明\n"
    "\n"
    "退出码：0 每次下载都完整，1 有不完整的下载，2 用法错误，4 无法建立伪终端或链接\n");

// A whole number of at least min, or nothing.
std::optional<int> wholeNumber(const QString &text, int min)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= min ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char *argv[])
{
    timer::ignoreRelativeDataFolders();
    QCoreApplication app(argc, argv);
    // The program's own name, so that the default ports folder is the program's.
    QCoreApplication::setApplicationName(QStringLiteral("timerconfig"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption portOption(QStringLiteral("port"), QString(), QStringLiteral("N"),
                                        QStringLiteral("1"));
    const QCommandLineOption portsOption(QStringLiteral("ports"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption replyOption(QStringLiteral("reply"), QString(),
                                         QStringLiteral("BYTES"), QStringLiteral("320"));
    const QCommandLineOption silentOption(QStringLiteral("silent"), QString());
    const QCommandLineOption delayOption(QStringLiteral("delay"), QString(), QStringLiteral("MS"),
                                         QStringLiteral("0"));
    const QCommandLineOption paceOption(QStringLiteral("pace"), QString());
    const QCommandLineOption vanishOption(QStringLiteral("vanish-after"), QString(),
                                          QStringLiteral("FRAMES"));
    const QCommandLineOption onceOption(QStringLiteral("once"), QString());
    const QCommandLineOption replaceOption(QStringLiteral("replace-link"), QString());
    parser.addOptions({helpOption, portOption, portsOption, replyOption, silentOption, delayOption,
                       paceOption, vanishOption, onceOption, replaceOption});
    const auto usage = [&err](const QString &what) {
        err << QStringLiteral("用法错误：%1。请看 vcontroller --help。\n").arg(what);
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        return usage(unknown.isEmpty()
                         ? QStringLiteral("选项后面缺少值")
                         : QStringLiteral("未知的选项“%1”")
                               .arg(timer::escapedForMessage(unknown.first(), timer::NoLimit)));
    }
    if (parser.isSet(helpOption)) {
        out << Help.arg(timer::shownPath(timer::PortMap::defaultPortsFolder()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("多余的参数“%1”")
                         .arg(timer::escapedForMessage(parser.positionalArguments().first(),
                                                       timer::NoLimit)));

    const std::optional<int> port = wholeNumber(parser.value(portOption), 1);
    const std::optional<int> reply = wholeNumber(parser.value(replyOption), 0);
    const std::optional<int> delay = wholeNumber(parser.value(delayOption), 0);
    const std::optional<int> vanish = parser.isSet(vanishOption)
                                          ? wholeNumber(parser.value(vanishOption), 1)
                                          : std::optional<int>(-1);
    if (!port || *port > 18) return usage(QStringLiteral("串口号应为 1～18"));
    if (!reply) return usage(QStringLiteral("--reply 应为 0 或更大的整数"));
    if (!delay) return usage(QStringLiteral("--delay 应为 0 或更大的整数"));
    if (!vanish) return usage(QStringLiteral("--vanish-after 应为 1 或更大的整数"));

    vctl::ControllerOptions options;
    options.replyLength = parser.isSet(silentOption) ? 0 : *reply;
    options.replyDelayMs = *delay;
    options.pace9600 = parser.isSet(paceOption);
    options.vanishAfterFrames = *vanish;
    if (!parser.isSet(portsOption) && qEnvironmentVariableIsEmpty("HOME")) {
        // Without a home folder the program's ports folder would land at the
        // root of the file system.
        err << QStringLiteral(
            "vcontroller：没有设置 HOME，找不到设置软件的端口文件夹；请用 --ports DIR 指定。\n");
        return 2;
    }
    const QString folder = parser.isSet(portsOption) ? parser.value(portsOption)
                                                     : timer::PortMap::defaultPortsFolder();

    vctl::VirtualController controller(options);
    QString error;
    if (!controller.start(&error) ||
        !controller.linkInto(folder, *port, &error, parser.isSet(replaceOption))) {
        err << QStringLiteral("无法启动虚拟控制器：%1\n").arg(error);
        return 4;  // as timerctl simulate: a port problem
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    out << QStringLiteral("虚拟控制器在 %1，链接为 %2（COM%3）\n")
               .arg(timer::shownPath(controller.devicePath()),
                    timer::shownPath(controller.linkPath()), QString::number(*port))
        << QStringLiteral("在设置软件中选择 COM%1，按“下载”。按 Ctrl+C 结束。\n").arg(*port);
    out.flush();

    const int status =
        vctl::serveDownloads(controller, out, parser.isSet(onceOption), [] { return g_quit != 0; });
    controller.stop();
    return status;
}
