// Building blocks of signing on to external systems: the login-text scrambler for values a
// sub-application reads back from its UserConfig.ini, parameter and header strings with caller
// separators, the proxy of the browser settings, the login session of a web system, and DES-ECB
// under a key of the call.
#pragma once

#include "platform/KVHttpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Hides a text as upper-case hex; the same text gives a different result on every call.
QString ScrambleLoginText(const QString& text);
// The text ScrambleLoginText hid; nothing when the hex is not one of its results.
std::optional<QString> UnscrambleLoginText(const QString& hex);

// The value of the first item named `name` (case-sensitive) with a non-empty value, decoded;
// the last item's value is taken as it stands.
QString GetDelimitedValue(const QString& text, const QString& name, const QString& itemSeparator,
                          const QString& pairSeparator);
QString SetDelimitedValue(const QString& params, const QString& name, const QString& value);
QStringList SplitDelimited(const QString& text, const QString& separator);

// The proxy a browser-settings server text names: "host:port" for every protocol, or
// "protocol=host:port;..." entries (the last http(s) entry, else the last socks entry).
KVHttp::Proxy ParseProxyServer(const QString& serverText);
// The desktop's proxy for the target address: the first of the https, http and all proxy
// variables of the environment ("scheme://user:password@host:port"); none when no variable names
// one or no_proxy exempts the target's host.
KVHttp::Proxy SystemProxy(const QString& target);
// The browser proxy of the current user's settings; none when it is switched off, the desktop's
// when the settings hold none.
KVHttp::Proxy ReadIEProxy(const QString& target = QString());

struct TLoginSession
{
    QString secretKey;
    QString sessionId;
};

// Posts to the web system's login address and reads "secretKey" and the JSESSIONID cookie of
// the answer. False with the reason when the post fails or the server sends no key.
[[nodiscard]] bool GetLoginSession(const QString& url, TLoginSession& session, QString& error,
                                   const KVHttp::Proxy& proxy);

// DES-ECB with PKCS#5 padding under the first 8 bytes of key (zero-padded); a schedule of its
// own per call. Nothing for a text that ends with a zero byte.
std::optional<QByteArray> DesEncryptECB(const QByteArray& text, const QByteArray& key);
std::optional<QString> DesEncryptHex(const QByteArray& text, const QByteArray& key);
