/*
 * Measures text in terminal cells and lays out a TextTable as plain text. The add methods only
 * append; all sizing happens in render. render sizes each column to its widest header or cell and
 * sets the gaps between columns. It then widens grouped columns whose caption is wider than they
 * are. Last it writes the caption line, if any groups exist, then the header row and the data
 * rows, each with trailing blanks removed.
 */
#include "sheet/textlayout.h"

#include <algorithm>

namespace timer {

namespace {

// Takes a whole code point, so a character beyond U+FFFF is judged once and not as two UTF-16
// halves.
bool isWide(char32_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) ||
           (u >= 0x3041 && u <= 0x33FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

// Diacritical marks, zero-width spaces and joiners, and variation selectors; these take no cell.
bool isCombining(char32_t u)
{
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x200B && u <= 0x200F) ||
           (u >= 0xFE00 && u <= 0xFE0F);
}

QString rightTrimmed(QString line)
{
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    return line;
}

}  // namespace

int displayWidth(const QString &text)
{
    int width = 0;
    // toUcs4 makes U+20000 count as one wide character, 2 cells, not as two surrogates.
    for (char32_t u : text.toUcs4()) {
        if (isCombining(u)) continue;
        width += isWide(u) ? 2 : 1;
    }
    return width;
}

QString padded(const QString &text, int width, bool alignRight)
{
    const int fill = width - displayWidth(text);
    // A text at or over the width comes back unpadded, so it would push later columns; render
    // measures every cell first to avoid that.
    if (fill <= 0) return text;
    const QString blanks(fill, QLatin1Char(' '));
    return alignRight ? blanks + text : text + blanks;
}

void TextTable::addColumn(const QString &header, bool alignRight)
{
    m_columns << ColumnDef{header, alignRight};
}

void TextTable::addGroup(const QString &caption, int first, int count)
{
    m_groups << Group{caption, first, count};
}

void TextTable::addRow(const QStringList &cells)
{
    m_rows << cells;
}

QString TextTable::render() const
{
    // A row shorter than the columns gets empty cells. Cells beyond the last column are never
    // measured or printed.
    const int n = int(m_columns.size());
    QList<int> width(n, 0);
    for (int c = 0; c < n; ++c) {
        width[c] = displayWidth(m_columns[c].header);
        for (const QStringList &row : m_rows)
            if (c < row.size()) width[c] = std::max(width[c], displayWidth(row[c]));
    }

    // Two blanks where a group begins or ends, one blank elsewhere.
    QList<int> gap(n, 1);
    // gap[c] is the blanks written before column c, so the first column starts at 0.
    if (n > 0) gap[0] = 0;
    for (const Group &g : m_groups) {
        // A group starting at column 0 keeps gap 0, and a group ending at the last column changes
        // nothing after it.
        if (g.first > 0 && g.first < n) gap[g.first] = 2;
        if (g.first + g.count < n) gap[g.first + g.count] = 2;
    }

    const auto start = [&](int c) {
        int x = 0;
        // Left edge of column c. For widths 3, 2 and gaps 0, 1, 2, start(2) = (3+1) + (2+2) = 8.
        for (int k = 0; k < c; ++k) x += width[k] + gap[k + 1];
        return x;
    };
    // A caption wider than its columns widens them evenly.
    for (const Group &g : m_groups) {
        // Empty groups and groups running past the last column are skipped, here and in the
        // caption line.
        if (g.count <= 0 || g.first + g.count > n) continue;
        const int last = g.first + g.count - 1;
        const int span = start(last) + width[last] - start(g.first);
        const int extra = displayWidth(g.caption) - span;
        for (int k = 0; extra > 0 && k < g.count; ++k)
            width[g.first + k] += extra / g.count + (k < extra % g.count ? 1 : 0);
    }

    QString out;
    if (!m_groups.isEmpty()) {
        QString line;
        for (const Group &g : m_groups) {
            if (g.count <= 0 || g.first + g.count > n) continue;
            const int last = g.first + g.count - 1;
            const int x = start(g.first);
            const int span = start(last) + width[last] - x;
            // Centres the caption, rounding down: a span of 10 and a caption of 4 give lead 3.
            const int lead = std::max(0, (span - displayWidth(g.caption)) / 2);
            // If an earlier caption already reaches past x+lead, padded adds nothing and this
            // caption follows it directly.
            line = padded(line, x + lead) + g.caption;
        }
        out += rightTrimmed(line) + QLatin1Char('\n');
    }

    const auto renderRow = [&](const QStringList &cells, bool header) {
        QString line;
        for (int c = 0; c < n; ++c) {
            const QString cell = c < cells.size() ? cells[c] : QString();
            line += QString(gap[c], QLatin1Char(' '));
            // Header cells are always left aligned; only data cells follow alignRight.
            line += padded(cell, width[c], !header && m_columns[c].alignRight);
        }
        return rightTrimmed(line) + QLatin1Char('\n');
    };
    QStringList headers;
    for (const ColumnDef &def : m_columns) headers << def.header;
    out += renderRow(headers, true);
    for (const QStringList &row : m_rows) out += renderRow(row, false);
    return out;
}

}  // namespace timer
