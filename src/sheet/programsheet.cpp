/*
 * Builds printable forms of the program table: a plain-text view (showText), and HTML sheets that
 * paintSheets draws one per landscape A4 page and writeSheetPdf saves as a PDF. The text view and
 * the HTML share lineCells, lineNotes and spareNotes, so a line's cells and notes read the same in
 * both. For the HTML, sheetRows picks the lines, sheetPageGroups splits their pages over sheets,
 * and sheetBody renders one sheet. sheetHtml joins all sheets into one document, while
 * sheetDocuments wraps each sheet as its own document for paintSheets.
 */
#include "sheet/programsheet.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <algorithm>

#include "files/safefile.h"
#include "sheet/textlayout.h"
#include "table/displaytext.h"
#include "table/navigation.h"
#include "table/pagebinding.h"

namespace timer {

// Heading of the line column in both the text table and the HTML header; lineCells fills that
// column with "L<n>".
const QString LineHeader = QStringLiteral("行");

namespace {

// The switch types in the colours the window gives them (F, B, L, H).
const char *const SwitchColours[] = {"#FFFF80", "#80FF80", "#98DFFE", "#FF0000"};

QString portLine(const QString &port)
{
    return QStringLiteral("串口：") + port;
}

// One entry per switch input, labelled X1 onwards; a code that switchTypeCell does not know shows
// as "#code".
QString switchTypesLine(const ProgramTable &table)
{
    QStringList parts;
    for (int k = 0; k < SwitchInputCount; ++k)
        parts << QStringLiteral("X%1 %2").arg(k + 1).arg(switchTypeCell(table.inputType(k)));
    return QStringLiteral("开关类型：") + parts.join(QStringLiteral("  "));
}

// Text in the sheet: the file name is outside text and may hold anything.
QString htmlEscaped(const QString &text)
{
    return escapedForHtml(text);
}

// An invalid time, such as an unknown modification time, prints as "-".
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("-");
}

}  // namespace

// Each group is a caption, the first column it covers and how many columns it spans. The HTML
// header uses them as they stand, while showText shifts the first column by one for the line
// column.
const QList<SheetGroup> &sheetGroups()
{
    // Built once, on the first call; the returned reference stays valid for the program's life.
    static const QList<SheetGroup> groups{
        {QStringLiteral("输入设置"), PowerOnStart, 5},
        {QStringLiteral("程序行控制"), TriggerRow, 3},
        {QStringLiteral("延时定时器"), DelayHour, 4},
        {QStringLiteral("输出定时器/脉冲个数"), OutHour, 4},
        {QStringLiteral("输出控制"), LoopCount, 3},
    };
    return groups;
}

bool isListColumn(Column column)
{
    // List columns show item text centred; every other column except PowerOnStart is numeric and
    // right-aligned.
    return std::find(ListColumns.begin(), ListColumns.end(), column) != ListColumns.end();
}

QString codeCell(Column column, int32_t value)
{
    // A value missing from the column's item list shows as "#value" (7 gives "#7"); the blank item
    // gives an empty cell.
    const int index = itemIndex(column, value);
    if (index < 0) return QStringLiteral("#%1").arg(value);
    const QString item = columnItems(column).at(index);
    return item == BlankItem ? QString() : item;
}

QString switchTypeCell(int code)
{
    const QString item = switchTypeText(code);
    // switchTypeText returns a null string for a code it does not know, so that code shows as
    // "#code".
    return item.isNull() ? QStringLiteral("#%1").arg(code) : item;
}

QString timerCell(const ProgramTable &table, Column column, int r)
{
    const int32_t value = table.get(column, r);
    // The ten-millisecond columns are scaled by 10, so a stored 25 prints as "250"; every other
    // timer column prints as stored.
    const bool tenMs = column == DelayTenMs || column == OutTenMs;
    return QString::number(tenMs ? value * 10 : value);
}

QStringList lineCells(const ProgramTable &table, int r)
{
    // The first cell is "L(r+1)", then one cell per column in Column order, so cells[c + 1]
    // belongs to column c; sheetBody indexes the list on that basis.
    QStringList cells{QStringLiteral("L%1").arg(r + 1)};
    for (int c = 0; c < ColumnCount; ++c) {
        const Column column = Column(c);
        const int32_t value = table.get(column, r);
        // 0 gives an empty cell, 1 a check mark, and any other value "#value".
        if (column == PowerOnStart)
            cells << (value == 0   ? QString()
                      : value == 1 ? QStringLiteral("√")
                                   : QStringLiteral("#%1").arg(value));
        else if (column == LoopCount)
            cells << QString::number(value);
        else if (isListColumn(column))
            cells << codeCell(column, value);
        else
            cells << timerCell(table, column, r);
    }
    return cells;
}

// Notes cover only the given rows. The HTML passes each sheet's own lines, so a sheet notes only
// the pulse, count or clock lines it shows.
QStringList lineNotes(const ProgramTable &table, const QList<int> &rows)
{
    QStringList pulse;
    QStringList count;
    for (int r : rows) {
        if (table.get(WorkMode, r) == ModePulse) pulse << QStringLiteral("L%1").arg(r + 1);
        if (table.get(WorkMode, r) == ModeCount) count << QStringLiteral("L%1").arg(r + 1);
    }
    QStringList notes;
    if (!pulse.isEmpty())
        notes << QStringLiteral(
                     "脉冲行 %1（工作模式“脉冲”）：输出定时器的四栏是脉冲个数的百万、万、千 百、十 "
                     "个，"
                     "“循环”栏是频率（赫兹）。")
                     .arg(pulse.join(QStringLiteral("、")));
    if (!count.isEmpty())
        notes << QStringLiteral("计数行 %1（工作模式“计数”）：“循环”栏是计数。")
                     .arg(count.join(QStringLiteral("、")));
    // The clock note is tied to the last row alone, and appears only when that row is listed and
    // in clock mode.
    if (rows.contains(RowCount - 1) && table.get(WorkMode, RowCount - 1) == ModeClock)
        notes << QStringLiteral(
            "L60 是时钟行：时钟校对，下载时、分、秒到控制器（延时定时器的时、分、秒）。");
    return notes;
}

// Input-type entries from SwitchInputCount up have no cell in the window. Each nonzero entry is
// listed as line=code: entry 9 with type 2 gives "L10=2". When all are zero, the result is an
// empty list.
QStringList spareNotes(const ProgramTable &table)
{
    QStringList spare;
    for (int entry = SwitchInputCount; entry < RowCount; ++entry)
        if (table.inputType(entry) != 0)
            spare << QStringLiteral("L%1=%2").arg(entry + 1).arg(table.inputType(entry));
    if (spare.isEmpty()) return {};
    return {QStringLiteral("备用项（窗口中不显示，随文件保存和下载）：") +
            spare.join(QStringLiteral("、"))};
}

QStringList sheetNotes(const ProgramTable &table, const QList<int> &rows)
{
    return lineNotes(table, rows) + spareNotes(table);
}

// rows skips empty lines unless allLines is set, so gaps vanish, unlike sheetRows. used counts
// non-empty lines whatever allLines says.
QString showText(const ProgramTable &table, const QString &port, const QString &fileName,
                 bool allLines)
{
    QList<int> rows;
    for (int r = 0; r < RowCount; ++r)
        if (allLines || !table.isEmptyLine(r)) rows << r;
    int used = 0;
    for (int r = 0; r < RowCount; ++r)
        if (!table.isEmptyLine(r)) ++used;

    QString out;
    out += QStringLiteral("文件：") + shownPath(fileName) + QLatin1Char('\n');
    out += portLine(port) + QLatin1Char('\n');
    out += switchTypesLine(table) + QLatin1Char('\n');
    out += QStringLiteral("已用 %1 行，空行 %2 行（共 %3 行）\n")
               .arg(used)
               .arg(RowCount - used)
               .arg(RowCount);
    // With nothing to list, only the four header lines are returned, with no table and no notes.
    if (rows.isEmpty()) return out;

    TextTable text;
    text.addColumn(LineHeader);
    for (const ColumnInfo &info : columnInfos())
        text.addColumn(info.header, !isListColumn(info.column) && info.column != PowerOnStart);
    // Shifted by one because column 0 of the text table is the line column.
    for (const SheetGroup &g : sheetGroups()) text.addGroup(g.caption, 1 + g.first, g.count);
    for (int r : rows) text.addRow(lineCells(table, r));
    out += QLatin1Char('\n') + text.render();

    const QStringList notes = sheetNotes(table, rows);
    if (!notes.isEmpty()) out += QLatin1Char('\n');
    for (const QString &note : notes) out += QStringLiteral("注：") + note + QLatin1Char('\n');
    return out;
}

// Returns a run from L1 to the last used line, empty lines in between included, or every row with
// allLines; it returns none when no line is used.
QList<int> sheetRows(const ProgramTable &table, bool allLines)
{
    const std::optional<int> last =
        allLines ? std::optional<int>(RowCount - 1) : lastUsedLine(table);
    QList<int> rows;
    if (last)
        for (int r = 0; r <= *last; ++r) rows << r;
    return rows;
}

// Returns page numbers, not rows. First the rows are cut into runs that share a ProgramRow page;
// then those pages are packed onto sheets, each sheet filling before a new one starts.
QList<QList<int>> sheetPageGroups(const QList<int> &rows)
{
    QList<QList<int>> groups;  // the page groups of ten (or fewer at the end) in the rows
    for (int r : rows) {
        if (groups.isEmpty() || ProgramRow{r}.page() != ProgramRow{groups.last().first()}.page())
            groups << QList<int>{};
        groups.last() << r;
    }
    QList<QList<int>> sheets;
    for (int g = 0; g < groups.size(); ++g) {
        // When sheets.size() is 1, the sheet being filled is the first one, so it takes
        // GroupsOnFirstSheet pages; later sheets take GroupsPerSheet.
        const int perSheet = sheets.size() == 1 ? GroupsOnFirstSheet : GroupsPerSheet;
        if (sheets.isEmpty() || sheets.last().size() >= perSheet) sheets << QList<int>{};
        sheets.last() << ProgramRow{groups[g].first()}.page();
    }
    // With no rows, one empty sheet still comes back, so sheetBodies yields one body with the file
    // header.
    if (sheets.isEmpty())
        sheets << QList<int>{};  // a program without a used line still has its sheet
    return sheets;
}

namespace {

// sheetBody repeats the alignment and colours as HTML attributes beside these classes, so cells
// look the same where these CSS rules are not applied.
const QString SheetStyle = QStringLiteral(
    "<style>\n"
    "body { font-family: '宋体', SimSun, 'WenQuanYi Zen Hei', 'Noto Sans CJK SC', sans-serif; "
    "font-size: 9pt; }\n"
    "table { border-collapse: collapse; }\n"
    "td, th { border: 1px solid #808080; padding: 1px 4px; }\n"
    "th { background: #E0E0E0; font-weight: normal; }\n"
    "td.n { text-align: right; }\n"
    "td.c { text-align: center; }\n"
    "tr.page td { background: #F0F0F0; }\n"
    "tbody { break-inside: avoid; page-break-inside: avoid; }\n"
    "div.sheet { page-break-after: always; break-after: page; }\n"
    "div.sheet:last-child { page-break-after: auto; break-after: auto; }\n"
    "p.sheetno { text-align: right; }\n"
    "@page { size: A4 landscape; margin: 10mm; }\n"
    "@media print { body { font-size: 8pt; } h3 { margin: 0; } p { margin: 2px 0; } "
    "td, th { padding: 0 3px; line-height: 1.1; } }\n"
    "</style>\n");

// The file name is escaped before going into the title, as it may hold any characters.
QString documentStart(const QString &name)
{
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n") +
           QStringLiteral("<title>程序表 %1</title>\n").arg(htmlEscaped(name)) + SheetStyle +
           QStringLiteral("</head>\n<body>\n");
}

const QString DocumentEnd = QStringLiteral("</body>\n</html>\n");

// All notes go into one paragraph, separated by line breaks, each escaped; no notes gives an empty
// string.
QString notesHtml(const QStringList &notes)
{
    if (notes.isEmpty()) return QString();
    QString h = QStringLiteral("<p>");
    for (int i = 0; i < notes.size(); ++i)
        h += (i ? QStringLiteral("<br>\n") : QString()) + QStringLiteral("注：") +
             htmlEscaped(notes[i]);
    return h + QStringLiteral("</p>\n");
}

// One sheet: where it comes from and which sheet it is, on the first sheet the
// port and the switch types, then its page groups under the window's headers
// and the notes about the lines on it.
QString sheetBody(const ProgramTable &table, const QString &port, const SheetSource &source,
                  const QList<int> &rows, const QList<int> &pages, int sheet, int sheetCount)
{
    // The heading shows only the file name; the full path follows on the next line. Both are
    // escaped.
    const QString name = QFileInfo(source.fileName).fileName();
    QString h = QStringLiteral("<div class=\"sheet\">\n");
    h += QStringLiteral(
             "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
             "style=\"border: none\"><tr>"
             "<td style=\"border: none\"><h3>程序表：%1</h3></td>"
             "<td style=\"border: none\" align=\"right\"><p class=\"sheetno\">第 %2 张，共 %3 "
             "张</p></td>"
             "</tr></table>\n")
             .arg(htmlEscaped(name), QString::number(sheet + 1), QString::number(sheetCount));
    h +=
        QStringLiteral("<p>文件：%1<br>\n文件修改时间：%2　　打印时间：%3")
            .arg(htmlEscaped(source.fileName), timeText(source.modified), timeText(source.printed));
    // Only the first sheet carries the port, the sentence on which lines are listed, the
    // switch-type table and the spare notes; later sheets just close the paragraph.
    if (sheet == 0) {
        const std::optional<int> last = lastUsedLine(table);
        // rows holds every row only when allLines was set, because sheetRows otherwise stops at
        // the last used line.
        h += QStringLiteral("<br>\n%1<br>\n%2</p>\n")
                 .arg(htmlEscaped(portLine(port)),
                      rows.size() == RowCount ? QStringLiteral("列出全部 60 行。")
                      : last ? QStringLiteral("列出 L1～L%1（到最后一个已用的行，与“末行”相同）。")
                                   .arg(*last + 1)
                             : QStringLiteral("程序中没有已用的行。"));

        // The switch types of X1..X8, in the colours of the window.
        h += QStringLiteral("<p>开关类型显示（默认为前沿(F)有效）</p>\n");
        h += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
        for (int k = 0; k < SwitchInputCount; ++k) h += QStringLiteral("<th>X%1</th>").arg(k + 1);
        h += QStringLiteral("</tr>\n<tr>");
        for (int k = 0; k < SwitchInputCount; ++k) {
            const int code = table.inputType(k);
            // Codes 0 to 3 index SwitchColours; any other code gets no colour and shows as
            // "#code".
            const QString colour =
                code >= 0 && code < 4 ? QString::fromLatin1(SwitchColours[code]) : QString();
            h += colour.isEmpty()
                     ? QStringLiteral("<td class=\"c\">%1</td>").arg(switchTypeCell(code))
                     : QStringLiteral(
                           "<td class=\"c\" bgcolor=\"%1\" style=\"background: %1\">%2</td>")
                           .arg(colour, switchTypeCell(code));
        }
        h += QStringLiteral("</tr>\n</table>\n");
        h += notesHtml(spareNotes(table));
        h += QStringLiteral("<p></p>\n");
    } else {
        h += QStringLiteral("</p>\n");
    }
    // A sheet without pages, from a program with no used line, ends after its header.
    if (pages.isEmpty()) return h + QStringLiteral("</div>\n");

    // The page groups of this sheet: the frames' captions over the window's headers.
    h += QStringLiteral(
             "<table width=\"100%\" border=\"1\" cellspacing=\"0\" "
             "cellpadding=\"2\">\n<thead>\n<tr><th rowspan=\"2\">%1</th>")
             .arg(LineHeader);
    for (const SheetGroup &g : sheetGroups())
        h += QStringLiteral("<th colspan=\"%1\">%2</th>").arg(g.count).arg(htmlEscaped(g.caption));
    h += QStringLiteral("</tr>\n<tr>");
    for (const ColumnInfo &info : columnInfos())
        h += QStringLiteral("<th>%1</th>").arg(htmlEscaped(info.header));
    h += QStringLiteral("</tr>\n</thead>\n");
    QList<int> rowsHere;
    // For each page of this sheet, its rows are taken from the full list; rowsHere gathers them so
    // the notes below cover this sheet only.
    for (int p : pages) {
        QList<int> group;
        for (int r : rows)
            if (ProgramRow{r}.page() == p) group << r;
        rowsHere += group;
        // The caption row spans the line column plus every program column. Page index p covers
        // L(p·SlotCount+1) to L((p+1)·SlotCount); for p = 2 that is L(2·SlotCount+1) to
        // L(3·SlotCount).
        h += QStringLiteral(
                 "<tbody>\n<tr class=\"page\"><td colspan=\"%1\" "
                 "bgcolor=\"#F0F0F0\">第%2页（L%3～L%4）</td></tr>\n")
                 .arg(ColumnCount + 1)
                 .arg(p + 1)
                 .arg(p * SlotCount + 1)
                 .arg(p * SlotCount + SlotCount);
        for (int r : group) {
            const QStringList cells = lineCells(table, r);
            h += QStringLiteral("<tr><td>%1</td>").arg(cells[0]);
            for (int c = 0; c < ColumnCount; ++c) {
                const Column column = Column(c);
                const bool numeric = !isListColumn(column) && column != PowerOnStart;
                // An empty cell gets a non-breaking space so that it still draws with its borders
                // and height.
                const QString cell =
                    cells[c + 1].isEmpty() ? QStringLiteral("&nbsp;") : htmlEscaped(cells[c + 1]);
                h += numeric ? QStringLiteral("<td class=\"n\" align=\"right\">%1</td>").arg(cell)
                             : QStringLiteral("<td class=\"c\" align=\"center\">%1</td>").arg(cell);
            }
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</tbody>\n");
    }
    h += QStringLiteral("</table>\n");
    h += notesHtml(lineNotes(table, rowsHere));
    return h + QStringLiteral("</div>\n");
}

// Every body gets the sheet count, so each sheet can say which sheet of how many it is.
QStringList sheetBodies(const ProgramTable &table, const QString &port, const SheetSource &source,
                        bool allLines)
{
    const QList<int> rows = sheetRows(table, allLines);
    const QList<QList<int>> sheets = sheetPageGroups(rows);
    QStringList bodies;
    for (int k = 0; k < sheets.size(); ++k)
        bodies << sheetBody(table, port, source, rows, sheets[k], k, int(sheets.size()));
    return bodies;
}

}  // namespace

// One document with every sheet; the div.sheet rules of the style put a page break between sheets.
QString sheetHtml(const ProgramTable &table, const QString &port, const SheetSource &source,
                  bool allLines)
{
    return documentStart(QFileInfo(source.fileName).fileName()) +
           sheetBodies(table, port, source, allLines).join(QString()) + DocumentEnd;
}

// Each sheet becomes a full document with the same head, as paintSheets expects one document per
// page.
QStringList sheetDocuments(const ProgramTable &table, const QString &port,
                           const SheetSource &source, bool allLines)
{
    QStringList documents;
    const QString start = documentStart(QFileInfo(source.fileName).fileName());
    for (const QString &body : sheetBodies(table, port, source, allLines))
        documents << start + body + DocumentEnd;
    return documents;
}

namespace {

// The program's font, 宋体, with the Chinese fonts of a Linux machine standing in.
QFont sheetFont()
{
    // insertSubstitutions makes the other families stand in when 宋体 is missing; setFamilies gives
    // the same order to this font.
    const QStringList families{QStringLiteral("宋体"),
                               QStringLiteral("SimSun"),
                               QStringLiteral("WenQuanYi Zen Hei"),
                               QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("Droid Sans Fallback")};
    QFont::insertSubstitutions(families.first(), families.mid(1));
    QFont font(families.first());
    font.setFamilies(families);
    font.setPointSizeF(8.5);
    return font;
}

}  // namespace

// The layout is set before the painter begins, so the page size read below already excludes the 10
// mm margins.
bool paintSheets(const QStringList &sheets, QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    const QFont font = sheetFont();
    // One sheet on one page: a sheet that would run over is made smaller to fit.
    QPainter painter;
    if (!painter.begin(device)) return false;
    const QSizeF page(device->width(), device->height());
    for (int k = 0; k < sheets.size(); ++k) {
        // Every sheet after the first starts a new page; a failed newPage ends the whole paint
        // with false.
        if (k > 0 && !device->newPage()) return false;
        QTextDocument document;
        // Lays the text out at the device's resolution, such as the PDF writer's 300 dpi, so
        // measured sizes match what is drawn.
        document.documentLayout()->setPaintDevice(device);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(sheets[k]);
        document.setTextWidth(page.width());
        const qreal height = document.size().height();
        painter.save();
        // When the sheet is too tall, it is scaled to fit: twice the page height gives 0.5. The
        // text width grows by 1/scale, so after scaling the text still spans the full page width.
        if (height > page.height()) {
            const qreal scale = page.height() / height;
            painter.scale(scale, scale);
            document.setTextWidth(page.width() / scale);
        }
        document.drawContents(&painter);
        painter.restore();
    }
    return painter.end();
}

bool writeSheetPdf(const QStringList &sheets, const QString &title, const QString &path,
                   QString *error)
{
    // The writer and buffer live in an inner scope, so both are finished and gone before pdf is
    // checked and saved.
    QByteArray pdf;
    bool painted = false;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setResolution(300);
        painted = paintSheets(sheets, &writer);
    }
    // Failed painting or an empty result both give one message; error may be null.
    if (!painted || pdf.isEmpty()) {
        if (error) *error = QStringLiteral("无法生成 PDF");
        return false;
    }
    // Whole or not at all; a device or a pipe is never replaced.
    timer::FileError failure;
    if (!timer::writeFileAtomically(path, pdf, &failure)) {
        if (error) *error = timer::shownFileError(failure);
        return false;
    }
    return true;
}

// Names the font folder only when QT_QPA_FONTDIR is set, showing the path in shownPath's form.
QString missingChineseFontText()
{
    const QString folder = qEnvironmentVariable("QT_QPA_FONTDIR");
    return QStringLiteral(
               "找不到能显示中文的字体%1\n"
               "请安装 fonts-wqy-zenhei（Debian）或其他中文字体后再试。\n"
               "No font that can show Chinese was found. Install fonts-wqy-zenhei "
               "(Debian) or another Chinese font, then try again.")
        .arg(folder.isEmpty() ? QString()
                              : QStringLiteral("（字体文件夹：%1）").arg(shownPath(folder)));
}

}  // namespace timer
