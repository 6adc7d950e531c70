#pragma once
// Plain-text tables for a terminal: columns are sized by what a terminal
// shows, where a Chinese character takes two cells and a Latin one cell.

#include <QList>
#include <QString>
#include <QStringList>

namespace timer {

// The cells a text takes on a terminal: 2 for East Asian wide and full-width
// characters, 0 for combining marks, 1 for anything else.
int displayWidth(const QString &text);

// The text padded with blanks to `width` cells, on the right (left aligned)
// or on the left (right aligned). A wider text is returned as it is.
QString padded(const QString &text, int width, bool alignRight = false);

// A table of text cells with one header row and, optionally, a row of group
// captions standing over runs of columns (like the frames of the window).
class TextTable {
public:
    void addColumn(const QString &header, bool alignRight = false);
    // A caption over `count` columns starting at `first`.
    void addGroup(const QString &caption, int first, int count);
    void addRow(const QStringList &cells);

    // Columns one blank apart, groups two blanks apart; no trailing blanks.
    QString render() const;

private:
    struct ColumnDef {
        QString header;
        bool alignRight = false;
    };
    struct Group {
        QString caption;
        int first = 0;
        int count = 0;
    };
    QList<ColumnDef> m_columns;
    QList<Group> m_groups;
    QList<QStringList> m_rows;
};

}  // namespace timer
