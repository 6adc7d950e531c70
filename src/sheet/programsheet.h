#pragma once
// The program table as the window lays it out: the column headers of the
// window under the captions of its frames, one row per line, the codes as
// their list items (X3, L12, Y5, 脉冲 ...) and the timer boxes as the window
// shows them (the millisecond boxes in milliseconds). From that come the
// listing of `timerctl show` and the printable sheet that `timerctl export`
// and the window's 打印 and 导出 PDF give (HTML, and painted on a PDF or a
// printer from the same HTML).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

#include "table/programtable.h"

namespace timer {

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

// Notes that explain the rows of `rows` (the pulse and count lines among
// them, by name, and the clock line L60), and the one about what the window
// does not show (InputTypes entries 8..59, when any is set); sheetNotes() is both.
QStringList lineNotes(const timer::ProgramTable &table, const QList<int> &rows);
QStringList spareNotes(const timer::ProgramTable &table);
QStringList sheetNotes(const timer::ProgramTable &table, const QList<int> &rows);

// The listing of `timerctl show`: port, switch types, and the used lines
// (all 60 with allLines) under the window's headers.
QString showText(const timer::ProgramTable &table, const QString &port, const QString &fileName,
                 bool allLines);

// What the printed sheet says about where it comes from.
struct SheetSource {
    QString fileName;    // as given on the command line
    QDateTime modified;  // the file's modification time
    QDateTime printed;   // when the sheet was made
};

// The lines the printed sheet lists: L1 through the last used line, as the
// window's "末行" finds it (none when no line is used), or all 60 with allLines.
QList<int> sheetRows(const timer::ProgramTable &table, bool allLines);

// Page groups per sheet: the first sheet also carries the port and the
// switch types. A page group of ten lines is never split across sheets.
constexpr int GroupsOnFirstSheet = 2;
constexpr int GroupsPerSheet = 3;
// The pages (0..5) whose lines stand on each sheet; one sheet without pages
// when no line is listed.
QList<QList<int>> sheetPageGroups(const QList<int> &rows);

// The printable sheets as one HTML document that reads the same in a browser
// and in QTextDocument; the browser breaks the page after every sheet. Every
// sheet names the file and says which sheet of how many it is; the notes on
// pulse, count and clock lines stand under the sheet that holds those lines.
QString sheetHtml(const timer::ProgramTable &table, const QString &port, const SheetSource &source,
                  bool allLines = false);
// The same sheets, each as an HTML document of its own, for the PDF.
QStringList sheetDocuments(const timer::ProgramTable &table, const QString &port,
                           const SheetSource &source, bool allLines = false);

// Paints the sheets on a paged device (a PDF writer, a printer), A4
// landscape, each sheet on one page, made smaller if it would run over. Needs
// a QGuiApplication. False when the device cannot be painted on.
bool paintSheets(const QStringList &sheets, QPagedPaintDevice *device);

// The sheets as a PDF file, written whole or not at all. False with the
// reason on failure.
bool writeSheetPdf(const QStringList &sheets, const QString &title, const QString &path,
                   QString *error);

// Why there is no sheet when no font can show Chinese: without one a PDF or a
// printout would carry no text at all. Names the fonts folder the offscreen
// platform reads when one is set.
QString missingChineseFontText();

}  // namespace timer
