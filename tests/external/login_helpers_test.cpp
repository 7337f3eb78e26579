// The sign-on helpers: DES, the login-text scrambler, delimited strings, the browser proxy text
// and the login session of a web system on a local server.
#include "ExternalFixtures.h"
#include "LocalHttpServer.h"

#include "external/f_3rdLoginHelpers.h"
#include "platform/KVRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks the raw cipher against the widely known DES worked example first, then what the hex
// wrapper adds: padding, key fitting, upper-case output and refusal of some data.
TEST(ExternalHelpers, DesFollowsTheStandardWithPaddingAndShortKeys)
{
    const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
    const auto cipher = DesEncryptECB(QByteArray::fromHex("0123456789ABCDEF"), key);
    ASSERT_TRUE(cipher);
    // A full 8-byte block still gains a whole block of padding, so 8 bytes become 16 and the known
    // cipher text is compared with the first 8 alone.
    ASSERT_EQ(cipher->size(), 16); // one block of data, one of padding
    EXPECT_EQ(cipher->left(8).toHex().toUpper(), QByteArray("85E813540F0AB405"));

    const auto hex = DesEncryptHex("12345678", "key");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 32);
    // A short key is filled with zero bytes up to 8, and bytes past the eighth have no effect. The
    // lengths are passed explicitly because QByteArray would otherwise stop at the first zero byte
    // and reduce both keys to "key".
    EXPECT_EQ(*hex, *DesEncryptHex("12345678", QByteArray("key\0\0\0\0\0", 8)));
    EXPECT_EQ(*hex, *DesEncryptHex("12345678", QByteArray("key\0\0\0\0\0tail", 12)));
    EXPECT_EQ(*hex, hex->toUpper());
    // Data containing a zero byte is refused with an empty result instead of being encrypted.
    EXPECT_FALSE(DesEncryptHex(QByteArray("ab\0", 3), "key"));
}

TEST(ExternalHelpers, ScrambledLoginTextsReadBackAndNeverRepeat)
{
    // The empty text checks that a frame without content reads back; the long one mixes Chinese
    // characters with the separators ; = and &.
    for (const QString& text : {QString(), QStringLiteral("user01"),
                                QStringLiteral("长用户名超过十个字符的名字abc;=&")}) {
        const QString first = ScrambleLoginText(text);
        const QString second = ScrambleLoginText(text);
        // The same text scrambles differently on two calls, so scrambled texts cannot be compared
        // to find out whether their logins are equal; they have to be unscrambled first.
        EXPECT_NE(first, second);
        EXPECT_EQ(first, first.toUpper());
        EXPECT_EQ(UnscrambleLoginText(first).value_or(QStringLiteral("<none>")), text);
    }
    // Ten prefix bytes, a frame of 60 digits, the five-byte separator: two hex digits each.
    EXPECT_EQ(ScrambleLoginText(QString()).size(), (10 + 60 + 5) * 2);
    // Valid hex, but two bytes are far short of the 75 that even an empty text takes, so the
    // result is empty.
    EXPECT_FALSE(UnscrambleLoginText(QStringLiteral("00FF")));
}

TEST(ExternalHelpers, DelimitedValuesReadHeadersAndCookies)
{
    // The value carries an escape: &eq% stands for the equals sign, so k&eq%1 reads back as k=1.
    // The blank after the colon belongs to the value, hence the trimming by the caller.
    const QString headers = QStringLiteral("Server: x\r\nsecretKey: k&eq%1\r\nSet-Cookie: a=b");
    EXPECT_EQ(GetDelimitedValue(headers, QStringLiteral("secretKey"), QStringLiteral("\r\n"),
                                QStringLiteral(":"))
                  .trimmed(),
              QStringLiteral("k=1"));
    EXPECT_EQ(GetDelimitedValue(QStringLiteral("Path=/;JSESSIONID=AB12"),
                                QStringLiteral("JSESSIONID"), QStringLiteral(";"),
                                QStringLiteral("=")),
              QStringLiteral("AB12"));
    // Names are matched with their case: secretkey does not find secretKey, and a missing name
    // gives an empty text.
    EXPECT_TRUE(GetDelimitedValue(headers, QStringLiteral("secretkey"), QStringLiteral("\r\n"),
                                  QStringLiteral(":"))
                    .isEmpty());
    // Writing escapes the list separator, so the semicolon in 1;2 becomes &lim% and cannot split
    // the entry.
    EXPECT_EQ(SetDelimitedValue(QString(), QStringLiteral("a"), QStringLiteral("1;2")),
              QStringLiteral("a=1&lim%2"));
    // Replacing a value keeps the order of the entries and ends the list with a semicolon, whereas
    // appending a new name below leaves none at the end.
    EXPECT_EQ(
        SetDelimitedValue(QStringLiteral("a=1;b=2"), QStringLiteral("a"), QStringLiteral("9")),
        QStringLiteral("a=9;b=2;"));
    EXPECT_EQ(SetDelimitedValue(QStringLiteral("a=1;"), QStringLiteral("c"), QStringLiteral("3")),
              QStringLiteral("a=1;c=3"));
}

TEST(ExternalHelpers, BrowserProxyTextsChooseTheRightEntry)
{
    struct Case
    {
        const char* text;
        KVHttp::ProxyType type;
        const char* host;
        int port;
    };
    // A bare host:port counts as HTTP, the https entry wins over http, and socks means SOCKS5. An
    // ftp entry is passed over, and a port that is no number, as in s:x, falls back to 80.
    const Case cases[] = {
        {"127.0.0.1:8080", KVHttp::ProxyType::Http, "127.0.0.1", 8080},
        {"socks=10.0.0.1:1080", KVHttp::ProxyType::Socks5, "10.0.0.1", 1080},
        {"http=a:1;https=b:2", KVHttp::ProxyType::Http, "b", 2},
        {"ftp=f:21;socks=s:x", KVHttp::ProxyType::Socks5, "s", 80},
        {"", KVHttp::ProxyType::None, "", 0},
    };
    for (const Case& c : cases) {
        const KVHttp::Proxy p = ParseProxyServer(QString::fromUtf8(c.text));
        EXPECT_EQ(p.type, c.type) << c.text;
        EXPECT_EQ(p.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
    }
}

// The browser settings decide while they hold a proxy switch; without one the desktop's proxy
// of the environment is taken.
TEST(ExternalHelpers, WithoutBrowserSettingsTheDesktopProxyIsTaken)
{
    // An empty configuration folder and cleared proxy variables keep the settings of the machine
    // running the test out of the results.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    EXPECT_EQ(ReadIEProxy().type, KVHttp::ProxyType::None);

    struct Case
    {
        const char* variable;
        const char* text;
        KVHttp::ProxyType type;
        const char* host;
        int port;
        const char* user;
    };
    // Covers credentials in the address, an upper-case variable with no scheme, and both SOCKS
    // versions; socks4 without a port gets 1080.
    const Case cases[] = {
        {"https_proxy", "http://u:p@127.0.0.1:3128/", KVHttp::ProxyType::Http, "127.0.0.1", 3128,
         "u"},
        {"HTTP_PROXY", "proxy.local:8080", KVHttp::ProxyType::Http, "proxy.local", 8080, ""},
        {"all_proxy", "socks5://127.0.0.1:1080", KVHttp::ProxyType::Socks5, "127.0.0.1", 1080, ""},
        {"all_proxy", "socks4://127.0.0.1", KVHttp::ProxyType::Socks4, "127.0.0.1", 1080, ""},
    };
    for (const Case& c : cases) {
        qputenv(c.variable, c.text);
        const KVHttp::Proxy p = ReadIEProxy();
        EXPECT_EQ(p.type, c.type) << c.text;
        EXPECT_EQ(p.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
        EXPECT_EQ(p.user, QString::fromUtf8(c.user)) << c.text;
        // Cleared before the next case, so that a variable left over from this one cannot answer
        // for it.
        qunsetenv(c.variable);
    }

    // Hosts the environment exempts go direct.
    qputenv("https_proxy", "http://127.0.0.1:3128");
    // The entry with a leading dot matches as a host suffix: etax.example.cn is exempt, while
    // example.cn.evil does not end in it and evilexample.cn lacks the dot. The port in
    // localhost:8080 does not hinder the match.
    qputenv("no_proxy", "localhost,.example.cn");
    EXPECT_EQ(ReadIEProxy(QStringLiteral("https://etax.example.cn/login")).type,
              KVHttp::ProxyType::None);
    EXPECT_EQ(ReadIEProxy(QStringLiteral("http://localhost:8080/")).type, KVHttp::ProxyType::None);
    EXPECT_EQ(ReadIEProxy(QStringLiteral("https://example.cn.evil/")).type,
              KVHttp::ProxyType::Http);
    EXPECT_EQ(ReadIEProxy(QStringLiteral("https://evilexample.cn/")).type, KVHttp::ProxyType::Http);
    qunsetenv("no_proxy");

    // The browser settings switched off: no proxy, whatever the environment says.
    const QString key =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    // This has to come after the environment checks: once the switch exists, the browser settings
    // decide and the variables are no longer consulted.
    ASSERT_TRUE(KVRegistry::writeDWord(KVRegistry::Root::CurrentUser, key,
                                       QStringLiteral("ProxyEnable"), 0));
    qputenv("https_proxy", "http://127.0.0.1:3128");
    EXPECT_EQ(ReadIEProxy().type, KVHttp::ProxyType::None);
    qunsetenv("https_proxy");
    qunsetenv("XDG_CONFIG_HOME");
}

// A session takes a successful reply that carries the secretKey header; the key is trimmed and the
// session id is cut out of the cookie, so "JSESSIONID=S1D; Path=/" gives S1D.
TEST(ExternalHelpers, LoginSessionNeedsTheServersKey)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/login"), {200,
                                               {{"secretKey", " 0123456789abcdef "},
                                                {"Set-Cookie", "JSESSIONID=S1D; Path=/"}},
                                               "ok"});
    TLoginSession session;
    QString error;
    ASSERT_TRUE(GetLoginSession(server.url(QStringLiteral("/login")), session, error, {}))
        << error.toStdString();
    EXPECT_EQ(session.secretKey, QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(session.sessionId, QStringLiteral("S1D"));
    // Asserted rather than expected, because first() on an empty list is not allowed.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, QByteArray("POST"));

    server.setReply(QStringLiteral("/nokey"), {200, {}, "ok"});
    EXPECT_FALSE(GetLoginSession(server.url(QStringLiteral("/nokey")), session, error, {}));
    EXPECT_FALSE(error.isEmpty());
    // The key is present here, so it is the 503 status that makes the login fail.
    server.setReply(QStringLiteral("/down"), {503, {{"secretKey", "k"}}, ""});
    EXPECT_FALSE(GetLoginSession(server.url(QStringLiteral("/down")), session, error, {}));
}
