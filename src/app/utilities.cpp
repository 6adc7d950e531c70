#include "app/utilities.h"

#include <QProcess>

#include "app/seams.h"

namespace timer {

QString UtilityCommand::commandLine() const
{
    if (!line.isEmpty()) return line;
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
}

UtilityCommand UtilityCommand::fromCommandLine(const QString &line)
{
    QStringList parts = QProcess::splitCommand(line);
    UtilityCommand command(parts.isEmpty() ? QString() : parts.takeFirst(), parts);
    command.line = line;
    return command;
}

QList<UtilityCommand> utilityCommands(Utility utility, HostSystem system)
{
    if (system == HostSystem::Windows) {
        switch (utility) {
        case Utility::DeviceManager:
            return {UtilityCommand::fromCommandLine(QStringLiteral("cmd /c start devmgmt.msc "))};
        case Utility::Calculator:
            return {UtilityCommand::fromCommandLine(QStringLiteral("CALC.EXE"))};
        case Utility::DateTime:
            return {UtilityCommand::fromCommandLine(
                QStringLiteral("Rundll32.exe Shell32.dll,Control_RunDLL Timedate.cpl"))};
        }
        return {};
    }

    // Linux and other Unix desktops: the usual programs of the common
    // desktops, the desktop's own first, small stand-alone ones after.
    switch (utility) {
    case Utility::DeviceManager:
        return {{QStringLiteral("kinfocenter"), {}},
                {QStringLiteral("hardinfo2"), {}},
                {QStringLiteral("hardinfo"), {}},
                {QStringLiteral("lshw-gtk"), {}}};
    case Utility::Calculator:
        return {{QStringLiteral("gnome-calculator"), {}},
                {QStringLiteral("kcalc"), {}},
                {QStringLiteral("qalculate-qt"), {}},
                {QStringLiteral("qalculate-gtk"), {}},
                {QStringLiteral("galculator"), {}},
                {QStringLiteral("mate-calc"), {}},
                {QStringLiteral("xcalc"), {}}};
    case Utility::DateTime:
        return {{QStringLiteral("gnome-control-center"), {QStringLiteral("datetime")}},
                {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_clock")}},
                {QStringLiteral("kcmshell5"), {QStringLiteral("kcm_clock")}},
                {QStringLiteral("cinnamon-settings"), {QStringLiteral("calendar")}},
                {QStringLiteral("time-admin"), {}}};
    }
    return {};
}

QString utilityName(Utility utility)
{
    switch (utility) {
    case Utility::DeviceManager:
        return QStringLiteral("设备管理器");
    case Utility::Calculator:
        return QStringLiteral("计算器");
    case Utility::DateTime:
        return QStringLiteral("日期和时间设置");
    }
    return QString();
}

UtilityStart startUtility(Launcher &launcher, Utility utility, HostSystem system)
{
    UtilityStart result;
    for (const UtilityCommand &command : utilityCommands(utility, system)) {
        result.tried << command.commandLine();
        if (system != HostSystem::Windows && !launcher.hasProgram(command.program)) continue;
        if (launcher.startDetached(command.program, command.arguments)) {
            result.started = true;
            break;
        }
    }
    return result;
}

QString utilityFailureText(Utility utility, const QStringList &tried)
{
    return QStringLiteral("无法启动%1！\n已按以下顺序尝试，均未找到或无法启动：\n%2\n请安装其中任一程序后再试。")
        .arg(utilityName(utility), tried.join(QLatin1Char('\n')));
}

}  // namespace timer
