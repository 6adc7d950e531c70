/*
 * Implements the timerctl command line tool. runTimerctl takes the arguments after the program
 * name and reads the first one as a command name, or as help or version. It looks the command up
 * in a static table, parses the remaining arguments against that command's option definitions with
 * parseArgs, and calls the command's function with the result and a Console. The Console's out and
 * err streams receive all of the text. The commands load programs through shared loaders for
 * settings files and CSV files, word their failures the way the window does, and return one of the
 * Exit codes. runTimerctl flushes both streams before returning that code.
 */
#include "commands.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>

#include "files/safefile.h"
#include "files/settingsfile.h"
#include "link/batchdownload.h"
#include "link/downloader.h"
#include "link/portscan.h"
#include "link/serialport.h"
#include "portstate.h"
#include "print/fontfolder.h"
#include "programcsv.h"
#include "programdiff.h"
#include "sheet/programsheet.h"
#include "sheet/textlayout.h"
#include "table/columnranges.h"
#include "table/displaytext.h"
#include "table/validation.h"

#ifdef TIMERCTL_SIMULATOR
#include "virtualcontroller.h"
#endif

using namespace timer;

namespace timerctl {

namespace {

// An argument as messages show it: whole, nothing in it reaching the terminal
// as a control character (paths go through shownPath()).
QString shown(const QString &text)
{
    return escapedForMessage(text, NoLimit);
}

// ---- options ------------------------------------------------------------------

struct OptionDef {
    QString name;       // --name
    QChar shortName;    // -x, or none
    QString valueName;  // empty for a switch
};

// A switch is stored in values with an empty string and never added to lists, so a switch is
// tested with isSet, and allValues returns an empty list for it.
struct ParsedArgs {
    QStringList positional;
    QHash<QString, QString> values;     // the last value of each option given
    QHash<QString, QStringList> lists;  // every value, for options given more than once
    bool isSet(const QString &name) const { return values.contains(name); }
    QString value(const QString &name) const { return values.value(name); }
    QStringList allValues(const QString &name) const { return lists.value(name); }
};

// Options and positional arguments may be mixed in any order. Long options are written "--name" or
// "--name=value", short ones "-x VALUE", "-xVALUE" or "-x=VALUE". A bare "--" makes every later
// argument positional. Parsing stops at the first error, and only that error is reported. For
// example, {"in.set", "-o", "out.csv", "--all"} gives positional {"in.set"}, output "out.csv" and
// all set.
bool parseArgs(const QStringList &args, const QList<OptionDef> &defs, ParsedArgs *parsed,
               QString *error)
{
    bool onlyPositional = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        // A lone "-" is a positional argument, not an option, so it can name standard input, as
        // loadCsv reads it.
        if (onlyPositional || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            parsed->positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        const OptionDef *def = nullptr;
        QString value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            // Only the first "=" splits the argument, so "--output=a=b" gives the value "a=b", and
            // "--output=" gives an empty value that still counts as given.
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasValue = true;
            }
            for (const OptionDef &s : defs)
                if (s.name == name) def = &s;
        } else {
            // Only the character after the dash is matched, and flags are not combined: "-ho"
            // matches h, takes "o" as its value, and fails below because help takes no value.
            for (const OptionDef &s : defs)
                if (!s.shortName.isNull() && s.shortName == arg.at(1)) def = &s;
            if (def && arg.size() > 2) {
                // "-oout.csv" and "-o=out.csv" both give the value "out.csv".
                value = arg.mid(arg.at(2) == QLatin1Char('=') ? 3 : 2);
                hasValue = true;
            }
        }
        if (!def) {
            *error = QStringLiteral("未知的选项“%1”").arg(shown(arg));
            return false;
        }
        if (def->valueName.isEmpty()) {
            // A switch written with a value, such as "--all=1", is refused rather than ignored.
            if (hasValue) {
                *error = QStringLiteral("选项“--%1”不带值").arg(def->name);
                return false;
            }
            parsed->values.insert(def->name, QString());
            continue;
        }
        // The next argument is taken as the value even when it starts with a dash, so "-o -" gives
        // "-" (standard output for export), and "-o --all" takes "--all" as a file name.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("选项“--%1”后面需要 %2").arg(def->name, def->valueName);
                return false;
            }
            value = args[++i];
        }
        // A repeated option overwrites its entry in values, so the last one wins there, while
        // lists keeps every value in order; download reads --port through lists.
        parsed->values.insert(def->name, value);
        parsed->lists[def->name] << value;
    }
    return true;
}

// ---- help ---------------------------------------------------------------------

const QString ExitCodesAll = QStringLiteral(
    "退出码：\n"
    "  0  成功\n"
    "  1  检查未通过，或下载失败（控制器没有应答或应答不对）\n"
    "  2  用法错误（命令、选项或参数不对）\n"
    "  3  文件无法读取或内容无效，或输出文件无法写入\n"
    "  4  串口问题（不存在、被占用、没有权限或无法打开）\n"
    "diff 的退出码与 diff 命令相同：0 相同，1 不同，2 出错。\n");

#ifdef Q_OS_WIN
// Appended to the ports help and the download help, so both tell how a COMn name finds its device.
const QString PortsFolderNote = QStringLiteral(
    "串口 COMn 就是 Windows 的 COMn，编号与设备管理器“端口 (COM 和 LPT)”中显示的相同\n"
    "（例如“USB Serial Port (COM3)”是 COM3）。\n");
#else
const QString PortsFolderNote = QStringLiteral(
    "串口 COMn 对应的设备与设置软件相同：端口文件夹中名为 COMn 的链接指向的设备；没有这个链接时，\n"
    "是系统的第 n 个串口设备（先 ttyUSB*，再 ttyACM*，然后其他）。\n");
#endif

const QString MainHelp =
    QStringLiteral(
        "timerctl —— 节拍开关仪设置文件的命令行工具\n"
        "与设置软件使用同一套读取、检查和下载代码。\n"
        "\n"
        "用法：timerctl <命令> [参数]\n"
        "      timerctl <命令> --help   显示该命令的说明\n"
        "\n"
        "命令：\n"
        "  show FILE              以窗口的栏目显示设置文件（或 CSV）中的程序\n"
        "  check FILE...          按“确认”按钮的规则检查程序，并检查数值范围\n"
        "  export FILE -o OUT     导出程序表（CSV、可打印的 HTML 或 PDF）\n"
        "  import CSV -o FILE     从 CSV 生成设置文件\n"
        "  diff A B               比较两个程序（设置文件或 CSV），逐项列出不同之处\n"
        "  ports [COMn...]        列出串口对应的设备及其状态\n"
        "  download FILE          把程序下载到控制器（与“下载”按钮的步骤相同）\n"
#ifdef TIMERCTL_SIMULATOR
        "  simulate               在伪终端上运行虚拟控制器，显示收到的内容\n"
#endif
        "\n") +
    ExitCodesAll;

const QString ShowHelp = QStringLiteral(
    "用法：timerctl show FILE [--all]\n"
    "\n"
    "以窗口的栏目和列表项（X3、L12、Y5、脉冲……）显示设置文件中的程序：串口、X1～X8 的开关类型、\n"
    "已用的行（不是空行的行）。毫秒栏与窗口一样以毫秒显示；#n 表示列表中没有的代码。\n"
    "扩展名为 .csv 的文件按 timerctl import 的方式读取（格式见 timerctl export --help），\n"
    "有错时与 import 一样指出 CSV 的行和栏。\n"
    "\n"
    "选项：\n"
    "  --all        显示全部 60 行\n"
    "  -h, --help   显示本说明\n"
    "\n"
    "退出码：0 成功，2 用法错误，3 文件无法读取或不是有效的设置文件（或 CSV）\n");

const QString CheckHelp = QStringLiteral(
    "用法：timerctl check FILE...\n"
    "\n"
    "按“确认”按钮的规则检查程序（L1～L59），显示窗口会显示的提示（含行号）。\n"
    "通过时在标准输出显示“设置数据已处理完毕，可以下载数据！”；规则不满足时在标准错误显示\n"
    "【标题】和提示。多行设置蜂鸣器只是提示，仍算通过。\n"
    "然后检查 L1～L60 的每个数值是否在该栏的范围内（与窗口的上限相同，如“延时时”0～200、\n"
    "“延时毫秒”0～950、“循环”0～65535，脉冲行另有范围）：超出范围的值逐个列出（行、栏、值、范围），"
    "\n"
    "也算未通过。给出多个文件时逐个检查，每行前加文件名。\n"
    "\n"
    "选项：\n"
    "  -h, --help   显示本说明\n"
    "\n"
    "退出码：0 全部通过，1 有程序未通过检查，2 用法错误，3 有文件无法读取或不是有效的设置文件\n"
    "（多个文件时取最大的退出码）\n");

const QString ExportHelp = QStringLiteral(
    "用法：timerctl export FILE [--format csv|html|pdf] [--all] [-o OUT]\n"
    "\n"
    "导出程序表，栏目与窗口相同：\n"
    "  csv   表头一行，L1～L60 各一行，然后是“开关类型”行（X1～X8）和“串口”行。列表项与窗口相同，\n"
    "        毫秒栏以毫秒表示，“备用”栏是窗口中不显示的备用项（L9～L60）。可在电子表格中编辑后用\n"
    "        timerctl import 导回；导出、导入、再导出得到的 CSV 完全相同。UTF-8 编码（带 BOM）。\n"
    "  html  可打印的程序表：从 L1 列到最后一个已用的行（与“末行”按钮找到的行相同），每页的十行\n"
    "        不分在两张纸上；每张纸上有文件名和“第 n 张，共 m 张”，脉冲行、计数行和时钟行的说明\n"
    "        写在这些行所在的那张纸上。\n"
    "  pdf   同 html，A4 横向，每张一页。\n"
    "不给 --format 时按 OUT 的扩展名决定，没有 OUT 时为 csv。没有 -o 或 -o - 时写到标准输出（pdf "
    "除外）。\n"
    "\n"
    "选项：\n"
    "  --format F       csv、html 或 pdf\n"
    "  --all            html 和 pdf 也列出全部 60 行（csv 总是全部 60 行）\n"
    "  -o, --output OUT 输出文件\n"
    "  -h, --help       显示本说明\n"
    "\n"
    "退出码：0 成功，2 用法错误，3 设置文件无法读取或无效，或输出文件无法写入\n");

const QString ImportHelp = QStringLiteral(
    "用法：timerctl import CSV -o FILE\n"
    "\n"
    "从 CSV（格式见 timerctl export --help）生成设置文件 FILE；FILE "
    "已存在时被替换（写完整后才替换）。\n"
    "按表头找栏目；省略的行、栏、“开关类型”行和“串口”行取空程序的值（串口 COM1）；空白的数字栏\n"
    "取空行的值（0，“循环”为 1）。数字按窗口的方式读取。也能读取 GB18030 编码的 CSV。\n"
    "超出栏目范围的值（范围与窗口的上限相同，见 timerctl check --help）不被接受：指出 CSV "
    "的行和栏，\n"
    "不生成文件。生成文件后按“确认”按钮的规则检查程序：不通过时在标准错误显示与 timerctl check\n"
    "相同的提示（文件照样生成，退出码不变）。\n"
    "\n"
    "选项：\n"
    "  -o, --output FILE  要生成的设置文件\n"
    "  -h, --help         显示本说明\n"
    "\n"
    "退出码：0 成功，2 用法错误，3 CSV 无法读取或有错（会指出 CSV "
    "的行和栏），或设置文件无法写入\n");

const QString DiffHelp = QStringLiteral(
    "用法：timerctl diff A B\n"
    "\n"
    "比较两个程序，A 和 B 各是设置文件或 CSV（扩展名为 .csv 的按 CSV 读取，其他按设置文件读取，\n"
    "可以混用）。每个不同的栏目一行，用窗口的栏目名和显示的值，先 "
    "L1～L60（同一行内按窗口从左到右，\n"
    "“备用”是 L9～L60 中设置文件保存而窗口不显示的值），再 X1～X8 的开关类型，最后是串口：\n"
    "\n"
    "  L5 延时秒：5 → 7\n"
    "  L12 工作模式：空白 → 脉冲\n"
    "  X2 开关类型：F → B\n"
    "  串口：COM1 → COM3\n"
    "  共 4 处不同。\n"
    "\n"
    "两个程序相同时显示“两个程序相同。”。文件无法读取或无效时，在标准错误显示与 show、import\n"
    "相同的说明。\n"
    "\n"
    "选项：\n"
    "  -h, --help   显示本说明\n"
    "\n"
    "退出码（与 diff 命令相同）：0 相同，1 不同，2 文件无法读取或无效、结果无法写出，或用法错误\n");

#ifdef Q_OS_WIN
const QString PortsHelp =
    QStringLiteral(
        "用法：timerctl ports [COMn...]\n"
        "\n"
        "列出 COM1～COM18、系统中 COM18 以上的串口（或给出的串口）的状态。设置软件只能选择\n"
        "COM1～COM18，COM18 以上的串口请在设备管理器中改成其中的一个。\n"
        "  可用       能够打开（与设置软件检测串口的方法相同：打开后立即关闭，不发送任何数据）\n"
        "  被占用     Windows 列出了这个串口，但它被其他程序打开着\n"
        "  不存在     Windows 没有这个串口\n"
        "  无法打开   串口存在，但不能打开或设置\n") +
    PortsFolderNote +
    QStringLiteral(
        "\n"
        "选项：\n"
        "  -h, --help   显示本说明\n"
        "\n"
        "退出码：0 成功（给出串口时：全部可用），2 用法错误，4 给出的串口中有不可用的\n"
        "（COM18 以上的串口设置软件不能使用，算作不可用）\n");
#else
// Unlike the Windows text, this one contains a %1 that commands() fills with the ports folder
// shown for display.
const QString PortsHelp =
    QStringLiteral(
        "用法：timerctl ports [COMn...] [--ports DIR]\n"
        "\n"
        "列出 COM1～COM18、COM18 以上有设备的串口（或给出的串口）对应的设备和状态。设置软件\n"
        "只能选择 COM1～COM18，COM18 以上的串口请在端口文件夹中链接为其中的一个。\n"
        "  可用       能够打开（与设置软件检测串口的方法相同：打开后立即关闭，不发送任何数据）\n"
        "  被占用     被其他程序打开着，并显示那个程序\n"
        "  没有权限   当前用户不能打开该设备，并显示需要加入的用户组（通常是 dialout）\n"
        "  不存在     没有对应的设备\n"
        "  无法打开   设备存在，但不能作为串口打开\n") +
    PortsFolderNote +
    QStringLiteral(
        "\n"
        "选项：\n"
        "  --ports DIR  端口文件夹（默认为设置软件的：%1）\n"
        "  -h, --help   显示本说明\n"
        "\n"
        "退出码：0 成功（给出串口时：全部可用），2 用法错误，4 给出的串口中有不可用的\n"
        "（COM18 以上的串口设置软件不能使用，算作不可用）\n");
#endif

#ifdef Q_OS_WIN
const QString DownloadHelp =
    QStringLiteral(
        "用法：timerctl download FILE [--port COMn]... [--all] [--repeat]\n"
        "\n"
        "把设置文件中的程序下载到控制器，步骤与窗口的“下载”按钮相同：先按“确认”的规则检查，并与\n"
        "timerctl check 一样检查数值范围（不通过时显示提示，不发送任何数据），再握手（控制器应答\n"
        "320 字节），然后发送 6 "
        "页数据。进度在控制台上显示为进度条，否则每步一行。结果的提示与窗口相同。\n"
        "串口默认为设置文件中保存的串口。\n") +
    PortsFolderNote +
    QStringLiteral(
        "\n"
        "选项：\n"
        "  --port COMn  使用的串口（COM1～COM18）；给出几次就同时下载到几个串口\n"
        "  --all        同时下载到扫描时能打开的每个串口\n"
        "  --repeat     "
        "批量下载：每次下载后等待下一台控制器——按回车键下载下一台（失败后为重试），\n"
        "               输入 q 回车或按 Ctrl+Z 回车结束。结束时显示成功和失败的次数。\n"
        "  -h, --help   显示本说明\n"
        "\n"
        "同时下载到几个串口时，每个串口一个线程，互不等待，各自保持协议的停顿；一台控制器失败不影响\n"
        "其他控制器。进度每个串口一行，最后列出每个串口的结果。这时不能用 --repeat。\n"
        "\n"
        "退出码（--repeat 时为最后一次下载的结果；几个串口时全部完成才为 0）：\n"
        "  0  下载完成\n"
        "  1  程序未通过检查，或控制器没有应答、应答不对、连接中断\n"
        "  2  用法错误\n"
        "  3  设置文件无法读取或无效\n"
        "  4  串口不存在、被占用或无法打开\n");
#else
const QString DownloadHelp =
    QStringLiteral(
        "用法：timerctl download FILE [--port COMn]... [--all] [--ports DIR] [--repeat]\n"
        "\n"
        "把设置文件中的程序下载到控制器，步骤与窗口的“下载”按钮相同：先按“确认”的规则检查，并与\n"
        "timerctl check 一样检查数值范围（不通过时显示提示，不发送任何数据），再握手（控制器应答\n"
        "320 字节），然后发送 6 "
        "页数据。进度在终端上显示为进度条，否则每步一行。结果的提示与窗口相同。\n"
        "串口默认为设置文件中保存的串口。\n") +
    PortsFolderNote +
    QStringLiteral(
        "\n"
        "选项：\n"
        "  --port COMn  使用的串口（COM1～COM18）；给出几次就同时下载到几个串口\n"
        "  --all        同时下载到扫描时能打开的每个串口\n"
        "  --ports DIR  端口文件夹（默认为设置软件的）\n"
        "  --repeat     "
        "批量下载：每次下载后等待下一台控制器——按回车键下载下一台（失败后为重试），\n"
        "               输入 q 回车或按 Ctrl+D 结束；USB "
        "转串口适配器拔下后再插上也会开始下一次下载。\n"
        "               结束时显示成功和失败的次数。\n"
        "  -h, --help   显示本说明\n"
        "\n"
        "同时下载到几个串口时，每个串口一个线程，互不等待，各自保持协议的停顿；一台控制器失败不影响\n"
        "其他控制器。进度每个串口一行，最后列出每个串口的结果。这时不能用 --repeat。\n"
        "\n"
        "退出码（--repeat 时为最后一次下载的结果；几个串口时全部完成才为 0）：\n"
        "  0  下载完成\n"
        "  1  程序未通过检查，或控制器没有应答、应答不对、连接中断\n"
        "  2  用法错误\n"
        "  3  设置文件无法读取或无效\n"
        "  4  串口不存在、被占用、没有权限或无法打开\n");
#endif

#ifdef TIMERCTL_SIMULATOR
const QString SimulateHelp = QStringLiteral(
    "用法：timerctl simulate [--link COMn] [--ports DIR] [--reply N | --silent] [--delay MS] "
    "[--pace]\n"
    "                        [--vanish-after K] [--once] [--replace-link]\n"
    "\n"
    "在伪终端上运行虚拟控制器，并在端口文件夹中建立链接 COMn 指向它，这样设置软件和\n"
    "timerctl download 就能把它当作串口 COMn 使用。每次下载后显示收到的每次传输（字节数、时间、\n"
    "间隔）、发现的问题和收到的程序。按 Ctrl+C 结束，并删除链接。\n"
    "\n"
    "选项：\n"
    "  --link COMn       链接的串口名（默认 COM1）\n"
    "  --ports DIR       端口文件夹（默认为设置软件的）\n"
    "  --reply N         对握手应答 N 字节（默认 320）\n"
    "  --silent          不应答握手（即 --reply 0）\n"
    "  --delay MS        晚 MS 毫秒应答\n"
    "  --pace            以 9600 波特的速度应答\n"
    "  --vanish-after K  收到 K 页后消失，如同拔掉连接线\n"
    "  --once            第一次下载后结束\n"
    "  --replace-link    端口文件夹中已有 COMn 链接时替换它（否则不启动，也不改动它）\n"
    "  -h, --help        显示本说明\n"
    "\n"
    "退出码：0 每次下载都完整，1 有不完整的下载，2 用法错误，4 无法建立伪终端或链接\n");
#endif

// ---- shared steps ---------------------------------------------------------------

const OptionDef HelpOption{QStringLiteral("help"), QLatin1Char('h'), QString()};
// Has no short form and takes a value; it is shared by ports, download and simulate, and
// portsFolder reads it through its name.
const OptionDef PortsOption{QStringLiteral("ports"), QChar(), QStringLiteral("DIR")};

// Puts a message on one line in the form the window's message boxes use; for example,
// message("确认提示！", "可以下载数据！") gives "【确认提示！】可以下载数据！\n".
QString message(const QString &title, const QString &text)
{
    return QStringLiteral("【%1】%2\n").arg(title, text);
}

// Returns ExitUsage, so a command can end with "return usageError(...)". With command "export" the
// hint reads "请看 timerctl export --help"; with an empty command it reads "请看 timerctl --help".
int usageError(Console &c, const QString &command, const QString &what)
{
    c.err << QStringLiteral("用法错误：%1。请看 timerctl %2--help。\n")
                 .arg(what, command.isEmpty() ? QString() : command + QLatin1Char(' '));
    return ExitUsage;
}

// "COM3", "com3" or "3" to 3; 0 when it is none of COM1..COM<highest>.
int parsePort(const QString &text, int highest = LastPort)
{
    QString t = text.trimmed().toUpper();
    if (t.startsWith(QLatin1String("COM"))) t = t.mid(3);
    bool ok = false;
    const int n = t.toInt(&ok);
    // The round trip through QString::number refuses anything that is not a plain decimal number.
    // For example, " com3 " becomes "COM3", then "3", then 3, while "COM03", "COM+3", "COM0" and
    // "COM19" (with the default highest) all give 0.
    return ok && n >= FirstPort && n <= highest && t == QString::number(n) ? n : 0;
}

// A loaded program together with the port name saved with it, such as "COM3", which download turns
// into a number when no --port is given.
struct Loaded {
    ProgramTable table;
    QString port;
};

// Reads a settings file as the window's open command does; on failure says so
// with the window's words.
std::optional<Loaded> loadSettings(const QString &path, Console &c)
{
    LoadSettingsJob job;
    job.setFileName(path);
    if (!job.start()) {
        c.err << QStringLiteral("未能打开指定的设置文件！\n文件：%1\n原因：%2。\n")
                     .arg(shownPath(path), job.errorString());
        return std::nullopt;
    }
    return Loaded{job.table(), job.port()};
}

// Reads a program's CSV (or standard input for "-") as import does; on
// failure says where and why, naming the CSV line and the column.
std::optional<Loaded> loadCsv(const QString &csvPath, Console &c)
{
    // Read whole, but never more than a program's CSV can be.
    QByteArray bytes;
    FileError readError;
    const bool read = csvPath == QLatin1String("-")
                          ? readStandardInput(MaxCsvBytes, &bytes, &readError)
                          : readRegularFile(csvPath, MaxCsvBytes, &bytes, &readError);
    if (!read) {
        c.err << QStringLiteral("未能读取 CSV 文件“%1”：%2\n")
                     .arg(shownPath(csvPath), shownFileError(readError));
        return std::nullopt;
    }
    // The read is given MaxCsvBytes as its limit, and a result longer than that is refused here;
    // the message states the limit in KiB using integer division.
    if (bytes.size() > MaxCsvBytes) {
        c.err << QStringLiteral("CSV 文件“%1”有错：文件超过 %2 KiB，不是本程序的程序表\n")
                     .arg(shownPath(csvPath), QString::number(MaxCsvBytes / 1024));
        return std::nullopt;
    }

    Loaded loaded;
    QString error;
    // The error text is capped at MaxCsvCellChars + 200 characters, as well as escaped.
    if (!readProgramCsv(bytes, &loaded.table, &loaded.port, &error)) {
        // The message quotes cells of the file: nothing in them may reach
        // the terminal as a control character.
        c.err << QStringLiteral("CSV 文件“%1”有错：%2\n")
                     .arg(shownPath(csvPath), escapedForMessage(error, MaxCsvCellChars + 200));
        return std::nullopt;
    }
    return loaded;
}

// A program from a settings file, or from a CSV when the name ends in ".csv".
std::optional<Loaded> loadProgram(const QString &path, Console &c)
{
    // The suffix is compared without regard to case, so "a.CSV" is read as CSV, and every other
    // name, including one with no suffix, is read as a settings file. A path of "-" therefore
    // reaches loadSettings here; only import passes "-" straight to loadCsv, which reads standard
    // input.
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return loadCsv(path, c);
    return loadSettings(path, c);
}

// Writes a whole output file: the old one stays until the new one is complete,
// and a target that is no regular file (a device, a pipe) is never replaced.
bool writeOutput(const QString &path, const QByteArray &bytes, Console &c)
{
    FileError error;
    if (!writeFileAtomically(path, bytes, &error)) {
        // On failure the target is left as it was, and the message names the path and the file
        // error.
        c.err
            << QStringLiteral("无法写入文件“%1”：%2\n").arg(shownPath(path), shownFileError(error));
        return false;
    }
    return true;
}

QString portsFolder(const ParsedArgs &a)
{
    // When --ports is given, its value is used as it stands, even an empty one; otherwise the
    // window's own ports folder is used, so both programs find the same devices.
    return a.isSet(PortsOption.name) ? a.value(PortsOption.name) : windowPortsFolder();
}

// Every value of the program outside its column's range, one line each under
// the same title; true when there is none. The window caps its boxes to these
// ranges, so a program with such a value is not what the window would send.
bool reportRangeFaults(const ProgramTable &table, const QString &prefix, Console &c)
{
    const QList<RangeFault> faults = rangeFaults(table);
    for (const RangeFault &fault : faults)
        c.err << prefix << message(RangeFaultTitle, rangeFaultText(table, fault));
    return faults.isEmpty();
}

// The checks of the confirm button, then the ranges, each message on the
// error stream as the check command gives it; true when the program passes.
bool reportChecks(const ProgramTable &table, const QString &prefix, Console &c)
{
    // Only the Failed outcome fails the check; a result with a message but another outcome, such
    // as the buzzer note the help mentions, is printed and still passes.
    const ValidationResult result = validateTable(table);
    if (result.hasMessage()) c.err << prefix << message(result.title, result.text);
    // The ranges are checked even when the rules have already failed, so a single run lists every
    // problem.
    const bool inRange = reportRangeFaults(table, prefix, c);
    return result.outcome != ValidationOutcome::Failed && inRange;
}

// ---- the commands -------------------------------------------------------------

int cmdShow(const ParsedArgs &a, Console &c)
{
    if (a.positional.size() != 1)
        return usageError(c, QStringLiteral("show"), QStringLiteral("需要一个设置文件或 CSV 文件"));
    // A CSV is shown as import would read it, and a bad cell explained in
    // its column's words.
    const QString path = a.positional[0];
    const std::optional<Loaded> loaded = loadProgram(path, c);
    if (!loaded) return ExitFile;
    // The path is passed exactly as the user typed it, for showText to display; --all asks for all
    // 60 lines instead of only the used ones.
    c.out << showText(loaded->table, loaded->port, a.positional[0], a.isSet(QStringLiteral("all")));
    return ExitOk;
}

// Reads each file with loadSettings, not loadProgram, so a .csv given to check is read as a
// settings file. With the codes the help lists (1 for a failed check, 3 for an unreadable file),
// one unreadable file and one failing program give 3.
int cmdCheck(const ParsedArgs &a, Console &c)
{
    if (a.positional.isEmpty())
        return usageError(c, QStringLiteral("check"), QStringLiteral("需要至少一个设置文件"));
    const bool several = a.positional.size() > 1;
    int worst = ExitOk;
    for (const QString &path : a.positional) {
        // The path prefix is added only when several files are given, so that every line tells
        // which file it is about.
        const QString prefix = several ? shownPath(path) + QStringLiteral("：") : QString();
        const std::optional<Loaded> loaded = loadSettings(path, c);
        if (!loaded) {
            worst = std::max<int>(worst, ExitFile);
            continue;
        }
        if (!reportChecks(loaded->table, prefix, c)) {
            worst = std::max<int>(worst, ExitFailed);
            continue;
        }
        // A passing program's note goes to out, while failures and range faults go to err, so
        // scripts can separate the two.
        c.out << prefix
              << message(QStringLiteral("确认提示！"),
                         QStringLiteral("设置数据已处理完毕，可以下载数据！"));
    }
    return worst;
}

int cmdExport(const ParsedArgs &a, Console &c)
{
    const QString command = QStringLiteral("export");
    if (a.positional.size() != 1) return usageError(c, command, QStringLiteral("需要一个设置文件"));
    const QString output = a.value(QStringLiteral("output"));
    const bool toStdout = output.isEmpty() || output == QLatin1String("-");
    QString format = a.value(QStringLiteral("format")).toLower();
    // Resolves the format when none is given. With no -o, or with "-o -", it is csv. "-o x.pdf"
    // gives pdf, and "-o x.HTM" gives html because the suffix is lowercased. "-o out" with no
    // suffix is a usage error.
    if (format.isEmpty()) {
        const QString suffix = QFileInfo(output).suffix().toLower();
        if (toStdout)
            format = QStringLiteral("csv");
        else if (suffix == QLatin1String("csv") || suffix == QLatin1String("pdf"))
            format = suffix;
        else if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
            format = QStringLiteral("html");
        else
            return usageError(
                c, command,
                QStringLiteral("无法从“%1”的扩展名判断格式，请给出 --format csv|html|pdf")
                    .arg(shownPath(output)));
    }
    // An explicit --format is lowercased as well, so "--format PDF" is accepted.
    if (format != QLatin1String("csv") && format != QLatin1String("html") &&
        format != QLatin1String("pdf"))
        return usageError(c, command,
                          QStringLiteral("格式“%1”应为 csv、html 或 pdf").arg(shown(format)));
    // PDF goes through writeSheetPdf, which needs a file path, so writing it to standard output is
    // refused before the settings file is even read.
    if (format == QLatin1String("pdf") && toStdout)
        return usageError(c, command, QStringLiteral("PDF 需要用 -o 给出输出文件"));

    const QString path = a.positional[0];
    // export reads only settings files; unlike show and diff, a .csv input is not read as CSV.
    const std::optional<Loaded> loaded = loadSettings(path, c);
    if (!loaded) return ExitFile;

    QByteArray bytes;
    if (format == QLatin1String("csv")) {
        bytes = programCsv(loaded->table, loaded->port);
    } else {
        // The sheet is given the file's path, its last modification time and the current time.
        const SheetSource source{path, QFileInfo(path).lastModified(),
                                 QDateTime::currentDateTime()};
        const bool allLines = a.isSet(QStringLiteral("all"));
        if (format == QLatin1String("pdf")) {
            // Writing a PDF needs a QGuiApplication; if the process was started with a plainer
            // application object, for example when needsGuiApplication returned false, the command
            // stops with ExitFile.
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                c.err << QStringLiteral("无法生成 PDF：没有图形应用程序对象\n");
                return ExitFile;
            }
            // Without a Chinese font the sheet would be a PDF with no text.
            if (!timer::hasChineseFont()) {
                c.err << QStringLiteral("无法生成 PDF：") << missingChineseFontText() << '\n';
                return ExitFile;
            }
            QString error;
            if (!writeSheetPdf(sheetDocuments(loaded->table, loaded->port, source, allLines),
                               QStringLiteral("程序表 %1").arg(shown(QFileInfo(path).fileName())),
                               output, &error)) {
                c.err << QStringLiteral("无法写入文件“%1”：%2\n").arg(shownPath(output), error);
                return ExitFile;
            }
            c.out << QStringLiteral("已将程序表导出到 %1\n").arg(shownPath(output));
            return ExitOk;
        }
        bytes = sheetHtml(loaded->table, loaded->port, source, allLines).toUtf8();
    }
    if (toStdout) {
        // The bytes as they are, byte-order mark included, as in a file.
        c.out.flush();
        if (QIODevice *device = c.out.device())
            device->write(bytes);
        else
            c.out << QString::fromUtf8(bytes);
        return ExitOk;
    }
    if (!writeOutput(output, bytes, c)) return ExitFile;
    c.out << QStringLiteral("已将程序表导出到 %1\n").arg(shownPath(output));
    return ExitOk;
}

int cmdImport(const ParsedArgs &a, Console &c)
{
    const QString command = QStringLiteral("import");
    if (a.positional.size() != 1)
        return usageError(c, command, QStringLiteral("需要一个 CSV 文件"));
    const QString output = a.value(QStringLiteral("output"));
    if (output.isEmpty())
        return usageError(c, command, QStringLiteral("需要用 -o 给出要生成的设置文件"));

    const QString csvPath = a.positional[0];
    const std::optional<Loaded> loaded = loadCsv(csvPath, c);
    if (!loaded) return ExitFile;
    const ProgramTable &table = loaded->table;
    const QString &port = loaded->port;

    // Recorded before the save so that a failure can say whether an old file was left untouched or
    // no file was made.
    const bool existed = QFileInfo(output).isFile();
    SaveSettingsJob job;
    job.setFileName(output);
    job.setTable(table);
    job.setPort(port);
    if (!job.start()) {
        c.err << QStringLiteral("未能将数据保存到指定的文件！\n文件：%1\n原因：%2。\n%3\n")
                     .arg(shownPath(output), job.errorString(),
                          existed ? QStringLiteral("原有的文件没有改动。")
                                  : QStringLiteral("没有生成文件。"));
        return ExitFile;
    }
    c.out << QStringLiteral("已经将数据保存到指定的文件！文件：%1\n").arg(shownPath(output));
    // The file is written as asked; what the confirm button would say of it
    // is told all the same, so that a broken rule is not first met at the
    // controller.
    c.out.flush();
    // The result is ignored on purpose: a broken rule is reported on err, but the exit code stays
    // ExitOk because the file was written.
    reportChecks(table, QString(), c);
    return ExitOk;
}

int cmdDiff(const ParsedArgs &a, Console &c)
{
    // As diff(1) has them: 0 the same, 1 different, 2 trouble, a result
    // that cannot be written included (it must not read as "different").
    c.outputFailureCode = ExitUsage;
    if (a.positional.size() != 2)
        return usageError(c, QStringLiteral("diff"),
                          QStringLiteral("需要两个程序（设置文件或 CSV）"));
    const std::optional<Loaded> from = loadProgram(a.positional[0], c);
    // A file that cannot be loaded returns ExitUsage (2), not ExitFile, following diff's rule that
    // anything other than 0 or 1 means trouble.
    if (!from) return ExitUsage;
    const std::optional<Loaded> to = loadProgram(a.positional[1], c);
    if (!to) return ExitUsage;
    const QStringList lines = programDifferences(from->table, from->port, to->table, to->port);
    if (lines.isEmpty()) {
        c.out << QStringLiteral("两个程序相同。\n");
        return ExitOk;
    }
    for (const QString &line : lines) c.out << line << '\n';
    c.out << QStringLiteral("共 %1 处不同。\n").arg(lines.size());
    // ExitFailed (1) here means "different", as with diff, not a failure.
    return ExitFailed;
}

int cmdPorts(const ParsedArgs &a, Console &c)
{
    // Ports above the choice are looked at too, so that an adapter the
    // system numbered COM20 is found, with what to do about it.
    constexpr int HighestPort = 256;
    QList<int> numbers;
    for (const QString &text : a.positional) {
        // Named ports may go up to COM256, above the window's choice, so that such ports can be
        // diagnosed.
        const int n = parsePort(text, HighestPort);
        if (n == 0)
            return usageError(
                c, QStringLiteral("ports"),
                QStringLiteral("串口“%1”应为 COM1～COM%2").arg(shown(text)).arg(HighestPort));
        numbers << n;
    }
    const QString folder = portsFolder(a);
    PortMap map(folder);
    const bool named = !numbers.isEmpty();
    // With no ports named, the list is COM1 to LastPort followed by whatever higher-numbered ports
    // the map knows.
    if (!named) {
        for (int n = FirstPort; n <= LastPort; ++n) numbers << n;
        numbers << map.portsBeyond(LastPort);
    }
#ifndef Q_OS_WIN
    // On Windows port n is COMn and no folder takes part.
    c.out << QStringLiteral("端口文件夹：%1%2\n\n")
                 .arg(shownPath(QFileInfo(folder).absoluteFilePath()),
                      QFileInfo(folder).isDir() ? QString() : QStringLiteral("（不存在）"));
    // The notice about the ports folder goes to err and does not change the exit code.
    if (const QString notice = portsFolderNotice(map.folderProblem()); !notice.isEmpty())
        c.err << notice << '\n';
#endif

    TextTable table;
    table.addColumn(QStringLiteral("串口"));
    table.addColumn(QStringLiteral("设备"));
    table.addColumn(QStringLiteral("来源"));
    table.addColumn(QStringLiteral("状态"));
    table.addColumn(QStringLiteral("说明"));
    bool allAvailable = true;
    for (int n : numbers) {
        const PortReport report = diagnosePort(map, n);
        // The window cannot choose a port above the choice, whatever its state.
        const bool beyond = n > LastPort;
        // A port above LastPort never counts as available, because the window cannot choose it.
        allAvailable = allAvailable && report.state == PortState::Available && !beyond;
        // The source is "端口文件夹" when a folder entry names the port, "-" when there is no device at
        // all, and "系统" otherwise.
        const QString source = !report.folderEntry.isEmpty() ? QStringLiteral("端口文件夹")
                               : report.device.isEmpty()     ? QStringLiteral("-")
                                                             : QStringLiteral("系统");
        table.addRow({QStringLiteral("COM%1").arg(n),
                      report.device.isEmpty() ? QStringLiteral("-") : shownPath(report.device),
                      source, stateText(report.state),
                      // The plain "no device" needs no words in every row.
                      beyond ? (report.state == PortState::Available
                                    ? beyondChoiceAdvice()
                                    : escapedForMessage(explanation(report), NoLimit) +
                                          QStringLiteral("；") + beyondChoiceAdvice())
                      : report.state == PortState::Absent && report.folderEntry.isEmpty()
                          ? QString()
                          : escapedForMessage(explanation(report), NoLimit)});
    }
    c.out << table.render();
    // Only a list of named ports can fail with ExitPort; the full listing returns ExitOk whatever
    // states it shows.
    return named && !allAvailable ? ExitPort : ExitOk;
}

// One download, as the window's download button does it after its check.
int downloadOnce(const ProgramTable &table, int port, PortMap &map, Console &c)
{
    // The message for an empty DownloadResult is used as the title and text for a port that stops
    // the download before it starts.
    const DownloadMessage failureA = downloadMessage(DownloadResult{});

    // The window scans the ports first; here the chosen one is looked at, so
    // that a port that cannot be used is named with the reason.
    const PortReport report = diagnosePort(map, port);
    // The port is diagnosed before it is opened, so a missing, busy or forbidden port ends with
    // ExitPort and its reason, and nothing is sent.
    if (report.state != PortState::Available) {
        c.err << message(failureA.title, failureA.text) << escapedMessage(portTrouble(report))
              << '\n';
        return ExitPort;
    }
    c.out << QStringLiteral("下载到 %1\n").arg(portName(report.number, report.device));
    // Flushed so that the port line appears before the progress display starts writing.
    c.out.flush();

    SerialPort serial(map);
    SleepPauser pauser;
    DownloadProgress progress(c, port);
    Downloader downloader(serial, pauser, [&progress](double value) { progress.update(value); });
    const DownloadResult result = downloader.run(table, port);
    // The progress display is finished before the result message is printed, so the message is not
    // mixed into a progress line.
    progress.finish();

    const DownloadMessage told = downloadMessage(result);
    if (result.outcome == DownloadOutcome::Completed) {
        c.out << message(told.title, told.text);
        return ExitOk;
    }
    // The same reason as the window gives beside its message.
    c.err << message(told.title, told.text) << escapedMessage(downloadTrouble(result)) << '\n';
    return ExitFailed;
}

// The same program to several ports at once, one thread per port, then a
// table of each port's result. 0 only when every port completed.
int downloadToPorts(const ProgramTable &table, const QList<int> &ports, const PortMap &map,
                    Console &c)
{
    // The port names are joined with "、", for example "COM1、COM3".
    c.out << QStringLiteral("同时下载到 %1 个串口：%2\n").arg(ports.size()).arg([&] {
        QStringList names;
        for (int n : ports) names << QStringLiteral("COM%1").arg(n);
        return names.join(QStringLiteral("、"));
    }());
    c.out.flush();
    MultiProgress progress(c, ports);
    progress.start();
    BatchSetup setup;
    // Every thread looks at and opens its port through a port map of its own.
    setup.check = [&map](int port) {
        // diagnosePort takes a PortMap it can change, while the map here is a const reference
        // shared by all threads, so each call works on a copy.
        PortMap own = map;
        return diagnosePort(own, port);
    };
    // Each port gets its own SerialPort, made from the shared map.
    setup.makeLink = [&map](int) { return std::make_unique<SerialPort>(map); };
    setup.makePauser = [] { return std::make_unique<SleepPauser>(); };
    setup.progress = [&progress](int index, double value) { progress.update(index, value); };
    setup.finished = [&progress](int index, const PortDownload &done) {
        progress.done(index, done.completed());
    };
    const QList<PortDownload> results = downloadToAll(table, ports, setup);

    TextTable summary;
    summary.addColumn(QStringLiteral("串口"));
    summary.addColumn(QStringLiteral("设备"));
    summary.addColumn(QStringLiteral("结果"));
    summary.addColumn(QStringLiteral("用时"), true);
    summary.addColumn(QStringLiteral("说明"));
    int completed = 0;
    bool downloadFailed = false;
    for (const PortDownload &done : results) {
        // Once a download has started, the port report comes from its result; for a port that
        // never started, it comes from the check made before.
        const PortReport &report = done.started ? done.result.port : done.check;
        QString result = QStringLiteral("完成");
        QString why;
        if (done.completed()) {
            ++completed;
        } else {
            // Only a port that started and then failed counts as a download failure; a port that
            // could not be used does not.
            downloadFailed = downloadFailed || done.started;
            const DownloadMessage told = downloadMessage(done.result);
            result = done.started ? told.title : stateText(done.check.state);
            // The trouble text may span several lines; empty lines are dropped and the rest are
            // joined with spaces so they fit in one table cell, with the window's message placed
            // first for a started download.
            QStringList lines = downloadTrouble(done.result).split(QLatin1Char('\n'));
            lines.removeAll(QString());
            if (done.started) lines.prepend(told.text);
            why = escapedForMessage(lines.join(QStringLiteral(" ")), NoLimit);
        }
        summary.addRow({QStringLiteral("COM%1").arg(done.port),
                        report.device.isEmpty() ? QStringLiteral("-") : shownPath(report.device),
                        result, QStringLiteral("%1 秒").arg(done.elapsedMs / 1000, 0, 'f', 1),
                        why});
    }
    c.out << '\n' << summary.render();
    c.out << QStringLiteral("共 %1 个串口：完成 %2 个，失败 %3 个。\n")
                 .arg(results.size())
                 .arg(completed)
                 .arg(results.size() - completed);
    if (completed == results.size()) return ExitOk;
    // With every port completed the code is 0. If any started download failed it is ExitFailed,
    // and if the only failures were unusable ports it is ExitPort.
    return downloadFailed ? ExitFailed : ExitPort;
}

int cmdDownload(const ParsedArgs &a, Console &c)
{
    const QString command = QStringLiteral("download");
    if (a.positional.size() != 1) return usageError(c, command, QStringLiteral("需要一个设置文件"));
    QList<int> ports;
    // Each --port is parsed against COM1 to LastPort; the same port given twice, even as "COM3"
    // and "3", is refused.
    for (const QString &text : a.allValues(QStringLiteral("port"))) {
        const int n = parsePort(text);
        if (n == 0)
            return usageError(c, command,
                              QStringLiteral("串口“%1”应为 COM1～COM18").arg(shown(text)));
        if (ports.contains(n))
            return usageError(c, command, QStringLiteral("串口 COM%1 给出了两次").arg(n));
        ports << n;
    }
    const bool all = a.isSet(QStringLiteral("all"));
    if (all && !ports.isEmpty())
        return usageError(c, command, QStringLiteral("--all 和 --port 只能给出一个"));
    // --all counts as several ports even when the scan finds only one, so --repeat is never
    // allowed with it.
    const bool many = all || ports.size() > 1;
    if (many && a.isSet(QStringLiteral("repeat")))
        return usageError(c, command, QStringLiteral("--repeat 只能用于一个串口"));
    int port = ports.isEmpty() ? 0 : ports.first();

    // When no --port is given, the port saved in the file is used, as opening the file selects it
    // in the window.
    const std::optional<Loaded> loaded = loadSettings(a.positional[0], c);
    if (!loaded) return ExitFile;
    // Opening a file selects its port in the window.
    if (port == 0) port = portNumberOfChoice(loaded->port);

    // The checks of the confirm button come first; a broken rule sends nothing.
    const ValidationResult check = validateTable(loaded->table);
    // The check messages are printed whatever the outcome; a failure returns before the port map
    // is even built, so no port is touched.
    if (check.hasMessage()) c.err << message(check.title, check.text);
    const bool inRange = reportRangeFaults(loaded->table, QString(), c);
    if (check.status() == 1 || !inRange) return ExitFailed;

    PortMap map(portsFolder(a));
    // Said once, also when the downloads repeat.
    if (const QString notice = portsFolderNotice(map.folderProblem()); !notice.isEmpty())
        c.err << notice << '\n';
    if (many) {
        // With --all, the ports are scanned once, through a SerialPort over the same map, and the
        // ones found become the list; finding none is a port error.
        if (all) {
            SerialPort scan(map);
            ports = scanPorts(scan);
            if (ports.isEmpty()) {
                const DownloadMessage failureA = downloadMessage(DownloadResult{});
                c.err << message(failureA.title, failureA.text)
                      << QStringLiteral("扫描时没有能打开的串口。\n");
                return ExitPort;
            }
        }
        return downloadToPorts(loaded->table, ports, map, c);
    }
    if (!a.isSet(QStringLiteral("repeat"))) return downloadOnce(loaded->table, port, map, c);

    // Batch mode counts attempts and completions and returns the code of the last attempt only, so
    // a run that ends after a failed retry exits with that failure.
    int attempts = 0;
    int completed = 0;
    int last = ExitOk;
    for (;;) {
        last = downloadOnce(loaded->table, port, map, c);
        ++attempts;
        if (last == ExitOk) ++completed;
        // err is flushed before waiting so that the last result's messages are visible while the
        // tool waits for the next controller.
        c.err.flush();
        if (waitForNextController(c, map, port, last == ExitOk) == NextStep::Stop) break;
    }
    c.out << QStringLiteral("共下载 %1 次：完成 %2 次，失败 %3 次。\n")
                 .arg(attempts)
                 .arg(completed)
                 .arg(attempts - completed);
    return last;
}

#ifdef TIMERCTL_SIMULATOR
// The only state the signal handler touches, as the volatile sig_atomic_t type allows;
// serveDownloads polls it through the lambda passed to it.
volatile std::sig_atomic_t g_quit = 0;
void onSignal(int)
{
    g_quit = 1;
}

int cmdSimulate(const ParsedArgs &a, Console &c)
{
    const QString command = QStringLiteral("simulate");
    if (!a.positional.isEmpty())
        return usageError(c, command,
                          QStringLiteral("多余的参数“%1”").arg(shown(a.positional.first())));
    const int port = parsePort(a.isSet(QStringLiteral("link")) ? a.value(QStringLiteral("link"))
                                                               : QStringLiteral("COM1"));
    if (port == 0) return usageError(c, command, QStringLiteral("--link 应为 COM1～COM18"));
    // Fills *out with the fallback when the option is absent. It returns false when the value is
    // not an integer or is below min; for example "--delay -5" and "--vanish-after 0" are refused,
    // and an absent --vanish-after gives -1.
    const auto number = [&](const QString &name, int fallback, int min, std::optional<int> *out) {
        if (!a.isSet(name)) {
            *out = fallback;
            return true;
        }
        bool ok = false;
        const int value = a.value(name).toInt(&ok);
        if (!ok || value < min) return false;
        *out = value;
        return true;
    };
    std::optional<int> reply, delay, vanish;
    if (!number(QStringLiteral("reply"), 320, 0, &reply))
        return usageError(c, command, QStringLiteral("--reply 应为 0 或更大的整数"));
    if (!number(QStringLiteral("delay"), 0, 0, &delay))
        return usageError(c, command, QStringLiteral("--delay 应为 0 或更大的整数"));
    if (!number(QStringLiteral("vanish-after"), -1, 1, &vanish))
        return usageError(c, command, QStringLiteral("--vanish-after 应为 1 或更大的整数"));

    vctl::ControllerOptions options;
    // --silent overrides --reply, giving a reply length of 0.
    options.replyLength = a.isSet(QStringLiteral("silent")) ? 0 : *reply;
    options.replyDelayMs = *delay;
    options.pace9600 = a.isSet(QStringLiteral("pace"));
    options.vanishAfterFrames = *vanish;

    // Checked only when --ports is absent, since a given folder does not depend on HOME.
    if (!a.isSet(PortsOption.name) && qEnvironmentVariableIsEmpty("HOME"))
        // Without a home folder the program's ports folder would land at the
        // root of the file system.
        return usageError(
            c, command,
            QStringLiteral("没有设置 HOME，设置软件没有端口文件夹，请用 --ports DIR 指定"));

    vctl::VirtualController controller(options);
    QString error;
    const QString folder = portsFolder(a);
    // The link is made only after the controller has started; replace-link decides whether an
    // existing COMn entry may be replaced.
    if (!controller.start(&error) ||
        !controller.linkInto(folder, port, &error, a.isSet(QStringLiteral("replace-link")))) {
        c.err << QStringLiteral("无法启动虚拟控制器：%1\n").arg(error);
        return ExitPort;
    }
    // The flag is reset and the handlers installed only after the link exists, so a Ctrl+C during
    // setup still gets the default behaviour.
    g_quit = 0;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    c.out << QStringLiteral("虚拟控制器在 %1，链接为 %2（COM%3）\n")
                 .arg(shownPath(controller.devicePath()), shownPath(controller.linkPath()),
                      QString::number(port))
          << QStringLiteral("应答：%1%2%3\n")
                 .arg(options.replyLength == 0 ? QStringLiteral("不应答握手")
                                               : QStringLiteral("%1 字节").arg(options.replyLength))
                 .arg(options.replyDelayMs > 0
                          ? QStringLiteral("，晚 %1 毫秒").arg(options.replyDelayMs)
                          : QString())
                 .arg(options.pace9600 ? QStringLiteral("，以 9600 波特的速度") : QString())
          << QStringLiteral(
                 "在设置软件中选择 COM%1 下载，或运行 timerctl download FILE --port COM%1%2。按 "
                 "Ctrl+C 结束。\n")
                 .arg(port)
                 .arg(a.isSet(PortsOption.name) ? QStringLiteral(" --ports ") + shownPath(folder)
                                                : QString());
    c.out.flush();
    const int status = vctl::serveDownloads(controller, c.out, a.isSet(QStringLiteral("once")),
                                            [] { return g_quit != 0; });
    // The controller is stopped before the default handlers are restored, so a second signal
    // during shutdown only sets the flag again.
    controller.stop();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}
#endif

// help points to a string that lives as long as the program, so the pointer stays valid after
// commands() returns.
struct Command {
    QString name;
    QList<OptionDef> options;
    const QString *help;
    int (*run)(const ParsedArgs &, Console &);
};

// Both the help text and the list are function-local statics built on the first call, so
// &portsHelp in the list stays valid for the rest of the run.
const QList<Command> &commands()
{
#ifdef Q_OS_WIN
    // Port n is COMn: there is no ports folder.
    static const QString portsHelp = PortsHelp;
#else
    static const QString portsHelp = PortsHelp.arg(shownPath(windowPortsFolder()));
#endif
    static const QList<Command> list{
        {QStringLiteral("show"),
         {HelpOption, {QStringLiteral("all"), QChar(), QString()}},
         &ShowHelp,
         cmdShow},
        {QStringLiteral("check"), {HelpOption}, &CheckHelp, cmdCheck},
        {QStringLiteral("export"),
         {HelpOption,
          {QStringLiteral("format"), QChar(), QStringLiteral("csv|html|pdf")},
          {QStringLiteral("all"), QChar(), QString()},
          {QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("OUT")}},
         &ExportHelp,
         cmdExport},
        {QStringLiteral("import"),
         {HelpOption, {QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("FILE")}},
         &ImportHelp,
         cmdImport},
        {QStringLiteral("diff"), {HelpOption}, &DiffHelp, cmdDiff},
#ifdef Q_OS_WIN
        {QStringLiteral("ports"), {HelpOption}, &portsHelp, cmdPorts},
#else
        {QStringLiteral("ports"), {HelpOption, PortsOption}, &portsHelp, cmdPorts},
#endif
        {QStringLiteral("download"),
         {HelpOption,
#ifndef Q_OS_WIN
          PortsOption,
#endif
          {QStringLiteral("port"), QChar(), QStringLiteral("COMn")},
          {QStringLiteral("all"), QChar(), QString()},
          {QStringLiteral("repeat"), QChar(), QString()}},
         &DownloadHelp,
         cmdDownload},
#ifdef TIMERCTL_SIMULATOR
        {QStringLiteral("simulate"),
         {HelpOption,
          PortsOption,
          {QStringLiteral("link"), QChar(), QStringLiteral("COMn")},
          {QStringLiteral("reply"), QChar(), QStringLiteral("N")},
          {QStringLiteral("silent"), QChar(), QString()},
          {QStringLiteral("delay"), QChar(), QStringLiteral("MS")},
          {QStringLiteral("pace"), QChar(), QString()},
          {QStringLiteral("vanish-after"), QChar(), QStringLiteral("K")},
          {QStringLiteral("once"), QChar(), QString()},
          {QStringLiteral("replace-link"), QChar(), QString()}},
         &SimulateHelp,
         cmdSimulate},
#endif
    };
    return list;
}

const Command *findCommand(const QString &name)
{
    // The match is exact and case-sensitive; "Show" is not a command.
    for (const Command &command : commands())
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace

// The arguments start with the command name, not the program name.
int runTimerctl(const QStringList &arguments, Console &console)
{
    const auto finish = [&console](int code) {
        console.out.flush();
        console.err.flush();
        return code;
    };
    // With no arguments, the main help goes to err and the code is ExitUsage, because nothing was
    // asked for.
    if (arguments.isEmpty()) {
        console.err << MainHelp;
        return finish(ExitUsage);
    }
    const QString name = arguments.first();
    if (name == QLatin1String("-h") || name == QLatin1String("--help") ||
        name == QLatin1String("help")) {
        // "help export" prints the export help, "help" alone prints the main help, and "help nope"
        // is a usage error.
        const Command *command = arguments.size() > 1 ? findCommand(arguments[1]) : nullptr;
        if (arguments.size() > 1 && !command)
            return finish(usageError(console, QString(),
                                     QStringLiteral("没有命令“%1”").arg(shown(arguments[1]))));
        console.out << (command ? *command->help : MainHelp);
        return finish(ExitOk);
    }
    if (name == QLatin1String("--version")) {
        console.out << QStringLiteral("timerctl %1\n").arg(QCoreApplication::applicationVersion());
        return finish(ExitOk);
    }
    const Command *command = findCommand(name);
    if (!command)
        return finish(
            usageError(console, QString(), QStringLiteral("没有命令“%1”").arg(shown(name))));

    ParsedArgs parsed;
    QString error;
    // Parse errors are reported before --help is looked at, so "export --bad --help" gives a usage
    // error rather than the help.
    if (!parseArgs(arguments.mid(1), command->options, &parsed, &error))
        return finish(usageError(console, command->name, error));
    // --help wins over missing or extra arguments, and the command itself is not run.
    if (parsed.isSet(HelpOption.name)) {
        console.out << *command->help;
        return finish(ExitOk);
    }
    return finish(command->run(parsed, console));
}

bool needsGuiApplication(int argc, char **argv)
{
    // Only export can need a QGuiApplication, because of its PDF output; the test looks at argv[1]
    // alone, so "help export" does not count.
    return argc > 1 && std::strcmp(argv[1], "export") == 0;
}

}  // namespace timerctl
