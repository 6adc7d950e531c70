#pragma once
// The small windows are laid out in twips, as their designs give them: 15
// twips make one pixel at 96 dots per inch.

#include <QRect>

namespace timer {

constexpr int px(int twips)
{
    return (twips + 7) / 15;
}

inline QRect twips(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

}  // namespace timer
