// The shared request routine, the proxy it takes, the factory and the default provider.
#include "online_test_support.h"

#include "foundation/KVProxySettings.h"
#include "login/f_OnlineLoginProviders.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using KVTest::HttpReply;
using KVTest::LocalHttpServer;
using KVTest::LocalProxy;
using OnlineTest::text;

namespace {

// The HTTP base with nothing of its own, so the routine can be driven directly.
class RoutineProvider : public THttpOnlineLogin
{
public:
    // The tests drive GetResponse and PrepareHttp directly and never go through Login, so both
    // overrides just return fixed values.
    int Login(const QString&, const QString&) override { return 0; }
    quint8 GetLoginType() override { return 99; }
    using THttpOnlineLogin::PrepareHttp;
};

// The location goes into the header unchanged, so a test can pass a relative path such as /r1 or a
// full URL on another server. The body stays empty.
HttpReply redirect(int status, const QString& location)
{
    HttpReply reply;
    reply.status = status;
    reply.headers = {{"Location", location.toUtf8()}};
    return reply;
}

class OnlineLoginRoutine : public ::testing::Test
{
protected:
    // Members are constructed in this order and destroyed in reverse, so the temporary
    // installation exists before the server and the provider and outlives both.
    KVTest::TempInstallation install;
    LocalHttpServer server;
    RoutineProvider provider;
};

} // namespace

TEST_F(OnlineLoginRoutine, GetTakesTheBodyAndPostFormEncodesEachValueAfterItsFirstEquals)
{
    // The reply is registered under the bare path while the request adds ?x=1, so the server's
    // lookup has to leave the query aside.
    server.setReply("/get", text("answer"));
    QString answer;
    int redirects = 5;
    EXPECT_EQ(provider.GetResponse(server.url("/get?x=1"), answer, nullptr, HttpGet, redirects), 0);
    EXPECT_EQ(answer, "answer");

    server.setReply("/post", text("{}"));
    // Only the part after the first equals sign is encoded. In "a=x y&z=1" the name a stays and
    // the value becomes x%20y%26z%3D1; "plain" has no equals sign and passes unchanged; in "c=中=d"
    // the character turns into its three UTF-8 bytes and the second equals sign into %3D.
    const QStringList params{"a=x y&z=1", "plain", "c=中=d"};
    // If this call failed before sending, last() below would return the earlier GET, so the test
    // stops here instead.
    ASSERT_EQ(provider.GetResponse(server.url("/post"), answer, &params, HttpPost, redirects), 0);
    const KVTest::HttpRequest sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "a=x%20y%26z%3D1&plain&c=%E4%B8%AD%3Dd");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    // An entry without an equals sign is trimmed at both ends, while the space inside it stays as
    // it is.
    EXPECT_EQ(THttpOnlineLogin::EncodeParams({" single line "}), "single line");
}

TEST_F(OnlineLoginRoutine, RedirectsAreFollowedWhileTheCounterLasts)
{
    // /r0 -> /r1 -> ... -> /r5 -> /end: six redirects from /r0, five from /r1.
    const int statuses[] = {302, 301, 307, 302, 301, 307};
    for (int i = 0; i < 6; ++i)
        server.setReply(QStringLiteral("/r%1").arg(i),
                        redirect(statuses[i], i == 5 ? QStringLiteral("/end")
                                                     : QStringLiteral("/r%1").arg(i + 1)));
    server.setReply("/end", text("arrived"));

    QString answer;
    int redirects = 5;
    // From /r1 the hops are r2, r3, r4, r5 and /end, which uses the allowance of five exactly.
    EXPECT_EQ(provider.GetResponse(server.url("/r1"), answer, nullptr, HttpGet, redirects), 0);
    EXPECT_EQ(answer, "arrived");

    // Both chains must start from the same allowance, so the counter is set again before the
    // second call.
    redirects = 5;
    // Five redirects take the routine from /r0 to /r5. The sixth, the 307 from /r5, is no longer
    // followed, and its status becomes the result.
    EXPECT_EQ(provider.GetResponse(server.url("/r0"), answer, nullptr, HttpGet, redirects), 307);
    EXPECT_EQ(provider.GetLastErrMsg(), "重定向失败，网络不通");
    // The variable still held "arrived" from the first call, so this also shows that a failed
    // request empties the answer.
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(OnlineLoginRoutine, EmptyAnswersAndErrorStatusesGiveTheirTexts)
{
    // An empty body fails with -1 even under status 200, while an error status is returned as the
    // result itself. A 303 counts as such an error: its Location points back to /x, so following
    // it would run in a circle and end with the redirect text instead.
    struct Case
    {
        HttpReply reply;
        int result;
        const char* message;
    } cases[] = {
        {text(""), -1, "报文不符合规范，服务器异常"},
        {text("failure", 500), 500, "网络通讯失败，请检查网络后重试。"},
        {text("gone", 404), 404, "网络通讯失败，请检查网络后重试。"},
        {redirect(303, "/x"), 303, "网络通讯失败，请检查网络后重试。"},
    };
    for (const Case& c : cases) {
        server.setReply("/x", c.reply);
        QString answer;
        int redirects = 5;
        EXPECT_EQ(provider.GetResponse(server.url("/x"), answer, nullptr, HttpGet, redirects),
                  c.result);
        // One provider serves all the cases, so each call has to replace the message left by the
        // one before.
        EXPECT_EQ(provider.GetLastErrMsg(), QString::fromUtf8(c.message));
    }
}

TEST_F(OnlineLoginRoutine, AFailedConnectionIsNeverASuccess)
{
    QString answer;
    int redirects = 5;
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(KVTest::refusedPort());
    // Without a connection there is no HTTP status to return, so the result is -1. The message is
    // the same one that error statuses give.
    EXPECT_EQ(provider.GetResponse(refused, answer, nullptr, HttpGet, redirects), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "网络通讯失败，请检查网络后重试。");
}

TEST_F(OnlineLoginRoutine, RedirectsLeaveNeitherTheOriginNorHttps)
{
    // Both servers are local but listen on different ports, which is enough to make them different
    // origins.
    LocalHttpServer other;
    other.setDefaultReply(text("elsewhere"));
    LocalHttpServer secure(LocalHttpServer::Scheme::Https);
    KVHttp::setDefaultExtraCaFile(secure.certificateFile());
    RoutineProvider tlsProvider;
    server.setReply("/away", redirect(302, other.url("/steal")));
    secure.setReply("/down", redirect(301, server.url("/plain")));

    QString answer;
    int redirects = 5;
    // The counter still allows five redirects, so it is the change of origin that stops this one.
    // The 302 comes back as the result.
    EXPECT_EQ(provider.GetResponse(server.url("/away"), answer, nullptr, HttpPost, redirects), 302);
    EXPECT_EQ(provider.GetLastErrMsg(), "重定向失败，网络不通");
    redirects = 5;
    EXPECT_EQ(tlsProvider.GetResponse(secure.url("/down"), answer, nullptr, HttpGet, redirects),
              301);
    EXPECT_TRUE(other.requests().isEmpty());
    // The single request is the one for /away. Following the step down from https would have added
    // /plain as a second.
    EXPECT_TRUE(server.requests().size() == 1);
    // Clears the default again so that later tests do not start with this server's certificate.
    KVHttp::setDefaultExtraCaFile(QString());
}

TEST_F(OnlineLoginRoutine, PlainAddressesOfOtherMachinesAreNeverAsked)
{
    server.setDefaultReply(text("answer"));
    QString answer;
    int redirects = 5;
    // 0.0.0.0 reaches the local server, yet is no loopback address.
    const QString plain = QStringLiteral("http://0.0.0.0:%1/login").arg(server.port());
    EXPECT_EQ(provider.GetResponse(plain, answer, nullptr, HttpPost, redirects), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "登录服务地址未加密（须为 https），已拒绝连接。");
    // The default reply would have answered any path, so an empty request list shows that the
    // refusal came before anything was sent.
    EXPECT_TRUE(server.requests().isEmpty());
    // This machine's own plain addresses stay open (local services, tests).
    EXPECT_EQ(provider.GetResponse(server.url("/login"), answer, nullptr, HttpGet, redirects), 0);
}

TEST_F(OnlineLoginRoutine, RequestsTakeTheProxyOfThePortalSection)
{
    // Mode 0 gives an HTTP proxy, 1 SOCKS4 and 2 SOCKS5. For HTTP the user is offered only when
    // ProxyAuthor is 1. The SOCKS rows go by the user name alone: "agent" is offered although
    // ProxyAuthor is 0, and an empty name offers nothing although it is 1.
    struct Case
    {
        const char* mode;
        const char* author;
        const char* user;
        QByteArray protocol;
        QByteArray offeredUser;
    } cases[] = {
        {"0", "1", "agent", "http", "agent"},   {"0", "0", "agent", "http", ""},
        {"2", "1", "", "socks5", ""},           {"2", "0", "agent", "socks5", "agent"},
        {"1", "0", "agent", "socks4", "agent"},
    };
    // The proxy file lives on the machine's drive, here a temporary one.
    QTemporaryDir drives;
    // Has to be set before CommonProxyConfigFile is asked for the path, because the file lies on
    // the drive named here.
    qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
    server.setDefaultReply(text("via proxy"));
    const QString file = KVRuntime::ProxySettings::CommonProxyConfigFile();
    for (const Case& c : cases) {
        // Each case gets its own proxy, so uses() counts the connections of that case alone.
        LocalProxy proxy(QString::fromLatin1(c.offeredUser), "pw");
        // A failed ASSERT leaves only the lambda, not the test. The failure is still recorded, and
        // the remaining settings are written.
        auto write = [&](const char* key, const QString& value) {
            ASSERT_TRUE(KVRuntime::WriteIniValueString(file, "PortalNetWork", key, value));
        };
        write("ProxyEnable", "1");
        write("ProxyMode", c.mode);
        write("ProxyServer", "127.0.0.1");
        write("ProxyPort", QString::number(proxy.port()));
        write("ProxyAuthor", c.author);
        write("ProxyUser", c.user);
        write("ProxyPassword", KVRuntime::ProxySettings::EncodeCommonPassword("pw"));

        // The provider is created and prepared after the settings are written, so no case can run
        // with the proxy of the one before.
        RoutineProvider viaProxy;
        viaProxy.PrepareHttp(server.url());
        QString answer;
        int redirects = 5;
        EXPECT_EQ(viaProxy.GetResponse(server.url("/p"), answer, nullptr, HttpGet, redirects), 0)
            << c.mode << c.author << c.user;
        // Exactly one use shows that the request went through the proxy and not straight to the
        // server. It also guards first() against an empty list.
        ASSERT_EQ(proxy.uses().size(), 1) << c.mode << c.author << c.user;
        EXPECT_EQ(proxy.uses().first().protocol, c.protocol);
        EXPECT_EQ(proxy.uses().first().user, c.offeredUser);
    }
    qunsetenv("KVPORTAL_DRIVES");
}

TEST(OnlineLoginBrowser, OnlyValidWebAddressesAreOpened)
{
    KVTest::TempInstallation install;
    QStringList opened;
    SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    // The opener above refers to the local list by reference. The guard is declared after that
    // list and therefore runs before it is destroyed, leaving an opener that touches nothing and
    // reports failure.
    const auto restore = qScopeGuard([] { SetUrlOpener([](const QString&) { return false; }); });
    for (const auto& [url, opens] :
         {std::pair{"https://etax.example/register.html?client=Y", true},
          std::pair{"HTTP://etax.example/", true}, std::pair{"file:///bin/sh", false},
          std::pair{"ftp://etax.example/", false}, std::pair{"javascript:alert(1)", false},
          std::pair{"https://etax example/", false}}) {
        opened.clear();
        EXPECT_EQ(TBaseOnlineLogin::OpenURLByBrowser(QLatin1String(url)), opens) << url;
        // Checks that a refused address never reaches the opener, which the return value alone
        // would not show.
        EXPECT_EQ(opened.size(), opens ? 1 : 0) << url;
    }
}

TEST(OnlineLoginFactory, CachesOneProviderPerTypeAndKnowsOnlyRegisteredTypes)
{
    KVTest::TempInstallation install;
    TLoginSingletonFactory factory;
    RegisterOnlineLoginProviders(factory);
    const IOnlineLoginPtr first = factory.GetLogin(0);
    ASSERT_TRUE(first);
    // Equal pointers mean that the second call returned the cached provider instead of building
    // another.
    EXPECT_EQ(factory.GetLogin(0), first);
    EXPECT_EQ(first->GetCompanyListJson(), "[]");
    EXPECT_FALSE(factory.GetLogin(9));
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    EXPECT_TRUE(log.filter("未发现关于LoginType[9]").size() == 1);

    // The first registration of a type wins.
    factory.RegisterLogin(9, [] { return CreateOnlineLogin(0); });
    // This second creator returns null, so a provider for type 9 can only come from the first
    // registration. The failed lookup of 9 above was not remembered either.
    factory.RegisterLogin(9, [] { return IOnlineLoginPtr(); });
    EXPECT_TRUE(factory.GetLogin(9));
}

TEST(OnlineLoginFactory, DefaultProviderFollowsTheConfiguredLoginType)
{
    KVTest::TempInstallation install;
    // An empty or non-numeric setting falls back to type 0. A number without a provider, such as 2
    // or 3, does not fall back and gives none.
    struct Case
    {
        const char* loginType;
        int expected; // -1: none
    } cases[] = {{"", 0}, {"abc", 0}, {"0", 0}, {"2", -1}, {"3", -1}};
    for (const Case& c : cases) {
        // GetOnlineLogin keeps its provider between calls, so without the release a case would
        // receive the provider chosen by an earlier setting.
        ReleaseOnlineLogin();
        OnlineTest::setSysConfig("LoginType", c.loginType);
        const IOnlineLoginPtr provider = GetOnlineLogin();
        if (c.expected < 0) {
            EXPECT_FALSE(provider) << c.loginType;
            // Asked twice, because a first failure must not leave something behind that the second
            // call would return.
            EXPECT_FALSE(GetOnlineLogin()) << c.loginType;
            continue;
        }
        ASSERT_TRUE(provider) << c.loginType;
        EXPECT_EQ(provider->GetLoginType(), c.expected);
        EXPECT_EQ(GetOnlineLogin(), provider);
    }
    ReleaseOnlineLogin();
}
