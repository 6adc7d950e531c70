/*
 * Writes outside text so it may be shown: escaped walks the text by code point, spells each point
 * isUnsafeForDisplay picks by way of code, may keep "\n", and cuts after maxChars points with "…".
 * The public functions only choose the limit and the line-end rule. The byte version decodes UTF-8
 * first; when the bytes do not round-trip, it spells every byte outside printable ASCII as \xNN
 * before the same pass.
 */
#include "table/displaytext.h"

#include <QDir>
#include <QStringDecoder>

namespace timer {

bool isUnsafeForDisplay(char32_t u)
{
    // A surrogate only arrives here alone, since escaped joins a valid high/low pair before the
    // test.
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)  // C0, DEL, C1
           || u == 0x061C                                    // Arabic letter mark
           || u == 0x200E || u == 0x200F                     // left-to-right, right-to-left mark
           || u == 0x2028 || u == 0x2029                     // line and paragraph separator
           || (u >= 0x202A && u <= 0x202E)                   // embeddings and overrides
           || (u >= 0x2066 && u <= 0x2069)                   // isolates
           || (u >= 0xD800 && u <= 0xDFFF);                  // a surrogate without its pair
}

namespace {

QString code(char32_t u)
{
    switch (u) {
        case U'\n':
            return QStringLiteral("\\n");
        case U'\r':
            return QStringLiteral("\\r");
        case U'\t':
            return QStringLiteral("\\t");
        default:
            // Lower-case hex, two digits up to 0xFF and four above: ESC gives "\x1b" and U+202E
            // gives "\x202e".
            return QStringLiteral("\\x%1").arg(uint(u), u > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
    }
}

QString escaped(const QString &text, int maxChars, bool keepLineEnds)
{
    QString out;
    out.reserve(text.size());
    int shown = 0;
    for (qsizetype i = 0; i < text.size();) {
        // Checked before each code point, so "…" appears only while text remains: maxChars 3 turns
        // "abcd" into "abc…" and leaves "abc" as it is. A pair or a spelled code counts as one
        // point.
        if (maxChars >= 0 && shown >= maxChars) {
            out += QStringLiteral("…");
            break;
        }
        char32_t u = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        // Only "\n" is kept; "\r" is still spelled out.
        if (keepLineEnds && u == U'\n')
            out += QLatin1Char('\n');
        else if (isUnsafeForDisplay(u))
            out += code(u);
        else
            out += text.mid(i, units);
        i += units;
        ++shown;
    }
    return out;
}

}  // namespace

QString escapedForMessage(const QByteArray &text, int maxChars)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(text);
    if (decoder.hasError() || decoded.toUtf8() != text) {
        // Not UTF-8: every byte outside printable ASCII is shown by its code.
        decoded.clear();
        for (char ch : text) {
            const uchar b = uchar(ch);
            if (b >= 0x20 && b < 0x7F)
                decoded += QLatin1Char(ch);
            else
                decoded += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
            // A byte adds at most four characters, so past 4 × maxChars escaped still has more
            // than maxChars to cut and mark with "…".
            if (maxChars >= 0 && decoded.size() > 4 * maxChars) break;
        }
    }
    return escaped(decoded, maxChars, false);
}

QString escapedForMessage(const QString &text, int maxChars)
{
    return escaped(text, maxChars, false);
}

QString shownPath(const QString &path)
{
    return escaped(QDir::toNativeSeparators(path), NoLimit, false);
}

QString escapedMessage(const QString &message)
{
    return escaped(message, NoLimit, true);
}

QString escapedForHtml(const QString &text)
{
    return escaped(text, NoLimit, false).toHtmlEscaped();
}

}  // namespace timer
