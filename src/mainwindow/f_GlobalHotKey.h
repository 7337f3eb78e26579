// A key combination caught on the whole desktop: on X11 it is grabbed on the root window, so it
// fires whichever program has the keyboard, and refused when another program holds it. Without
// X11 (Wayland, offscreen) the portal has no such grab, and callers fall back to a key of the
// portal's own windows.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>

#include <functional>
#include <memory>

class TGlobalHotKey final : public QObject, public QAbstractNativeEventFilter
{
public:
    // Whether this desktop can grab keys for the whole desktop.
    static bool Available();
    // The grab of the key (one key with Shift, Ctrl or Alt); null when another program holds
    // it, the key has no key on this keyboard, or the desktop is not X11.
    static std::unique_ptr<TGlobalHotKey> Grab(const QKeySequence& key,
                                               std::function<void()> pressed);
    ~TGlobalHotKey() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    TGlobalHotKey(quint8 keycode, quint16 modifiers, std::function<void()> pressed);

    quint8 m_keycode;
    quint16 m_modifiers;
    std::function<void()> m_pressed;
};
