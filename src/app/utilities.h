#pragma once
// The three operating-system utilities of the Tools menu: the device manager,
// a calculator and the date and time settings.
//
// On Windows each has one command line, run as it stands. Elsewhere there is
// no single program for each, so a list of the usual desktop programs is
// tried in order (the order is part of the help text): the first one found
// on the search path that starts is the one used. When none starts, the
// caller reports the programs that were tried.

#include <QList>
#include <QString>
#include <QStringList>

namespace timer {

class Launcher;

enum class Utility { DeviceManager, Calculator, DateTime };

enum class HostSystem { Windows, Unix };
constexpr HostSystem currentHostSystem()
{
#ifdef Q_OS_WIN
    return HostSystem::Windows;
#else
    return HostSystem::Unix;
#endif
}

struct UtilityCommand {
    UtilityCommand(const QString &program, const QStringList &arguments = {})
        : program(program), arguments(arguments)
    {
    }
    // A command line kept as written, split into the program and its arguments.
    static UtilityCommand fromCommandLine(const QString &line);

    QString program;
    QStringList arguments;
    QString line;  // the command line as written, when it was given as one
    // The command line as written, else program and arguments joined by blanks.
    QString commandLine() const;
    bool operator==(const UtilityCommand &o) const
    {
        return program == o.program && arguments == o.arguments;
    }
};

// The command lines tried for a utility, in order.
QList<UtilityCommand> utilityCommands(Utility utility, HostSystem system = currentHostSystem());

// The utility's name as the Tools menu and the messages call it.
QString utilityName(Utility utility);

struct UtilityStart {
    bool started = false;
    QStringList tried;  // the command lines tried, in order
};

// Starts the first command line that can be started, without waiting for it.
// On Windows the command line is started as it is; elsewhere a program that
// the launcher does not find on the search path is passed over.
UtilityStart startUtility(Launcher &launcher, Utility utility,
                          HostSystem system = currentHostSystem());

// The message shown when none of the command lines could be started.
QString utilityFailureText(Utility utility, const QStringList &tried);

// ---- help documents ----------------------------------------------------------
//
// The help documents "qsx.pdf" and "jpkgy.htm" are looked for in the working
// directory first, then in the folders where an installed or freshly built
// program keeps them: beside the program, and in the installed data folder.

// The folders after the working directory, in order: the program's own folder
// and, on Linux, the data folder of an installation at any prefix
// (<prefix>/share/timerconfig beside <prefix>/bin) and the one the build
// installs to. Folders named twice are kept once.
QStringList helpDocumentFolders(const QString &programDir);

// The paths tried for a document: in the working directory, then in each folder.
QStringList helpDocumentPlaces(const QString &name, const QString &workingDir,
                               const QStringList &folders);

// The first place that holds the document as a file, or an empty string.
QString findHelpDocument(const QStringList &places);

// The messages of the Help menu: a document found nowhere (with the places
// tried), a document or web page that no program would open.
QString helpNotFoundText(const QString &name, const QStringList &places);
QString helpNotOpenedText(const QString &path);
QString webPageNotOpenedText(const QString &address);

}  // namespace timer
