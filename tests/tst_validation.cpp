/*
 * Checks validateTable against small tables built by tableFrom from text, where each "Ln" starts a
 * line and the name=value pairs after it fill that line's columns. rules() takes tables that must
 * fail and compares the reported rule, 1-based line, message, title, error icon and the column the
 * operator is taken to. passes() takes tables that pass, or that get only the several-buzzers
 * warning, which still has status 0. Several rows fix the order of the checks: a lower-numbered
 * pass beats a higher one, within a pass the earlier line wins, and faults written on L60 are not
 * reported.
 */
#include <QtTest>

#include "support/fixtures.h"
#include "table/validation.h"

using namespace timer;

namespace {

// A small sound program: L1 runs on X1 for 5 s and triggers L2, which drives Y1 for 3 s.
const char *const SoundProgram =
    "L1 Input1=X1 DelaySec=5 TriggerRow=L2 "
    "L2 OutputPort=1 OutSec=3";

}  // namespace

// These let the enums serve as data columns for addColumn, QFETCH and QTEST.
Q_DECLARE_METATYPE(timer::ValidationRule)
Q_DECLARE_METATYPE(timer::ValidationOutcome)
Q_DECLARE_METATYPE(timer::ValidationIcon)

class TestValidation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void passes_data();
    void passes();
};

void TestValidation::rules_data()
{
    // Every row gives the table text and each field of the failure it must produce.
    QTest::addColumn<QString>("table");
    QTest::addColumn<ValidationRule>("rule");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("box");  // the column the operator is taken to

    using R = ValidationRule;
    QTest::newRow("1 stop equals input 1")
        << "L12 Input1=X3 StopSource=X3 DelaySec=5" << R::StopEqualsInput1 << 12
        << "第12行：启动输入端1与停止输入端不能相同！"
        << "启动输入端与停止收入端冲突"
        << "Input1";
    // A line reference such as L9 clashes with the stop input the same way a switch input like X3
    // does.
    QTest::newRow("1 stop equals input 1, a line")
        << "L7 Input1=L9 StopSource=L9 DelaySec=5" << R::StopEqualsInput1 << 7
        << "第7行：启动输入端1与停止输入端不能相同！"
        << "启动输入端与停止收入端冲突"
        << "Input1";
    QTest::newRow("2a same inputs") << "L12 Input1=X3 Input2=X3 DelaySec=5" << R::SameInputs << 12
                                    << "第12行：同一程序行的两个输入端相同！"
                                    << "输入设置错误！"
                                    << "Input1";
    QTest::newRow("2b AND needs both inputs")
        << "L59 Input2=X3 Logic=1 DelaySec=5" << R::AndNeedsBothInputs << 59
        << "第59行：逻辑“AND”需要设置两个输入端！"
        << "缺少逻辑条件错误！"
        << "Input1";
    QTest::newRow("4a input without effect")
        << "L1 Input1=X3" << R::InputWithoutEffect << 1
        << "第1行：没有设置定时或输出数据，设置了无效的输入功能！"
        << "设置的功能不合理！"
        << "Input1";
    // With no input set, the column taken to is the one that holds the data, here PowerOnStart.
    QTest::newRow("4a power-on alone") << "L30 PowerOnStart=1" << R::InputWithoutEffect << 30
                                       << "第30行：没有设置定时或输出数据，设置了无效的输入功能！"
                                       << "设置的功能不合理！"
                                       << "PowerOnStart";
    // The stop input comes before PowerOnStart when both inputs are empty.
    QTest::newRow("4a the stop input first when the inputs are empty")
        << "L8 StopSource=X4 PowerOnStart=1" << R::InputWithoutEffect << 8
        << "第8行：没有设置定时或输出数据，设置了无效的输入功能！"
        << "设置的功能不合理！"
        << "StopSource";
    // A work mode with nothing else set is also an input without effect, and the column is
    // WorkMode.
    QTest::newRow("4a clock alone") << "L5 WorkMode=时钟" << R::InputWithoutEffect << 5
                                    << "第5行：没有设置定时或输出数据，设置了无效的输入功能！"
                                    << "设置的功能不合理！"
                                    << "WorkMode";
    // Pulse mode with no other data is reported as 4a, so none of the pulse rules 4b to 4e are
    // reached.
    QTest::newRow("4a pulse with nothing else, before 4b-4e")
        << "L5 WorkMode=脉冲" << R::InputWithoutEffect << 5
        << "第5行：没有设置定时或输出数据，设置了无效的输入功能！"
        << "设置的功能不合理！"
        << "WorkMode";
    QTest::newRow("4b pulse with delay")
        << "L12 Input1=X1 WorkMode=脉冲 DelayMin=1 OutSec=5 OutputPort=2 LoopCount=100"
        << R::PulseWithDelay << 12 << "第12行：脉冲输出程序行延时定时有数据，延时定时应该为0！"
        << "设置的数据不合理！"
        << "DelayMin";
    // The column is the first delay column holding data. With only DelayMin=1 it is DelayMin; with
    // every delay column set it is DelayHour.
    QTest::newRow("4b full delay counts as delay data")
        << "L12 Input1=X1 WorkMode=脉冲 DelayHour=200 DelayMin=59 DelaySec=59 DelayTenMs=95 OutSec=5 "
           "OutputPort=2 LoopCount=100"
        << R::PulseWithDelay << 12 << "第12行：脉冲输出程序行延时定时有数据，延时定时应该为0！"
        << "设置的数据不合理！"
        << "DelayHour";
    // Pulse mode with no count in the output timer points at OutHour, the first output timer
    // column.
    QTest::newRow("4c pulse without count")
        << "L12 Input1=X1 WorkMode=脉冲 OutputPort=2 LoopCount=100" << R::PulseWithoutCount << 12
        << "第12行：脉冲输出程序行脉冲个数无数据，脉冲个数不能为0！"
        << "设置的数据不合理！"
        << "OutHour";
    QTest::newRow("4d pulse without output")
        << "L12 Input1=X1 WorkMode=脉冲 OutTenMs=1 LoopCount=100" << R::PulseWithoutOutput << 12
        << "第12行：脉冲输出程序行没有设置输出端，脉冲输出未设置！"
        << "设置的数据不合理！"
        << "OutputPort";
    // LoopCount is the pulse frequency here. 29 fails, and 30 passes in the passes_data row "pulse
    // at 30 Hz".
    QTest::newRow("4e pulse at 29 Hz")
        << "L12 Input1=X1 WorkMode=脉冲 OutHour=1 OutputPort=2 LoopCount=29"
        << R::PulseFrequencyTooLow << 12 << "第12行：脉冲输出频率不能小于30赫兹！"
        << "设置的数据不合理！"
        << "LoopCount";
    // A negative count also falls below the 30 Hz floor.
    QTest::newRow("4e pulse at a negative frequency")
        << "L12 Input1=X1 WorkMode=脉冲 OutHour=1 OutputPort=2 LoopCount=-5"
        << R::PulseFrequencyTooLow << 12 << "第12行：脉冲输出频率不能小于30赫兹！"
        << "设置的数据不合理！"
        << "LoopCount";
    QTest::newRow("5 triggers itself")
        << "L12 Input1=X1 DelaySec=1 TriggerRow=L12" << R::TriggersItself << 12
        << "第12行：不能触发本行程序，只能触发其他程序行！"
        << "设置的功能不合理！"
        << "TriggerRow";
    // StartRow pointing at its own line breaks the same rule as TriggerRow, and the column is
    // StartRow.
    QTest::newRow("5 starts itself") << "L40 Input1=X1 DelaySec=1 StartRow=L40" << R::TriggersItself
                                     << 40 << "第40行：不能触发本行程序，只能触发其他程序行！"
                                     << "设置的功能不合理！"
                                     << "StartRow";
    QTest::newRow("6 output without timer")
        << "L12 Input1=X1 DelaySec=1 OutputPort=3" << R::OutputWithoutTimer << 12
        << "第12行：设置有输出的程序行，必须设置输出定时器！"
        << "没有设置输出定时器！"
        << "OutHour";
    QTest::newRow("7a no input") << "L12 DelaySec=1" << R::NoInput << 12
                                 << "第12行：没有设置输入数据选项！"
                                 << "设置的功能不合理！"
                                 << "Input1";
    // An AbortRow alone counts as data, so L12 is not treated as empty and fails for lacking an
    // input. L3 has data, so aborting it is allowed.
    QTest::newRow("7a abort alone is data") << "L12 AbortRow=L3 L3 Input1=X1 DelaySec=1"
                                            << R::NoInput << 12 << "第12行：没有设置输入数据选项！"
                                            << "设置的功能不合理！"
                                            << "Input1";
    // For an empty line the message begins "第12行无数据", and the column is DelayHour.
    QTest::newRow("7b empty line triggered")
        << "L3 Input1=X1 DelaySec=1 TriggerRow=L12" << R::EmptyLineControlled << 12
        << "第12行无数据：没有设置的空行不允许使用程序行的控制功能！"
        << "设置的程序行控制功能出错！"
        << "DelayHour";
    QTest::newRow("7b empty line started")
        << "L3 Input1=X1 DelaySec=1 StartRow=L2" << R::EmptyLineControlled << 2
        << "第2行无数据：没有设置的空行不允许使用程序行的控制功能！"
        << "设置的程序行控制功能出错！"
        << "DelayHour";
    QTest::newRow("7c empty line aborted")
        << "L3 Input1=X1 DelaySec=1 AbortRow=L12" << R::EmptyLineAborted << 12
        << "第12行无数据：无数据的空行不允许使用中止功能！"
        << "设置的程序行中止功能出错！"
        << "DelayHour";
    // Order: passes first, then lines, then the sub-rules of a line.
    QTest::newRow("pass 1 on L40 before pass 6 on L3")
        << "L3 Input1=X1 DelaySec=1 OutputPort=3 L40 Input1=X2 StopSource=X2 DelaySec=1"
        << R::StopEqualsInput1 << 40 << "第40行：启动输入端1与停止输入端不能相同！"
        << "启动输入端与停止收入端冲突"
        << "Input1";
    // Two buzzer lines alone would give only the warning, but the pass 2 fault on L50 is reported
    // first.
    QTest::newRow("pass 2 before the buzzer warning")
        << "L3 WorkMode=蜂鸣 L4 WorkMode=蜂鸣 L50 Input1=X1 Input2=X1" << R::SameInputs << 50
        << "第50行：同一程序行的两个输入端相同！"
        << "输入设置错误！"
        << "Input1";
    // L20 breaks 2a and L10 breaks 2b. Both rules belong to pass 2, so line order decides and L10
    // is reported.
    QTest::newRow("within pass 2 the earlier line wins")
        << "L20 Input1=X1 Input2=X1 L10 Input1=X2 Logic=1" << R::AndNeedsBothInputs << 10
        << "第10行：逻辑“AND”需要设置两个输入端！"
        << "缺少逻辑条件错误！"
        << "Input2";
    // L5 runs at 10 Hz and L9 has an input without effect. Both belong to pass 4, and L5 comes
    // first.
    QTest::newRow("within pass 4 the earlier line wins")
        << "L5 Input1=X1 WorkMode=脉冲 OutSec=5 OutputPort=2 LoopCount=10 L9 Input1=X3"
        << R::PulseFrequencyTooLow << 5 << "第5行：脉冲输出频率不能小于30赫兹！"
        << "设置的数据不合理！"
        << "LoopCount";
    // Rule 7a is reported before 7c when its line comes earlier.
    QTest::newRow("7a on L2 before 7c on L12")
        << "L2 DelaySec=1 L3 Input1=X1 DelaySec=1 AbortRow=L12" << R::NoInput << 2
        << "第2行：没有设置输入数据选项！"
        << "设置的功能不合理！"
        << "Input1";
}

// Every row must fail with status 1, the error icon and a column to take the operator to.
void TestValidation::rules()
{
    QFETCH(QString, table);
    const ValidationResult result = validateTable(tableFrom(table));
    QCOMPARE(result.outcome, ValidationOutcome::Failed);
    QCOMPARE(result.status(), 1);
    QTEST(result.rule, "rule");
    QTEST(result.line, "line");
    QTEST(result.text, "text");
    QTEST(result.title, "title");
    QCOMPARE(result.icon, ValidationIcon::Error);
    QVERIFY(result.column.has_value());
    // The column is compared by its name from columnInfo, read as Latin-1.
    QTEST(QString::fromLatin1(columnInfo(*result.column).name), "box");
}

void TestValidation::passes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<ValidationOutcome>("outcome");

    // These are short names for the outcomes used in most rows.
    const auto P = ValidationOutcome::Passed, W = ValidationOutcome::BuzzerWarning;
    // Empty text gives the start-up table, which must pass.
    QTest::newRow("start-up table") << "" << P;
    QTest::newRow("a sound program") << SoundProgram << P;
    QTest::newRow("pulse at 30 Hz")
        << "L5 Input1=X1 WorkMode=脉冲 OutSec=5 OutputPort=1 LoopCount=30" << P;
    // L59 with only Input2 set fails 2b, while L5 with no input set passes with the same Logic=1.
    QTest::newRow("AND with both inputs empty") << "L5 Logic=1" << P;
    // Unlike 时钟 and 脉冲 alone, which fail 4a, these three modes may stand on a line by themselves.
    QTest::newRow("all-stop alone") << "L5 WorkMode=全停" << P;
    QTest::newRow("pause alone") << "L5 WorkMode=暂停" << P;
    QTest::newRow("single step alone") << "L5 WorkMode=单步" << P;
    // One buzzer line passes. Two or more get the warning.
    QTest::newRow("one buzzer line") << "L3 Input1=X1 WorkMode=蜂鸣 OutputPort=1 OutSec=5" << P;
    // Each value on L60 would break a rule on any other line.
    QTest::newRow("faults on L60 are never reported")
        << "L60 Input1=X3 Input2=X3 StopSource=X3 Logic=1 TriggerRow=L60 WorkMode=脉冲 OutputPort=1 "
           "LoopCount=5"
        << P;
    QTest::newRow("references from L60 to empty lines are not found")
        << "L60 Input1=X1 DelaySec=1 TriggerRow=L12 StartRow=L13 AbortRow=L14" << P;
    // With the L60 buzzer left out, only one buzzer line is counted, so no warning comes.
    QTest::newRow("a buzzer on L60 is not counted")
        << "L3 Input1=X1 WorkMode=蜂鸣 OutputPort=1 OutSec=5 L60 WorkMode=蜂鸣" << P;
    // L60's TriggerRow does not make L12 pass. L12 still fails 7a on its own, as the Failed case
    // below expects.
    QTest::newRow("a line referenced from L60 only still lacks its input")
        << "L12 DelaySec=1 L60 TriggerRow=L12" << ValidationOutcome::Failed;
    // The 10 Hz pulse line would fail 4e, but the buzzer warning ends the check first.
    QTest::newRow("two buzzer lines with a 10 Hz pulse line")
        << "L3 WorkMode=蜂鸣 L4 WorkMode=蜂鸣 L5 Input1=X1 WorkMode=脉冲 OutSec=5 OutputPort=1 LoopCount=10"
        << W;
    // L20 would fail 4a, and it is not reached either.
    QTest::newRow("the buzzer warning ends the check before pass 4")
        << "L3 WorkMode=蜂鸣 L4 WorkMode=蜂鸣 L20 Input1=X3" << W;
}

void TestValidation::passes()
{
    QFETCH(QString, table);
    QFETCH(ValidationOutcome, outcome);
    const ValidationResult result = validateTable(tableFrom(table));
    QCOMPARE(result.outcome, outcome);
    // Each outcome has its own set of fields that must hold.
    switch (outcome) {
        case ValidationOutcome::Passed:
            QCOMPARE(result.status(), 0);
            QVERIFY(!result.hasMessage());
            QVERIFY(result.text.isEmpty());
            QCOMPARE(result.line, 0);
            QVERIFY(!result.column);
            break;
        // The warning names no line and no column, since it concerns the table as a whole.
        case ValidationOutcome::BuzzerWarning:
            QCOMPARE(result.status(), 0);
            QVERIFY(result.hasMessage());
            QCOMPARE(result.rule, ValidationRule::SeveralBuzzers);
            QCOMPARE(result.text, QStringLiteral("不建议多行同时设置蜂鸣器输出！但允许使用。"));
            QCOMPARE(result.title, QStringLiteral("蜂鸣器设置提示！"));
            // The warning shows the error icon too, yet its status stays 0, so the table is
            // accepted.
            QCOMPARE(result.icon, ValidationIcon::Error);
            QCOMPARE(result.line, 0);
            QVERIFY(!result.column);
            break;
        // The only Failed row in passes_data is the L12 row, so these values are fixed.
        case ValidationOutcome::Failed:
            QCOMPARE(result.status(), 1);
            QCOMPARE(result.line, 12);
            QCOMPARE(result.rule, ValidationRule::NoInput);
            break;
    }
}

// No window is needed, so the tests run under a core application without a GUI.
QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
