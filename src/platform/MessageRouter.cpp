#include "platform/MessageRouter.h"

#include "platform/MessageCodes.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {

struct Endpoint
{
    QPointer<QObject> owner;
    QString className;
    QString title;
    KVWin::Handler handler;
};

QMutex g_mutex;
QHash<HWND, Endpoint> g_windows;
HWND g_nextHandle = 0x10000; // handles look like window handles, never 0

bool lookup(HWND window, Endpoint& out)
{
    QMutexLocker lock(&g_mutex);
    auto it = g_windows.constFind(window);
    if (it == g_windows.constEnd() || !it->owner)
        return false;
    out = *it;
    return true;
}

} // namespace

namespace KVWin {

HWND registerWindow(QObject* owner, const QString& className, const QString& title,
                    Handler handler)
{
    HWND handle;
    {
        QMutexLocker lock(&g_mutex);
        handle = g_nextHandle;
        g_nextHandle += 4;
        g_windows.insert(handle, Endpoint{owner, className, title, std::move(handler)});
    }
    QObject::connect(owner, &QObject::destroyed, [handle] { unregisterWindow(handle); });
    return handle;
}

void unregisterWindow(HWND window)
{
    QMutexLocker lock(&g_mutex);
    g_windows.remove(window);
}

bool isWindow(HWND window)
{
    Endpoint e;
    return lookup(window, e);
}

void setWindowTitle(HWND window, const QString& title)
{
    QMutexLocker lock(&g_mutex);
    auto it = g_windows.find(window);
    if (it != g_windows.end())
        it->title = title;
}

QString windowTitle(HWND window)
{
    Endpoint e;
    return lookup(window, e) ? e.title : QString();
}

QString windowClass(HWND window)
{
    Endpoint e;
    return lookup(window, e) ? e.className : QString();
}

HWND findWindow(const QString& className, const QString& title)
{
    QMutexLocker lock(&g_mutex);
    HWND found = 0;
    for (auto it = g_windows.constBegin(); it != g_windows.constEnd(); ++it) {
        if (!it->owner)
            continue;
        if (!className.isEmpty() && it->className != className)
            continue;
        if (!title.isEmpty() && it->title != title)
            continue;
        // Lowest handle first: the earliest registered window wins, as with z-order ties.
        if (found == 0 || it.key() < found)
            found = it.key();
    }
    return found;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Endpoint e;
    if (!lookup(window, e))
        return 0;
    QObject* owner = e.owner.data();
    if (!owner || owner->thread() == QThread::currentThread())
        return e.handler(message, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        owner, [&] { result = e.handler(message, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Endpoint e;
    if (!lookup(window, e))
        return false;
    QMetaObject::invokeMethod(
        e.owner.data(), [window, message, wParam, lParam] {
            Endpoint current;
            if (lookup(window, current))
                current.handler(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return true;
}

LRESULT sendCopyData(HWND window, quintptr command, const QByteArray& payload, WPARAM sender)
{
    QByteArray copy = payload;
    COPYDATASTRUCT data{command, static_cast<quint32>(copy.size()), copy.data()};
    return sendMessage(window, KVMsg::WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&data));
}

} // namespace KVWin
