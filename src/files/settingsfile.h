#pragma once
// The settings file: the whole program table, the switch types and the chosen
// port as a plain text of 1,201 lines, scrambled in one piece.
//
// Plain text, every line ended by CR LF (the last one too):
//   lines 20*r+1 .. 20*r+20 hold row r (L(r+1)) in the order of rowLayout(),
//     each number as " N " (0 or more) or "-N " (only LoopCount is ever
//     negative);
//   line 1201 holds the port as the port list shows it, "COM1".."COM18".
// Stored form: the plain text scrambled with dsEncrypt::Encode at
// SettingsFileDepth, one byte per character, nothing added. At that depth no
// character of the text becomes CR or LF, so a stored file is one line.
//
// A file is read whole and checked whole before anything is handed out: the
// reader either gives back a complete table and port or says which line is
// wrong and why. Nothing here knows about windows, so the same code serves the
// main window and the command-line tool.

#include <QByteArray>
#include <QString>

#include <array>

#include "table/programtable.h"

namespace timer {

constexpr int SettingsLinesPerRow = 20;
constexpr int SettingsPortLine = RowCount * SettingsLinesPerRow + 1;  // 1201
constexpr int SettingsLineCount = SettingsPortLine;

// What one of the 20 lines of a row holds: a column of the row, or the row's
// entry of InputTypes (the switch type of X(r+1) for r < 8).
struct SettingsField {
    bool inputType = false;
    Column column = PowerOnStart;  // when !inputType
};
const std::array<SettingsField, SettingsLinesPerRow> &rowLayout();

// The port texts a settings file may name: "COM1".."COM18", exactly.
bool isSettingsPortName(const QString &text);

// The plain text of a table and a port text (not scrambled).
QByteArray settingsPlainText(const ProgramTable &table, const QString &port);
// The stored form: the plain text scrambled at SettingsFileDepth.
QByteArray settingsFileContent(const ProgramTable &table, const QString &port);

// Why a text does not read as settings, and where.
struct SettingsProblem {
    enum Kind {
        None,
        TooFewLines,  // the text ends before `line`
        NotANumber,   // `line` holds no integer (an empty line included)
        OutOfRange,   // `line` holds an integer outside its column's range
        UnknownPort,  // line 1201 names no port "COM1".."COM18"
    };
    Kind kind = None;
    int line = 0;     // 1-based file line; 0 when there is no problem
    QByteArray text;  // the line as read (unscrambled), for the message

    bool ok() const { return kind == None; }
    // The problem in the program's words, without the file name, e.g.
    // "第15行（L1的循环次数）不是整数：“abc”".
    QString description() const;
};

// Reads a plain text into *table and *port. Only on success are *table and
// *port written; on failure both are left exactly as they were. Spaces around
// a number are ignored; lines after line 1201 are ignored; a last line
// without CR LF still counts.
SettingsProblem parseSettingsText(const QByteArray &plain, ProgramTable *table, QString *port);

// Reads a stored file's content: drops any CR and LF bytes (a stored file is
// read line by line and the lines joined), unscrambles at SettingsFileDepth
// and parses. Same contract as parseSettingsText().
SettingsProblem readSettingsContent(const QByteArray &stored, ProgramTable *table, QString *port);

// "第15行（L1的循环次数）": a file line and what it holds.
QString settingsLineName(int line);

// Writes a settings file. The file is written to a temporary file next to the
// target and put in the target's place only when the whole text is written,
// so a failure never harms an existing file.
class SaveSettingsJob {
public:
    enum Error {
        NoError,
        InvalidPort,  // the port text is not one a file may name
        CreateError,  // the temporary file cannot be created
        WriteError,   // writing failed (disk full, file too large, device gone)
        CommitError,  // the target cannot be replaced
    };

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setTable(const ProgramTable &table) { m_table = table; }
    void setPort(const QString &port) { m_port = port; }
    QString fileName() const { return m_fileName; }

    [[nodiscard]] bool start();

    Error error() const { return m_error; }
    // Why the save failed, in the program's words (no file name).
    QString errorString() const { return m_errorString; }
    // The system's own text for the failure (for logs and the command line).
    QString systemErrorString() const { return m_systemErrorString; }

private:
    void fail(Error error, const QString &text, const QString &systemText);

    QString m_fileName;
    ProgramTable m_table;
    QString m_port;
    Error m_error = NoError;
    QString m_errorString;
    QString m_systemErrorString;
};

// Reads a settings file. The whole file is read, unscrambled and parsed
// before start() returns true; table() and port() are valid only then.
class LoadSettingsJob {
public:
    enum Error {
        NoError,
        FileMissing,   // no such file
        ReadError,     // the file cannot be opened or read (a folder, no permission)
        FileTooLarge,  // far larger than any settings file, and no settings in front
        ContentError,  // the text is wrong: see problem()
    };
    // More than any settings file can be (about 9 KB, spaces around the
    // numbers aside); only this much is read.
    static constexpr qint64 MaxReadSize = 4 * 1024 * 1024;

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString fileName() const { return m_fileName; }

    [[nodiscard]] bool start();

    const ProgramTable &table() const { return m_table; }
    const QString &port() const { return m_port; }

    Error error() const { return m_error; }
    const SettingsProblem &problem() const { return m_problem; }
    // Why the open failed, in the program's words (no file name).
    QString errorString() const { return m_errorString; }
    QString systemErrorString() const { return m_systemErrorString; }

private:
    void fail(Error error, const QString &text, const QString &systemText = QString());

    QString m_fileName;
    ProgramTable m_table;
    QString m_port;
    Error m_error = NoError;
    SettingsProblem m_problem;
    QString m_errorString;
    QString m_systemErrorString;
};

}  // namespace timer
