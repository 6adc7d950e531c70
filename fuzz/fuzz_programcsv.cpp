// libFuzzer target for timerctl's CSV reader: any bytes as an imported CSV.
// The reader must never crash, must hand out nothing when it refuses the
// input, must say why in a message of bounded length, and whatever it accepts
// must export and read back to the same table and port, and export again to
// the same bytes.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "programcsv.h"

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
    // timerctl refuses larger input before it reaches the reader.
    if (size > size_t(timerctl::MaxCsvBytes)) return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const ProgramTable before = markedTable();
    const QString portBefore = QStringLiteral("unchanged");

    ProgramTable table = before;
    QString port = portBefore;
    QString error;
    if (!timerctl::readProgramCsv(bytes, &table, &port, &error)) {
        if (table != before || port != portBefore) std::abort();
        if (error.isEmpty()) std::abort();
        // A message quotes at most a cell, and a cell is bounded.
        if (error.size() > 4 * timerctl::MaxCsvCellChars + 400) std::abort();
        return 0;
    }
    const QByteArray exported = timerctl::programCsv(table, port);
    ProgramTable reread;
    QString rereadPort;
    if (!timerctl::readProgramCsv(exported, &reread, &rereadPort, &error)) std::abort();
    if (reread != table || rereadPort != port) std::abort();
    if (timerctl::programCsv(reread, rereadPort) != exported) std::abort();
    return 0;
}
