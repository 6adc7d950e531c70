#pragma once
// The checks run on the program table before it goes to the controller.
//
// Seven passes over L1..L59 (L60, the clock line, is never checked nor
// searched): a pass goes through all its lines before the next pass starts,
// and the sub-rules of a pass are tried for a line in their order before the
// next line. The first broken rule ends the check. More than one buzzer line
// only warns, and then ends the check as passed.
//
// The result is a value; the main window turns it into a message box and
// then takes the operator to the line and box it names.

#include <QString>
#include <optional>

#include "table/programtable.h"

namespace timer {

enum class ValidationOutcome {
    Passed,         // no rule broken, no message
    BuzzerWarning,  // more than one buzzer line: warned, passed
    Failed,         // a rule broken on `line`
};

enum class ValidationRule {
    None,
    StopEqualsInput1,      // 1
    SameInputs,            // 2a
    AndNeedsBothInputs,    // 2b
    SeveralBuzzers,        // 3 (a warning)
    InputWithoutEffect,    // 4a
    PulseWithDelay,        // 4b
    PulseWithoutCount,     // 4c
    PulseWithoutOutput,    // 4d
    PulseFrequencyTooLow,  // 4e
    TriggersItself,        // 5
    OutputWithoutTimer,    // 6
    NoInput,               // 7a
    EmptyLineControlled,   // 7b
    EmptyLineAborted,      // 7c
};

// The icon of the message; the window maps it to its message box icon.
enum class ValidationIcon { None, Error, Information };

struct ValidationResult {
    ValidationOutcome outcome = ValidationOutcome::Passed;
    ValidationRule rule = ValidationRule::None;
    int line = 0;  // line number 1..59 of the broken rule; 0 otherwise
    // The box of that line the rule is about, where the operator puts it
    // right: the box at fault, or the first of two the rule compares.
    std::optional<Column> column;
    QString text;   // the whole message text ("第" + line + the rule's text); empty when passed
    QString title;  // the message box title; empty when passed
    ValidationIcon icon = ValidationIcon::None;

    // 0 passed (with or without the buzzer warning), 1 failed.
    int status() const { return outcome == ValidationOutcome::Failed ? 1 : 0; }
    bool hasMessage() const { return outcome != ValidationOutcome::Passed; }
};

ValidationResult validateTable(const ProgramTable &table);

// The number of lines the checks visit: L1..L59.
constexpr int CheckedRowCount = RowCount - 1;

}  // namespace timer
