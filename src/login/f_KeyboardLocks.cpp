#include "login/f_KeyboardLocks.h"

#include "uikit/f_X11Connection.h"

#include <cstdlib>

bool IsCapsLockOn()
{
    // Qt's key events carry no lock state; the X server's modifier state does: Caps Lock
    // locks the Lock modifier.
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection,
                                xcb_query_pointer(connection, X11RootWindow(connection)), nullptr),
        &std::free);
    return pointer && (pointer->mask & XCB_MOD_MASK_LOCK) != 0;
}
