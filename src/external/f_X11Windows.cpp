#include "external/f_X11Windows.h"

#include "platform/BoundSymbol.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace Automation {
namespace X11Desktop {

// X window ids have at most 29 bits; the ids of controls on the accessibility bus lie above.
constexpr WindowId ControlIdBase = WindowId(1) << 40;
// How long a window is given to take the keyboard after it was asked to.
constexpr int FocusWaitMs = 1500;

// The accessibility bus client (with GObject) and XTest, opened the first time a login step
// drives a window: few starts ever do, and with what they link they would otherwise add about
// 0.6 MiB to every start of the portal. `usable` is false when either cannot be opened.
struct DesktopLibraries
{
    // Each pointer takes its type from the library's own header. Naming a function inside decltype
    // does not call it and creates no link dependency on it.
    decltype(&::atspi_accessible_get_child_at_index) atspi_accessible_get_child_at_index = nullptr;
    decltype(&::atspi_accessible_get_child_count) atspi_accessible_get_child_count = nullptr;
    decltype(&::atspi_accessible_get_component_iface) atspi_accessible_get_component_iface =
        nullptr;
    decltype(&::atspi_accessible_get_editable_text_iface) atspi_accessible_get_editable_text_iface =
        nullptr;
    decltype(&::atspi_accessible_get_name) atspi_accessible_get_name = nullptr;
    decltype(&::atspi_accessible_get_process_id) atspi_accessible_get_process_id = nullptr;
    decltype(&::atspi_accessible_get_role) atspi_accessible_get_role = nullptr;
    decltype(&::atspi_accessible_get_role_name) atspi_accessible_get_role_name = nullptr;
    decltype(&::atspi_accessible_get_state_set) atspi_accessible_get_state_set = nullptr;
    decltype(&::atspi_accessible_get_text_iface) atspi_accessible_get_text_iface = nullptr;
    decltype(&::atspi_component_get_extents) atspi_component_get_extents = nullptr;
    decltype(&::atspi_component_grab_focus) atspi_component_grab_focus = nullptr;
    decltype(&::atspi_editable_text_set_text_contents) atspi_editable_text_set_text_contents =
        nullptr;
    decltype(&::atspi_get_desktop) atspi_get_desktop = nullptr;
    decltype(&::atspi_init) atspi_init = nullptr;
    decltype(&::atspi_rect_get_type) atspi_rect_get_type = nullptr;
    decltype(&::atspi_set_main_context) atspi_set_main_context = nullptr;
    decltype(&::atspi_state_set_contains) atspi_state_set_contains = nullptr;
    decltype(&::atspi_text_get_text) atspi_text_get_text = nullptr;
    decltype(&::g_boxed_free) g_boxed_free = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::xcb_test_fake_input) xcb_test_fake_input = nullptr;
    xcb_extension_t* xcb_test_id = nullptr;
    bool usable = false;

    DesktopLibraries()
    {
        // RTLD_NOW makes an unresolved dependency fail here and not at the first call. The handles
        // are never closed, because the bound pointers must stay valid until the process ends.
        void* atspi = ::dlopen("libatspi.so.0", RTLD_NOW | RTLD_LOCAL);
        void* xtest = ::dlopen("libxcb-xtest.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!atspi || !xtest)
            return;
        // GObject's functions are found through the accessibility library, which links it.
        const auto bind = [atspi, xtest](auto& slot, const char* name) {
            return KVPlatform::BindSymbol(slot, {atspi, xtest}, name);
        };
        // The chain stops at the first symbol that is missing, which leaves the later pointers
        // null. No pointer may therefore be called before usable has been found true, as
        // OpenX11Windows does.
        usable =
            bind(atspi_accessible_get_child_at_index, "atspi_accessible_get_child_at_index") &&
            bind(atspi_accessible_get_child_count, "atspi_accessible_get_child_count") &&
            bind(atspi_accessible_get_component_iface, "atspi_accessible_get_component_iface") &&
            bind(atspi_accessible_get_editable_text_iface,
                 "atspi_accessible_get_editable_text_iface") &&
            bind(atspi_accessible_get_name, "atspi_accessible_get_name") &&
            bind(atspi_accessible_get_process_id, "atspi_accessible_get_process_id") &&
            bind(atspi_accessible_get_role, "atspi_accessible_get_role") &&
            bind(atspi_accessible_get_role_name, "atspi_accessible_get_role_name") &&
            bind(atspi_accessible_get_state_set, "atspi_accessible_get_state_set") &&
            bind(atspi_accessible_get_text_iface, "atspi_accessible_get_text_iface") &&
            bind(atspi_component_get_extents, "atspi_component_get_extents") &&
            bind(atspi_component_grab_focus, "atspi_component_grab_focus") &&
            bind(atspi_editable_text_set_text_contents, "atspi_editable_text_set_text_contents") &&
            bind(atspi_get_desktop, "atspi_get_desktop") && bind(atspi_init, "atspi_init") &&
            bind(atspi_rect_get_type, "atspi_rect_get_type") &&
            bind(atspi_set_main_context, "atspi_set_main_context") &&
            bind(atspi_state_set_contains, "atspi_state_set_contains") &&
            bind(atspi_text_get_text, "atspi_text_get_text") &&
            bind(g_boxed_free, "g_boxed_free") && bind(g_object_unref, "g_object_unref") &&
            bind(xcb_test_fake_input, "xcb_test_fake_input") && bind(xcb_test_id, "xcb_test_id");
    }
};

const DesktopLibraries& desktopLibraries()
{
    // Built once, on the first call and safely from several threads; a failed opening is kept as
    // well and not tried again.
    static const DesktopLibraries libraries;
    return libraries;
}

// Replies from xcb are allocated with malloc and belong to the caller, so they are released with
// free and not with delete.
template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Holds one GObject reference and drops it at the end of the scope, null included. It is meant for
// calls that return a new reference; a borrowed pointer put in here would be released once too
// often.
struct GObjectRef
{
    explicit GObjectRef(gpointer object = nullptr) : p(object) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef()
    {
        if (p)
            desktopLibraries().g_object_unref(p);
    }
    gpointer p;
};

// A text the accessibility bus handed over, freed after copying.
QString takeText(gchar* text)
{
    // A failed call hands over null, which becomes an empty string, and g_free accepts null too.
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Asks the desktop's programs to show their controls on the accessibility bus: toolkits read
// this switch when they start.
void TurnOnDesktopAccessibility()
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection can be closed here without disturbing any other user of the session bus
    // in this process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return;
    }
    // Connections obtained from dbus_bus_get_private end the process when the bus goes away,
    // unless this is switched off.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Set");
    const char* interfaceName = "org.a11y.Status";
    const char* property = "IsEnabled";
    const dbus_bool_t on = TRUE;
    DBusMessageIter args;
    DBusMessageIter value;
    dbus_message_iter_init_append(call, &args);
    // Builds the arguments of Set: interface name, property name and the value wrapped in a
    // variant of signature "b". The append calls take the address of the value, hence the pointers
    // to the string variables.
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interfaceName);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &property);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &value);
    dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &on);
    dbus_message_iter_close_container(&args, &value);
    // Blocks for at most 5000 ms. An error is dropped, and the caller goes on without knowing
    // whether the switch was set.
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &error))
        dbus_message_unref(reply);
    dbus_error_free(&error);
    dbus_message_unref(call);
    // A private connection has to be closed before its last reference is given up.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

// Owns the X connection and one reference to each accessible object in its table. Methods that
// lock are the entry points; the private helpers without a lock expect their caller to hold it.
class Windows final : public IWindowSystem
{
public:
    Windows(xcb_connection_t* connection, xcb_window_t root, bool accessibility);
    ~Windows() override;

    QList<WindowId> topLevelWindows() const override;
    QList<WindowId> children(WindowId window) const override;
    QString className(WindowId window) const override;
    QString windowText(WindowId window) const override;
    qint64 processId(WindowId window) const override;
    bool isVisible(WindowId window) const override;
    bool isEnabled(WindowId window) const override;
    bool isPasswordField(WindowId window) const override;
    void setFocus(WindowId window) override;
    void bringToFront(WindowId window) override;
    bool pressKey(WindowId window, Key key) override;
    bool typeText(WindowId window, const QString& text) override;
    bool setText(WindowId window, const QString& text) override;
    void click(WindowId window, int x, int y) override;

    // Desktop icons: the screen bounds of the first icon labelled `label`, empty when none.
    QRect desktopIconBounds(const QString& label);
    void forgetDesktopIconView();
    // Whether the top-level window is the topmost window at every one of the screen points.
    bool showsAt(xcb_window_t window, const QList<QPoint>& points) const;

private:
    // A control on the accessibility bus and the top-level X window it lives in.
    struct Control
    {
        AtspiAccessible* accessible = nullptr;
        xcb_window_t top = 0;
    };

    // The split works without a lookup: an X window id has at most 29 bits, so it can never reach
    // 2 to the power of 40.
    static bool isControl(WindowId id) { return id >= ControlIdBase; }
    const Control* control(WindowId id) const;
    WindowId idOf(AtspiAccessible* accessible, xcb_window_t top) const;
    QList<WindowId> accessibleChildren(AtspiAccessible* parent, xcb_window_t top) const;
    // The frame of a top-level X window on the accessibility bus (a new reference), or null.
    AtspiAccessible* frameOf(xcb_window_t window) const;
    bool hasState(AtspiAccessible* accessible, AtspiStateType state) const;
    AtspiRole role(AtspiAccessible* accessible) const;
    QRect screenRect(WindowId id) const;
    QRect extentsOf(AtspiAccessible* accessible) const;
    QString nameOf(AtspiAccessible* accessible) const;
    // The desktop's icon view (cached while its window is on the screen), or null.
    AtspiAccessible* desktopIconView();

    xcb_atom_t atom(const char* name) const;
    QByteArray property(xcb_window_t window, xcb_atom_t name) const;
    bool isViewable(xcb_window_t window) const;
    bool hasWindowManager() const;
    xcb_window_t clientOf(xcb_window_t window) const;
    bool keyboardIn(xcb_window_t top) const;
    bool hasKeyboard(WindowId id) const;
    void activate(xcb_window_t top);
    // Throws away errors of requests without replies, which xcb queues as events.
    void dropQueuedEvents() const;
    // Returns once the server has carried out every request sent before.
    void waitForServer() const;

    // Key presses through XTest, by key symbol.
    xcb_keycode_t keycodeFor(xcb_keysym_t symbol, bool& shifted);
    // False when the keyboard has no key for the symbol and none could be lent.
    bool pressKeysym(xcb_keysym_t symbol);
    void fakeKey(xcb_keycode_t code, bool down);
    void restoreBorrowedKeys();
    bool capsLockOn() const;

    // Recursive because locked methods call each other: isEnabled, for instance, reaches processId
    // and windowText by way of frameOf.
    mutable QRecursiveMutex m_lock;
    xcb_connection_t* m_x;
    xcb_window_t m_root;
    // When false, no frame is ever found, so windows have no children to offer and only the X side
    // works.
    bool m_accessibility;
    GMainContext* m_context = nullptr;
    // Each entry keeps a reference, and none is removed while this object lives. That keeps ids
    // valid across calls and lets idOf derive the next id from the size.
    mutable QHash<WindowId, Control> m_controls;
    mutable QHash<AtspiAccessible*, WindowId> m_controlIds;
    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
    // The keyboard mapping: keysyms per keycode from the first keycode on.
    xcb_keycode_t m_minKeycode = 0;
    int m_keysymsPerCode = 0;
    // The entry for a keycode and column lies at (keycode - m_minKeycode) * m_keysymsPerCode +
    // column.
    QList<xcb_keysym_t> m_keymap;
    // Unused keycodes lent to symbols the keyboard lacks while a text is typed.
    QHash<xcb_keysym_t, xcb_keycode_t> m_borrowed;
    // The desktop's icon view and its X window; the icon count and index of the last icon
    // found, tried first while the count stays the same.
    AtspiAccessible* m_iconView = nullptr;
    xcb_window_t m_iconViewWindow = 0;
    qint64 m_iconViewProcess = 0;
    int m_iconCount = -1;
    int m_iconIndex = -1;
};

Windows::Windows(xcb_connection_t* connection, xcb_window_t root, bool accessibility)
    : m_x(connection), m_root(root), m_accessibility(accessibility)
{
    if (m_accessibility) {
        // The bus connection is served by a context of its own, dispatched only by the calls
        // below: the automation's thread never shares the accessibility caches with the GUI
        // thread's main loop.
        m_context = g_main_context_new();
        desktopLibraries().atspi_set_main_context(m_context);
    }
    const xcb_setup_t* setup = xcb_get_setup(m_x);
    m_minKeycode = setup->min_keycode;
    // Keycodes run from 8 to 255 at most, so the count is no more than 248 and fits the one-byte
    // field of the request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_x, xcb_get_keyboard_mapping(m_x, m_minKeycode, quint8(count)), nullptr));
    // Without a reply m_keysymsPerCode stays 0; keycodeFor then finds no key and every key press
    // reports false.
    if (mapping) {
        m_keysymsPerCode = mapping->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        m_keymap = QList<xcb_keysym_t>(syms, syms + length);
    }
}

Windows::~Windows()
{
    if (m_iconView)
        desktopLibraries().g_object_unref(m_iconView);
    // idOf left one reference per entry; the icon view holds one of its own, released above.
    for (const Control& c : std::as_const(m_controls))
        desktopLibraries().g_object_unref(c.accessible);
    xcb_disconnect(m_x);
}

// Empties both queues without blocking: events and errors from the X server, and whatever the
// accessibility client has waiting in its own context. Nothing else dispatches that context, so
// operations call this at their start to work with current data and to keep the queues from
// growing.
void Windows::dropQueuedEvents() const
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x))
        std::free(event);
    if (m_context)
        while (g_main_context_iteration(m_context, FALSE)) {
        }
}

void Windows::waitForServer() const
{
    // The reply itself is not wanted. The server handles the requests of a connection in order, so
    // once this one is answered the earlier ones have been processed.
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

xcb_atom_t Windows::atom(const char* name) const
{
    const QByteArray key(name);
    // An atom keeps its value as long as the server runs, so each name costs one round trip at
    // most.
    if (const auto found = m_atoms.constFind(key); found != m_atoms.cend())
        return *found;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_x, xcb_intern_atom(m_x, 0, quint16(key.size()), key.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms.insert(key, value);
    return value;
}

// Reads a property of any type as raw bytes. The length limit counts units of four bytes, so 65536
// of them allow 262144 bytes. A property that does not exist and a window that has gone both give
// an empty array, so callers need no separate error path.
QByteArray Windows::property(xcb_window_t window, xcb_atom_t name) const
{
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_x, xcb_get_property(m_x, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        &error));
    std::free(error);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

bool Windows::isViewable(xcb_window_t window) const
{
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), &error));
    std::free(error);
    // Viewable means that the window and all its ancestors are mapped; a window that is itself
    // mapped inside an unmapped parent does not count.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool Windows::hasWindowManager() const
{
    return !property(m_root, atom("_NET_SUPPORTING_WM_CHECK")).isEmpty();
}

// Finds the program's window behind a child of the root. A window with WM_CLASS is taken as it is;
// otherwise its direct children are searched from the top of the stack down, one level only. The
// result is 0 when neither has the property, which also sorts out helper windows that belong to no
// program.
xcb_window_t Windows::clientOf(xcb_window_t window) const
{
    if (!property(window, XCB_ATOM_WM_CLASS).isEmpty())
        return window;
    // A window manager's frame holds the program's window.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_x, xcb_query_tree(m_x, window), &error));
    std::free(error);
    if (!tree)
        return 0;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (!property(kids[i], XCB_ATOM_WM_CLASS).isEmpty())
            return kids[i];
    return 0;
}

QList<WindowId> Windows::topLevelWindows() const
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    QList<xcb_window_t> bottomUp;
    // The window manager's list already names the programs' own windows, bottom first. Without it
    // the children of the root are read, also bottom first, and clientOf looks through any frames.
    const QByteArray stacking = property(m_root, atom("_NET_CLIENT_LIST_STACKING"));
    if (!stacking.isEmpty() && hasWindowManager()) {
        const auto* ids = reinterpret_cast<const xcb_window_t*>(stacking.constData());
        // The bytes are an array of 32-bit ids, so 12 bytes are three windows.
        bottomUp = QList<xcb_window_t>(ids, ids + stacking.size() / sizeof(xcb_window_t));
    } else {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (const xcb_window_t client = clientOf(kids[i]))
                bottomUp << client;
    }
    // Only windows on the screen: a hidden login window is no longer there for the steps.
    QList<WindowId> topDown;
    // Walks backwards because both sources are bottom first while callers expect the topmost
    // window at the front: A, B, C becomes C, B, A.
    for (auto it = bottomUp.crbegin(); it != bottomUp.crend(); ++it)
        if (isViewable(*it))
            topDown << *it;
    return topDown;
}

// The pointer leads into the hash table and holds only until the next insertion, so it must not be
// kept across a call that may add controls.
const Windows::Control* Windows::control(WindowId id) const
{
    const auto found = m_controls.constFind(id);
    return found == m_controls.cend() ? nullptr : &*found;
}

// Takes over the caller's reference. For a known object the extra reference is dropped and the old
// id returned; for a new one it stays in the table. The held reference also keeps the address from
// being reused by another object, which is what makes the pointer usable as a key. The first
// control gets ControlIdBase itself, the second ControlIdBase + 1.
WindowId Windows::idOf(AtspiAccessible* accessible, xcb_window_t top) const
{
    if (const WindowId known = m_controlIds.value(accessible)) {
        desktopLibraries().g_object_unref(accessible);
        return known;
    }
    const WindowId id = ControlIdBase + WindowId(m_controls.size());
    m_controls.insert(id, Control{accessible, top});
    m_controlIds.insert(accessible, id);
    return id;
}

QList<WindowId> Windows::accessibleChildren(AtspiAccessible* parent, xcb_window_t top) const
{
    QList<WindowId> result;
    GError* error = nullptr;
    // A failed count is -1, so the loop is skipped and the list stays empty.
    const int count = desktopLibraries().atspi_accessible_get_child_count(parent, &error);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child =
            desktopLibraries().atspi_accessible_get_child_at_index(parent, i, &error);
        // The error is cleared after each call because GLib expects a null error pointer at the
        // start of the next one. A child that vanished meanwhile comes back as null and is left
        // out.
        g_clear_error(&error);
        if (child)
            result << idOf(child, top);
    }
    return result;
}

// Bridges the two channels: it takes process id and title from the X window and looks for the
// application on the bus with the same process, then for the matching frame in it. The caller must
// release the result.
AtspiAccessible* Windows::frameOf(xcb_window_t window) const
{
    if (!m_accessibility)
        return nullptr;
    const qint64 pid = processId(window);
    const QString title = windowText(window);
    // Without a process id there is nothing to match on, and the title alone could belong to
    // another program.
    if (pid == 0)
        return nullptr;
    GError* error = nullptr;
    GObjectRef desktop(desktopLibraries().atspi_get_desktop(0));
    if (!desktop.p)
        return nullptr;
    auto* root = static_cast<AtspiAccessible*>(desktop.p);
    const int apps = desktopLibraries().atspi_accessible_get_child_count(root, &error);
    g_clear_error(&error);
    for (int a = 0; a < apps; ++a) {
        GObjectRef app(desktopLibraries().atspi_accessible_get_child_at_index(root, a, &error));
        g_clear_error(&error);
        auto* application = static_cast<AtspiAccessible*>(app.p);
        // If this application has the right process but no suitable frame, the loop goes on, since
        // one process may appear more than once.
        if (!application ||
            desktopLibraries().atspi_accessible_get_process_id(application, &error) != pid) {
            g_clear_error(&error);
            continue;
        }
        // The frame with the window's title; a program's only frame on the screen when its
        // toolkit titles the X window otherwise.
        const int frames = desktopLibraries().atspi_accessible_get_child_count(application, &error);
        g_clear_error(&error);
        QList<AtspiAccessible*> showing;
        AtspiAccessible* titled = nullptr;
        for (int f = 0; f < frames && !titled; ++f) {
            AtspiAccessible* frame =
                desktopLibraries().atspi_accessible_get_child_at_index(application, f, &error);
            g_clear_error(&error);
            // Frames that are not on the screen are released and passed over, even if their title
            // would match.
            if (!frame || !hasState(frame, ATSPI_STATE_SHOWING)) {
                if (frame)
                    desktopLibraries().g_object_unref(frame);
                continue;
            }
            if (takeText(desktopLibraries().atspi_accessible_get_name(frame, &error)) == title)
                titled = frame;
            else
                showing << frame;
            g_clear_error(&error);
        }
        // With the title "Login" and the frames "Login" and "Main", the first is taken. If neither
        // title matches, two showing frames are ambiguous and give null, while a single one is
        // accepted.
        AtspiAccessible* chosen = titled ? titled : showing.size() == 1 ? showing.first() : nullptr;
        // Each frame kept for comparison holds a reference; all but the one handed to the caller
        // are released.
        for (AtspiAccessible* other : std::as_const(showing))
            if (other != chosen)
                desktopLibraries().g_object_unref(other);
        if (chosen)
            return chosen;
    }
    return nullptr;
}

QList<WindowId> Windows::children(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    // Both fields are passed by value. The call inserts new controls into the table, after which c
    // may no longer be used.
    if (const Control* c = control(window))
        return accessibleChildren(c->accessible, c->top);
    // An id in the control range that is not in the table must not be cut down to an X window id,
    // so it ends here.
    if (isControl(window))
        return {};
    const auto top = xcb_window_t(window);
    AtspiAccessible* frame = frameOf(top);
    if (!frame)
        return {};
    // The children remember the X window as their top, which is how a control later gets its
    // window activated and its keyboard tested.
    const QList<WindowId> result = accessibleChildren(frame, top);
    desktopLibraries().g_object_unref(frame);
    return result;
}

bool Windows::hasState(AtspiAccessible* accessible, AtspiStateType state) const
{
    // The state set comes as a new reference. An object that no longer answers has no set and
    // counts as not having the state.
    GObjectRef states(desktopLibraries().atspi_accessible_get_state_set(accessible));
    return states.p && desktopLibraries().atspi_state_set_contains(
                           static_cast<AtspiStateSet*>(states.p), state);
}

AtspiRole Windows::role(AtspiAccessible* accessible) const
{
    GError* error = nullptr;
    const AtspiRole result = desktopLibraries().atspi_accessible_get_role(accessible, &error);
    g_clear_error(&error);
    return result;
}

QString Windows::className(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    if (const Control* c = control(window)) {
        // Controls have no class on this desktop; their role ("text", "password text",
        // "push button", ...) stands for it.
        GError* error = nullptr;
        const QString name =
            takeText(desktopLibraries().atspi_accessible_get_role_name(c->accessible, &error));
        g_clear_error(&error);
        return name;
    }
    if (isControl(window))
        return {};
    // WM_CLASS holds the instance and then the class, each ending with a zero byte.
    const QList<QByteArray> parts = property(xcb_window_t(window), XCB_ATOM_WM_CLASS).split('\0');
    return QString::fromLocal8Bit(parts.value(1).isEmpty() ? parts.value(0) : parts.value(1));
}

QString Windows::windowText(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    if (const Control* c = control(window)) {
        GError* error = nullptr;
        // An edit answers with what it holds, any other control with its caption.
        GObjectRef editable(
            desktopLibraries().atspi_accessible_get_editable_text_iface(c->accessible));
        GObjectRef text(editable.p
                            ? desktopLibraries().atspi_accessible_get_text_iface(c->accessible)
                            : nullptr);
        const QString shown =
            text.p ? takeText(desktopLibraries().atspi_text_get_text(
                         static_cast<AtspiText*>(text.p), 0, -1, &error))
                   : takeText(desktopLibraries().atspi_accessible_get_name(c->accessible, &error));
        g_clear_error(&error);
        return shown;
    }
    if (isControl(window))
        return {};
    const auto id = xcb_window_t(window);
    // The UTF-8 name is preferred; the older WM_NAME is read as Latin-1 and used only when the
    // first is missing or empty.
    const QByteArray name = property(id, atom("_NET_WM_NAME"));
    return name.isEmpty() ? QString::fromLatin1(property(id, XCB_ATOM_WM_NAME))
                          : QString::fromUtf8(name);
}

qint64 Windows::processId(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    if (const Control* c = control(window)) {
        GError* error = nullptr;
        const qint64 pid =
            desktopLibraries().atspi_accessible_get_process_id(c->accessible, &error);
        g_clear_error(&error);
        return pid;
    }
    if (isControl(window))
        return 0;
    const QByteArray pid = property(xcb_window_t(window), atom("_NET_WM_PID"));
    // Only a value of exactly four bytes is read as a number. A window without the property
    // reports 0, which frameOf treats as unknown.
    return pid.size() == sizeof(quint32) ? *reinterpret_cast<const quint32*>(pid.constData()) : 0;
}

bool Windows::isVisible(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    if (const Control* c = control(window))
        return hasState(c->accessible, ATSPI_STATE_SHOWING) &&
               hasState(c->accessible, ATSPI_STATE_VISIBLE);
    return !isControl(window) && isViewable(xcb_window_t(window));
}

bool Windows::isEnabled(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    if (const Control* c = control(window))
        return hasState(c->accessible, ATSPI_STATE_ENABLED);
    if (isControl(window) || !isViewable(xcb_window_t(window)))
        return false;
    // A window whose program disabled it (a modal dialog above it) takes no input.
    AtspiAccessible* frame = frameOf(xcb_window_t(window));
    // A viewable window that is not found on the bus counts as enabled, so that windows can still
    // be picked when their program or the desktop offers no accessibility.
    if (!frame)
        return true;
    const bool enabled = hasState(frame, ATSPI_STATE_ENABLED);
    desktopLibraries().g_object_unref(frame);
    return enabled;
}

bool Windows::isPasswordField(WindowId window) const
{
    QMutexLocker lock(&m_lock);
    const Control* c = control(window);
    // Rests on the role alone. An X window, or an id that is not in the table, is never a password
    // field.
    return c && role(c->accessible) == ATSPI_ROLE_PASSWORD_TEXT;
}

// Starts at the window that has the input focus and climbs from parent to parent until it meets
// top or the root. A focus of 0 ends the loop at once. The special value 1, where the focus
// follows the pointer, is no window, so the query for its parent fails and the loop ends as well.
bool Windows::keyboardIn(xcb_window_t top) const
{
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    if (!focus)
        return false;
    // The focus may rest on the window or on one inside it.
    for (xcb_window_t w = focus->focus; w && w != m_root;) {
        if (w == top)
            return true;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, w), nullptr));
        w = tree ? tree->parent : 0;
    }
    return false;
}

bool Windows::hasKeyboard(WindowId id) const
{
    if (const Control* c = control(id))
        return keyboardIn(c->top) && hasState(c->accessible, ATSPI_STATE_FOCUSED);
    return !isControl(id) && keyboardIn(xcb_window_t(id));
}

void Windows::activate(xcb_window_t top)
{
    // With a window manager the request goes to the root window as a message, and the manager
    // decides whether and when to follow it. Without one the window is raised and focused
    // directly. Neither way waits for the effect; setFocus does that.
    if (hasWindowManager()) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = top;
        event.type = atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // asked for by a tool acting for the user
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_x, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const quint32 above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_x, top, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, top, XCB_CURRENT_TIME);
    }
    xcb_flush(m_x);
}

void Windows::bringToFront(WindowId window)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    if (const Control* c = control(window))
        activate(c->top);
    else if (!isControl(window))
        activate(xcb_window_t(window));
}

// Works from the outside in: the top-level window gets the keyboard first, then the control inside
// it is asked to take the focus. Nothing is sent when the target already has it. There is no
// result, so a caller learns of a failure when pressKey or typeText returns false.
void Windows::setFocus(WindowId window)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    if (hasKeyboard(window))
        return;
    const Control* c = control(window);
    if (!c && isControl(window))
        return;
    const xcb_window_t top = c ? c->top : xcb_window_t(window);
    // Skipped when the window is already active, so that moving between two fields of one dialog
    // does not activate it again.
    if (!keyboardIn(top))
        activate(top);
    if (c) {
        GObjectRef component(
            desktopLibraries().atspi_accessible_get_component_iface(c->accessible));
        GError* error = nullptr;
        if (component.p)
            desktopLibraries().atspi_component_grab_focus(static_cast<AtspiComponent*>(component.p),
                                                          &error);
        g_clear_error(&error);
    }
    // Both requests take effect later, in other processes, so the state is polled every 10 ms for
    // at most FocusWaitMs.
    const QDeadlineTimer deadline(FocusWaitMs);
    while (!hasKeyboard(window) && !deadline.hasExpired())
        QThread::msleep(10);
}

bool Windows::capsLockOn() const
{
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_x, xcb_query_pointer(m_x, m_root), nullptr));
    // The modifier state of the keyboard comes along with the pointer query.
    return pointer && (pointer->mask & XCB_MOD_MASK_LOCK);
}

// Translates a symbol into a keycode in three steps: the keyboard's own keys, keys lent earlier,
// and finally a newly lent one. A return of 0 means that the symbol cannot be typed.
xcb_keycode_t Windows::keycodeFor(xcb_keysym_t symbol, bool& shifted)
{
    shifted = false;
    if (m_keysymsPerCode == 0)
        return 0;
    const int codes = int(m_keymap.size()) / m_keysymsPerCode;
    // Searches the plain column of all keys before the shifted one, so Shift is used only where it
    // is needed. Further columns need other modifiers and are not searched; their symbols are lent
    // a key. With 7 symbols per key and a first keycode of 8, a hit at entry 211 is 30 * 7 + 1:
    // keycode 38 with Shift.
    for (int column = 0; column < std::min(2, m_keysymsPerCode); ++column)
        for (int code = 0; code < codes; ++code)
            if (m_keymap[code * m_keysymsPerCode + column] == symbol) {
                shifted = column == 1;
                return xcb_keycode_t(m_minKeycode + code);
            }
    if (const xcb_keycode_t lent = m_borrowed.value(symbol))
        return lent;
    // A symbol the keyboard lacks (a Chinese character) is lent an unused keycode.
    for (int code = codes - 1; code >= 0; --code) {
        const auto first = m_keymap.cbegin() + code * m_keysymsPerCode;
        const auto keycode = xcb_keycode_t(m_minKeycode + code);
        // A key is free when all its columns are empty in the copy of the keyboard map. That copy
        // is not changed by lending, so the keys already lent are excluded separately.
        if (std::all_of(first, first + m_keysymsPerCode, [](xcb_keysym_t s) { return s == 0; }) &&
            !QList<xcb_keycode_t>(m_borrowed.cbegin(), m_borrowed.cend()).contains(keycode)) {
            // The symbol fills all columns of the key, so it comes out the same whatever modifiers
            // are active.
            const QList<xcb_keysym_t> lent(m_keysymsPerCode, symbol);
            xcb_change_keyboard_mapping(m_x, 1, keycode, quint8(m_keysymsPerCode),
                                        lent.constData());
            // The new mapping has to be in force on the server before the key press that uses it
            // is sent.
            waitForServer();
            m_borrowed.insert(symbol, keycode);
            return keycode;
        }
    }
    return 0;
}

// Empties the lent keys again, so the user's keyboard map is left as it was found and the keys can
// be lent for the next text. The caller must have sent its key events before.
void Windows::restoreBorrowedKeys()
{
    if (m_borrowed.isEmpty())
        return;
    // The program reads the lent symbols only after it has handled the key events.
    QThread::msleep(200);
    const QList<xcb_keysym_t> none(m_keysymsPerCode, 0);
    for (const xcb_keycode_t code : std::as_const(m_borrowed))
        xcb_change_keyboard_mapping(m_x, 1, code, quint8(m_keysymsPerCode), none.constData());
    m_borrowed.clear();
    xcb_flush(m_x);
}

// Only queues the event on the connection; the caller has to flush it or wait for the server.
void Windows::fakeKey(xcb_keycode_t code, bool down)
{
    desktopLibraries().xcb_test_fake_input(m_x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                                           XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
}

bool Windows::pressKeysym(xcb_keysym_t symbol)
{
    bool shifted = false;
    const xcb_keycode_t code = keycodeFor(symbol, shifted);
    if (!code)
        return false;
    bool unusedShift = false;
    // Shift is pressed before and released after the key itself, so the program sees the symbol of
    // the shifted column and no modifier stays held down.
    const xcb_keycode_t shift = shifted ? keycodeFor(0xffe1 /* Shift_L */, unusedShift) : 0;
    if (shift)
        fakeKey(shift, true);
    fakeKey(code, true);
    fakeKey(code, false);
    if (shift)
        fakeKey(shift, false);
    // Also sends the queued events, and keeps one symbol from being overtaken by the next change
    // of the keyboard map.
    waitForServer();
    return true;
}

bool Windows::pressKey(WindowId window, Key key)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    // Keys go where the keyboard is: nothing is pressed unless that is this control.
    if (!hasKeyboard(window))
        return false;
    // X key symbols for the values of Key; a new value needs an entry here, otherwise the lookup
    // gives 0.
    static const QHash<Key, xcb_keysym_t> symbols = {{Key::Delete, 0xffff},
                                                     {Key::Backspace, 0xff08},
                                                     {Key::Return, 0xff0d},
                                                     {Key::Down, 0xff54},
                                                     {Key::Up, 0xff52}};
    return pressKeysym(symbols.value(key));
}

// Types character by character as if at the keyboard. A return of false can leave the first
// characters in the control, so the caller has to clear it before trying again.
bool Windows::typeText(WindowId window, const QString& text)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    if (!hasKeyboard(window))
        return false;
    // With Caps Lock on, letters would arrive in the wrong case. It is switched off by a key press
    // before the text and on again afterwards; when it is off, capsKey is 0 and nothing is
    // pressed.
    const bool capsLock = capsLockOn();
    bool unusedShift = false;
    const xcb_keycode_t capsKey = capsLock ? keycodeFor(0xffe5 /* Caps_Lock */, unusedShift) : 0;
    const auto toggleCapsLock = [&] {
        if (capsKey) {
            fakeKey(capsKey, true);
            fakeKey(capsKey, false);
        }
    };
    toggleCapsLock();
    bool typed = true;
    // UCS-4 makes a character outside the basic plane one item and not two surrogates.
    for (const char32_t c : text.toUcs4()) {
        // A secret never goes on into another window that took the keyboard meanwhile.
        if (!hasKeyboard(window)) {
            typed = false;
            break;
        }
        // Latin-1 characters have key symbols equal to their code, so é is 0xE9. Others are marked
        // with 0x01000000: 中, U+4E2D, becomes 0x01004E2D.
        const bool latin1 = (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff);
        if (!pressKeysym(latin1 ? xcb_keysym_t(c) : xcb_keysym_t(0x01000000 | c))) {
            typed = false;
            break;
        }
    }
    // Reached on success and after either break, so lent keys and Caps Lock are put back even if
    // typing stopped halfway.
    restoreBorrowedKeys();
    toggleCapsLock();
    xcb_flush(m_x);
    return typed;
}

// Replaces the whole content through the bus, without focus or key presses. It works only for
// controls that offer the editable text interface; X windows and other controls give false.
bool Windows::setText(WindowId window, const QString& text)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    const Control* c = control(window);
    if (!c)
        return false;
    GObjectRef editable(desktopLibraries().atspi_accessible_get_editable_text_iface(c->accessible));
    if (!editable.p)
        return false;
    GError* error = nullptr;
    const bool done = desktopLibraries().atspi_editable_text_set_text_contents(
        static_cast<AtspiEditableText*>(editable.p), text.toUtf8().constData(), &error);
    g_clear_error(&error);
    return done;
}

QRect Windows::extentsOf(AtspiAccessible* accessible) const
{
    GObjectRef component(desktopLibraries().atspi_accessible_get_component_iface(accessible));
    if (!component.p)
        return {};
    GError* error = nullptr;
    AtspiRect* r = desktopLibraries().atspi_component_get_extents(
        static_cast<AtspiComponent*>(component.p), ATSPI_COORD_TYPE_SCREEN, &error);
    g_clear_error(&error);
    if (!r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    // The rectangle is a boxed GLib value handed to the caller and is freed through its type.
    desktopLibraries().g_boxed_free(desktopLibraries().atspi_rect_get_type(), r);
    return rect;
}

QString Windows::nameOf(AtspiAccessible* accessible) const
{
    GError* error = nullptr;
    const QString name = takeText(desktopLibraries().atspi_accessible_get_name(accessible, &error));
    g_clear_error(&error);
    return name;
}

QRect Windows::screenRect(WindowId id) const
{
    if (const Control* c = control(id))
        return extentsOf(c->accessible);
    if (isControl(id))
        return {};
    const auto window = xcb_window_t(id);
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr));
    // A window's own geometry is relative to its parent, often a window manager's frame, so its
    // corner is translated to the root to get screen coordinates. Only width and height are used
    // from the geometry.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_x, xcb_translate_coordinates(m_x, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The offsets count from the target's top left corner: with a control at 300, 200 and offsets 10,
// 5 the pointer goes to 310, 205. The server delivers the click to whatever lies on top there, so
// the window has to be brought to the front before.
void Windows::click(WindowId window, int x, int y)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    const QRect rect = screenRect(window);
    if (rect.isEmpty())
        return;
    const QPoint at = rect.topLeft() + QPoint(x, y);
    // The pointer is moved first because button events carry no position of their own; press and
    // release of button 1 then happen where it stands.
    desktopLibraries().xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                                           qint16(at.x()), qint16(at.y()), XCB_NONE);
    desktopLibraries().xcb_test_fake_input(m_x, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0,
                                           0, XCB_NONE);
    desktopLibraries().xcb_test_fake_input(m_x, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
                                           0, 0, XCB_NONE);
    waitForServer();
}

// Returns a borrowed pointer: the reference stays with this object, and forgetDesktopIconView
// releases it.
AtspiAccessible* Windows::desktopIconView()
{
    // A new program may get the id of a window that went; its process tells them apart.
    if (m_iconView && isViewable(m_iconViewWindow) &&
        processId(m_iconViewWindow) == m_iconViewProcess)
        return m_iconView;
    forgetDesktopIconView();
    const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    for (const WindowId window : topLevelWindows()) {
        const QByteArray types = property(xcb_window_t(window), atom("_NET_WM_WINDOW_TYPE"));
        const auto* type = reinterpret_cast<const xcb_atom_t*>(types.constData());
        // The property may list several types in order of preference; the window is taken if the
        // desktop type is anywhere among them.
        if (std::find(type, type + types.size() / sizeof(xcb_atom_t), desktopType) ==
            type + types.size() / sizeof(xcb_atom_t))
            continue;
        AtspiAccessible* view = frameOf(xcb_window_t(window));
        // The icons are the items of the frame, or of the container it only holds.
        GError* error = nullptr;
        // Goes down as long as a node has exactly one child that itself has children. A frame with
        // one pane holding 30 icons leads to the pane, where the count of 30 ends the loop. A
        // single icon without children is not entered, so its parent remains the view.
        while (view) {
            const int children = desktopLibraries().atspi_accessible_get_child_count(view, &error);
            g_clear_error(&error);
            if (children != 1)
                break;
            AtspiAccessible* only =
                desktopLibraries().atspi_accessible_get_child_at_index(view, 0, &error);
            g_clear_error(&error);
            const int grandChildren =
                only ? desktopLibraries().atspi_accessible_get_child_count(only, &error) : 0;
            g_clear_error(&error);
            if (grandChildren <= 0) {
                if (only)
                    desktopLibraries().g_object_unref(only);
                break;
            }
            // The child's reference replaces the parent's, so exactly one is held at any time.
            desktopLibraries().g_object_unref(view);
            view = only;
        }
        if (view) {
            m_iconView = view;
            m_iconViewWindow = xcb_window_t(window);
            m_iconViewProcess = processId(window);
            return view;
        }
    }
    return nullptr;
}

void Windows::forgetDesktopIconView()
{
    QMutexLocker lock(&m_lock);
    if (m_iconView)
        desktopLibraries().g_object_unref(m_iconView);
    // The remembered count and index stay, since they are only a hint that is checked against the
    // label again.
    m_iconView = nullptr;
    m_iconViewWindow = 0;
    m_iconViewProcess = 0;
}

QRect Windows::desktopIconBounds(const QString& label)
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    AtspiAccessible* view = desktopIconView();
    if (!view)
        return {};
    GError* error = nullptr;
    const int count = desktopLibraries().atspi_accessible_get_child_count(view, &error);
    g_clear_error(&error);
    auto boundsIfLabelled = [&](int index) {
        GObjectRef item(
            desktopLibraries().atspi_accessible_get_child_at_index(view, index, &error));
        g_clear_error(&error);
        auto* icon = static_cast<AtspiAccessible*>(item.p);
        return icon && nameOf(icon) == label ? extentsOf(icon) : QRect();
    };
    // The icon found last is tried first while the desktop holds as many icons.
    if (count == m_iconCount && m_iconIndex >= 0 && m_iconIndex < count)
        if (const QRect bounds = boundsIfLabelled(m_iconIndex); !bounds.isEmpty())
            return bounds;
    for (int i = 0; i < count; ++i) {
        if (const QRect bounds = boundsIfLabelled(i); !bounds.isEmpty()) {
            m_iconCount = count;
            m_iconIndex = i;
            return bounds;
        }
    }
    return {};
}

// Takes the root's children from the top down and finds, for each point, the first one that
// contains it. That one must be the window or the frame around it. A point covered by another
// window, or by none, makes the result false; an empty list of points gives true.
bool Windows::showsAt(xcb_window_t window, const QList<QPoint>& points) const
{
    QMutexLocker lock(&m_lock);
    dropQueuedEvents();
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr));
    if (!tree)
        return false;
    // The root's children come bottom first; a window manager's frame stands for its client.
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QList<QRect> places;
    QList<xcb_window_t> shown;
    for (int i = count - 1; i >= 0; --i) {
        if (!isViewable(kids[i]))
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, kids[i]), nullptr));
        if (!geometry)
            continue;
        // The parent is the root here, so the geometry is already in screen coordinates. Both
        // lists grow together, and an index found in one is used in the other.
        places << QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        shown << kids[i];
    }
    for (const QPoint& point : points) {
        const auto top = std::find_if(places.cbegin(), places.cend(),
                                      [&](const QRect& place) { return place.contains(point); });
        if (top == places.cend())
            return false;
        const xcb_window_t over = shown.at(top - places.cbegin());
        if (over != window && clientOf(over) != window)
            return false;
    }
    return true;
}

namespace {

// A desktop without X11 (a Wayland session, no display): nothing to find or drive.
class NoDesktopWindows final : public IWindowSystem
{
public:
    QList<WindowId> topLevelWindows() const override { return {}; }
    QList<WindowId> children(WindowId) const override { return {}; }
    QString className(WindowId) const override { return {}; }
    QString windowText(WindowId) const override { return {}; }
    qint64 processId(WindowId) const override { return 0; }
    bool isVisible(WindowId) const override { return false; }
    bool isEnabled(WindowId) const override { return false; }
    bool isPasswordField(WindowId) const override { return false; }
    void setFocus(WindowId) override {}
    void bringToFront(WindowId) override {}
    bool pressKey(WindowId, Key) override { return false; }
    bool typeText(WindowId, const QString&) override { return false; }
    bool setText(WindowId, const QString&) override { return false; }
    void click(WindowId, int, int) override {}
};

// Keeps no state of its own. Each call goes to the shared window object; where that is the variant
// without X11 the cast gives null, and the answers are empty bounds or false.
class DesktopIcons final : public IDesktopIcons
{
public:
    QRect IconBounds(const QString& label) override
    {
        Windows* x11 = windows();
        return x11 ? x11->desktopIconBounds(label) : QRect();
    }
    void Forget() override
    {
        if (Windows* x11 = windows())
            x11->forgetDesktopIconView();
    }
    bool ShowsAt(WId window, const QList<QPoint>& points) override
    {
        Windows* x11 = windows();
        return x11 && x11->showsAt(xcb_window_t(window), points);
    }

private:
    // Reached on first use only: opening them turns the desktop's accessibility on.
    static Windows* windows() { return dynamic_cast<Windows*>(&DesktopWindows()); }
};

} // namespace

} // namespace X11Desktop

std::shared_ptr<IDesktopIcons> X11DesktopIcons()
{
    return std::make_shared<X11Desktop::DesktopIcons>();
}

// Returns null whenever some part needed for driving windows is missing. Once the window object
// has been created it owns the connection; on earlier exits the connection is closed here.
std::unique_ptr<IWindowSystem> OpenX11Windows()
{
    const X11Desktop::DesktopLibraries& libraries = X11Desktop::desktopLibraries();
    // Comes before all else, because the code below calls through the bound pointers.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !libraries.usable)
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    // xcb_connect never returns null; a failed connection is an object in an error state that
    // still has to be disconnected.
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return nullptr;
    }
    // The data belongs to the connection and must not be freed.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x, libraries.xcb_test_id);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    // Moves on to the screen named by the display setting. If there are fewer screens, rem reaches
    // 0 and the check below gives up.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!xtest || !xtest->present || !screens.rem) {
        xcb_disconnect(x);
        return nullptr;
    }
    // The switch is set before the accessibility client is initialised, so the bus has been asked
    // for by the time the client looks for it.
    X11Desktop::TurnOnDesktopAccessibility();
    // 0: connected now, 1: connected before; 2: no accessibility bus.
    const bool accessibility = libraries.atspi_init() != 2;
    return std::make_unique<X11Desktop::Windows>(x, screens.data->root, accessibility);
}

IWindowSystem& DesktopWindows()
{
    // Opened once per process on the first call. A failure is kept too: from then on each caller
    // gets the object that finds nothing, so the reference is valid in either case.
    static const std::unique_ptr<IWindowSystem> x11 = OpenX11Windows();
    static X11Desktop::NoDesktopWindows none;
    return x11 ? *x11 : none;
}

} // namespace Automation
