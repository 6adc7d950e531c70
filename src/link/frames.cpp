/*
 * Builds the download's bytes from a ProgramTable, and parses them back on the controller side.
 * sliceLayout is the one table of slice order that slice, dataFrame and decodeFrame all use, so
 * the encoder and the decoder stay in step. header makes the handshake and frame headers, and
 * checkHeader, checkHandshake and decodeFrame compare received bytes against that same function.
 */
#include "link/frames.h"

#include <algorithm>

namespace timer::frames {

const std::array<SliceInfo, SliceCount> &sliceLayout()
{
    using S = SliceContent;
    // The order here is the order on the wire. LoopCount takes two slices, low byte first. The
    // InputTypes entry's column is not read by slice or decodeFrame, which use the input-type
    // accessors instead.
    static const std::array<SliceInfo, SliceCount> layout{{
        {S::Column, PowerOnStart, "PowerOnStart"},
        {S::Column, Input1, "Input1"},
        {S::Column, Input2, "Input2"},
        {S::Column, Logic, "Logic"},
        {S::Column, StopSource, "StopSource"},
        {S::Column, WorkMode, "WorkMode"},
        {S::LoopCountLow, LoopCount, "LoopCount low"},
        {S::LoopCountHigh, LoopCount, "LoopCount high"},
        {S::Column, StartRow, "StartRow"},
        {S::Column, DelayHour, "DelayHour"},
        {S::Column, DelayMin, "DelayMin"},
        {S::Column, DelaySec, "DelaySec"},
        {S::Column, DelayTenMs, "DelayTenMs"},
        {S::Column, OutHour, "OutHour"},
        {S::Column, OutMin, "OutMin"},
        {S::Column, OutSec, "OutSec"},
        {S::Column, OutTenMs, "OutTenMs"},
        {S::InputTypes, PowerOnStart, "InputTypes"},
        {S::Column, OutputPort, "OutputPort"},
        {S::Column, AbortRow, "AbortRow"},
        {S::Column, TriggerRow, "TriggerRow"},
    }};
    return layout;
}

QByteArray header(int block, int length)
{
    // char() keeps only the low byte of block and length; 63 and 217 both fit.
    const char bytes[HeaderSize] = {0x01, 0x0A, 0x05, char(block), 0x08, char(length), 0x10};
    return QByteArray(bytes, HeaderSize);
}

QByteArray handshakeHeader()
{
    return header(HandshakeBlock, HandshakeSize);
}

uint16_t loopCountOnLine(int32_t value)
{
    // Out-of-range values go out as the nearest bound: 70000 is sent as 65535, and −5 as 0.
    return uint16_t(std::clamp<int32_t>(value, 0, 65535));
}

QByteArray slice(const ProgramTable &table, int page, int sliceIndex)
{
    const SliceInfo &info = sliceLayout()[sliceIndex];
    QByteArray bytes(SliceSize, '\0');
    for (int i = 0; i < SliceSize; ++i) {
        const int r = page * SlotCount + i;
        int value = 0;
        switch (info.content) {
            case SliceContent::Column:
                value = table.get(info.column, r);
                break;
            case SliceContent::LoopCountLow:
                // With a loop count of 1000, the low slice carries 1000 & 0xFF = 232 and the high
                // slice carries 1000 >> 8 = 3.
                value = loopCountOnLine(table.get(LoopCount, r)) & 0xFF;
                break;
            case SliceContent::LoopCountHigh:
                value = loopCountOnLine(table.get(LoopCount, r)) >> 8;
                break;
            case SliceContent::InputTypes:
                value = table.inputType(r);
                break;
        }
        // A column value above 255 loses its upper bits here; only LoopCount is split across two
        // bytes.
        bytes[i] = char(value);
    }
    return bytes;
}

QByteArray dataFrame(const ProgramTable &table, int page)
{
    QByteArray frame = header(page, FrameSize);
    // Reserving the full frame size avoids growing the array as the 21 slices are appended.
    frame.reserve(FrameSize);
    for (int k = 0; k < SliceCount; ++k) frame += slice(table, page, k);
    return frame;
}

// Only the first mismatch is reported, with bytes 3 and 5 named as block and length. Bytes past
// the header are ignored, so a whole frame can be passed in.
QString checkHeader(const QByteArray &bytes, int expectedBlock, int expectedLength)
{
    if (bytes.size() < HeaderSize)
        return QStringLiteral("数据头不完整（%1 字节）").arg(bytes.size());
    const QByteArray expected = header(expectedBlock, expectedLength);
    for (int i = 0; i < HeaderSize; ++i) {
        if (bytes[i] == expected[i]) continue;
        // Read as unsigned so a byte of 0x80 or more shows as 128..255, not as a negative number.
        const int got = uint8_t(bytes[i]);
        if (i == 3) return QStringLiteral("块号为 %1，应为 %2").arg(got).arg(expectedBlock);
        if (i == 5) return QStringLiteral("长度为 %1，应为 %2").arg(got).arg(expectedLength);
        return QStringLiteral("数据头第 %1 字节为 %2，应为 %3")
            .arg(i)
            .arg(got)
            .arg(int(uint8_t(expected[i])));
    }
    return QString();
}

QString checkHandshake(const QByteArray &bytes)
{
    if (bytes.size() != HandshakeSize)
        return QStringLiteral("握手有 %1 字节，应为 %2 字节").arg(bytes.size()).arg(HandshakeSize);
    // Both halves must be handshake headers of length 14; the message numbers the failing half
    // from 1.
    for (int h = 0; h < 2; ++h) {
        const QString fault =
            checkHeader(bytes.mid(h * HeaderSize, HeaderSize), HandshakeBlock, HandshakeSize);
        if (!fault.isEmpty())
            return QStringLiteral("握手的第 %1 个数据头：%2").arg(h + 1).arg(fault);
    }
    return QString();
}

QString decodeFrame(const QByteArray &frame, int expectedPage, ProgramTable &table)
{
    if (frame.size() != FrameSize)
        return QStringLiteral("数据页有 %1 字节，应为 %2 字节").arg(frame.size()).arg(FrameSize);
    const QString fault = checkHeader(frame, expectedPage, FrameSize);
    if (!fault.isEmpty()) return fault;

    const auto byteAt = [&](int k, int i) { return int(uint8_t(frame[sliceOffset(k) + i])); };
    for (int k = 0; k < SliceCount; ++k) {
        const SliceInfo &info = sliceLayout()[k];
        for (int i = 0; i < SliceSize; ++i) {
            const int r = expectedPage * SlotCount + i;
            switch (info.content) {
                case SliceContent::Column:
                    table.set(info.column, r, byteAt(k, i));
                    break;
                case SliceContent::LoopCountLow:
                    // The halves are merged read-modify-write. Because the low slice comes first,
                    // bytes 232 and 3 give (old & 0xFF00) | 232 and then 232 | 768 = 1000,
                    // whatever the table held before.
                    table.set(LoopCount, r, (table.get(LoopCount, r) & 0xFF00) | byteAt(k, i));
                    break;
                case SliceContent::LoopCountHigh:
                    table.set(LoopCount, r,
                              (table.get(LoopCount, r) & 0x00FF) | (byteAt(k, i) << 8));
                    break;
                case SliceContent::InputTypes:
                    table.setInputType(r, uint8_t(byteAt(k, i)));
                    break;
            }
        }
    }
    return QString();
}

}  // namespace timer::frames
