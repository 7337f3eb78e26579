/*
 * Turns one key combination into a desktop-wide hot key by grabbing it on the X11 root window.
 * Grab resolves the Qt key to a key symbol, then to a keycode of the current keyboard, and grabs
 * that once per lock state. Only when every grab succeeds does an object exist; it then filters
 * native events for the matching key press and queues the callback on the event loop. Destroying
 * the object ends the filtering and releases the grabs, so the caller must keep it for as long as
 * the key should work.
 */
#include "mainwindow/f_GlobalHotKey.h"

#include "uikit/f_X11Connection.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

namespace {

// The key symbol of a Qt key: function keys and the printable Latin-1 keys.
quint32 keysymOf(int key)
{
    // F1 to F35 have consecutive key symbols, so F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    // Qt names letters by their capitals, while the unshifted symbol is the small letter: Key_A
    // (0x41) becomes 0x61.
    if (key >= 0x20 && key <= 0xff)
        return quint32(QChar(key).toLower().unicode());
    return 0;
}

// The first keycode whose unshifted symbol is the keysym; 0 when the keyboard has none.
quint8 keycodeOf(xcb_connection_t* connection, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends count: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)),
        nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    quint8 found = 0;
    // The symbols lie in one row per keycode, and the first column of a row is the unshifted one.
    for (int code = 0; code < count && !found; ++code)
        if (symbols[code * mapping->keysyms_per_keycode] == keysym)
            found = quint8(setup->min_keycode + code);
    std::free(mapping);
    return found;
}

// The key fires with Caps Lock and Num Lock in any state.
constexpr quint16 IgnoredLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

void ungrab(xcb_connection_t* connection, quint8 keycode, quint16 modifiers)
{
    for (const quint16 locks : IgnoredLocks)
        xcb_ungrab_key(connection, keycode, X11RootWindow(connection), modifiers | locks);
    // Requests are buffered, so without the flush the key could stay grabbed for a while.
    xcb_flush(connection);
}

} // namespace

bool TGlobalHotKey::Available()
{
    return X11Connection() != nullptr;
}

std::unique_ptr<TGlobalHotKey> TGlobalHotKey::Grab(const QKeySequence& key,
                                                   std::function<void()> pressed)
{
    xcb_connection_t* connection = X11Connection();
    // A sequence of several chords, or an empty one, cannot be grabbed.
    if (!connection || key.count() != 1)
        return nullptr;
    const QKeyCombination combination = key[0];
    const quint8 keycode = keycodeOf(connection, keysymOf(combination.key()));
    if (!keycode)
        return nullptr;
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    const quint16 modifiers = (held & Qt::ShiftModifier ? XCB_MOD_MASK_SHIFT : 0) |
                              (held & Qt::ControlModifier ? XCB_MOD_MASK_CONTROL : 0) |
                              (held & Qt::AltModifier ? XCB_MOD_MASK_1 : 0);
    // X matches modifiers exactly, so each lock state needs its own grab: Ctrl+Alt (12) is grabbed
    // as 12, 14, 28 and 30.
    for (const quint16 locks : IgnoredLocks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection, 0, X11RootWindow(connection), modifiers | locks,
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // Another program holds the key.
            std::free(error);
            // Earlier rounds may have succeeded, so all four variants are released.
            ungrab(connection, keycode, modifiers);
            return nullptr;
        }
    }
    return std::unique_ptr<TGlobalHotKey>(
        new TGlobalHotKey(keycode, modifiers, std::move(pressed)));
}

TGlobalHotKey::TGlobalHotKey(quint8 keycode, quint16 modifiers, std::function<void()> pressed)
    : m_keycode(keycode), m_modifiers(modifiers), m_pressed(std::move(pressed))
{
    qGuiApp->installNativeEventFilter(this);
}

TGlobalHotKey::~TGlobalHotKey()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = X11Connection())
        ungrab(connection, m_keycode, m_modifiers);
}

bool TGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const quint16 locks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks;
    // Locks are masked out before comparing, so state 14 (Ctrl+Alt with Caps Lock) still equals
    // 12.
    if (press->detail != m_keycode || (press->state & relevant & ~locks) != m_modifiers)
        return false;
    // Run after the event is handled: the action may open windows or free this grab.
    QTimer::singleShot(0, this, [pressed = m_pressed] {
        if (pressed)
            pressed();
    });
    return true;
}
