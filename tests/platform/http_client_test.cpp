#include "platform/KVHttpClient.h"

#include "LocalHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using KVHttp::Error;
using KVHttp::ProxyType;
using KVTest::HttpReply;
using KVTest::LocalHttpServer;
using KVTest::LocalProxy;

namespace {

// A port nobody listens on: bound once, then closed.
quint16 refusedPort()
{
    LocalProxy closed;
    return closed.port();
}

} // namespace

TEST(HttpClient, GetPostAndHeadCarryHeadersAndBodies)
{
    LocalHttpServer server;
    server.setReply("/data", {200, {{"X-Answer", "42"}}, "payload", 0});

    KVHttpClient client;
    const auto got = client.get(server.url("/data?x=1"), {{"X-Asked", "yes"}});
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "payload");
    EXPECT_EQ(got.header("x-answer"), "42");

    const auto posted =
        client.post(server.url("/data"), "a=1&b=2", "application/x-www-form-urlencoded");
    EXPECT_TRUE(posted.ok());

    const auto head = client.head(server.url("/data"));
    EXPECT_TRUE(head.ok());
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.header("Content-Length"), "7");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/data?x=1");
    EXPECT_EQ(requests[0].header("X-Asked"), "yes");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].method, "HEAD");
}

TEST(HttpClient, StatusErrorsAreAnswersNotTransportFailures)
{
    LocalHttpServer server;
    server.setDefaultReply({500, {}, "broken", 0});
    KVHttpClient client;
    const auto response = client.get(server.url());
    EXPECT_EQ(response.error, Error::None);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "broken");
    EXPECT_FALSE(response.ok());
}

TEST(HttpClient, RefusedPortAndSilentServerFailWithTheirReason)
{
    KVHttpClient client;
    const auto refused = client.get(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
    EXPECT_EQ(refused.error, Error::ConnectFailed);
    EXPECT_EQ(refused.status, 0);

    LocalHttpServer server;
    server.setDefaultReply({200, {}, "late", 5000});
    client.setReadTimeout(200);
    QElapsedTimer timer;
    timer.start();
    const auto silent = client.get(server.url());
    EXPECT_EQ(silent.error, Error::Timeout);
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST(HttpClient, ProxyFromTheEnvironmentIsNotUsed)
{
    LocalHttpServer server;
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(refusedPort()).toUtf8());
    KVHttpClient client;
    const auto response = client.get(server.url());
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
}

TEST(HttpClient, SelfSignedServerIsRefusedUnlessItsCertificateIsTrusted)
{
    LocalHttpServer server(LocalHttpServer::Scheme::Https);
    server.setDefaultReply({200, {}, "secret", 0});

    KVHttpClient untrusting;
    const auto refused = untrusting.get(server.url());
    EXPECT_EQ(refused.error, Error::Tls);
    EXPECT_TRUE(server.requests().isEmpty());

    KVHttpClient trusting;
    trusting.setExtraCaFile(server.certificateFile());
    const auto accepted = trusting.get(server.url());
    EXPECT_TRUE(accepted.ok()) << accepted.errorText.toStdString();
    EXPECT_EQ(accepted.body, "secret");

    // The process-wide default reaches clients made afterwards.
    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    KVHttpClient later;
    KVHttp::setDefaultExtraCaFile(QString());
    EXPECT_TRUE(later.get(server.url()).ok());
}

TEST(HttpClient, TrustedCertificateForAnotherNameIsRefused)
{
    LocalHttpServer server(LocalHttpServer::Scheme::Https, QStringLiteral("portal.invalid"));
    KVHttpClient client;
    client.setExtraCaFile(server.certificateFile());
    const auto response = client.get(server.url());
    EXPECT_EQ(response.error, Error::Tls);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, ProxiesCarryTheRequestAndTheCredentials)
{
    struct Case
    {
        ProxyType type;
        const char* protocol;
        bool tls;
    };
    const Case cases[] = {
        {ProxyType::Http, "http", false},     {ProxyType::Http, "connect", true},
        {ProxyType::Socks4, "socks4", false}, {ProxyType::Socks5, "socks5", false},
        {ProxyType::Socks5, "socks5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol + std::string(c.tls ? " tls" : ""));
        LocalHttpServer server(c.tls ? LocalHttpServer::Scheme::Https
                                     : LocalHttpServer::Scheme::Http);
        server.setDefaultReply({200, {}, "via proxy", 0});
        LocalProxy proxy("agent", "s3cret");
        KVHttpClient client;
        client.setExtraCaFile(server.certificateFile());
        client.setProxy({c.type, "127.0.0.1", proxy.port(), "agent", "s3cret"});
        const auto response = client.get(server.url("/through"));
        EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
        EXPECT_EQ(response.body, "via proxy");
        ASSERT_EQ(proxy.uses().size(), 1);
        const auto use = proxy.uses().first();
        EXPECT_EQ(use.protocol, c.protocol);
        EXPECT_EQ(use.user, "agent");
        EXPECT_TRUE(use.accepted);
        EXPECT_EQ(use.target, "127.0.0.1:" + QByteArray::number(server.port()));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().path, "/through");
        EXPECT_TRUE(server.requests().first().header("Proxy-Authorization").isEmpty());
    }
}

TEST(HttpClient, WrongProxyCredentialsGiveTheProxysAnswer)
{
    LocalHttpServer server;
    LocalProxy proxy("agent", "s3cret");
    KVHttpClient plain;
    plain.setProxy({ProxyType::Http, "127.0.0.1", proxy.port(), "agent", "wrong"});
    EXPECT_EQ(plain.get(server.url()).status, 407);

    LocalHttpServer tlsServer(LocalHttpServer::Scheme::Https);
    KVHttpClient tunnel;
    tunnel.setExtraCaFile(tlsServer.certificateFile());
    tunnel.setProxy({ProxyType::Http, "127.0.0.1", proxy.port(), "", ""});
    EXPECT_EQ(tunnel.get(tlsServer.url()).status, 407);

    KVHttpClient socks;
    socks.setProxy({ProxyType::Socks5, "127.0.0.1", proxy.port(), "agent", "wrong"});
    EXPECT_EQ(socks.get(server.url()).error, Error::ConnectFailed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, CancelAndProgressStopATransfer)
{
    LocalHttpServer server;
    server.setDefaultReply({200, {}, "late", 10000});

    KVHttpClient client;
    std::thread canceller([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        client.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    const auto cancelled = client.get(server.url());
    canceller.join();
    EXPECT_EQ(cancelled.error, Error::Cancelled);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(client.get(server.url()).error, Error::Cancelled) << "a cancelled client stays so";

    KVHttpClient refusing;
    int calls = 0;
    refusing.setProgress([&](qint64, qint64, qint64, qint64) { return ++calls < 3; });
    timer.restart();
    EXPECT_EQ(refusing.get(server.url()).error, Error::Cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_LT(timer.elapsed(), 5000);

    server.setDefaultReply({200, {}, QByteArray(256 * 1024, 'x'), 0});
    KVHttpClient counting;
    qint64 lastReceived = 0, lastTotal = 0;
    counting.setProgress([&](qint64 received, qint64 total, qint64, qint64) {
        lastReceived = received;
        lastTotal = total;
        return true;
    });
    EXPECT_TRUE(counting.get(server.url()).ok());
    EXPECT_EQ(lastReceived, 256 * 1024);
    EXPECT_EQ(lastTotal, 256 * 1024);
}
