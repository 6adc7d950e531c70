#pragma once
// The bytes of the download: the handshake, and one DataFrame per page of ten
// lines. Every transmission opens with a 7-byte header
//     01 0A 05 <block> 08 <length> 10
// where block is 63 in the handshake and the page 0..5 in a frame, and length
// is the size of the whole transmission (14 for the handshake, which is the
// header written twice; 217 for a frame). A frame carries 21 slices of ten
// bytes after its header; byte i of a slice belongs to line 10p + i of page p.
//
// The decoder is the controller's side of the same layout; the virtual
// controller and the tests use it.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

#include "table/programtable.h"

namespace timer::frames {

constexpr int HeaderSize = 7;
constexpr int SliceSize = 10;
constexpr int SliceCount = 21;
constexpr int FrameSize = HeaderSize + SliceCount * SliceSize;  // 217
constexpr int HandshakeSize = 2 * HeaderSize;                   // 14
constexpr int HandshakeBlock = 63;
constexpr int ReplySize = 320;  // the controller's answer to the handshake
constexpr int DownloadSize = HandshakeSize + PageCount * FrameSize;  // 1316

// What a slice carries.
enum class SliceContent { Column, LoopCountLow, LoopCountHigh, InputTypes };

struct SliceInfo {
    SliceContent content;
    Column column;     // for SliceContent::Column (LoopCount for its two halves)
    const char *name;  // for listings
};

// The 21 slices in the order they follow the header.
const std::array<SliceInfo, SliceCount> &sliceLayout();
constexpr int sliceOffset(int slice)
{
    return HeaderSize + slice * SliceSize;
}

// The header of a transmission.
QByteArray header(int block, int length);
// One handshake header (block 63, length 14); the download writes it twice.
QByteArray handshakeHeader();

// LoopCount as the two bytes carry it: a value outside 0..65535 goes out as
// its nearest bound.
uint16_t loopCountOnLine(int32_t value);

// The ten bytes of one slice of page p.
QByteArray slice(const ProgramTable &table, int page, int sliceIndex);
// A whole frame of page p: header and 21 slices.
QByteArray dataFrame(const ProgramTable &table, int page);

// ---- controller side ----

// Checks a header against the expected block and length; returns an empty
// string when it is right, otherwise what is wrong, in words.
QString checkHeader(const QByteArray &bytes, int expectedBlock, int expectedLength);
// Whether bytes are a complete, well-formed handshake (two handshake headers).
QString checkHandshake(const QByteArray &bytes);
// Checks a frame for page expectedPage (size and header) and, when it is
// right, writes its lines 10p..10p+9 (and InputTypes entries 10p..10p+9) into
// table. Returns an empty string on success, otherwise what is wrong.
QString decodeFrame(const QByteArray &frame, int expectedPage, ProgramTable &table);

}  // namespace timer::frames
