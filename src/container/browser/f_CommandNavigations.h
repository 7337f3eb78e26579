// Top-frame navigations to command addresses, held from the engine's navigation hook until their
// request reaches the scheme's handler. The hook names only the top page, yet a frame of another
// site may navigate the top page on a click; the request names the origin that made it (its
// initiator), so a command is carried out for that origin. Header-only: the browser program
// shares it.
#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <utility>

class TCommandNavigations
{
public:
    // Carries out the command for the origin that asked (empty: none proven).
    using Action = std::function<void(const QUrl& initiator)>;

    // The request for url is to come; the oldest of too many waiting ones is forgotten (a
    // navigation can be dropped before its request is made).
    void Expect(const QUrl& url, Action action)
    {
        if (m_pending.size() >= MaxPending)
            m_pending.removeFirst();
        m_pending.append({key(url), std::move(action)});
    }

    // Carries out the command waiting for url; false when none waits, as for a page's own fetch
    // of the address, which is no navigation.
    bool Run(const QUrl& url, const QUrl& initiator)
    {
        const QUrl wanted = key(url);
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i].first != wanted)
                continue;
            const Action action = m_pending.takeAt(i).second;
            action(initiator);
            return true;
        }
        return false;
    }

private:
    static constexpr qsizetype MaxPending = 16;

    // A request carries no fragment.
    static QUrl key(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

    QList<std::pair<QUrl, Action>> m_pending;
};
