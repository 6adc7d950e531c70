/*
 * Turns a program table and port into the settings text and back: settingsPlainText writes every
 * row's numbers in Layout order plus the port line, settingsFileContent scrambles that text, and
 * readSettingsContent strips line breaks, unscrambles and hands the text to parseSettingsText,
 * which checks each line against Layout and its column's range. A failed parse yields a
 * SettingsProblem whose description() names the line through settingsLineName. SaveSettingsJob and
 * LoadSettingsJob wrap these around writeFileAtomically and readRegularFile, map FileError kinds
 * to their own Error codes and keep the texts for messages.
 */
#include "files/settingsfile.h"

#include <limits>

#include "files/safefile.h"
#include "files/scrambler.h"
#include "table/displaytext.h"

namespace timer {

namespace {

// Ports COM1 to COM18 are accepted; the same count appears in every port message.
constexpr int PortCount = 18;

// The 20 lines of a row, in file order.
constexpr SettingsField col(Column c)
{
    return SettingsField{false, c};
}
constexpr SettingsField inputTypeEntry()
{
    return SettingsField{true, PowerOnStart};
}

const std::array<SettingsField, SettingsLinesPerRow> Layout{{
    col(DelayHour), col(DelayMin),   col(DelaySec),    col(DelayTenMs),   col(OutHour),
    col(OutMin),    col(OutSec),     col(OutTenMs),    col(PowerOnStart), col(Input1),
    col(Input2),    col(Logic),      inputTypeEntry(), col(StopSource),   col(LoopCount),
    col(WorkMode),  col(OutputPort), col(TriggerRow),  col(StartRow),     col(AbortRow),
}};

// What a line holds, as the operator knows the column.
QString columnName(const SettingsField &field)
{
    switch (field.column) {
        case DelayHour:
            return QStringLiteral("延时定时器的时");
        case DelayMin:
            return QStringLiteral("延时定时器的分");
        case DelaySec:
            return QStringLiteral("延时定时器的秒");
        case DelayTenMs:
            return QStringLiteral("延时定时器的毫秒");
        case OutHour:
            return QStringLiteral("输出定时器的时");
        case OutMin:
            return QStringLiteral("输出定时器的分");
        case OutSec:
            return QStringLiteral("输出定时器的秒");
        case OutTenMs:
            return QStringLiteral("输出定时器的毫秒");
        case PowerOnStart:
            return QStringLiteral("开机");
        case Input1:
            return QStringLiteral("输入1");
        case Input2:
            return QStringLiteral("输入2");
        case Logic:
            return QStringLiteral("逻辑");
        case StopSource:
            return QStringLiteral("停止");
        case LoopCount:
            return QStringLiteral("循环次数");
        case WorkMode:
            return QStringLiteral("工作模式");
        case OutputPort:
            return QStringLiteral("输出");
        case TriggerRow:
            return QStringLiteral("触发");
        case StartRow:
            return QStringLiteral("启动");
        case AbortRow:
            return QStringLiteral("中止");
    }
    // Reached for a column outside the switch, which then shows as an empty name.
    return QString();
}

bool isLoopCountLine(int line)
{
    // The port line and anything outside 1..1200 never counts as a loop count line, so its range
    // message uses 0～255.
    if (line < 1 || line >= SettingsPortLine) return false;
    const SettingsField &f = Layout[(line - 1) % SettingsLinesPerRow];
    return !f.inputType && f.column == LoopCount;
}

// The line's text when it can be shown in a message: printable ASCII, short.
QString showable(const QByteArray &text)
{
    // Empty, longer than 24 bytes, or holding any control or non-ASCII byte gives an empty result,
    // and the message then leaves the value out.
    if (text.isEmpty() || text.size() > 24) return QString();
    for (char ch : text)
        if (uchar(ch) < 0x20 || uchar(ch) > 0x7E) return QString();
    return QString::fromLatin1(text);
}

void appendNumber(QByteArray &out, int32_t value)
{
    // " N " for 0 or more, "-N " below 0.
    char digits[12];
    int n = 0;
    // Widened to 64 bits so that negating the lowest int32 value cannot overflow; its 10 digits
    // fit the 12-byte buffer.
    int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    // The do-while writes one digit for 0, so 0 becomes " 0 \r\n" and -3 becomes "-3 \r\n".
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    out.append(negative ? '-' : ' ');
    while (n > 0) out.append(digits[--n]);
    out.append(" \r\n", 3);
}

enum class NumberRead { Ok, NotANumber, OutOfRange };

// Strict integer: spaces around it, an optional minus sign, at least one digit.
NumberRead readNumber(const char *begin, const char *end, int64_t min, int64_t max, int64_t *out)
{
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    bool negative = false;
    if (begin < end && *begin == '-') {
        negative = true;
        ++begin;
    }
    // An empty line, spaces only or a lone "-" is NotANumber rather than 0.
    if (begin == end) return NumberRead::NotANumber;
    int64_t value = 0;
    bool tooLarge = false;
    for (const char *p = begin; p < end; ++p) {
        // Checked even after the value grew too large, so "99999999999999x" is NotANumber, not
        // OutOfRange; "+5", "1 2" and a tab are refused here too.
        if (*p < '0' || *p > '9') return NumberRead::NotANumber;
        if (!tooLarge) {
            value = value * 10 + (*p - '0');
            // Digits stop being added above 2^40, which keeps value far from int64 overflow while
            // the line is still reported OutOfRange.
            if (value > int64_t(1) << 40) tooLarge = true;  // far outside every range
        }
    }
    if (negative) value = -value;
    // A minus sign on a 0..255 column, as in "-1", ends here as OutOfRange; "-0" reads as 0.
    if (tooLarge || value < min || value > max) return NumberRead::OutOfRange;
    *out = value;
    return NumberRead::Ok;
}

QString notSettingsHint(int line)
{
    return line <= 1 ? QStringLiteral("，该文件可能不是本程序保存的设置文件（未加密或已损坏）")
                     : QString();
}

}  // namespace

const std::array<SettingsField, SettingsLinesPerRow> &rowLayout()
{
    return Layout;
}

bool isSettingsPortName(const QString &text)
{
    // Only 4 or 5 characters can match, so anything past "COM99" is refused before parsing.
    if (!text.startsWith(QLatin1String("COM")) || text.size() < 4 || text.size() > 5) return false;
    if (text.at(3) == QLatin1Char('0')) return false;  // no leading zero: "COM01" is no entry
    bool ok = false;
    const int n = QStringView(text).mid(3).toInt(&ok);
    // The round trip through "COM%1" refuses texts toInt still accepts, such as "COM+1", which
    // reads as 1 but prints back as "COM1"; "COM19" fails the range.
    return ok && n >= 1 && n <= PortCount && text == QStringLiteral("COM%1").arg(n);
}

QByteArray settingsPlainText(const ProgramTable &table, const QString &port)
{
    QByteArray out;
    // About 7 bytes per number line plus the port line; only a capacity hint.
    out.reserve(RowCount * SettingsLinesPerRow * 7 + 16);
    for (int r = 0; r < RowCount; ++r) {
        for (const SettingsField &f : Layout)
            appendNumber(out, f.inputType ? int32_t(table.inputType(r)) : table.get(f.column, r));
    }
    // The port is not checked here; SaveSettingsJob::start validates it before writing, while
    // SavedWork compares texts with whatever port it is given.
    out.append(port.toLatin1());
    out.append("\r\n", 2);
    return out;
}

QByteArray settingsFileContent(const ProgramTable &table, const QString &port)
{
    // Encode takes the depth by reference and may normalise it, so a local copy is passed rather
    // than the constant.
    int16_t depth = SettingsFileDepth;
    return dsEncrypt().Encode(settingsPlainText(table, port), depth);
}

QString settingsLineName(int line)
{
    if (line == SettingsPortLine) return QStringLiteral("第%1行（串口）").arg(line);
    if (line < 1 || line > SettingsPortLine) return QStringLiteral("第%1行").arg(line);
    const int row = (line - 1) / SettingsLinesPerRow;
    const SettingsField &field = Layout[(line - 1) % SettingsLinesPerRow];
    if (field.inputType && row < SwitchInputCount)
        return QStringLiteral("第%1行（X%2的开关类型）").arg(line).arg(row + 1);
    return QStringLiteral("第%1行（L%2的%3）")
        .arg(line)
        .arg(row + 1)
        .arg(field.inputType ? QStringLiteral("备用项") : columnName(field));
}

QString SettingsProblem::description() const
{
    const QString shown = showable(text);
    switch (kind) {
        case None:
            return QString();
        case TooFewLines:
            if (line <= 1) return QStringLiteral("文件是空的") + notSettingsHint(line);
            return QStringLiteral("文件只有%1行，应有%2行，缺少%3")
                .arg(line - 1)
                .arg(SettingsLineCount)
                .arg(settingsLineName(line));
        case NotANumber:
            if (text.isEmpty())
                return settingsLineName(line) + QStringLiteral("是空行，应为整数") +
                       notSettingsHint(line);
            return settingsLineName(line) + QStringLiteral("不是整数") +
                   (shown.isEmpty() ? QString() : QStringLiteral("：“%1”").arg(shown)) +
                   notSettingsHint(line);
        case OutOfRange: {
            const QString range = isLoopCountLine(line) ? QStringLiteral("-2147483648～2147483647")
                                                        : QStringLiteral("0～255");
            const QString value = shown.trimmed();
            return settingsLineName(line) +
                   (value.isEmpty() ? QStringLiteral("的数值")
                                    : QStringLiteral("的数值%1").arg(value)) +
                   QStringLiteral("超出范围%1").arg(range) + notSettingsHint(line);
        }
        case UnknownPort:
            // The port line is shown as found, control characters escaped.
            if (text.isEmpty())
                return settingsLineName(line) +
                       QStringLiteral("是空行，应为COM1～COM%1中的串口").arg(PortCount);
            return settingsLineName(line) +
                   QStringLiteral("“%1”").arg(escapedForMessage(text, 24)) +
                   QStringLiteral("不是COM1～COM%1中的串口").arg(PortCount);
    }
    return QString();
}

SettingsProblem parseSettingsText(const QByteArray &plain, ProgramTable *table, QString *port)
{
    ProgramTable read;
    const char *const data = plain.constData();
    const qsizetype size = plain.size();
    qsizetype pos = 0;

    // At most 64 bytes of the offending line are kept for the message.
    auto problem = [](SettingsProblem::Kind kind, int line, const char *b, const char *e) {
        SettingsProblem p;
        p.kind = kind;
        p.line = line;
        p.text = QByteArray(b, qMin<qsizetype>(e - b, 64));
        return p;
    };

    for (int line = 1; line <= SettingsLineCount; ++line) {
        // A text whose last full line ends in CR LF leaves pos at size, so the next line is
        // reported missing, not empty.
        if (pos >= size) return problem(SettingsProblem::TooFewLines, line, data, data);
        // Lines split only at a CR LF pair; a lone CR or LF stays inside the line and makes it
        // NotANumber.
        const qsizetype cr = plain.indexOf("\r\n", pos);
        // A last line without CR LF runs to the end of the text and still counts.
        const qsizetype lineEnd = cr < 0 ? size : cr;
        const char *b = data + pos;
        const char *e = data + lineEnd;
        pos = cr < 0 ? size : cr + 2;

        if (line == SettingsPortLine) {
            const QString text = QString::fromLatin1(b, e - b);
            if (!isSettingsPortName(text)) return problem(SettingsProblem::UnknownPort, line, b, e);
            *table = read;
            *port = text;
            return SettingsProblem{};
        }

        const int row = (line - 1) / SettingsLinesPerRow;
        const SettingsField &f = Layout[(line - 1) % SettingsLinesPerRow];
        const bool loop = !f.inputType && f.column == LoopCount;
        int64_t value = 0;
        switch (readNumber(b, e, loop ? std::numeric_limits<int32_t>::min() : 0,
                           loop ? std::numeric_limits<int32_t>::max() : 255, &value)) {
            case NumberRead::NotANumber:
                return problem(SettingsProblem::NotANumber, line, b, e);
            case NumberRead::OutOfRange:
                return problem(SettingsProblem::OutOfRange, line, b, e);
            case NumberRead::Ok:
                break;
        }
        // The range check above already held input types to 0..255, so the cast to uint8_t keeps
        // the value.
        if (f.inputType)
            read.setInputType(row, uint8_t(value));
        else
            read.set(f.column, row, int32_t(value));
    }
    return SettingsProblem{};  // not reached: the port line returns
}

SettingsProblem readSettingsContent(const QByteArray &stored, ProgramTable *table, QString *port)
{
    QByteArray joined = stored;
    // Plain CR (13) and LF (10) scramble at depth 100 to 113 and 110, so no byte of a stored file
    // is a line break and dropping them loses nothing of the text.
    joined.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    int16_t depth = SettingsFileDepth;
    return parseSettingsText(dsEncrypt().Decode(joined, depth), table, port);
}

// ---- SaveSettingsJob --------------------------------------------------------

void SaveSettingsJob::fail(Error error, const QString &text, const QString &systemText)
{
    m_error = error;
    m_errorString = text;
    m_systemErrorString = systemText;
}

bool SaveSettingsJob::start()
{
    // Results of an earlier start() are cleared, so one job can be run again.
    m_error = NoError;
    m_errorString.clear();
    m_systemErrorString.clear();

    // The port is checked before the file is touched, so a bad port writes nothing.
    if (!isSettingsPortName(m_port)) {
        fail(InvalidPort,
             m_port.isEmpty() ? QStringLiteral("没有选择串口")
                              : QStringLiteral("串口“%1”不是COM1～COM%2中的串口")
                                    .arg(escapedForMessage(m_port), QString::number(PortCount)),
             QString());
        return false;
    }

    FileError error;
    if (!writeFileAtomically(m_fileName, settingsFileContent(m_table, m_port), &error)) {
        // WriteFailed and ReplaceFailed have their own codes; every other kind, such as
        // CreateFailed, AccessDenied or a target that is a folder, is reported as CreateError.
        switch (error.kind) {
            case FileError::WriteFailed:
                fail(WriteError, error.text, error.systemText);
                break;
            case FileError::ReplaceFailed:
                fail(CommitError, error.text, error.systemText);
                break;
            default:
                fail(CreateError, error.text, error.systemText);
                break;
        }
        return false;
    }
    return true;
}

// ---- LoadSettingsJob --------------------------------------------------------

void LoadSettingsJob::fail(Error error, const QString &text, const QString &systemText)
{
    m_error = error;
    m_errorString = text;
    m_systemErrorString = systemText;
}

bool LoadSettingsJob::start()
{
    m_error = NoError;
    m_problem = SettingsProblem{};
    m_errorString.clear();
    m_systemErrorString.clear();

    QByteArray content;
    FileError error;
    // Up to MaxReadSize + 1 bytes come back, so a size above MaxReadSize shows the file is larger.
    if (!readRegularFile(m_fileName, MaxReadSize, &content, &error)) {
        // Only NotFound becomes FileMissing; a folder, a device or a denied permission is
        // ReadError.
        fail(error.kind == FileError::NotFound ? FileMissing : ReadError, error.text,
             error.systemText);
        return false;
    }

    const bool cut = content.size() > MaxReadSize;
    ProgramTable table;
    QString port;
    const SettingsProblem problem =
        readSettingsContent(cut ? content.left(MaxReadSize) : content, &table, &port);
    if (!problem.ok()) {
        // The problem is kept for FileTooLarge as well, though the message then names only the
        // size.
        m_problem = problem;
        if (cut)  // far too large for a settings file, and no settings in front
            fail(FileTooLarge, QStringLiteral("文件过大，不是本程序保存的设置文件"));
        else
            fail(ContentError, problem.description());
        return false;
    }
    // The job's table and port change only on success.
    m_table = table;
    m_port = port;
    return true;
}

}  // namespace timer
