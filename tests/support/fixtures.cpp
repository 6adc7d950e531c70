/*
 * Builds inputs shared by the tests. scramble passes plain settings text through the same encoder
 * and depth a settings file uses. variedTable fills every row by formula, so neighbouring rows and
 * columns hold different codes. tableFrom turns a short token description into a table.
 * addHostileNameRows adds data rows of names that carry control characters; like any
 * QTest::addColumn caller, it belongs in a test's _data function.
 */
#include "support/fixtures.h"

#include <QTest>

#include "files/scrambler.h"

namespace timer {

QByteArray scramble(const QByteArray &plain)
{
    // The depth is always SettingsFileDepth, so the result matches the bytes a stored settings
    // file holds.
    int16_t depth = SettingsFileDepth;
    return dsEncrypt().Encode(plain, depth);
}

ProgramTable variedTable()
{
    ProgramTable t;
    // Each column uses its own formula of r. For r = 4: Input1 is (4 % 16) + 1 = 5, because 4 % 3
    // == 1. TriggerRow is 28 * 1 = (4 * 7) % 61 = 28, and StartRow is 56.
    for (int r = 0; r < RowCount; ++r) {
        t.set(PowerOnStart, r, r % 2);
        // Input1 cycles through three kinds of code: 0 when r % 3 == 0, an input number 1..16 when
        // it is 1, and the line code of line r + 1 when it is 2.
        t.set(Input1, r, r % 3 == 0 ? 0 : r % 3 == 1 ? (r % 16) + 1 : SignalCode::line(r + 1));
        t.set(Logic, r, (r / 2) % 2);
        t.set(Input2, r, SignalCode::line(60 - r));
        t.set(StopSource, r, (r % 16) + 1);
        // The modulo keeps the referenced row within 0..60.
        t.set(TriggerRow, r, (r * 7) % 61);
        t.set(StartRow, r, 60 - r);
        t.set(AbortRow, r, r);
        t.set(DelayHour, r, 200 - r);
        t.set(DelayMin, r, r % 60);
        t.set(DelaySec, r, 59 - r % 60);
        t.set(DelayTenMs, r, (r * 3) % 96);
        t.set(OutHour, r, r);
        t.set(OutMin, r, 99 - r);
        t.set(OutSec, r, r + 40);
        t.set(OutTenMs, r, r % 10);
        t.set(LoopCount, r, r * 1000 - 7);
        t.set(WorkMode, r, r % 8);
        t.set(OutputPort, r, r % 17);
    }
    // k % 4 hands out the four switch kinds 0..3 in turn.
    for (int k = 0; k < SwitchInputCount; ++k) t.setInputType(k, uint8_t(k % 4));
    return t;
}

ProgramTable tableFrom(const QString &description)
{
    ProgramTable t;
    int row = -1;
    for (const QString &token : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = int(token.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            // A token without '=' selects the row. Its first character is dropped and the 1-based
            // number becomes 0-based, so "L12" selects row 11.
            row = token.mid(1).toInt() - 1;
            continue;
        }
        const QString name = token.left(eq), value = token.mid(eq + 1);
        int column = -1;
        for (const ColumnInfo &info : columnInfos())
            if (name == QLatin1String(info.name)) column = info.column;
        // An unknown column name, or a column token before any row token, aborts the whole run
        // through qFatal.
        if (column < 0 || row < 0) qFatal("bad description: %s", qPrintable(token));
        const Column c = Column(column);
        int code;
        // Prefixes are tried in order. "X3" gives 3. "L7" gives SignalCode::line(7) in Input1,
        // Input2 and StopSource, and plain 7 elsewhere. A work-mode text gives its item. Anything
        // else goes through toInt.
        if (value.startsWith(QLatin1Char('X')))
            code = value.mid(1).toInt();
        else if (value.startsWith(QLatin1Char('L')))
            code = (c == Input1 || c == Input2 || c == StopSource)
                       ? SignalCode::line(value.mid(1).toInt())
                       : value.mid(1).toInt();
        else if (workModeFromText(value) >= 0)
            code = workModeFromText(value);
        else
            code = value.toInt();
        t.set(c, row, code);
    }
    return t;
}

void addHostileNameRows()
{
    // Each expected "shown" text writes a non-printing character as \x and lowercase hex, with no
    // padding, and writes newline and tab as \n and \t.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clear screen") << QStringLiteral("a\x1b[2Jb") << "a\\x1b[2Jb";
    QTest::newRow("clipboard OSC 52")
        << QStringLiteral("\x1b]52;c;b3duZWQ=\x07") << "\\x1b]52;c;b3duZWQ=\\x07";
    QTest::newRow("right-to-left override") << QStringLiteral("x\u202Egpj") << "x\\x202egpj";
    QTest::newRow("isolate") << QStringLiteral("\u2066x\u2069") << "\\x2066x\\x2069";
    QTest::newRow("newline") << QStringLiteral("a\nb") << "a\\nb";
    QTest::newRow("tab") << QStringLiteral("a\tb") << "a\\tb";
    // The literal is split so that the hex escape \x7f does not swallow the following b, which is
    // itself a hex digit.
    QTest::newRow("DEL") << QStringLiteral(
                                "a\x7f"
                                "b")
                         << "a\\x7fb";
    QTest::newRow("C1 CSI") << QStringLiteral("a\u009b31m") << "a\\x9b31m";
}

}  // namespace timer
