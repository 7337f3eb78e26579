/*
 * Maps a stored mode number to a proxy type, then fills in the server. An unknown mode returns
 * before that, so its proxy carries no host, and an empty user drops the password too.
 */
#include "foundation/f_HttpProxy.h"

KVHttp::Proxy HttpProxyOfMode(int mode, const QString& host, int port, const QString& user,
                              const QString& password)
{
    KVHttp::Proxy proxy;
    switch (mode) {
    case 0:
        proxy.type = KVHttp::ProxyType::Http;
        break;
    case 1:
        proxy.type = KVHttp::ProxyType::Socks4;
        break;
    case 2:
        proxy.type = KVHttp::ProxyType::Socks5;
        break;
    default:
        return proxy;
    }
    proxy.host = host;
    proxy.port = port;
    if (!user.isEmpty()) {
        proxy.user = user;
        proxy.password = password;
    }
    return proxy;
}
