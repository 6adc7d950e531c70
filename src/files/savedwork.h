#pragma once
// The one rule of unsaved work.
//
// The work is what a save would write: the table with the visible page's
// boxes stored into it (the switch types of X1..X8 included, in InputTypes)
// and the port. It counts as unsaved when it differs from what was last saved,
// opened or cleared, or from the start-up state before any of those. The
// window asks before closing when this says so or its Modified flag is set;
// the copy of unsaved work (files/recovery.h) is kept by the same rule.

#include <QByteArray>
#include <QString>

#include "table/programtable.h"

namespace timer {

class SavedWork {
public:
    // This work is now saved (or opened, or cleared, or the start-up state).
    void mark(const ProgramTable &table, const QString &port);
    // Whether this work differs from what was marked last. Before any mark it
    // is compared with an empty table on COM1.
    bool differs(const ProgramTable &table, const QString &port) const;

private:
    static QByteArray text(const ProgramTable &table, const QString &port);
    QByteArray m_text = text(ProgramTable(), QStringLiteral("COM1"));
};

}  // namespace timer
