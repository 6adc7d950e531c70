/*
 * Stores the timer program and supplies the item texts that the window's list boxes show for each
 * code. The 18 byte columns sit in m_bytes and LoopCount in its own 32-bit array, with byteIndex
 * skipping LoopCount's place. get and set hide that split, and line, setLine and the comparison
 * are built on them. The item lists are built once, on first call, and the text functions turn a
 * code into its item, or into a null QString when the code has none.
 */
#include "table/programtable.h"

namespace timer {

// DelayTenMs (11) stays at row 11, while WorkMode (17) becomes 16 and OutputPort (18) becomes 17,
// the last of the 18 rows. LoopCount itself would land on OutTenMs's row 15, so get, set and
// byteColumn deal with LoopCount before calling this.
int ProgramTable::byteIndex(Column c)
{
    // LoopCount has its own 32-bit array; the byte columns after it move down one.
    return c < LoopCount ? int(c) : int(c) - 1;
}

void ProgramTable::ResetTable()
{
    // These starting values match emptyLine, so every line counts as empty right after a reset.
    for (auto &column : m_bytes) column.fill(0);
    m_loopCount.fill(1);
    m_inputTypes.fill(SwitchLeadingEdge);
}

int32_t ProgramTable::get(Column c, int r) const
{
    // r must lie in 0..59; neither array checks it.
    if (c == LoopCount) return m_loopCount[r];
    return m_bytes[byteIndex(c)][r];
}

void ProgramTable::set(Column c, int r, int32_t value)
{
    // Byte columns keep only the low 8 bits: 300 is stored as 44 and -1 as 255. Range checks
    // therefore belong to the caller (see isValidCode).
    if (c == LoopCount)
        m_loopCount[r] = value;
    else
        m_bytes[byteIndex(c)][r] = uint8_t(value & 0xFF);
}

LineValues ProgramTable::line(int r) const
{
    LineValues v{};
    // Going through get returns LoopCount with all 32 bits and every other column as 0..255.
    for (int c = 0; c < ColumnCount; ++c) v[c] = get(Column(c), r);
    return v;
}

void ProgramTable::setLine(int r, const LineValues &values)
{
    for (int c = 0; c < ColumnCount; ++c) set(Column(c), r, values[c]);
}

LineValues ProgramTable::emptyLine()
{
    LineValues v{};
    // LoopCount 1 matches what ResetTable leaves, so isEmptyLine holds for a freshly reset line.
    v[LoopCount] = 1;
    return v;
}

const uint8_t *ProgramTable::byteColumn(Column c) const
{
    Q_ASSERT(c != LoopCount);
    return m_bytes[byteIndex(c)].data();
}

bool ProgramTable::operator==(const ProgramTable &o) const
{
    // Switch types count too, so tables with equal lines but different input types compare
    // unequal.
    return m_bytes == o.m_bytes && m_loopCount == o.m_loopCount && m_inputTypes == o.m_inputTypes;
}

// ---- list items ----------------------------------------------------------

namespace {
QStringList numbered(const QString &prefix, int count)
{
    QStringList items;
    // ("Y", 3) gives Y1, Y2, Y3; a count below 1 gives an empty list.
    for (int n = 1; n <= count; ++n) items << prefix + QString::number(n);
    return items;
}
}  // namespace

const QStringList &signalItems()
{
    // Positions are not codes for the line items. X5 (code 5) sits at position 5, but L1 (code 21)
    // sits at position 17, because codes 17..20 have no item.
    static const QStringList items = QStringList{BlankItem} + numbered(QStringLiteral("X"), 16) +
                                     numbered(QStringLiteral("L"), RowCount);
    return items;
}

const QStringList &lineItems()
{
    // Here position equals code: L7 is at position 7 and the blank item at 0.
    static const QStringList items =
        QStringList{BlankItem} + numbered(QStringLiteral("L"), RowCount);
    return items;
}

const QStringList &outputItems()
{
    static const QStringList items = QStringList{BlankItem} + numbered(QStringLiteral("Y"), 16);
    return items;
}

const QStringList &logicItems()
{
    // There is no blank item: position 0 is code 0 (OR) and position 1 is code 1 (AND).
    static const QStringList items{QStringLiteral("OR"), QStringLiteral("AND")};
    return items;
}

const QStringList &workModeItems()
{
    // Positions follow WorkModeCode, from ModeNone (the blank item) at 0 to ModeSingleStep at 7.
    static const QStringList items{BlankItem,
                                   QStringLiteral("蜂鸣"),
                                   QStringLiteral("脉冲"),
                                   QStringLiteral("时钟"),
                                   QStringLiteral("计数"),
                                   QStringLiteral("全停"),
                                   QStringLiteral("暂停"),
                                   QStringLiteral("单步")};
    return items;
}

const QStringList &switchTypeItems()
{
    static const QStringList items{QStringLiteral("F"), QStringLiteral("B"), QStringLiteral("L"),
                                   QStringLiteral("H")};
    return items;
}

QString signalText(int code)
{
    // Code 7 gives X7 and code 23 gives L3. Codes 17..20, negatives and anything above 80 give a
    // null QString.
    if (code == SignalCode::None) return BlankItem;
    if (SignalCode::isInput(code)) return QStringLiteral("X") + QString::number(code);
    if (SignalCode::isLine(code)) return QStringLiteral("L") + QString::number(code - 20);
    return QString();
}

QString lineText(int code)
{
    if (code == 0) return BlankItem;
    if (LineCode::isValid(code)) return QStringLiteral("L") + QString::number(code);
    return QString();
}

QString outputText(int code)
{
    if (code == 0) return BlankItem;
    if (OutputCode::isValid(code)) return QStringLiteral("Y") + QString::number(code);
    return QString();
}

QString logicText(int code)
{
    // Codes outside the list give a null QString instead of reaching past its end.
    return code >= 0 && code < logicItems().size() ? logicItems().at(code) : QString();
}

QString workModeText(int code)
{
    return code >= 0 && code < workModeItems().size() ? workModeItems().at(code) : QString();
}

QString switchTypeText(int code)
{
    return code >= 0 && code < switchTypeItems().size() ? switchTypeItems().at(code) : QString();
}

int workModeFromText(const QString &text)
{
    // An empty text or any text that is not an item gives -1; the blank item gives 0 (ModeNone).
    return int(workModeItems().indexOf(text));
}

int switchTypeFromText(const QString &text)
{
    return int(switchTypeItems().indexOf(text));
}

bool isValidCode(Column c, int32_t value)
{
    // A byte that set would store can still fail here, e.g. 17 in Input1.
    switch (c) {
        case Input1:
        case Input2:
        case StopSource:
            return SignalCode::isValid(value);
        case TriggerRow:
        case StartRow:
        case AbortRow:
            return LineCode::isValid(value);
        case OutputPort:
            return OutputCode::isValid(value);
        case Logic:
        case PowerOnStart:
            return value == 0 || value == 1;
        case WorkMode:
            return value >= ModeNone && value <= ModeSingleStep;
        case LoopCount:
            return true;
        default:
            // The eight timer columns land here and accept any byte; the ranges in their tool tips
            // are not checked.
            return value >= 0 && value <= 255;
    }
}

const std::array<ColumnInfo, ColumnCount> &columnInfos()
{
    // Entries must stay in Column order, because columnInfo indexes this array by the column's
    // value.
    static const std::array<ColumnInfo, ColumnCount> infos{{
        {PowerOnStart, "PowerOnStart", "Check1", QStringLiteral("开机"),
         QStringLiteral("开机时启动定时器")},
        {Input1, "Input1", "Combo1", QStringLiteral("输入1"),
         QStringLiteral("选择输入端或逻辑控制行号")},
        {Logic, "Logic", "Combo2", QStringLiteral("逻辑"),
         QStringLiteral("输入1与输入2的逻辑关系")},
        {Input2, "Input2", "Combo3", QStringLiteral("输入2"),
         QStringLiteral("选择输入端或逻辑控制行号")},
        {StopSource, "StopSource", "Combo4", QStringLiteral("停止"),
         QStringLiteral("选择停止的输入端或被停止的行号")},
        {TriggerRow, "TriggerRow", "Combo5", QStringLiteral("触发"),
         QStringLiteral("选择触发的其他行号")},
        {StartRow, "StartRow", "Combo6", QStringLiteral("启动"),
         QStringLiteral("选择启动本行的行号")},
        {AbortRow, "AbortRow", "Combo10", QStringLiteral("中止"),
         QStringLiteral("选择中止本行的行号或全停功能")},
        {DelayHour, "DelayHour", "Text1", QStringLiteral("时"), QStringLiteral("范围：0-200小时")},
        {DelayMin, "DelayMin", "Text2", QStringLiteral("分"), QStringLiteral("范围：0-59分")},
        {DelaySec, "DelaySec", "Text3", QStringLiteral("秒"), QStringLiteral("范围：0-59秒")},
        {DelayTenMs, "DelayTenMs", "Text4", QStringLiteral("毫秒"),
         QStringLiteral("设置：0-900毫秒")},
        {OutHour, "OutHour", "Text5", QStringLiteral("时"), QStringLiteral("范围：0-200小时")},
        {OutMin, "OutMin", "Text6", QStringLiteral("分"), QStringLiteral("范围：0-59分")},
        {OutSec, "OutSec", "Text7", QStringLiteral("秒"), QStringLiteral("范围：0-59秒")},
        {OutTenMs, "OutTenMs", "Text8", QStringLiteral("毫秒"), QStringLiteral("设置：0-900毫秒")},
        {LoopCount, "LoopCount", "Combo11", QStringLiteral("循环"),
         QStringLiteral("设置本行的循环次数")},
        {WorkMode, "WorkMode", "Combo12", QStringLiteral("工作模式"),
         QStringLiteral("蜂鸣、脉冲、时钟工作模式选择")},
        {OutputPort, "OutputPort", "Combo8", QStringLiteral("输出"),
         QStringLiteral("选择本行连接的输出端")},
    }};
    return infos;
}

const ColumnInfo &columnInfo(Column c)
{
    return columnInfos()[c];
}

}  // namespace timer
