/*
 * Converts between the stored table and the page's texts. leadingDecimal reads a decimal number at
 * a position. strictNumber and tenthRoundedDown accept only a text that is one number, for the
 * timer boxes; lenientNumber and loopCountFromText take any leading number. The item functions map
 * codes to list positions and back. showPage writes a page's lines and the switch types into a
 * VisiblePage, and storePage reads them back, writing only values that parse, so a box that does
 * not parse leaves its stored value untouched.
 */
#include "table/pagebinding.h"

#include <cmath>
#include <limits>

namespace timer {

namespace {

// Whole doubles up to 1e15 are exact and fit qint64, which numberText relies on when it prints
// them as integers.
constexpr double LenientLimit = 1e15;

bool isBlank(QChar c)
{
    // Any Unicode space counts, not only ASCII blanks.
    return c.isSpace();
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal number that starts at position i: an optional sign, digits and
// at most one decimal point, with at least one digit.
struct Leading {
    bool found = false;
    double value = 0;
    qsizetype end = 0;  // the position after the number
};

Leading leadingDecimal(QStringView text, qsizetype i)
{
    Leading out;
    const qsizetype start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qsizetype digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    // The point belongs to the number only when there is a digit before or after it: "5." and ".5"
    // are read whole, while "." alone and "+" alone find nothing.
    if (i < text.size() && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
            ++digits;
        }
        if (digits > 0) i = j;
    }
    if (digits == 0) return out;

    // toDouble takes neither "5." nor ".5" everywhere; hand it "5.0" and "0.5".
    QString number = text.mid(start, i - start).toString();
    if (number.endsWith(u'.')) number += u'0';
    const qsizetype point = number.indexOf(u'.');
    // A point with no digit before it gets a "0": "-.5" becomes "-0.5".
    if (point >= 0 && (point == 0 || !isDigit(number[point - 1]))) number.insert(point, u'0');
    bool ok = false;
    double value = number.toDouble(&ok);
    // A run of digits too long for a finite double becomes ±1e300, beyond every range the callers
    // accept or cap.
    if (!ok || !std::isfinite(value)) value = negative ? -1e300 : 1e300;  // too many digits
    out.found = true;
    out.value = value;
    out.end = i;
    return out;
}

qsizetype skipBlanks(QStringView text, qsizetype i)
{
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

// The whole text as one decimal number, blanks around it allowed.
std::optional<double> strictReal(const QString &text)
{
    const Leading number = leadingDecimal(text, skipBlanks(text, 0));
    // Anything other than blanks after the number rejects the text: "12 " passes, while "12a" and
    // "1e3" do not.
    if (!number.found || skipBlanks(text, number.end) != text.size()) return std::nullopt;
    return number.value;
}

}  // namespace

double roundHalfEven(double value)
{
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

std::optional<int> strictNumber(const QString &text)
{
    const std::optional<double> value = strictReal(text);
    if (!value) return std::nullopt;
    const double rounded = roundHalfEven(*value);
    // The negated test also turns away NaN. "-0.4" rounds to 0 and is accepted; "255.5" rounds to
    // 256 and is not.
    if (!(rounded >= 0 && rounded <= 255)) return std::nullopt;
    return int(rounded);
}

std::optional<int> tenthRoundedDown(const QString &text)
{
    const std::optional<double> value = strictReal(text);
    if (!value) return std::nullopt;
    // Dividing by ten is exact for whole tens, so 950 gives 95, never 94.999.
    const double tenth = std::floor(*value / 10.0);
    // Rounds down, so "955" gives 95; "-5" gives -1 and "2560" gives 256, and both are turned
    // away.
    if (!(tenth >= 0 && tenth <= 255)) return std::nullopt;
    return int(tenth);
}

double lenientNumber(const QString &text)
{
    const Leading number = leadingDecimal(text, skipBlanks(text, 0));
    if (!number.found) return 0;
    // Capped, not rejected: "1e20" is read as 1, and a run of twenty nines as 1e15.
    if (number.value > LenientLimit) return LenientLimit;
    if (number.value < -LenientLimit) return -LenientLimit;
    return number.value;
}

QString numberText(double value)
{
    if (value == 0) return QStringLiteral("0");  // also -0
    if (value == std::trunc(value) && std::fabs(value) <= LenientLimit)
        return QString::number(qint64(value));
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Tiny fractions: written out in full, so that reading them again
        // gives the same number and not the digits before the exponent.
        text = QString::number(value, 'f', 15);
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
        // 0.00001 gives "1e-05" above and "0.00001" here; a negative value that is zero at fifteen
        // places would read "-0" and is written "0".
        if (text == QLatin1String("-0")) text = QStringLiteral("0");
    }
    return text;
}

int itemNumber(const QString &text)
{
    // The one or two characters after the item's letter: "X12" gives 12 and "L7" gives 7; a text
    // with no digit there gives 0.
    return int(std::trunc(lenientNumber(text.mid(1, 2))));
}

std::optional<int32_t> loopCountFromText(const QString &text)
{
    const double value = roundHalfEven(lenientNumber(text));
    // lenientNumber's cap lies far beyond int32, so this check decides: "5000000000" gives
    // nothing, "1.5" gives 2 and "abc" gives 0.
    if (value < double(std::numeric_limits<int32_t>::min()) ||
        value > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(value);
}

int signalCodeFromText(const QString &text)
{
    const int n = itemNumber(text);
    // L items are lines, offset by 20: "L5" gives 25 and "X5" gives 5.
    return text.startsWith(u'L') ? n + 20 : n;
}

// ---- list boxes ------------------------------------------------------------

const QStringList &columnItems(Column c)
{
    switch (c) {
        case Input1:
        case Input2:
        case StopSource:
            return signalItems();
        case TriggerRow:
        case StartRow:
        case AbortRow:
            return lineItems();
        case OutputPort:
            return outputItems();
        case Logic:
            return logicItems();
        case WorkMode:
            return workModeItems();
        default: {
            static const QStringList none;
            return none;
        }
    }
}

int itemIndex(Column c, int32_t code)
{
    switch (c) {
        case Input1:
        case Input2:
        case StopSource:
            if (code == SignalCode::None || SignalCode::isInput(code)) return code;
            // Codes 17..20 name no item and give -1; L1 (code 21) sits at index 17, right after
            // X16 at 16.
            if (SignalCode::isLine(code)) return code - 4;  // "L1" follows "X16"
            return -1;
        case TriggerRow:
        case StartRow:
        case AbortRow:
        case OutputPort:
        case Logic:
        case WorkMode:
            // In these lists the code is the item index itself.
            return isValidCode(c, code) ? code : -1;
        default:
            return -1;
    }
}

Choice choiceFor(Column c, int32_t code)
{
    const int index = itemIndex(c, code);
    if (index < 0) return Choice::none();
    return Choice{index, columnItems(c).at(index)};
}

Choice switchTypeChoice(int code)
{
    // Switch type codes are positions in switchTypeItems; a code outside them gives an unselected
    // choice.
    if (code < 0 || code >= switchTypeItems().size()) return Choice::none();
    return Choice{code, switchTypeItems().at(code)};
}

std::optional<int32_t> codeFromChoice(Column c, const Choice &choice)
{
    if (!choice.selected()) return std::nullopt;
    switch (c) {
        case Input1:
        case Input2:
        case StopSource:
            return signalCodeFromText(choice.text);
        case TriggerRow:
        case StartRow:
        case AbortRow:
        case OutputPort:
            return itemNumber(choice.text);
        case Logic:
            // Any selected Logic text other than "OR" stores 1.
            return choice.text == QLatin1String("OR") ? 0 : 1;
        case WorkMode: {
            const int code = workModeFromText(choice.text);
            // An unknown mode text stores nothing and leaves the table's value.
            if (code < 0) return std::nullopt;
            return code;
        }
        default:
            return std::nullopt;
    }
}

// ---- the visible page --------------------------------------------------------

bool VisibleLine::operator==(const VisibleLine &o) const
{
    return powerOn == o.powerOn && lists == o.lists && timers == o.timers &&
           loopCount == o.loopCount && lineNumber == o.lineNumber;
}

bool VisiblePage::operator==(const VisiblePage &o) const
{
    return lines == o.lines && switchTypes == o.switchTypes && pageNumber == o.pageNumber;
}

VisiblePage startUpPage()
{
    VisiblePage page;
    for (int s = 0; s < SlotCount; ++s) {
        VisibleLine &line = page.lines[s];
        // The start-up page has zero in every timer, loop count 1, Logic on OR, line numbers from
        // 1 and every switch type F.
        line.timers.fill(QStringLiteral("0"));
        line.loopCount = QStringLiteral("1");
        line.list(Logic) = choiceFor(Logic, 0);
        line.lineNumber = QString::number(s + 1);
    }
    page.switchTypes.fill(switchTypeChoice(SwitchLeadingEdge));
    page.pageNumber = QStringLiteral("1");
    return page;
}

void storePage(const VisiblePage &page, int curPage, ProgramTable &table)
{
    Q_ASSERT(curPage >= 0 && curPage < PageCount);
    for (int s = 0; s < SlotCount; ++s) {
        const int r = ProgramRow::fromPageSlot(curPage, s).r;
        const VisibleLine &line = page.lines[s];
        for (int f = 0; f < 8; ++f) {
            const std::optional<int> value =
                isTenMsBox(f) ? tenthRoundedDown(line.timers[f]) : strictNumber(line.timers[f]);
            if (value) table.set(timerColumn(f), r, *value);
        }
    }
    for (int s = 0; s < SlotCount; ++s) {
        const int r = ProgramRow::fromPageSlot(curPage, s).r;
        const VisibleLine &line = page.lines[s];
        for (Column c : ListColumns)
            if (const std::optional<int32_t> code = codeFromChoice(c, line.list(c)))
                table.set(c, r, *code);
        // Other is shown for a stored value that is neither 0 nor 1. It writes nothing back, so
        // that value survives a show and a store.
        if (line.powerOn != Tick::Other)
            table.set(PowerOnStart, r, line.powerOn == Tick::Ticked ? 1 : 0);
        if (const std::optional<int32_t> loops = loopCountFromText(line.loopCount))
            table.set(LoopCount, r, *loops);
    }
    for (int k = 0; k < SwitchInputCount; ++k) {
        const Choice &box = page.switchTypes[k];
        if (!box.selected()) continue;
        const int code = switchTypeFromText(box.text);
        // An unselected or unknown switch type text keeps the stored type.
        if (code >= 0) table.setInputType(k, uint8_t(code));
    }
}

void showPage(const ProgramTable &table, int curPage, VisiblePage &page)
{
    Q_ASSERT(curPage >= 0 && curPage < PageCount);
    for (int s = 0; s < SlotCount; ++s) {
        const int r = ProgramRow::fromPageSlot(curPage, s).r;
        VisibleLine &line = page.lines[s];
        for (int f = 0; f < 8; ++f) {
            const int32_t value = table.get(timerColumn(f), r);
            // The ten-ms columns show milliseconds: stored 95 shows "950", which tenthRoundedDown
            // reads back as 95.
            line.timers[f] = QString::number(isTenMsBox(f) ? value * 10 : value);
        }
        for (Column c : ListColumns) line.list(c) = choiceFor(c, table.get(c, r));
        const int32_t powerOn = table.get(PowerOnStart, r);
        line.powerOn = powerOn == 0 ? Tick::Cleared : powerOn == 1 ? Tick::Ticked : Tick::Other;
        line.loopCount = QString::number(table.get(LoopCount, r));
        line.lineNumber = QString::number(r + 1);
    }
    page.pageNumber = QString::number(curPage + 1);
    for (int k = 0; k < SwitchInputCount; ++k)
        page.switchTypes[k] = switchTypeChoice(table.inputType(k));
}

}  // namespace timer
