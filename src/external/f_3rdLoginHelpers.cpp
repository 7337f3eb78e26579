#include "external/f_3rdLoginHelpers.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_Des.h"
#include "platform/KVRegistry.h"

#include <QRandomGenerator>
#include <QUrl>

#include <array>

namespace {

// The scrambler's fixed values, the same wherever a sub-application reads the values back.
constexpr char ScramblePrefix[] = "KVLOGIN-01";
constexpr char ScrambleSeparator[] = "#KV#|";
constexpr std::array<int, 10> FramePositions = {3, 8, 13, 18, 23, 29, 35, 41, 47, 53};
constexpr int FrameLength = 60;
constexpr int HeadLength = 10;
constexpr quint16 KeyStart = 0x5A3C;
constexpr quint16 KeyMultiplier = 31;
constexpr quint16 KeyAddend = 17;

bool isFramePosition(int p)
{
    return std::find(FramePositions.begin(), FramePositions.end(), p) != FramePositions.end();
}

QByteArray frameLoginHead(const QByteArray& head)
{
    QRandomGenerator* random = QRandomGenerator::global();
    QByteArray frame;
    int j = 0;
    for (int p = 1; p <= FrameLength;) {
        if (!isFramePosition(p)) {
            frame += char('0' + random->bounded(10));
            ++p;
            continue;
        }
        // A head byte takes three digits in place of one, so the frame grows by two per byte.
        if (j < head.size())
            frame += QByteArray::number(quint8(head[j])).rightJustified(3, '0');
        else
            frame += char('3' + random->bounded(7));
        ++p;
        ++j;
    }
    return frame;
}

quint16 nextKey(quint16 key, quint8 x)
{
    return quint16((key + x) * KeyMultiplier + KeyAddend);
}

constexpr char IESettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

} // namespace

QString ScrambleLoginText(const QString& text)
{
    const QByteArray bytes = Gbk::encode(text);
    const QByteArray joined = frameLoginHead(bytes.left(HeadLength)) +
                              QByteArray(ScrambleSeparator) + bytes.mid(HeadLength);
    const QByteArray input = QByteArray(ScramblePrefix) + joined;
    QByteArray output;
    quint16 key = KeyStart;
    for (const char c : input) {
        const quint8 b = quint8(c);
        const quint8 x = b ^ quint8(key >> 8);
        output += char(x ? x : b);
        key = nextKey(key, x);
    }
    return QString::fromLatin1(output.toHex().toUpper());
}

std::optional<QString> UnscrambleLoginText(const QString& hex)
{
    const QByteArray output = QByteArray::fromHex(hex.toLatin1());
    QByteArray input;
    quint16 key = KeyStart;
    for (const char c : output) {
        const quint8 o = quint8(c);
        const quint8 k = quint8(key >> 8);
        // A zero x left the byte as it was, and that byte then equals the key's high byte.
        const quint8 x = o == k ? 0 : o;
        input += char(o == k ? o : o ^ k);
        key = nextKey(key, x);
    }
    if (!input.startsWith(ScramblePrefix))
        return std::nullopt;
    const QByteArray joined = input.mid(int(sizeof(ScramblePrefix)) - 1);
    const int separator = joined.indexOf(ScrambleSeparator);
    if (separator < 0)
        return std::nullopt;
    const QByteArray frame = joined.left(separator);
    // Every head byte widens the frame by two digits.
    const int headLength = (int(frame.size()) - FrameLength) / 2;
    if (headLength < 0 || headLength > HeadLength || frame.size() != FrameLength + 2 * headLength)
        return std::nullopt;
    QByteArray head;
    for (int p = 1, q = 0, j = 0; p <= FrameLength;) {
        if (isFramePosition(p) && j++ < headLength) {
            head += char(frame.mid(q, 3).toInt());
            ++p, q += 3;
        } else {
            ++p, ++q;
        }
    }
    return Gbk::decode(head + joined.mid(separator + int(sizeof(ScrambleSeparator)) - 1));
}

QStringList SplitDelimited(const QString& text, const QString& separator)
{
    return text.split(separator);
}

QString GetDelimitedValue(const QString& text, const QString& name, const QString& itemSeparator,
                          const QString& pairSeparator)
{
    const QStringList items = SplitDelimited(text, itemSeparator);
    for (int i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        const int pair = item.indexOf(pairSeparator);
        if (pair < 0 || item.left(pair) != name)
            continue;
        const QString value = item.mid(pair + pairSeparator.size());
        if (i == items.size() - 1)
            return value;
        if (!value.isEmpty())
            return DecodeFuncParamValue(value);
    }
    return QString();
}

QString SetDelimitedValue(const QString& params, const QString& name, const QString& value)
{
    const QString item = name + QLatin1Char('=') + EncodeFuncParamValue(value);
    if (params.isEmpty())
        return item;
    QStringList items = params.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    bool found = false;
    for (QString& existing : items)
        if (existing.section(QLatin1Char('='), 0, 0) == name) {
            existing = item;
            found = true;
        }
    if (found)
        return items.join(QLatin1Char(';')) + QLatin1Char(';');
    return params.endsWith(QLatin1Char(';')) ? params + item : params + QLatin1Char(';') + item;
}

KVHttp::Proxy ParseProxyServer(const QString& serverText)
{
    KVHttp::Proxy proxy;
    const auto hostPort = [](const QString& text, KVHttp::ProxyType type) {
        KVHttp::Proxy p;
        p.type = type;
        const int colon = text.indexOf(QLatin1Char(':'));
        p.host = colon < 0 ? QString() : text.left(colon).trimmed();
        bool ok = false;
        p.port = text.mid(colon + 1).trimmed().toInt(&ok);
        if (!ok)
            p.port = 80;
        return p;
    };
    const QString text = serverText.trimmed();
    if (text.isEmpty())
        return proxy;
    if (!text.contains(QLatin1Char('=')))
        return hostPort(text, KVHttp::ProxyType::Http);
    const bool http = text.contains(QLatin1String("http"), Qt::CaseInsensitive);
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString scheme = entry.section(QLatin1Char('='), 0, 0);
        const QString value = entry.section(QLatin1Char('='), 1);
        if (http && scheme.contains(QLatin1String("http"), Qt::CaseInsensitive))
            proxy = hostPort(value, KVHttp::ProxyType::Http);
        else if (!http && scheme.contains(QLatin1String("socks"), Qt::CaseInsensitive))
            proxy = hostPort(value, KVHttp::ProxyType::Socks5);
    }
    return proxy;
}

namespace {

// Whether the environment's no_proxy list ("host", ".domain", "*", comma separated) exempts
// the host.
bool exemptFromProxy(const QString& host)
{
    if (host.isEmpty())
        return false;
    QString list = qEnvironmentVariable("no_proxy");
    if (list.isEmpty())
        list = qEnvironmentVariable("NO_PROXY");
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry == u"*")
            return true;
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host.compare(entry, Qt::CaseInsensitive) == 0 ||
                                 host.endsWith(u'.' + entry, Qt::CaseInsensitive)))
            return true;
    }
    return false;
}

} // namespace

KVHttp::Proxy SystemProxy(const QString& target)
{
    if (exemptFromProxy(QUrl(target).host()))
        return {};
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const QString text = qEnvironmentVariable(name).trimmed();
        if (text.isEmpty())
            continue;
        const QUrl url = QUrl::fromUserInput(text);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        KVHttp::Proxy proxy;
        const QString scheme = url.scheme().toLower();
        proxy.type = scheme.startsWith(u"socks4")  ? KVHttp::ProxyType::Socks4
                     : scheme.startsWith(u"socks") ? KVHttp::ProxyType::Socks5
                                                   : KVHttp::ProxyType::Http;
        proxy.host = url.host();
        proxy.port = url.port(proxy.type == KVHttp::ProxyType::Http ? 80 : 1080);
        proxy.user = url.userName();
        proxy.password = url.password();
        return proxy;
    }
    return {};
}

KVHttp::Proxy ReadIEProxy(const QString& target)
{
    using namespace KVRegistry;
    quint32 enabled = 0;
    QString server;
    const ReadStatus status = readDWord(Root::CurrentUser, QLatin1String(IESettingsKey),
                                        QStringLiteral("ProxyEnable"), enabled);
    if (status == ReadStatus::Missing)
        return SystemProxy(target);
    if (status != ReadStatus::Ok || enabled == 0 ||
        readString(Root::CurrentUser, QLatin1String(IESettingsKey), QStringLiteral("ProxyServer"),
                   server) != ReadStatus::Ok)
        return {};
    return ParseProxyServer(server);
}

bool GetLoginSession(const QString& url, TLoginSession& session, QString& error,
                     const KVHttp::Proxy& proxy)
{
    KVHttpClient client;
    client.setProxy(proxy);
    client.setReadTimeout(60'000);
    const KVHttp::Response response =
        client.post(url, QByteArray(), QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!response.ok()) {
        error = response.errorText.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                             : response.errorText;
        return false;
    }
    session.secretKey = QString::fromUtf8(response.header("secretKey")).trimmed();
    // Without the server's key there is nothing to encrypt the login with.
    if (session.secretKey.isEmpty()) {
        error = QStringLiteral("服务器没有返回登录密钥。");
        return false;
    }
    for (const auto& [name, value] : response.headers)
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) {
            const QString id =
                GetDelimitedValue(QString::fromUtf8(value), QStringLiteral("JSESSIONID"),
                                  QStringLiteral(";"), QStringLiteral("="))
                    .trimmed();
            if (!id.isEmpty())
                session.sessionId = id;
        }
    return true;
}

std::optional<QByteArray> DesEncryptECB(const QByteArray& text, const QByteArray& key)
{
    if (text.endsWith('\0'))
        return std::nullopt;
    return DesEncryptStr(text, key);
}

std::optional<QString> DesEncryptHex(const QByteArray& text, const QByteArray& key)
{
    const auto cipher = DesEncryptECB(text, key);
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toHex().toUpper());
}
