/*
 * Scrambles and unscrambles bytes one for one: Encode adds the depth to each byte code and Decode
 * subtracts it, each wrapping by 255, with the caller's depth normalised in place.
 */
#include "files/scrambler.h"

namespace timer {

namespace {
void normalise(int16_t &depth)
{
    // Runs before each byte, so an empty Data leaves Depth unnormalised; at depth 100, byte 200
    // gives 300, minus 255 is 45, and Decode turns 45 back into -55 + 255 = 200.
    if (depth == 0) depth = dsEncrypt::DefaultDepth;
    if (depth > 254) depth = 254;
}
}  // namespace

QByteArray dsEncrypt::Encode(const QByteArray &Data, int16_t &Depth) const
{
    QByteArray out(Data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Data.size(); ++i) {
        normalise(Depth);
        int code = uint8_t(Data[i]) + Depth;
        if (code > 255) code -= 255;
        out[i] = char(code);
    }
    return out;
}

QByteArray dsEncrypt::Decode(const QByteArray &Data, int16_t &Depth) const
{
    QByteArray out(Data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Data.size(); ++i) {
        normalise(Depth);
        int code = uint8_t(Data[i]) - Depth;
        if (code < 0) code += 255;
        out[i] = char(code);
    }
    return out;
}

}  // namespace timer
