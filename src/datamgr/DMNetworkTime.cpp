/*
 * Gives the current time from the time service when servers are configured, and the local China
 * time otherwise. The server list and the proxy are read from ini files, handed to the shared
 * service, and followed by a single query; later calls just read the service's clock.
 */
#include "datamgr/DMNetworkTime.h"

#include "foundation/KVProxySettings.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVServices.h"

#include <QFileInfo>

namespace DataMgr {

TproxyInfo LoadProxySettings(const QString& file)
{
    TproxyInfo proxy;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return proxy;
    const IniFile ini(file);
    const QString section = QString::fromLatin1(KVRuntime::ProxySettings::Section);
    const auto read = [&](const char* key, const QString& fallback = QString()) {
        return ini.readString(section, QLatin1String(key), fallback);
    };
    // Only this switch and ProxyAuthor fall back to "0"; the other keys read as empty text when
    // absent.
    proxy.UseProxy = read("ProxyEnable", QStringLiteral("0"));
    proxy.Host = read("ProxyServer");
    proxy.Port = read("ProxyPort");
    proxy.ProxyType = read("ProxyMode");
    proxy.UserName = read("ProxyUser");
    proxy.Password =
        KVRuntime::ProxySettings::DecodeUserPassword(read(KVRuntime::ProxySettings::PasswordKey));
    proxy.Reserved = read("ProxyAuthor", QStringLiteral("0"));
    return proxy;
}

QStringList ConfiguredTimeServers()
{
    const IniFile ini(KVPaths::fromConfig(QStringLiteral("AppComs\\Main\\KVCommon.ini")));
    QStringList servers;
    for (const char* key : {"TimeSvcURL", "TimeSvcURL2"}) {
        const QString address = ini.readString(QStringLiteral("SysCofig"), QLatin1String(key));
        if (!address.isEmpty())
            servers << address;
    }
    return servers;
}

QDateTime GetNetworkTime(const QString& proxyFile)
{
    const QStringList servers = ConfiguredTimeServers();
    if (servers.isEmpty())
        return KVRuntime::ChinaNow();
    TTimerSverice* service = GetTimerService(false);
    // A static initialiser runs once per process, so the proxy file and servers of the first call
    // that gets here count and a failed query is not repeated. Proxy and addresses must be set
    // before QueryNow.
    static const bool asked = [&] {
        const TproxyInfo proxy = LoadProxySettings(proxyFile);
        service->SetProxy(&proxy);
        service->SetAddresses(servers);
        return service->QueryNow();
    }();
    (void)asked; // an unanswered query leaves the service on the local clock
    return service->GetServerNow();
}

} // namespace DataMgr
