/*
 * Lists the fields in which two programs differ, one readable "what：from → to" line each. The
 * order is each line's columns, then its InputTypes entry past the switch types, then the switch
 * types of X1..X8 and the port. Column values go through shownValue and switch types through
 * switchTypeText, with "#n" where no text exists.
 */
#include "programdiff.h"

#include "table/columnranges.h"

namespace timerctl {

using namespace timer;

namespace {

QString change(const QString &what, const QString &from, const QString &to)
{
    // Joins the label and both values with a full-width colon and an arrow, for example "L5 延时秒：5
    // → 7".
    return QStringLiteral("%1：%2 → %3").arg(what, from, to);
}

QString switchTypeShown(int code)
{
    const QString text = switchTypeText(code);
    // A null text means the code has no list item, so it is shown by number, for example "#9" for
    // such a code 9.
    return text.isNull() ? QStringLiteral("#%1").arg(code) : text;
}

}  // namespace

QStringList programDifferences(const ProgramTable &from, const QString &fromPort,
                               const ProgramTable &to, const QString &toPort)
{
    QStringList lines;
    for (int r = 0; r < RowCount; ++r) {
        // The prefix keeps its trailing blank so that it reads "L1 开机" for r = 0.
        const QString line = QStringLiteral("L%1 ").arg(r + 1);
        for (int c = 0; c < ColumnCount; ++c) {
            const int32_t a = from.get(Column(c), r);
            const int32_t b = to.get(Column(c), r);
            if (a != b)
                lines << change(line + columnTitle(Column(c)), shownValue(Column(c), a),
                                shownValue(Column(c), b));
        }
        // Entries 0..7 are the switch types, compared below.
        if (r >= SwitchInputCount && from.inputType(r) != to.inputType(r))
            lines << change(line + QStringLiteral("备用"), QString::number(from.inputType(r)),
                            QString::number(to.inputType(r)));
    }
    // Switch types are listed after all line rows so that their changes appear once, as X1..X8,
    // and not inside L1..L8.
    for (int k = 0; k < SwitchInputCount; ++k)
        if (from.inputType(k) != to.inputType(k))
            lines << change(QStringLiteral("X%1 开关类型").arg(k + 1),
                            switchTypeShown(from.inputType(k)), switchTypeShown(to.inputType(k)));
    if (fromPort != toPort) lines << change(QStringLiteral("串口"), fromPort, toPort);
    return lines;
}

}  // namespace timerctl
