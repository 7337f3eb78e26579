/*
 * Keeps a mutex-guarded list of process ids; taking it swaps in an empty list under the same lock,
 * so each entry is handed out once.
 */
#include "runtime/KVStartedBrowsers.h"

#include <QMutex>

#include <utility>

namespace {

QMutex g_mutex;
QList<qint64> g_started;

} // namespace

namespace KVRuntime {

void NoteStartedBrowser(qint64 pid)
{
    if (pid <= 0)
        return;
    QMutexLocker lock(&g_mutex);
    g_started << pid;
}

QList<qint64> TakeStartedBrowsers()
{
    QMutexLocker lock(&g_mutex);
    return std::exchange(g_started, {});
}

} // namespace KVRuntime
