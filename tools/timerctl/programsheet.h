#pragma once
// The program table as the window lays it out: the column headers of the
// window under the captions of its frames, one row per line, the codes as
// their list items (X3, L12, Y5, 脉冲 ...) and the timer boxes as the window
// shows them (the millisecond boxes in milliseconds). From that come the
// listing of `timerctl show` and the printable sheet of `timerctl export`
// (HTML, and PDF printed from the same HTML).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "table/programtable.h"

namespace timerctl {

// The header of the line-number column, in front of the 19 columns.
extern const QString LineHeader;  // "行"

// The captions of the window's frames over runs of the 19 columns.
struct SheetGroup {
    QString caption;
    timer::Column first;
    int count;
};
const QList<SheetGroup> &sheetGroups();

// "X3", "L12", "Y5", "OR", "脉冲", "F": the list item of a code; "" for the
// blank item; "#n" for a code that has no item (a settings file may carry one).
QString codeCell(timer::Column column, int32_t value);
QString switchTypeCell(int code);
// Whether a column shows a list item (the coded columns and Logic).
bool isListColumn(timer::Column column);

// A timer box as the window shows it: the millisecond boxes (DelayTenMs,
// OutTenMs) hold tens of milliseconds and show milliseconds.
QString timerCell(const timer::ProgramTable &table, timer::Column column, int r);

// The cells of line r on the screen and the sheet: "L<n>", then the 19
// columns in the window's order; the power-on box as "√" when ticked.
QStringList lineCells(const timer::ProgramTable &table, int r);

// Notes that explain the rows of `rows` (pulse and count lines, the clock
// line L60) and anything the window does not show (InputTypes entries 8..59).
QStringList sheetNotes(const timer::ProgramTable &table, const QList<int> &rows);

// The listing of `timerctl show`: port, switch types, and the used lines
// (all 60 with allLines) under the window's headers.
QString showText(const timer::ProgramTable &table, const QString &port, const QString &fileName, bool allLines);

// What the printed sheet says about where it comes from.
struct SheetSource {
    QString fileName;    // as given on the command line
    QDateTime modified;  // the file's modification time
    QDateTime printed;   // when the sheet was made
};

// The printable sheet of all 60 lines as a whole HTML document; it reads the
// same in a browser and in QTextDocument.
QString sheetHtml(const timer::ProgramTable &table, const QString &port, const SheetSource &source);

// Prints the sheet's HTML to a PDF file (A4 landscape). Needs a
// QGuiApplication. False with the reason on failure.
bool writeSheetPdf(const QString &html, const QString &title, const QString &path, QString *error);

}  // namespace timerctl
