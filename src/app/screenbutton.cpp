/*
 * Asks the window system directly for the left button's state across the whole screen: Windows
 * through its asynchronous key state, X11 through a pointer query on the first screen's root
 * window. Each function returns nothing on other platforms or when any step of the query fails.
 */
#include "app/screenbutton.h"

#include <QGuiApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#if defined(TIMER_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace timer {

std::optional<ButtonState> windowsLeftButton()
{
#ifdef Q_OS_WIN
    const SHORT state = GetAsyncKeyState(VK_LBUTTON);
    return ButtonState{(state & 0x8000) != 0, (state & 0x0001) != 0};
#else
    return std::nullopt;
#endif
}

std::optional<bool> x11LeftButtonDown()
{
#if defined(TIMER_HAVE_XCB) && QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply) return std::nullopt;
    const bool down = (reply->mask & XCB_BUTTON_MASK_1) != 0;
    // xcb allocates the reply and leaves freeing it to the caller, so the mask is read before the
    // reply is freed.
    std::free(reply);
    return down;
#else
    return std::nullopt;
#endif
}

}  // namespace timer
