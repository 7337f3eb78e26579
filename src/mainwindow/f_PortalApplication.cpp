#include "mainwindow/f_PortalApplication.h"

#include <QMutex>
#include <exception>

namespace {

QMutex g_exceptionMutex;
TAppExceptionEvent g_onException;

TAppExceptionEvent exceptionEvent()
{
    QMutexLocker lock(&g_exceptionMutex);
    return g_onException;
}

} // namespace

void SetAppExceptionEvent(TAppExceptionEvent handler)
{
    QMutexLocker lock(&g_exceptionMutex);
    g_onException = std::move(handler);
}

bool DeliverGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& error) {
        const TAppExceptionEvent handler = exceptionEvent();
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
