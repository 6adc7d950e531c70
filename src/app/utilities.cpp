/*
 * Works out which program opens each of three system utilities, starts the first one that launches
 * through a Launcher, and builds the messages shown when that fails; it also lays out where the
 * help documents are searched for. utilityCommands gives an ordered list, and startUtility walks
 * it, recording each command line in `tried`, which utilityFailureText then prints in the same
 * order. For help documents, helpDocumentFolders feeds helpDocumentPlaces. Its list goes to
 * findHelpDocument and, when nothing is found, to helpNotFoundText, so the message shows exactly
 * the paths that were checked.
 */
#include "app/utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "widgets/seams.h"

namespace timer {

QString UtilityCommand::commandLine() const
{
    // A command built by fromCommandLine reports its text exactly as written, trailing blank
    // included; one built from a list joins the parts, so {"prog", {"a"}} gives "prog a".
    if (!line.isEmpty()) return line;
    return (QStringList{program} + arguments).join(QLatin1Char(' '));
}

UtilityCommand UtilityCommand::fromCommandLine(const QString &line)
{
    // splitCommand honours quotes; an empty or blank line gives no parts, so the program stays
    // empty.
    QStringList parts = QProcess::splitCommand(line);
    UtilityCommand command(parts.isEmpty() ? QString() : parts.takeFirst(), parts);
    command.line = line;
    return command;
}

QList<UtilityCommand> utilityCommands(Utility utility, HostSystem system)
{
    // On Windows the whole line is handed to the launcher, so the split into program and arguments
    // only matters for operator==.
    if (system == HostSystem::Windows) {
        switch (utility) {
            case Utility::DeviceManager:
                return {
                    UtilityCommand::fromCommandLine(QStringLiteral("cmd /c start devmgmt.msc "))};
            case Utility::Calculator:
                return {UtilityCommand::fromCommandLine(QStringLiteral("CALC.EXE"))};
            case Utility::DateTime:
                return {UtilityCommand::fromCommandLine(
                    QStringLiteral("Rundll32.exe Shell32.dll,Control_RunDLL Timedate.cpl"))};
        }
        // Reached only for a value outside the enum.
        return {};
    }

    // Linux and other Unix desktops: the usual programs of the common
    // desktops, the desktop's own first, small stand-alone ones after.
    switch (utility) {
        case Utility::DeviceManager:
            // The first program found and started wins, and the failure message lists them in this
            // same order.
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
    // Each command line is recorded before it is tried, so after a failure `tried` holds all of
    // them; after a success it ends with the one that started.
    for (const UtilityCommand &command : utilityCommands(utility, system)) {
        result.tried << command.commandLine();
        // Windows: the command line as it stands.
        const bool started = system == HostSystem::Windows
                                 ? launcher.startCommandLine(command.commandLine())
                                 : launcher.hasProgram(command.program) &&
                                       launcher.startDetached(command.program, command.arguments);
        // On Unix, && skips startDetached for a program that hasProgram does not find.
        if (started) {
            result.started = true;
            break;
        }
    }
    return result;
}

QString utilityFailureText(Utility utility, const QStringList &tried)
{
    return QStringLiteral(
               "无法启动%1！\n已按以下顺序尝试，均未找到或无法启动：\n%2\n请安装其中任一程序后再试。")
        .arg(utilityName(utility), tried.join(QLatin1Char('\n')));
}

QStringList helpDocumentFolders(const QString &programDir)
{
    QStringList folders;
    // Cleans each folder and drops empty or repeated ones; programDir "/usr/bin" adds "/usr/bin"
    // and then "/usr/share/timerconfig".
    auto add = [&](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!clean.isEmpty() && !folders.contains(clean)) folders << clean;
    };
    add(programDir);
#ifdef Q_OS_UNIX
    add(programDir + QStringLiteral("/../share/timerconfig"));
#ifdef TIMER_INSTALLED_DATA_DIR
    // Added only when the build defines the macro; it is dropped when it equals the prefix folder
    // already added.
    add(QStringLiteral(TIMER_INSTALLED_DATA_DIR));
#endif
#endif
    return folders;
}

QStringList helpDocumentPlaces(const QString &name, const QString &workingDir,
                               const QStringList &folders)
{
    // The working-directory place always comes first, even when a folder repeats it; an absolute
    // name makes every place the same path, so only one is kept.
    QStringList places{QDir::cleanPath(QDir(workingDir).absoluteFilePath(name))};
    for (const QString &folder : folders) {
        const QString place = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
        if (!places.contains(place)) places << place;
    }
    return places;
}

QString findHelpDocument(const QStringList &places)
{
    for (const QString &place : places)
        if (QFileInfo(place).isFile()) return place;
    return QString();
}

QString helpNotFoundText(const QString &name, const QStringList &places)
{
    QStringList shown;
    // Separators are converted only for display; the places themselves keep '/'.
    for (const QString &place : places) shown << QDir::toNativeSeparators(place);
    return QStringLiteral("找不到帮助文件%1！\n已按以下顺序查找，均不存在：\n%2")
        .arg(name, shown.join(QLatin1Char('\n')));
}

QString helpNotOpenedText(const QString &path)
{
    return QStringLiteral(
               "无法打开帮助文件%1！\n系统中没有找到可以打开它的程序，请安装相应的阅读程序后再试。")
        .arg(QDir::toNativeSeparators(path));
}

QString webPageNotOpenedText(const QString &address)
{
    return QStringLiteral(
               "无法打开网页%1！\n系统中没有找到可以打开它的浏览器，请安装网页浏览器后再试。")
        .arg(address);
}

}  // namespace timer
