// libFuzzer target for the settings file reader: any bytes as the content of
// a stored file. The reader must never crash, must hand out nothing when it
// refuses a file, must name a line 1..1201 when it does, and whatever it
// accepts must write back and read again to the same table and port.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "files/settingsfile.h"

using namespace timer;

namespace {
ProgramTable markedTable()
{
    ProgramTable t;
    t.set(WorkMode, 7, ModePulse);
    t.set(LoopCount, 59, -3);
    t.setInputType(2, SwitchLow);
    return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stored =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const ProgramTable before = markedTable();
    const QString portBefore = QStringLiteral("unchanged");

    ProgramTable table = before;
    QString port = portBefore;
    const SettingsProblem problem = readSettingsContent(stored, &table, &port);
    if (!problem.ok()) {
        if (table != before || port != portBefore) std::abort();
        if (problem.line < 1 || problem.line > SettingsLineCount) std::abort();
        if (problem.description().isEmpty()) std::abort();
        return 0;
    }
    if (!isSettingsPortName(port)) std::abort();

    const QByteArray again = settingsFileContent(table, port);
    if (again.contains('\r') || again.contains('\n')) std::abort();
    ProgramTable reread;
    QString rereadPort;
    if (!readSettingsContent(again, &reread, &rereadPort).ok()) std::abort();
    if (reread != table || rereadPort != port) std::abort();
    return 0;
}
