#pragma once
// The left mouse button as the window system reports it for the whole screen,
// wherever the pointer is, for the click heuristic of the main window's timer.
//
// Windows keeps both halves of the answer: the button down now, and pressed
// since the previous query. X11 answers only "down now"; the press since the
// previous query is derived from that and from the presses Qt delivered to
// the program's own windows. Other window systems (Wayland, offscreen) tell
// nothing about other programs' windows.

#include <optional>

#include "widgets/seams.h"

namespace timer {

// The state of a window system that only says whether the button is down:
// the button counts as pressed anew when it is down now and was up at the
// previous query, or when a press reached one of the program's own windows
// since then (a click released and pressed again between two queries).
constexpr ButtonState derivedButtonState(bool downNow, bool downAtPreviousQuery,
                                         bool pressOnOwnWindow)
{
    return ButtonState{downNow, (downNow && !downAtPreviousQuery) || pressOnOwnWindow};
}

// The asynchronous state of the left button (down now: 0x8000, pressed since
// the previous query: 0x0001) on Windows; nothing elsewhere.
std::optional<ButtonState> windowsLeftButton();

// Whether the left button is down now, from the X server, when the program
// runs on X11; nothing elsewhere or when the server does not answer.
std::optional<bool> x11LeftButtonDown();

}  // namespace timer
