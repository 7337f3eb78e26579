// Local HTTP(S) server and proxy for tests: 127.0.0.1 on an ephemeral port, replies scripted
// per path (status, headers, body, delay); HTTPS with a self-signed certificate made at start.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace KVTest {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply
{
    int status = 200;
    HttpHeaders headers; // sent as given; Content-Length and Connection are added
    QByteArray body;     // left out of the answer to HEAD, Content-Length still tells its size
    int delayMs = 0;     // wait before answering
    // Only this many bytes of the body are sent before the connection closes (a transfer
    // broken off); negative sends it whole.
    qint64 sentBodyBytes = -1;
    // No Content-Length at all: the body ends where the connection closes.
    bool withoutLength = false;
    // After the body, this many more bytes follow in blocks, until the client stops taking
    // them (a server that does not end).
    qint64 extraBytes = 0;
};

// A request as the server (or the proxy) received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as on the request line
    QByteArray path;   // target without its query
    HttpHeaders headers;
    QByteArray body;

    // First value of a header, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

class LocalHttpServer
{
public:
    enum class Scheme { Http, Https };

    // With Https the certificate names `certificateName`; the default "localhost" also
    // names 127.0.0.1, so url() verifies. Any other name leaves the address out of it.
    explicit LocalHttpServer(Scheme scheme = Scheme::Http,
                             const QString& certificateName = QStringLiteral("localhost"));
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    QString url(const QString& path = QStringLiteral("/")) const;

    // The answer to requests whose path (target without query) equals `path`.
    void setReply(const QString& path, const HttpReply& reply);
    // The answer to every path without its own reply; 200 with an empty body until set.
    void setDefaultReply(const HttpReply& reply);

    QList<HttpRequest> requests() const;
    // Answers every request by calling `responder` on the server's thread (ahead of the
    // scripted replies); an empty one restores them.
    void setResponder(std::function<HttpReply(const HttpRequest&)> responder);
    // Https: PEM file of the server's certificate, for the client to trust.
    QString certificateFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A proxy on 127.0.0.1 that speaks HTTP (absolute-form requests and CONNECT), SOCKS 4 (4a)
// and SOCKS 5 on one port, and forwards only to 127.0.0.1. With a user it asks for
// credentials: basic authentication, the SOCKS 4 user id, SOCKS 5 user/password.
class LocalProxy
{
public:
    explicit LocalProxy(const QString& user = QString(), const QString& password = QString());
    ~LocalProxy();
    LocalProxy(const LocalProxy&) = delete;
    LocalProxy& operator=(const LocalProxy&) = delete;

    quint16 port() const;
    // Answers every CONNECT that passes the credentials with this reply instead of opening the
    // tunnel (a redirect, an authentication demand, ...).
    void setTunnelReply(const HttpReply& reply);

    struct Use
    {
        QByteArray protocol; // "http", "connect", "socks4", "socks5"
        QByteArray user;     // credentials the client offered
        QByteArray password;
        QByteArray target; // "host:port"
        bool accepted = false;
    };
    QList<Use> uses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A port of 127.0.0.1 that refuses every connection: bound for the whole test program and never
// listening. A port freed by a closed server is no such port: while test programs run side by
// side, another one's server may take it and receive what was meant to fail.
quint16 refusedPort();

} // namespace KVTest
