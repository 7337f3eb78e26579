// The application's own connection to the X server, for the few questions Qt does not answer
// (lock state, global keys, window places, compositing); nothing off X11.
#pragma once

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// An xcb reply, freed as xcb asks.
template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

inline xcb_connection_t* X11Connection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t X11RootWindow(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}
