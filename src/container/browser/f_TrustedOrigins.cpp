/*
 * Decides whether a URL comes from a trusted web origin by exact match against a mutex-guarded
 * list, which stays empty until set or loaded from the configuration.
 */
#include "container/browser/f_TrustedOrigins.h"

#include "runtime/KVConfig.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

QMutex g_mutex;
QStringList g_origins;

QString originOf(const QUrl& url)
{
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString(QUrl::NormalizePathSegments)
        .toLower();
}

} // namespace

void SetTrustedWebOrigins(const QStringList& origins)
{
    QStringList normalised;
    // Entries get the same reduction as the URLs checked later; a bare "host.example" parses as a
    // path and shrinks to an empty string, matching no web address.
    for (const QString& origin : origins)
        normalised << originOf(QUrl(origin.trimmed()));
    QMutexLocker lock(&g_mutex);
    g_origins = normalised;
}

void LoadTrustedWebOrigins()
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    SetTrustedWebOrigins(KVRuntime::GetSysConfigParam(QStringLiteral("BrowsePlugin"),
                                                      QStringLiteral("TrustedWebOrigins"))
                             .split(separators, Qt::SkipEmptyParts));
}

QStringList TrustedWebOrigins()
{
    QMutexLocker lock(&g_mutex);
    return g_origins;
}

bool IsTrustedOrigin(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QString::fromLatin1(QuenzorSchemeName), Qt::CaseInsensitive) == 0)
        return true;
    // Listing an origin of another scheme, such as ftp, has no effect.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    QMutexLocker lock(&g_mutex);
    return g_origins.contains(originOf(url));
}
