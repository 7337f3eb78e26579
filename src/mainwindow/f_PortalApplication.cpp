/*
 * Routes the application's event delivery through one guard, which passes a std::exception's text
 * to a process-wide handler and reports the event as not handled.
 */
#include "mainwindow/f_PortalApplication.h"

#include "core/KVLockedHook.h"

#include <exception>

namespace {

KVLockedHook<TAppExceptionEvent> g_onException;

} // namespace

void SetAppExceptionEvent(TAppExceptionEvent handler)
{
    g_onException.Set(std::move(handler));
}

bool DeliverGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& error) {
        const TAppExceptionEvent handler = g_onException.Get();
        // Without a handler the same exception travels on; exceptions not derived from
        // std::exception are not caught here.
        if (!handler)
            throw;
        handler(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

TPortalApplication::TPortalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPortalApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
