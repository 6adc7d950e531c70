/*
 * Converts a program table to and from CSV text. programCsv writes a header row, one row per
 * program line ending in a spare field, a switch-type row and a port row; readProgramCsv reads
 * such text back into a table and a port name. Reading goes through stages, each stopping at the
 * first problem with a message that names the CSV line: decoding, splitting into records of cells,
 * a length cap per cell, dropping blank records, mapping the header's columns, then reading every
 * row by its first cell. readCell checks each value, and lineInRange checks the whole line against
 * its column ranges.
 */
#include "programcsv.h"

#include <QHash>
#include <QStringDecoder>
#include <limits>
#include <optional>

#include "files/settingsfile.h"
#include "sheet/programsheet.h"
#include "table/columnranges.h"
#include "table/pagebinding.h"

using namespace timer;

namespace timerctl {

namespace {

const QString SwitchRowLabel = QStringLiteral("开关类型");
const QString PortRowLabel = QStringLiteral("串口");
const QString SpareHeader = QStringLiteral("备用");
const QString DefaultPort = QStringLiteral("COM1");

// Fields of a CSV row after the line label: the 19 columns, then the spare entry.
constexpr int SpareField = ColumnCount;
constexpr int FieldCount = ColumnCount + 1;

// This relies on the delay and output time columns lying contiguously from DelayHour to OutTenMs
// in the Column order.
bool isTimerColumn(Column c)
{
    return c >= DelayHour && c <= OutTenMs;
}
bool isTenMsColumn(Column c)
{
    return c == DelayTenMs || c == OutTenMs;
}

// Delay and output time columns share their unit headers, so the prefix keeps the names in the
// header row distinct; readProgramCsv matches header cells against exactly these strings.
QString fieldHeader(int field)
{
    if (field == SpareField) return SpareHeader;
    const Column c = Column(field);
    const QString header = columnInfo(c).header;
    if (c >= DelayHour && c <= DelayTenMs) return QStringLiteral("延时") + header;
    if (c >= OutHour && c <= OutTenMs) return QStringLiteral("输出") + header;
    return header;
}

// A cell is quoted when it holds a separator, a quote or a line break, or when it starts or ends
// with white space, since the reader trims every cell. Inner quotes are doubled, so a"b becomes
// "a""b".
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        text.trimmed() == text)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Every line ends with a single LF, which parseRecords accepts just as it accepts CRLF.
QString csvLine(const QStringList &cells)
{
    QStringList out;
    for (const QString &cell : cells) out << csvCell(cell);
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// ---- reading ----

struct Record {
    // The line number survives the dropping of blank records, so messages point at the line the
    // user sees; a quoted cell with line breaks makes the next record start further down.
    int line = 0;  // the CSV line the record starts on
    QStringList cells;
    // A record whose cells are all blank counts as empty, such as a line of bare commas.
    bool isEmpty() const
    {
        for (const QString &cell : cells)
            if (!cell.trimmed().isEmpty()) return false;
        return true;
    }
};

std::optional<QString> decodeText(QByteArray bytes, QString *error)
{
    // A leading UTF-8 byte order mark, as programCsv writes, is removed before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Strict UTF-8 is tried first. The whole text is decoded again as GB18030 only when UTF-8
    // reports an error, and only if this Qt build has that codec.
    if (!utf8.hasError()) return text;
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid()) {
        text = gb18030(bytes);
        if (!gb18030.hasError()) return text;
    }
    *error = QStringLiteral("CSV 文件既不是 UTF-8 也不是 GB18030 编码的文本");
    return std::nullopt;
}

// A cell that starts with a quote runs to its closing quote, where a doubled quote stands for one
// and commas and line breaks are kept. An empty text gives no records; a final line break adds no
// empty record, but a trailing comma adds one empty cell.
bool parseRecords(const QString &text, QList<Record> *records, QString *error)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        Record record;
        record.line = line;
        for (;;) {
            QString cell;
            if (i < n && text[i] == QLatin1Char('"')) {
                // The opening line is kept so that an unclosed quote is reported where it began.
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = QStringLiteral("CSV 第%1行：引号没有结束").arg(opened);
                        return false;
                    }
                    const QChar ch = text[i];
                    if (ch == QLatin1Char('"')) {
                        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                            cell += ch;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Line breaks inside quotes still advance the count, so later records get
                    // their true line numbers.
                    if (ch == QLatin1Char('\n')) ++line;
                    cell += ch;
                    ++i;
                }
            }
            // Unquoted text, or whatever follows a closing quote, up to the separator.
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\n') &&
                   text[i] != QLatin1Char('\r'))
                cell += text[i++];
            record.cells << cell;
            if (i < n && text[i] == QLatin1Char(',')) {
                ++i;
                continue;
            }
            // A CRLF, a lone CR or a lone LF each end the record.
            if (i < n && text[i] == QLatin1Char('\r')) ++i;
            if (i < n && text[i] == QLatin1Char('\n')) ++i;
            ++line;
            break;
        }
        *records << record;
    }
    return true;
}

// The code of every item of a list column, by its text in upper case ("" for the blank item).
const QHash<QString, int> &itemCodes(Column c)
{
    // The map is built once per column on first use and kept for the rest of the run. Each code
    // 0..255 that has an item in the column's list is entered, and the upper-cased keys make
    // lookup ignore case.
    static QHash<int, QHash<QString, int>> all;
    auto it = all.find(c);
    if (it == all.end()) {
        QHash<QString, int> codes;
        for (int code = 0; code <= 255; ++code) {
            const int index = itemIndex(c, code);
            if (index >= 0) codes.insert(columnItems(c).at(index).trimmed().toUpper(), code);
        }
        it = all.insert(c, codes);
    }
    return *it;
}

// "#n" or "n" with n in 0..255.
std::optional<int> rawCode(const QString &text)
{
    QString digits = text;
    // The '#' is optional, so "#7" and "7" both give 7.
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    if (digits.isEmpty() || digits.size() > 3) return std::nullopt;
    for (QChar ch : digits)
        if (!ch.isDigit() || ch.unicode() > '9') return std::nullopt;
    const int value = digits.toInt();
    // A value such as "300" passes the digit test but is refused here.
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

QString allowedValues(Column c)
{
    // The pulse note is added only for columns whose range differs on pulse lines.
    const QString pulse =
        pulseRangeDiffers(c) ? QStringLiteral("（脉冲行 %1）").arg(rangeText(c, true)) : QString();
    if (c == PowerOnStart) return QStringLiteral("空白、0、1 或 √");
    if (isListColumn(c)) return rangeText(c, false);
    return QStringLiteral("%1 的数%2").arg(rangeText(c, false), pulse);
}

// One cell of a line; nothing when it is not a value of its column.
std::optional<int32_t> readCell(Column c, const QString &text)
{
    const QString cell = text.trimmed();
    // A blank cell takes the value the same column has in an empty line, so a CSV may leave cells
    // blank.
    if (cell.isEmpty()) return ProgramTable::emptyLine()[c];
    if (c == LoopCount) {
        bool ok = false;
        // The cell is read as a 64-bit number, so a value past the 32-bit range is refused rather
        // than wrapped.
        const qlonglong value = cell.toLongLong(&ok);
        if (!ok || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return int32_t(value);
    }
    if (c == PowerOnStart) {
        if (cell == QStringLiteral("√")) return 1;
        // Besides the check mark, any code 0..255 is taken here; whether it lies in range is left
        // to lineInRange.
        return rawCode(cell);
    }
    if (isTimerColumn(c)) {
        // As the window reads its boxes.
        const std::optional<int> value =
            isTenMsColumn(c) ? tenthRoundedDown(cell) : strictNumber(cell);
        return value ? std::optional<int32_t>(*value) : std::nullopt;
    }
    // Item text is tried first, then a raw code, so a code without a listed item still reads and
    // goes on to the range check.
    const QHash<QString, int> &codes = itemCodes(c);
    const auto it = codes.find(cell.toUpper());
    if (it != codes.end()) return *it;
    return rawCode(cell);
}

// The cells of one line that lie outside their column's range, as the
// window's caps would have them: the first one found, left to right, is the
// error. Whether the line is a pulse line is known once the whole line is read.
bool lineInRange(const Record &rec, int row, const QList<int> &fieldOfCell,
                 const ProgramTable &read, QString *error)
{
    // WorkMode may sit in any column position, so a pulse line is recognised only from the table,
    // after every cell of the line has been stored.
    const bool pulse = read.get(WorkMode, row) == ModePulse;
    for (int k = 1; k < rec.cells.size(); ++k) {
        const int field = k < fieldOfCell.size() ? fieldOfCell[k] : -1;
        // Spare, blank and unmapped cells are skipped: blank cells hold defaults, and
        // readProgramCsv has already refused unmapped cells that are not blank.
        if (field < 0 || field == SpareField || rec.cells[k].trimmed().isEmpty()) continue;
        const Column column = Column(field);
        if (inColumnRange(column, read.get(column, row), pulse)) continue;
        *error =
            QStringLiteral("CSV 第%1行（L%2）：“%3”栏的“%4”超出范围，应为%5%6")
                .arg(rec.line)
                .arg(row + 1)
                .arg(fieldHeader(field), rec.cells[k].trimmed(), rangeText(column, pulse),
                     pulse && pulseRangeDiffers(column) ? QStringLiteral("（脉冲行）") : QString());
        return false;
    }
    return true;
}

}  // namespace

QStringList csvHeaders()
{
    // The order matches what programCsv writes: the line header, the columns in Column order, then
    // the spare header.
    QStringList headers{LineHeader};
    for (int field = 0; field < FieldCount; ++field) headers << fieldHeader(field);
    return headers;
}

QByteArray programCsv(const ProgramTable &table, const QString &port)
{
    QString text = csvLine(csvHeaders());
    for (int r = 0; r < RowCount; ++r) {
        // Row index 0 is labelled L1.
        QStringList cells{QStringLiteral("L%1").arg(r + 1)};
        for (int c = 0; c < ColumnCount; ++c) {
            const Column column = Column(c);
            const int32_t value = table.get(column, r);
            // These two are written as plain numbers; readCell reads them back as numbers, and
            // power-on start also as a check mark.
            if (column == PowerOnStart || column == LoopCount)
                cells << QString::number(value);
            else if (isTimerColumn(column))
                cells << timerCell(table, column, r);
            else
                cells << codeCell(column, value);
        }
        // Rows below SwitchInputCount leave the spare field blank because their input types go in
        // the switch-type row. Later rows carry their input type here as a number, which the
        // reader stores back with setInputType.
        cells << (r < SwitchInputCount ? QString() : QString::number(table.inputType(r)));
        text += csvLine(cells);
    }
    QStringList types{SwitchRowLabel};
    for (int k = 0; k < SwitchInputCount; ++k) types << switchTypeCell(table.inputType(k));
    text += csvLine(types);
    text += csvLine({PortRowLabel, port});
    // The byte order mark written here is removed again by decodeText on reading.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// No cell of a real program is longer than a few characters; a longer one
// is refused before anything quotes it in a message.
static bool cellsWithinBounds(const QList<Record> &records, QString *error)
{
    // This runs over all records, blank ones included, before any message quotes a cell. Cells are
    // counted from 1, so the line label is column 1.
    for (const Record &rec : records) {
        for (qsizetype k = 0; k < rec.cells.size(); ++k) {
            if (rec.cells[k].size() <= MaxCsvCellChars) continue;
            *error =
                QStringLiteral("CSV 第%1行：第%2栏有 %3 个字符，超过了 %4 个字符的上限")
                    .arg(QString::number(rec.line), QString::number(k + 1),
                         QString::number(rec.cells[k].size()), QString::number(MaxCsvCellChars));
            return false;
        }
    }
    return true;
}

bool readProgramCsv(const QByteArray &bytes, ProgramTable *table, QString *port, QString *error)
{
    const std::optional<QString> text = decodeText(bytes, error);
    if (!text) return false;
    QList<Record> records;
    if (!parseRecords(*text, &records, error)) return false;
    if (!cellsWithinBounds(records, error)) return false;
    // Blank records are dropped after the length check; a file of only blank lines then gets the
    // empty-file message.
    records.removeIf([](const Record &r) { return r.isEmpty(); });
    if (records.isEmpty()) {
        *error = QStringLiteral("CSV 文件是空的");
        return false;
    }

    // The header row: "行" first, then the columns in any order.
    const Record &header = records.first();
    // first() always exists, because parseRecords gives every record at least one cell.
    if (header.cells.first().trimmed() != LineHeader) {
        *error = QStringLiteral(
                     "CSV 第%1行应是表头，第一栏为“%2”（请用 timerctl export 导出的 CSV 作为模板）")
                     .arg(header.line)
                     .arg(LineHeader);
        return false;
    }
    const QStringList known = csvHeaders();
    // fieldOfCell maps each CSV column position to a field. It stays -1 for blank header cells and
    // for the label column at position 0.
    QList<int> fieldOfCell(header.cells.size(), -1);
    QList<bool> seen(FieldCount, false);
    for (int k = 1; k < header.cells.size(); ++k) {
        const QString name = header.cells[k].trimmed();
        if (name.isEmpty()) continue;
        // known begins with the line header, so subtracting one gives the field. The second header
        // name gives field 0; the line header itself, or an unknown name, gives a negative field
        // and is refused.
        const int field = int(known.indexOf(name)) - 1;
        if (field < 0) {
            *error = QStringLiteral("CSV 第%1行：表头中的“%2”不是本程序的栏目（应为：%3）")
                         .arg(header.line)
                         .arg(name, known.mid(1).join(QStringLiteral("、")));
            return false;
        }
        if (seen[field]) {
            *error =
                QStringLiteral("CSV 第%1行：表头中的“%2”出现了两次").arg(header.line).arg(name);
            return false;
        }
        seen[field] = true;
        fieldOfCell[k] = field;
    }

    // Everything is read into a local table and port, so on any failure the caller's table and
    // port keep what they held.
    ProgramTable read;
    QString readPort = DefaultPort;
    // The earlier CSV line is kept so that a repeated row can name where it first appeared.
    QHash<int, int> lineOfRow;  // row -> CSV line that gave it
    // 0 means not seen yet, since CSV lines count from 1.
    int switchRowLine = 0;
    int portRowLine = 0;

    for (qsizetype i = 1; i < records.size(); ++i) {
        const Record &rec = records[i];
        const QString label = rec.cells.first().trimmed();
        // Returns the position of the first non-blank cell from `from` on, or -1; the switch and
        // port rows use it to refuse extra cells.
        const auto extraCells = [&](int from) {
            for (int k = from; k < rec.cells.size(); ++k)
                if (!rec.cells[k].trimmed().isEmpty()) return k;
            return -1;
        };

        if (label == SwitchRowLabel) {
            if (switchRowLine) {
                *error = QStringLiteral("CSV 第%1行：“%2”行出现了两次（第%3行）")
                             .arg(rec.line)
                             .arg(label)
                             .arg(switchRowLine);
                return false;
            }
            switchRowLine = rec.line;
            // The switch row is read by position from the second cell on, not by header names, and
            // a missing cell counts as blank.
            for (int k = 0; k < SwitchInputCount; ++k) {
                const QString cell =
                    k + 1 < rec.cells.size() ? rec.cells[k + 1].trimmed() : QString();
                int code = 0;
                // A blank cell gives code 0. Text is tried as a switch type first, then as a raw
                // code, and either result must pass switchTypeInRange.
                if (!cell.isEmpty()) {
                    code = switchTypeFromText(cell.toUpper());
                    if (code < 0) code = rawCode(cell).value_or(-1);
                }
                if (code < 0 || !switchTypeInRange(code)) {
                    *error = QStringLiteral("CSV 第%1行：X%2 的开关类型“%3”应为 F、B、L 或 H")
                                 .arg(rec.line)
                                 .arg(k + 1)
                                 .arg(cell);
                    return false;
                }
                read.setInputType(k, uint8_t(code));
            }
            if (const int k = extraCells(SwitchInputCount + 1); k >= 0) {
                *error = QStringLiteral("CSV 第%1行：“%2”行只有 X1～X8 八栏，第%3栏多出了“%4”")
                             .arg(rec.line)
                             .arg(label)
                             .arg(k + 1)
                             .arg(rec.cells[k].trimmed());
                return false;
            }
            continue;
        }

        if (label == PortRowLabel) {
            if (portRowLine) {
                *error = QStringLiteral("CSV 第%1行：“%2”行出现了两次（第%3行）")
                             .arg(rec.line)
                             .arg(label)
                             .arg(portRowLine);
                return false;
            }
            portRowLine = rec.line;
            const QString cell =
                rec.cells.size() > 1 ? rec.cells[1].trimmed().toUpper() : QString();
            // The name is upper-cased before the check, so a lower-case port name is accepted and
            // stored in upper case.
            if (!cell.isEmpty()) {
                if (!isSettingsPortName(cell)) {
                    *error = QStringLiteral("CSV 第%1行：串口“%2”应为 COM1～COM18")
                                 .arg(rec.line)
                                 .arg(rec.cells[1].trimmed());
                    return false;
                }
                readPort = cell;
            }
            if (const int k = extraCells(2); k >= 0) {
                *error = QStringLiteral("CSV 第%1行：“%2”行只有一栏，第%3栏多出了“%4”")
                             .arg(rec.line)
                             .arg(label)
                             .arg(k + 1)
                             .arg(rec.cells[k].trimmed());
                return false;
            }
            continue;
        }

        // A line "L1".."L60".
        int row = -1;
        // The letter may be lower case, but the number must match its printed form. "L7" and "l7"
        // give row 6, while "L07" and "L+7" are refused.
        if (label.size() >= 2 && label.at(0).toUpper() == QLatin1Char('L')) {
            bool ok = false;
            const int n = label.mid(1).toInt(&ok);
            if (ok && n >= 1 && n <= RowCount && label.mid(1) == QString::number(n)) row = n - 1;
        }
        if (row < 0) {
            *error = QStringLiteral("CSV 第%1行：第一栏“%2”应为 L1～L60、“%3”或“%4”")
                         .arg(rec.line)
                         .arg(label, SwitchRowLabel, PortRowLabel);
            return false;
        }
        // Rows may come in any order and may be missing; a missing row keeps what the
        // default-constructed table holds.
        if (lineOfRow.contains(row)) {
            *error = QStringLiteral("CSV 第%1行：L%2 已经在第%3行出现过")
                         .arg(rec.line)
                         .arg(row + 1)
                         .arg(lineOfRow[row]);
            return false;
        }
        lineOfRow.insert(row, rec.line);

        for (int k = 1; k < rec.cells.size(); ++k) {
            const int field = k < fieldOfCell.size() ? fieldOfCell[k] : -1;
            const QString cell = rec.cells[k].trimmed();
            // A cell past the mapped header columns is allowed only when it is blank.
            if (field < 0) {
                if (cell.isEmpty()) continue;
                *error = QStringLiteral("CSV 第%1行（L%2）：第%3栏“%4”没有表头")
                             .arg(rec.line)
                             .arg(row + 1)
                             .arg(k + 1)
                             .arg(cell);
                return false;
            }
            if (field == SpareField) {
                if (cell.isEmpty()) continue;
                const std::optional<int> value =
                    row < SwitchInputCount ? std::nullopt : rawCode(cell);
                if (!value) {
                    *error =
                        row < SwitchInputCount
                            ? QStringLiteral(
                                  "CSV 第%1行（L%2）：“%3”栏在 L1～L8 中应空着，X1～X8 "
                                  "的开关类型写在“%4”行")
                                  .arg(rec.line)
                                  .arg(row + 1)
                                  .arg(SpareHeader, SwitchRowLabel)
                            : QStringLiteral("CSV 第%1行（L%2）：“%3”栏的“%4”应为 0～255 的整数")
                                  .arg(rec.line)
                                  .arg(row + 1)
                                  .arg(SpareHeader, cell);
                    return false;
                }
                read.setInputType(row, uint8_t(*value));
                continue;
            }
            const Column column = Column(field);
            const std::optional<int32_t> value = readCell(column, cell);
            if (!value) {
                *error = QStringLiteral("CSV 第%1行（L%2）：“%3”栏的“%4”不是该栏的值，应为%5")
                             .arg(rec.line)
                             .arg(row + 1)
                             .arg(fieldHeader(field), cell, allowedValues(column));
                return false;
            }
            // The value is stored at once so that lineInRange can read WorkMode and the other
            // values back from the table.
            read.set(column, row, *value);
        }
        // The range check runs only after every cell of the line is stored, and the first cell out
        // of range, scanning left to right, is reported.
        if (!lineInRange(rec, row, fieldOfCell, read, error)) return false;
    }

    *table = read;
    *port = readPort;
    return true;
}

}  // namespace timerctl
