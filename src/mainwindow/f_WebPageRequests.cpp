/*
 * Hands web page requests from the posting side to the showing side through one mutex-guarded
 * table. PostWebPageRequest stores a request under a fresh id, and ShowWebPageRequest takes it out
 * again and passes it to the caller's show function.
 */
#include "mainwindow/f_WebPageRequests.h"

#include "runtime/KVLog.h"

#include <QHash>
#include <QMutex>

namespace {

struct WebPageRequestStore
{
    QMutex lock;
    quint64 lastId = 0;
    QHash<quint64, TWebPageRequest> waiting;
};

WebPageRequestStore& webPageRequestStore()
{
    static WebPageRequestStore store;
    return store;
}

} // namespace

QString PostWebPageRequest(TWebPageRequest request)
{
    WebPageRequestStore& store = webPageRequestStore();
    QMutexLocker locked(&store.lock);
    // Counted under the lock, so concurrent posts get different ids. The first is 1.
    const quint64 id = ++store.lastId;
    store.waiting.insert(id, std::move(request));
    return QString::number(id);
}

std::optional<TWebPageRequest> TakeWebPageRequest(const QString& id)
{
    bool numeric = false;
    const quint64 key = id.trimmed().toULongLong(&numeric);
    WebPageRequestStore& store = webPageRequestStore();
    QMutexLocker locked(&store.lock);
    const auto found = store.waiting.find(key);
    // Text that is not a number converts to 0, so the flag is tested along with the lookup.
    if (!numeric || found == store.waiting.end())
        return std::nullopt;
    TWebPageRequest request = std::move(found.value());
    store.waiting.erase(found);
    return request;
}

bool WebPageInBrowserPanel(const QString& options)
{
    for (const QString& item : options.split(u';')) {
        const qsizetype equals = item.indexOf(u'=');
        // "1" and "=1" both count as unnamed; "HideToolBar=1" does not.
        const bool unnamed = equals < 0 || item.left(equals).trimmed().isEmpty();
        if (unnamed && item.mid(equals + 1).trimmed() == u"1")
            return true;
    }
    return false;
}

bool ShowWebPageRequest(const QString& id, const TWebPageShow& show)
{
    // The request is gone after this, even if show fails, so an id cannot be retried.
    const std::optional<TWebPageRequest> page = TakeWebPageRequest(id);
    if (!page) {
        KVRuntime::WriteDebugLog(QStringLiteral("web page request %1: no such request").arg(id));
        return false;
    }
    return show && show(*page, WebPageInBrowserPanel(page->options));
}
