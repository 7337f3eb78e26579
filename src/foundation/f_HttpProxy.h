// The proxy modes of the settings windows and the time service, as the HTTP client's proxy.
#pragma once

#include "platform/KVHttpClient.h"

#include <QString>

// Mode 0 is an HTTP proxy, 1 SOCKS 4, 2 SOCKS 5; any other mode means no proxy. An empty user
// means no authentication.
KVHttp::Proxy HttpProxyOfMode(int mode, const QString& host, int port, const QString& user,
                              const QString& password);
