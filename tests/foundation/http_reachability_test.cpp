/*
 * Checks how a server's reachability is tested, from building the target address to reporting a
 * status text, against local HTTP, HTTPS and proxy servers. Most tests turn a running server into
 * a TServerInfo with serverInfo and pass it to a blocking call, then compare the result and text,
 * and in places what the server or proxy recorded. The thread test instead receives its results
 * through a callback, so it has to keep the event loop running until the thread object is gone.
 */
#include "foundation/f_HttpTestThread.h"

#include "LocalHttpServer.h"
#include "platform/KVHttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using KVTest::HttpReply;
using KVTest::LocalHttpServer;
using KVTest::LocalProxy;

namespace {

TServerInfo serverInfo(const LocalHttpServer& server, const QString& path = QStringLiteral("/"))
{
    TServerInfo info;
    info.Host = server.url(QString()).section(u':', 0, 1); // scheme and host
    info.Port = QString::number(server.port());
    info.Path = path;
    return info;
}

} // namespace

TEST(ServerReachability, TargetIsBuiltFromHostPortAndPath)
{
    struct Case
    {
        const char* host;
        const char* port;
        const char* path;
        bool built;
        const char* url;
        const char* requestUrl;
        bool tls;
    };
    // The scheme and host are lowercased, a slash ending the host is dropped and the path gets a
    // leading one. A port that is no number stays in Url but becomes 80 in RequestUrl. Without a
    // host nothing is built, even if a scheme is given.
    const Case cases[] = {
        {"HTTPS://Example/", "8443", "api", true, "https://example:8443/api",
         "https://example:8443/api", true},
        {"http://Portal.Local", "abc", "/x/y", true, "http://portal.local:abc/x/y",
         "http://portal.local:80/x/y", false},
        {"127.0.0.1", "8080", "", true, "http://127.0.0.1:8080/", "http://127.0.0.1:8080/", false},
        {"https://", "443", "/", false, "", "", false},
        {"", "80", "/", false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TServerInfo info;
        info.Host = c.host;
        info.Port = c.port;
        info.Path = c.path;
        TServerTestTarget target;
        ASSERT_EQ(BuildServerTestTarget(info, target), c.built);
        if (!c.built)
            continue;
        EXPECT_EQ(target.Url, QString::fromUtf8(c.url));
        EXPECT_EQ(target.RequestUrl, QString::fromUtf8(c.requestUrl));
        EXPECT_EQ(target.Tls, c.tls);
    }
}

TEST(ServerReachability, EachAnswerGivesItsStatusText)
{
    // 402 and 500 show the fallback for a status without a sentence of its own: the number, a
    // colon and the general connection error. A 200 leaves the text empty.
    const QList<QPair<int, QString>> cases = {
        {200, QString()},
        {400, QStringLiteral("请求无效")},
        {401, QStringLiteral("需要ssl验证")},
        {402, QStringLiteral("402:网络连接异常")},
        {403, QStringLiteral("禁止访问")},
        {404, QStringLiteral("目标地址无法到达")},
        {405, QStringLiteral("资源被禁止")},
        {406, QStringLiteral("无法接受")},
        {407, QStringLiteral("代理用户名或口令验证失败")},
        {410, QStringLiteral("永远不可用")},
        {412, QStringLiteral("先决条件失败")},
        {414, QStringLiteral("请求 - URL 太长")},
        {500, QStringLiteral("500:网络连接异常")},
    };
    LocalHttpServer server;
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        server.setDefaultReply({status, {}, "body", 0});
        QString statusText;
        EXPECT_EQ(TestServerUrl(serverInfo(server, "check"), statusText, 2000), status == 200);
        EXPECT_EQ(statusText, text);
    }
    // The path was given as "check", without a slash, and must reach the server with one.
    EXPECT_EQ(server.requests().last().target, "/check");
}

TEST(ServerReachability, RefusedPortAndSlowServerHaveTheirTexts)
{
    TServerInfo refused;
    refused.Host = "127.0.0.1";
    refused.Port = QString::number(KVTest::refusedPort());
    QString text;
    EXPECT_FALSE(TestServerUrl(refused, text, 2000));
    EXPECT_EQ(text, QStringLiteral("网络连接异常"));

    LocalHttpServer slow;
    // The reply is held back for 3000 ms, ten times the 300 ms the call below may wait, so the
    // time-out comes first.
    slow.setDefaultReply({200, {}, {}, 3000});
    // At one tick per 20 ms, a 300 ms wait has room for about 15. A wait that blocked the event
    // loop would give none; asking for more than two leaves room for a slow machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    text.clear();
    EXPECT_FALSE(TestServerUrl(serverInfo(slow), text, 300));
    EXPECT_EQ(text, QStringLiteral("网络连接超时"));
    EXPECT_GT(ticks, 2) << "events keep flowing on the main thread while it waits";
}

TEST(ServerReachability, ProxySettingsAreUsed)
{
    LocalHttpServer server;
    LocalProxy proxy("agent", "pw");
    TServerInfo info = serverInfo(server);
    info.Proxy = {true, 0, "127.0.0.1", proxy.port(), true, "agent", "pw"};
    QString text;
    EXPECT_TRUE(TestServerUrl(info, text, 2000));

    info.Proxy.Password = "wrong";
    EXPECT_FALSE(TestServerUrl(info, text, 2000));
    EXPECT_EQ(text, QStringLiteral("代理用户名或口令验证失败"));

    info.Proxy = {true, 2, "127.0.0.1", proxy.port(), true, "agent", "pw"};
    EXPECT_TRUE(TestServerUrl(info, text, 2000));

    // A proxy that is configured but switched off is not used.
    info.Proxy.Enable = false;
    EXPECT_TRUE(TestServerUrl(info, text, 2000));

    // Four calls were made but the proxy saw three: the accepted HTTP one, the one with the wrong
    // password and the SOCKS5 one. The call with the proxy switched off went past it.
    ASSERT_EQ(proxy.uses().size(), 3);
    EXPECT_EQ(proxy.uses()[0].protocol, "http");
    EXPECT_FALSE(proxy.uses()[1].accepted);
    EXPECT_EQ(proxy.uses()[2].protocol, "socks5");
    // Also three, but a different three: the request with the wrong password stopped at the proxy,
    // and the direct one arrived.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(ServerReachability, TlsServerMustBeTrusted)
{
    LocalHttpServer server(LocalHttpServer::Scheme::Https);
    TServerInfo info = serverInfo(server);
    ASSERT_TRUE(info.Host.startsWith("https://"));
    QString text;
    EXPECT_FALSE(TestServerUrl(info, text, 2000));
    EXPECT_EQ(text, QStringLiteral("网络连接异常"));

    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    // The result is kept and checked only after the extra CA file is cleared. That file is a
    // default and not an argument of the call, so it would otherwise stay in force for later
    // tests.
    const bool trusted = TestServerUrl(info, text, 2000);
    KVHttp::setDefaultExtraCaFile(QString());
    EXPECT_TRUE(trusted);
}

TEST(ServerReachability, ThreadReportsEachAttemptOnTheCreatingThreadUntilTerminated)
{
    LocalHttpServer server;
    server.setDefaultReply({404, {}, {}, 0});
    QList<QPair<bool, QString>> events;
    bool onMainThread = true;
    // The QPointer turns null when the thread object is deleted, which is how the end of the test
    // sees it go. The callback holds references to locals of this test, so the test must not
    // return while the thread can still report.
    QPointer<THttpTestThread> thread = THttpTestThread::Create(
        serverInfo(server), 10, 2000, [&](bool result, const QString& text) {
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            events.append({result, text});
        });
    // qWaitFor processes events while it waits, so calls queued for this thread can be delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(events.first(), qMakePair(false, QStringLiteral("目标地址无法到达")));
    EXPECT_EQ(thread->StatusText(), QStringLiteral("目标地址无法到达"));

    thread->Terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000)) << "frees itself";
}

TEST(ServerReachability, ConnectTestGivesTheAttemptsTextOrGivesUpAfterTheWait)
{
    LocalHttpServer server;
    server.setReply("/missing", {404, {}, {}, 0});
    QString text;
    EXPECT_TRUE(TestServerConnect(serverInfo(server), text, 3000));
    EXPECT_FALSE(TestServerConnect(serverInfo(server, "/missing"), text, 3000));
    EXPECT_EQ(text, QStringLiteral("目标地址无法到达"));

    LocalHttpServer slow;
    slow.setDefaultReply({200, {}, {}, 5000});
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(TestServerConnect(serverInfo(slow), text, 300));
    // The attempt's read time-out equals the wait, so either end may come first.
    EXPECT_TRUE(text == QStringLiteral("网络连接异常") || text == QStringLiteral("网络连接超时"))
        << text.toStdString();
    // Well under the 5000 ms the reply takes, so the call must have given up and not waited for
    // the answer.
    EXPECT_LT(timer.elapsed(), 3000);
}
