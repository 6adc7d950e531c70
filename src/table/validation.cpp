/*
 * Checks a program table in passes, each a function that reads one line through Line and returns
 * the first rule broken there with the box to point at, or NoFault. validateTable runs passes 1
 * and 2, counts buzzer lines, then runs passes 4 to 7, each over every checked line before the
 * next starts. The first Fault found is turned by broken() into the whole result, with its message
 * and title looked up in RuleTexts. Only pass 7 reads other lines than its own, through
 * referencedBy.
 */
#include "table/validation.h"

#include <initializer_list>

namespace timer {

namespace {

// Pairs a rule with the tail of its message and its box title; broken() finds the pair by
// searching the table, so a rule without an entry leaves text and title empty.
struct RuleText {
    ValidationRule rule;
    const char *text;  // after "第" and the line number
    const char *title;
};

// Message texts and titles of the rules broken on a line.
constexpr RuleText RuleTexts[] = {
    {ValidationRule::StopEqualsInput1, "行：启动输入端1与停止输入端不能相同！",
     "启动输入端与停止收入端冲突"},
    {ValidationRule::SameInputs, "行：同一程序行的两个输入端相同！", "输入设置错误！"},
    {ValidationRule::AndNeedsBothInputs, "行：逻辑“AND”需要设置两个输入端！", "缺少逻辑条件错误！"},
    {ValidationRule::InputWithoutEffect, "行：没有设置定时或输出数据，设置了无效的输入功能！",
     "设置的功能不合理！"},
    {ValidationRule::PulseWithDelay, "行：脉冲输出程序行延时定时有数据，延时定时应该为0！",
     "设置的数据不合理！"},
    {ValidationRule::PulseWithoutCount, "行：脉冲输出程序行脉冲个数无数据，脉冲个数不能为0！",
     "设置的数据不合理！"},
    {ValidationRule::PulseWithoutOutput, "行：脉冲输出程序行没有设置输出端，脉冲输出未设置！",
     "设置的数据不合理！"},
    {ValidationRule::PulseFrequencyTooLow, "行：脉冲输出频率不能小于30赫兹！",
     "设置的数据不合理！"},
    {ValidationRule::TriggersItself, "行：不能触发本行程序，只能触发其他程序行！",
     "设置的功能不合理！"},
    {ValidationRule::OutputWithoutTimer, "行：设置有输出的程序行，必须设置输出定时器！",
     "没有设置输出定时器！"},
    {ValidationRule::NoInput, "行：没有设置输入数据选项！", "设置的功能不合理！"},
    {ValidationRule::EmptyLineControlled, "行无数据：没有设置的空行不允许使用程序行的控制功能！",
     "设置的程序行控制功能出错！"},
    {ValidationRule::EmptyLineAborted, "行无数据：无数据的空行不允许使用中止功能！",
     "设置的程序行中止功能出错！"},
};

// The least value LoopCount may hold on a pulse line: 29 breaks rule 4e, 30 passes.
constexpr int PulseMinimumHz = 30;

// A broken rule and the box of the line it is about.
struct Fault {
    // The default, None, is what makes a Fault false, so run() can test a pass's answer in its if.
    ValidationRule rule = ValidationRule::None;
    // Matters only when a rule is set; NoFault's column is never read.
    Column column = PowerOnStart;
    explicit operator bool() const { return rule != ValidationRule::None; }
};

// What every pass returns for a line that keeps its rules.
constexpr Fault NoFault{};

ValidationResult broken(const Fault &fault, int row)
{
    const ValidationRule rule = fault.rule;
    ValidationResult result;
    result.outcome = ValidationOutcome::Failed;
    result.rule = rule;
    result.line = row + 1;
    result.column = fault.column;
    result.icon = ValidationIcon::Error;
    for (const RuleText &t : RuleTexts) {
        if (t.rule != rule) continue;
        result.text =
            QStringLiteral("第") + QString::number(result.line) + QString::fromUtf8(t.text);
        result.title = QString::fromUtf8(t.title);
        break;
    }
    return result;
}

// One line of the table as the rules read it.
class Line {
public:
    // Holds a reference to the table, so a Line lives only inside the pass call that made it.
    Line(const ProgramTable &t, int row) : m_t(t), m_row(row) {}
    int32_t operator[](Column c) const { return m_t.get(c, m_row); }
    // Any of the four delay parts being nonzero counts as delay data.
    bool hasDelayData() const
    {
        return (*this)[DelayHour] != 0 || (*this)[DelayMin] != 0 || (*this)[DelaySec] != 0 ||
               (*this)[DelayTenMs] != 0;
    }
    bool hasOutputData() const
    {
        return (*this)[OutHour] != 0 || (*this)[OutMin] != 0 || (*this)[OutSec] != 0 ||
               (*this)[OutTenMs] != 0;
    }

private:
    const ProgramTable &m_t;
    int m_row;
};

// Whether any of L1..L59 holds line number n in one of the given columns.
bool referencedBy(const ProgramTable &t, int n, std::initializer_list<Column> columns)
{
    // Every checked row is searched, in each named column, and the first match ends the search;
    // the clock line is never searched.
    for (int i = 0; i < CheckedRowCount; ++i)
        for (Column c : columns)
            if (t.get(c, i) == n) return true;
    return false;
}

// The first of `columns` that is not 0 on the line; the first of them when all are.
Column firstSet(const Line &l, std::initializer_list<Column> columns)
{
    for (Column c : columns)
        if (l[c] != 0) return c;
    // Every caller passes a non-empty list, so this is always one of its columns.
    return *columns.begin();
}

// Each pass gives the broken rule of one line and its box, or NoFault.
Fault pass1(const ProgramTable &t, int row)
{
    const Line l(t, row);
    // A stop source of 0 is unset, so a line with both boxes empty keeps this rule.
    if (l[StopSource] != 0 && l[StopSource] == l[Input1])
        return {ValidationRule::StopEqualsInput1, Input1};
    return NoFault;
}

Fault pass2(const ProgramTable &t, int row)
{
    const Line l(t, row);
    // With neither input set there is nothing to compare, and no logic to check.
    if (l[Input1] == 0 && l[Input2] == 0) return NoFault;
    // Both zero has already returned, so equal here means the same input set twice.
    if (l[Input1] == l[Input2]) return {ValidationRule::SameInputs, Input1};
    // The input still missing is the box to fill.
    if (l[Logic] == 1 && (l[Input1] == 0 || l[Input2] == 0))
        return {ValidationRule::AndNeedsBothInputs, l[Input1] == 0 ? Input1 : Input2};
    return NoFault;
}

Fault pass4(const ProgramTable &t, int row)
{
    const Line l(t, row);
    const int32_t mode = l[WorkMode];
    // A line does nothing when it has no timing, no line it triggers, starts or aborts, no output,
    // and a mode other than the three that act without them.
    const bool nothingToDo = !l.hasDelayData() && !l.hasOutputData() && l[TriggerRow] == 0 &&
                             l[StartRow] == 0 && l[OutputPort] == 0 && l[AbortRow] == 0 &&
                             mode != ModeAllStop && mode != ModePause && mode != ModeSingleStep;
    // On such a line any input-side box, a nonzero mode included, breaks 4a; with only StopSource
    // 2 set the fault points at StopSource.
    if (nothingToDo && (l[Input1] != 0 || l[Input2] != 0 || l[StopSource] != 0 ||
                        l[PowerOnStart] != 0 || mode != 0))
        return {ValidationRule::InputWithoutEffect,
                firstSet(l, {Input1, Input2, StopSource, PowerOnStart, WorkMode})};
    // The pulse checks go in order: no delay, an output time holding the pulse count, an output
    // port, then the frequency in LoopCount.
    if (mode == ModePulse) {
        if (l.hasDelayData())
            return {ValidationRule::PulseWithDelay,
                    firstSet(l, {DelayHour, DelayMin, DelaySec, DelayTenMs})};
        if (!l.hasOutputData()) return {ValidationRule::PulseWithoutCount, OutHour};
        if (l[OutputPort] == 0) return {ValidationRule::PulseWithoutOutput, OutputPort};
        if (l[LoopCount] < PulseMinimumHz) return {ValidationRule::PulseFrequencyTooLow, LoopCount};
    }
    return NoFault;
}

Fault pass5(const ProgramTable &t, int row)
{
    const Line l(t, row);
    // The number the boxes of other lines use to name this one.
    const int n = row + 1;
    if (l[TriggerRow] == n) return {ValidationRule::TriggersItself, TriggerRow};
    if (l[StartRow] == n) return {ValidationRule::TriggersItself, StartRow};
    return NoFault;
}

Fault pass6(const ProgramTable &t, int row)
{
    const Line l(t, row);
    // An output port with no output time fails, pointing at the first output time box.
    if (l[OutputPort] != 0 && !l.hasOutputData())
        return {ValidationRule::OutputWithoutTimer, OutHour};
    return NoFault;
}

Fault pass7(const ProgramTable &t, int row)
{
    const Line l(t, row);
    // A line with an input, power-on start or a line it triggers or starts is left to the other
    // passes.
    if (l[Input1] != 0 || l[Input2] != 0 || l[PowerOnStart] != 0 || l[TriggerRow] != 0 ||
        l[StartRow] != 0)
        return NoFault;
    const int n = row + 1;
    const bool hasData =
        l.hasDelayData() || l.hasOutputData() || l[OutputPort] != 0 || l[AbortRow] != 0;
    // Whether another line names this one as its trigger or start target.
    const bool controlled = referencedBy(t, n, {TriggerRow, StartRow});
    // A line without an input gets one; an empty line gets its data, the delay first.
    if (hasData && !controlled) return {ValidationRule::NoInput, Input1};
    // An empty line that is controlled is reported before one that is only aborted.
    if (!hasData && controlled) return {ValidationRule::EmptyLineControlled, DelayHour};
    if (!hasData && referencedBy(t, n, {AbortRow}))
        return {ValidationRule::EmptyLineAborted, DelayHour};
    return NoFault;
}

using Pass = Fault (*)(const ProgramTable &, int);

}  // namespace

ValidationResult validateTable(const ProgramTable &table)
{
    // Goes row by row and writes `out` only on a fault, returning true so the || chains below skip
    // the passes still to come.
    auto run = [&table](Pass pass, ValidationResult &out) {
        for (int row = 0; row < CheckedRowCount; ++row) {
            if (const Fault fault = pass(table, row)) {
                out = broken(fault, row);
                return true;
            }
        }
        return false;
    };

    ValidationResult result;
    // Neither pass failing leaves result at its default, Passed.
    if (run(pass1, result) || run(pass2, result)) return result;

    // Pass 3: several buzzer lines are allowed but not advised; the check ends here.
    int buzzers = 0;
    // A single buzzer line is fine; only the count across all checked lines matters.
    for (int row = 0; row < CheckedRowCount; ++row)
        if (table.get(WorkMode, row) == ModeBuzzer) ++buzzers;
    if (buzzers > 1) {
        // The warning names no line, so line stays 0 and column empty.
        result.outcome = ValidationOutcome::BuzzerWarning;
        result.rule = ValidationRule::SeveralBuzzers;
        result.text = QStringLiteral("不建议多行同时设置蜂鸣器输出！但允许使用。");
        result.title = QStringLiteral("蜂鸣器设置提示！");
        result.icon = ValidationIcon::Error;
        return result;
    }

    if (run(pass4, result) || run(pass5, result) || run(pass6, result) || run(pass7, result))
        return result;
    // No pass failed: passed, with no message.
    return ValidationResult{};
}

}  // namespace timer
