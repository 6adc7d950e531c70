#pragma once
// dsEncrypt: the scrambler of the settings file. It shifts every character
// code up by the depth, wrapping at the top of the byte range, and back down.
// Output and input have the same length and order.

#include <QByteArray>

#include <cstdint>

namespace timer {

class dsEncrypt {
public:
    // Used when a depth of 0 is passed.
    static constexpr int16_t DefaultDepth = 17;

    // Scrambles Data: each code c becomes c + Depth, minus 255 above 255.
    // Depth is normalised in place (0 -> DefaultDepth, above 254 -> 254) once a
    // character has been processed. Negative depths are outside the range.
    QByteArray Encode(const QByteArray &Data, int16_t &Depth) const;
    // The reverse: c - Depth, plus 255 below 0.
    QByteArray Decode(const QByteArray &Data, int16_t &Depth) const;
};

// The depth of every settings file, for writing and for reading. At this depth
// none of the characters a settings text can hold (digits, space, minus sign,
// letters, CR, LF) scrambles to LF (10) or CR (13), so a stored file is a
// single line.
constexpr int16_t SettingsFileDepth = 100;

}  // namespace timer
