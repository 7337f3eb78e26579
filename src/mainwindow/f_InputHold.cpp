/*
 * Swallows mouse, wheel, key, shortcut and context menu events meant for one window by filtering
 * the whole application while held. The filter is installed only between SetHeld(true) and
 * SetHeld(false), and events for other windows pass through.
 */
#include "mainwindow/f_InputHold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TInputHold::TInputHold(QWidget* window) : QObject(window), m_window(window) {}

TInputHold::~TInputHold()
{
    SetHeld(false);
}

void TInputHold::SetHeld(bool held)
{
    // Holds are not counted: two calls with true are ended by a single false.
    if (held == m_held)
        return;
    m_held = held;
    if (held)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TInputHold::inWindow(const QObject* receiver) const
{
    // The window system hands input to the top-level window first; shortcuts go to the objects
    // that own them, which sit under a widget of the window.
    for (const QObject* o = receiver; o; o = o->parent()) {
        // The first window or widget met on the way up decides; the walk does not go on past it.
        if (const auto* window = qobject_cast<const QWindow*>(o))
            return m_window->windowHandle() == window;
        if (o->isWidgetType())
            return static_cast<const QWidget*>(o)->window() == m_window;
    }
    return false;
}

bool TInputHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        // True ends the event here. m_window turns null once the window is destroyed, and then
        // nothing is held back.
        return m_window && inWindow(watched);
    default:
        return false;
    }
}
