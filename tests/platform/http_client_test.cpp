/*
 * Runs the HTTP client against servers and proxies on the loopback interface and compares both
 * ends: what the client reports, and what the server or proxy recorded. A response keeps the
 * transport error apart from the HTTP status, and many tests turn on which of the two is set.
 * Process-wide defaults are copied into a client when it is built, so tests set them, build the
 * client and reset them before sending. Timing checks use an upper bound well below the delay that
 * a missing timeout or cancel would cause. The last part starts child processes, because the
 * effect of loading libcurl can be seen only once per process.
 */
#include "platform/KVHttpClient.h"

#include "KVTestSupport.h"
#include "LocalHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using KVHttp::Error;
using KVHttp::ProxyType;
using KVTest::HttpReply;
using KVTest::LocalHttpServer;
using KVTest::LocalProxy;

namespace {

} // namespace

TEST(HttpClient, GetPostAndHeadCarryHeadersAndBodies)
{
    LocalHttpServer server;
    // The reply is registered by path alone, so the request for /data?x=1 below still finds it,
    // while the recorded target keeps the query.
    server.setReply("/data", {200, {{"X-Answer", "42"}}, "payload", 0});

    KVHttpClient client;
    const auto got = client.get(server.url("/data?x=1"), {{"X-Asked", "yes"}});
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "payload");
    // Header lookup ignores case: the server sent X-Answer.
    EXPECT_EQ(got.header("x-answer"), "42");

    const auto posted =
        client.post(server.url("/data"), "a=1&b=2", "application/x-www-form-urlencoded");
    EXPECT_TRUE(posted.ok());

    const auto head = client.head(server.url("/data"));
    EXPECT_TRUE(head.ok());
    EXPECT_TRUE(head.body.isEmpty());
    // The 7 is the length of "payload": a HEAD answer announces the body's size without carrying
    // it.
    EXPECT_EQ(head.header("Content-Length"), "7");

    const auto requests = server.requests();
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/data?x=1");
    EXPECT_EQ(requests[0].header("X-Asked"), "yes");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].method, "HEAD");

    // A type of the caller's own, not the form type the transfer library sends unasked.
    EXPECT_TRUE(client.post(server.url("/data"), "<a/>", "text/xml; charset=GBK").ok());
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[3].header("Content-Type"), "text/xml; charset=GBK");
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
    // ok() asks for more than a finished transfer: with error None, the status 500 alone makes it
    // false.
    EXPECT_FALSE(response.ok());
}

TEST(HttpClient, RefusedPortAndSilentServerFailWithTheirReason)
{
    KVHttpClient client;
    const auto refused =
        client.get(QStringLiteral("http://127.0.0.1:%1/").arg(KVTest::refusedPort()));
    EXPECT_EQ(refused.error, Error::ConnectFailed);
    EXPECT_EQ(refused.status, 0);
    // No server of a test program running beside this one can take the refused port.
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, KVTest::refusedPort()));

    LocalHttpServer server;
    // The reply is held back for 5000 ms against a read timeout of 200 ms. Ending under 4000 ms
    // proves that the timeout ended the wait, not the late answer.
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
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull below can restore either state exactly.
    const QByteArray saved = qgetenv("http_proxy");
    // The variable points at a port that refuses connections, so a client that obeyed it would
    // fail instead of reaching the server.
    qputenv("http_proxy",
            QStringLiteral("http://127.0.0.1:%1").arg(KVTest::refusedPort()).toUtf8());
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
    // The handshake fails before any request is sent, so the server has nothing on record.
    EXPECT_TRUE(server.requests().isEmpty());

    KVHttpClient trusting;
    trusting.setExtraCaFile(server.certificateFile());
    const auto accepted = trusting.get(server.url());
    EXPECT_TRUE(accepted.ok()) << accepted.errorText.toStdString();
    EXPECT_EQ(accepted.body, "secret");

    // The process-wide default reaches clients made afterwards.
    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    KVHttpClient later;
    // Cleared before the request goes out: the client must have taken its copy when it was built.
    // Clearing it also keeps the setting from reaching the tests that follow.
    KVHttp::setDefaultExtraCaFile(QString());
    EXPECT_TRUE(later.get(server.url()).ok());
}

TEST(HttpClient, TrustedCertificateForAnotherNameIsRefused)
{
    // The certificate is issued for a name other than the host in the URL. As the client is told
    // to trust it, only the name check is left to refuse the connection.
    LocalHttpServer server(LocalHttpServer::Scheme::Https, QStringLiteral("portal.invalid"));
    KVHttpClient client;
    client.setExtraCaFile(server.certificateFile());
    const auto response = client.get(server.url());
    EXPECT_EQ(response.error, Error::Tls);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, ProxiesCarryTheRequestAndTheCredentials)
{
    // One way through the proxy: the kind the client is set to, the protocol the proxy should
    // record, and whether the target server speaks TLS. An HTTP proxy is handed a plain request
    // directly, but has to open a CONNECT tunnel for TLS, hence two names for one type.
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
        // Exactly one use shows that the request went through the proxy and was not sent straight
        // to the server, which would also have answered.
        ASSERT_EQ(proxy.uses().size(), 1);
        const auto use = proxy.uses().first();
        EXPECT_EQ(use.protocol, c.protocol);
        EXPECT_EQ(use.user, "agent");
        EXPECT_TRUE(use.accepted);
        EXPECT_EQ(use.target, "127.0.0.1:" + QByteArray::number(server.port()));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().path, "/through");
        // The credentials are meant for the proxy alone and must not travel on to the server.
        EXPECT_TRUE(server.requests().first().header("Proxy-Authorization").isEmpty());
    }
}

TEST(HttpClient, WrongProxyCredentialsGiveTheProxysAnswer)
{
    LocalHttpServer server;
    LocalProxy proxy("agent", "s3cret");
    KVHttpClient plain;
    plain.setProxy({ProxyType::Http, "127.0.0.1", proxy.port(), "agent", "wrong"});
    // For a plain request the proxy's 407 arrives as an ordinary HTTP answer, so it is the status
    // that tells.
    EXPECT_EQ(plain.get(server.url()).status, 407);

    LocalHttpServer tlsServer(LocalHttpServer::Scheme::Https);
    KVHttpClient tunnel;
    tunnel.setExtraCaFile(tlsServer.certificateFile());
    // Empty credentials stand for none at all; the refusal now answers the CONNECT, and its status
    // is still reported.
    tunnel.setProxy({ProxyType::Http, "127.0.0.1", proxy.port(), "", ""});
    EXPECT_EQ(tunnel.get(tlsServer.url()).status, 407);

    KVHttpClient socks;
    socks.setProxy({ProxyType::Socks5, "127.0.0.1", proxy.port(), "agent", "wrong"});
    // SOCKS has no HTTP status to pass on, so a failed login shows up as a failed connection.
    EXPECT_EQ(socks.get(server.url()).error, Error::ConnectFailed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, CancelAndProgressStopATransfer)
{
    LocalHttpServer server;
    server.setDefaultReply({200, {}, "late", 10000});

    KVHttpClient client;
    // The thread holds the client by reference, so it has to be joined while the client still
    // exists; destroying an unjoined std::thread would also end the program. The 150 ms pause lets
    // get() reach its wait for the reply. Should cancel() come first on a slow machine, the result
    // is the same, because cancelling lasts.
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
    // Returns true for calls 1 and 2 and false for call 3, which stops the transfer. The count
    // staying at 3 shows that the callback is not called again after refusing. The server is still
    // holding its reply back, so progress is also reported while no body arrives.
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
    // The last report has to cover the whole body, 262144 bytes, and not stop at an earlier chunk.
    EXPECT_EQ(lastReceived, 256 * 1024);
    EXPECT_EQ(lastTotal, 256 * 1024);
}

namespace {

// A loopback port whose connections never stand: its listen queue is full and nobody accepts,
// so the kernel drops further connection requests.
class BlackHole
{
public:
    // Leaves the port at 0 when the set-up fails or the queue does not fill, so a user must check
    // port() before relying on it.
    BlackHole()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the kernel pick a free one; getsockname then writes the choice
        // into address, which the filler connections below reuse.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Fill the queue until a connection no longer completes.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, so that connect returns at once and poll decides whether the
            // connection stands.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Stored before connecting, so the destructor closes it on either way out of the loop.
            m_fillers.push_back(filler);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // A socket becomes writable once its connection completes. Nothing within 200 ms means
            // the request was dropped: the queue is full and the port is ready for use. Otherwise
            // the next filler is tried, up to eight.
            pollfd wait{filler, POLLOUT, 0};
            if (::poll(&wait, 1, 200) == 0)
                return;
        }
        m_port = 0; // the queue never filled
    }
    // The fillers stay open until here because they are what keeps the queue full.
    ~BlackHole()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    // A copy would close the same descriptors a second time.
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace

TEST(HttpClient, ConnectionThatNeverStandsEndsAtTheConnectTimeout)
{
    EXPECT_EQ(KVHttpClient().connectTimeout(), KVHttp::DefaultConnectTimeoutMs);
    EXPECT_EQ(KVHttp::DefaultConnectTimeoutMs, 10000);

    BlackHole hole;
    // Port 0 means that the queue could not be filled, and the timing below would then prove
    // nothing.
    ASSERT_NE(hole.port(), 0);
    KVHttpClient client;
    client.setReadTimeout(200); // does not apply before the connection stands
    client.setConnectTimeout(300);
    QElapsedTimer timer;
    timer.start();
    const auto response = client.get(QStringLiteral("http://127.0.0.1:%1/").arg(hole.port()));
    EXPECT_EQ(response.error, Error::Timeout) << response.errorText.toStdString();
    // The bound lies between the 300 ms set here and the default of 10000 ms, so it also shows
    // that the client's own setting was used.
    EXPECT_LT(timer.elapsed(), 5000);
    // Zero brings back the default instead of waiting without end.
    client.setConnectTimeout(0);
    EXPECT_EQ(client.connectTimeout(), KVHttp::DefaultConnectTimeoutMs) << "never switched off";
}

TEST(HttpClient, ProxyRefusingTheTunnelIsAFailureWhateverItsStatus)
{
    // A status with which the proxy answers CONNECT, and the headers sent along. The redirects
    // matter because their Location comes from the proxy, not from the server that was asked for.
    struct Case
    {
        int status;
        KVTest::HttpHeaders headers;
    };
    const Case cases[] = {
        {407, {{"Proxy-Authenticate", "Basic realm=\"corp\""}}},
        {302, {{"Location", "http://127.0.0.1:1/login"}}},
        {301, {{"Location", "http://127.0.0.1:1/"}}},
    };
    LocalHttpServer server(LocalHttpServer::Scheme::Https);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalProxy proxy;
        proxy.setTunnelReply({c.status, c.headers, "proxy page", 0});
        KVHttpClient client;
        client.setExtraCaFile(server.certificateFile());
        // Turned on deliberately: a client that took the proxy's 302 for the server's answer would
        // now go to the Location given there.
        client.setFollowRedirects(true);
        client.setProxy({ProxyType::Http, "127.0.0.1", proxy.port(), "", ""});
        const auto response = client.get(server.url("/secure"));
        EXPECT_FALSE(response.ok());
        EXPECT_EQ(response.error, Error::ProxyRefused);
        EXPECT_EQ(response.status, c.status);
        EXPECT_TRUE(response.errorText.contains(QString::number(c.status)));
        // The proxy's page must not pass for content of the https address.
        EXPECT_TRUE(response.body.isEmpty());
        // A single use also rules out a second attempt through the proxy after the refusal.
        ASSERT_EQ(proxy.uses().size(), 1);
        EXPECT_EQ(proxy.uses().first().protocol, "connect");
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, BodiesBeyondTheLimitAreRefused)
{
    EXPECT_EQ(KVHttpClient().maxBodyBytes(), 64LL * 1024 * 1024);
    LocalHttpServer server;
    server.setReply("/big", {200, {}, QByteArray(2000, 'b'), 0});
    server.setReply("/fits", {200, {}, QByteArray(1000, 'f'), 0});

    KVHttpClient limited;
    // The limit lies between the two replies: 2000 bytes exceed it, and 1000 bytes meet it exactly
    // and still pass.
    limited.setMaxBodyBytes(1000);
    const auto big = limited.get(server.url("/big"));
    EXPECT_EQ(big.error, Error::BodyTooLarge);
    EXPECT_FALSE(big.ok());
    EXPECT_TRUE(big.errorText.contains(QStringLiteral("1000"))) << big.errorText.toStdString();
    EXPECT_TRUE(big.body.isEmpty());
    // The same client serves again after a refusal, so going over the limit does not stick as
    // cancelling does.
    const auto fits = limited.get(server.url("/fits"));
    EXPECT_TRUE(fits.ok()) << fits.errorText.toStdString();
    EXPECT_EQ(fits.body.size(), 1000);

    // The process-wide setting reaches clients made afterwards; a client may lift it.
    KVHttp::setDefaultMaxBodyBytes(1500);
    KVHttpClient later;
    KVHttpClient lifted;
    // Zero restores the built-in default. Both clients were built before this and keep the 1500.
    KVHttp::setDefaultMaxBodyBytes(0);
    EXPECT_EQ(KVHttp::defaultMaxBodyBytes(), KVHttp::DefaultMaxBodyBytes);
    EXPECT_EQ(later.get(server.url("/big")).error, Error::BodyTooLarge);
    // Removes the 1500 copied at construction, so the 2000 bytes come through.
    lifted.setMaxBodyBytes(0);
    const auto whole = lifted.get(server.url("/big"));
    EXPECT_TRUE(whole.ok()) << whole.errorText.toStdString();
    EXPECT_EQ(whole.body.size(), 2000);

    // The limit holds for a body that goes to a sink too.
    QBuffer sink;
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    limited.setBodySink(&sink);
    EXPECT_EQ(limited.get(server.url("/big")).error, Error::BodyTooLarge);
    // Part of the body may have reached the sink before the limit was hit, so after an error the
    // content is incomplete, though no longer than the limit.
    EXPECT_LE(sink.size(), 1000);
    // A body that fits is the sink's alone.
    QBuffer fitting;
    ASSERT_TRUE(fitting.open(QIODevice::WriteOnly));
    // A sink stays set between requests; it is replaced here so that the partial bytes of the
    // refused body do not mix with this one.
    limited.setBodySink(&fitting);
    const auto sunk = limited.get(server.url("/fits"));
    EXPECT_TRUE(sunk.ok()) << sunk.errorText.toStdString();
    EXPECT_TRUE(sunk.body.isEmpty());
    EXPECT_EQ(fitting.data(), QByteArray(1000, 'f'));
}

TEST(HttpClient, RedirectsFromHttpsNeverGoOnInTheClear)
{
    LocalHttpServer secure(LocalHttpServer::Scheme::Https);
    LocalHttpServer plain;
    plain.setDefaultReply({200, {}, "plain", 0});
    // The target is a working server that would answer 200, so a failure can only come from the
    // client declining the step down to http.
    secure.setReply("/down", {302, {{"Location", plain.url("/password").toUtf8()}}, "", 0});
    secure.setReply("/up", {302, {{"Location", secure.url("/landed").toUtf8()}}, "", 0});
    secure.setReply("/landed", {200, {}, "landed", 0});
    KVHttpClient client;
    client.setExtraCaFile(secure.certificateFile());
    client.setFollowRedirects(true);

    const auto down = client.get(secure.url("/down"));
    EXPECT_FALSE(down.ok());
    EXPECT_NE(down.error, Error::None);
    // No request may arrive at all; discarding the answer would be too late, since the address and
    // headers would already have gone out unencrypted.
    EXPECT_TRUE(plain.requests().isEmpty());
    // Within TLS, and from http to http, redirects are followed as before.
    EXPECT_EQ(client.get(secure.url("/up")).body, "landed");
    plain.setReply("/hop", {302, {{"Location", plain.url("/end").toUtf8()}}, "", 0});
    EXPECT_EQ(client.get(plain.url("/hop")).body, "plain");
}

TEST(HttpClient, OnlyTlsOrThisMachineCarriesSecrets)
{
    const struct
    {
        const char* url;
        bool safe;
    } cases[] = {
        {"https://tax.example/login", true},
        {"HTTPS://tax.example", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.9.0.1/", true},
        {"http://LOCALHOST:1/", true},
        {"http://[::1]:80/", true},
        {"http://tax.example/login", false},
        {"http://0.0.0.0:80/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://128.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVHttp::isEncryptedOrLocal(QString::fromLatin1(c.url)), c.safe) << c.url;
}

namespace {

// GnuTLS reads this variable as it is loaded; with the value 1 it leaves out its automatic
// initialisation.
constexpr char TlsSkipVariable[] = "GNUTLS_NO_IMPLICIT_INIT";

// What GnuTLS's random source answers in this process: 0 once the library is set up,
// GNUTLS_E_LIB_IN_ERROR_STATE (-402) while it is not.
int gnuTlsRandomAnswer()
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the question
    // itself does not load GnuTLS and change the answer.
    void* library = ::dlopen("libgnutls.so.30", RTLD_NOW | RTLD_NOLOAD);
    const auto random =
        library ? reinterpret_cast<int (*)(int, void*, size_t)>(::dlsym(library, "gnutls_rnd"))
                : nullptr;
    char bytes[8];
    // The 1 for a library or function not found differs from both 0 and -402, so either
    // expectation then fails.
    return random ? random(0, bytes, sizeof bytes) : 1;
}

// Starts the env program, which prints the environment it was handed, and looks for a whole line
// of the form NAME=1. If env cannot be started the output is empty and the answer is false.
bool programStartedNowInherits(const char* variable)
{
    QProcess env;
    env.start(QStringLiteral("/usr/bin/env"), {});
    env.waitForFinished();
    return env.readAllStandardOutput().split('\n').contains(QByteArray(variable) + "=1");
}

} // namespace

// Runs in a fresh process, which has not loaded libcurl yet; its last argument says what the
// process does before its first exchange.
TEST(HttpClientChild, DISABLED_LoadsLibcurlWithoutTheUnusedTlsSetUp)
{
    // One of "nothing", "end-first" and "inherited", passed on by the parent test below.
    const QString before = QCoreApplication::arguments().constLast();
    const bool inherited = before == u"inherited";
    // Has to come before the first exchange, because GnuTLS decides on its set-up at the moment it
    // is loaded.
    KVHttp::skipUnusedTlsSetUp();
    // A program started while the skip waits for libcurl gets the environment this one was
    // given.
    EXPECT_EQ(programStartedNowInherits(TlsSkipVariable), inherited);
    if (before == u"end-first")
        KVHttp::endUnusedTlsSetUpSkip();
    LocalHttpServer server;
    server.setDefaultReply({200, {}, "up", 0});
    EXPECT_EQ(KVHttpClient().get(server.url()).body, "up");

    // With "end-first" the skip is over before libcurl loads, so GnuTLS sets itself up and answers
    // 0. In the other two runs the set-up was left out and the answer is -402.
    EXPECT_EQ(gnuTlsRandomAnswer(), before == u"end-first" ? 0 : -402);
    // Only a setting the process was given is handed on to the programs it starts.
    EXPECT_EQ(programStartedNowInherits(TlsSkipVariable), inherited);
    // The parts of libcurl that use GnuTLS set it up themselves, as they can.
    void* library = ::dlopen("libgnutls.so.30", RTLD_NOW | RTLD_NOLOAD);
    // Stops here if the library is absent, as the next line calls straight through the pointer
    // that dlsym returns.
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(::dlsym(library, "gnutls_global_init"))(), 0);
    EXPECT_EQ(gnuTlsRandomAnswer(), 0);
}

TEST(HttpClient, LibcurlLoadsWithoutTheUnusedTlsSetUpAndLeavesNoTraceInTheEnvironment)
{
    // A variable already set would reach all the children and make the "nothing" and "end-first"
    // runs look like "inherited".
    ASSERT_FALSE(qEnvironmentVariableIsSet(TlsSkipVariable));
    for (const char* before : {"nothing", "end-first", "inherited"}) {
        // The child receives this process's environment, so setting the variable here is what
        // makes it inherited there.
        if (qstrcmp(before, "inherited") == 0)
            qputenv(TlsSkipVariable, "1");
        // The child test's DISABLED_ prefix keeps it out of normal runs, where libcurl may already
        // be loaded. Each case gets a process of its own, and 0 means that its checks passed.
        EXPECT_EQ(
            KVTest::runTestInChild(
                QStringLiteral("HttpClientChild.DISABLED_LoadsLibcurlWithoutTheUnusedTlsSetUp"),
                {QString::fromLatin1(before)}),
            0)
            << before;
        // Removed after each run, so the variable does not reach later children or tests.
        qunsetenv(TlsSkipVariable);
    }
}
