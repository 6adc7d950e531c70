#include "files/savedwork.h"

#include "files/settingsfile.h"

namespace timer {

QByteArray SavedWork::text(const ProgramTable &table, const QString &port)
{
    // The text of a settings file holds every value a save keeps, and only those.
    return settingsPlainText(table, port);
}

void SavedWork::mark(const ProgramTable &table, const QString &port)
{
    m_text = text(table, port);
}

bool SavedWork::differs(const ProgramTable &table, const QString &port) const
{
    return text(table, port) != m_text;
}

}  // namespace timer
