#include "LocalHttpServer.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace KVTest {

namespace {

// A head still without its blank line past this size is refused. The test comes before each read,
// so the buffer can reach this plus one 16 KiB chunk.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;

// The first match wins when a header is repeated. A missing header and one with no value both give
// an empty result.
QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A status outside the table still gives a well-formed status line, for example "HTTP/1.1 418
// Status".
QByteArray reasonPhrase(int status)
{
    static const QMap<int, QByteArray> phrases = {{200, "OK"},
                                                  {204, "No Content"},
                                                  {301, "Moved Permanently"},
                                                  {302, "Found"},
                                                  {400, "Bad Request"},
                                                  {401, "Unauthorized"},
                                                  {403, "Forbidden"},
                                                  {404, "Not Found"},
                                                  {405, "Method Not Allowed"},
                                                  {407, "Proxy Authentication Required"},
                                                  {500, "Internal Server Error"},
                                                  {502, "Bad Gateway"},
                                                  {503, "Service Unavailable"}};
    return phrases.value(status, "Status");
}

// The status line, the headers and (withBody) the body of a scripted reply.
QByteArray answerTo(const HttpReply& reply, bool withBody)
{
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    // The length is that of the whole body, even when the body is cut short or left out for HEAD.
    // With withoutLength the client can only tell the end by the close of the connection.
    if (!reply.withoutLength)
        answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    // A negative sentBodyBytes sends everything. A body of 10 bytes with sentBodyBytes 4 promises
    // 10 and delivers 4, so the client sees a broken transfer.
    if (withBody)
        answer += reply.sentBodyBytes < 0 ? reply.body : reply.body.left(reply.sentBodyBytes);
    return answer;
}

// A connected socket, plain or TLS; the socket itself is closed by its owner.
class Stream
{
public:
    // Takes over `ssl`, which may be null for a plain connection, and frees it in the destructor.
    Stream(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
    ~Stream()
    {
        // The TLS closing message still needs the socket. The Stream is a local of serve(), so it
        // is gone before the connection thread closes the descriptor.
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int fd() const { return m_fd; }

    // Bytes read, 0 at the end of the stream or on an error.
    qsizetype read(char* buffer, qsizetype size)
    {
        if (m_ssl) {
            const int n = SSL_read(m_ssl, buffer, int(size));
            return n > 0 ? n : 0;
        }
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, size_t(size), 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? n : 0;
        }
    }

    bool writeAll(const QByteArray& data)
    {
        // One send may take only part of the data, so the loop goes on from `done` until all of it
        // is handed over.
        qsizetype done = 0;
        while (done < data.size()) {
            qsizetype n = 0;
            if (m_ssl) {
                n = SSL_write(m_ssl, data.constData() + done, int(data.size() - done));
            } else {
                // MSG_NOSIGNAL covers only this branch; TLS writes rely on SIGPIPE being ignored
                // for the whole process.
                n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
            }
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads until `buffer` holds at least `size` bytes; false when the stream ends first.
    bool fill(QByteArray& buffer, qsizetype size)
    {
        // A read takes whatever has arrived, up to 16 KiB, so `buffer` may end up with more than
        // `size` bytes. Callers must cut out their part and keep the rest.
        char chunk[16 * 1024];
        while (buffer.size() < size) {
            const qsizetype n = read(chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer.append(chunk, n);
        }
        return true;
    }

    // Reads a request or answer head; `buffer` keeps what came after it.
    bool readHead(QByteArray& buffer, QByteArray& head)
    {
        char chunk[16 * 1024];
        for (;;) {
            // The whole buffer is searched again after each read, because the four end bytes may
            // be split between two reads.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                // The blank line goes with the head. From "GET / HTTP/1.1\r\n\r\nabc" the buffer
                // keeps "abc", the start of the body or of tunnelled data.
                head = buffer.left(end + 4);
                buffer.remove(0, end + 4);
                return true;
            }
            if (buffer.size() > MaxHeaderBytes)
                return false;
            const qsizetype n = read(chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer.append(chunk, n);
        }
    }

private:
    int m_fd;
    SSL* m_ssl;
};

// Splits a request head into its request line and headers.
bool parseHead(const QByteArray& head, HttpRequest& request)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return false;
    request.method = requestLine[0];
    request.target = requestLine[1];
    // Scripted replies are looked up by path alone: "/a?x=1" stays whole in target and gives the
    // path "/a".
    const qsizetype query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// Only loopback targets are served, so no test can reach beyond this machine through us.
bool isLoopback(const QByteArray& host)
{
    return host == "127.0.0.1" || host == "localhost";
}

// Returns a connected socket that the caller must close, or -1. It takes no host, so whatever name
// was asked for, the connection goes to 127.0.0.1.
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until either side closes.
void relay(Stream& client, int upstream)
{
    char chunk[16 * 1024];
    // poll() sees only bytes waiting in the socket, not bytes already decrypted inside a TLS
    // object. That is enough here because the proxy makes its client Stream without TLS.
    pollfd fds[2] = {{client.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    for (;;) {
        // There is no timeout: an idle relay ends when stop() shuts the sockets down, which is why
        // forward() tracks the upstream one as well.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event counts, hang-ups and errors included; the read that follows then returns
        // nothing and ends the relay.
        if (fds[0].revents) {
            const qsizetype n = client.read(chunk, sizeof chunk);
            if (n <= 0 || ::send(upstream, chunk, size_t(n), MSG_NOSIGNAL) != n)
                return;
        }
        if (fds[1].revents) {
            const ssize_t n = ::recv(upstream, chunk, sizeof chunk, 0);
            if (n <= 0 || !client.writeAll(QByteArray(chunk, n)))
                return;
        }
    }
}

// A listening socket on 127.0.0.1 with one thread per connection.
class LoopbackService
{
public:
    using Serve = std::function<void(int fd)>;

    explicit LoopbackService(Serve serve) : m_serve(std::move(serve))
    {
        // A peer that goes away mid-answer must not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is left at 0, so the system picks a free one, and getsockname()
        // reads back which. Servers in parallel tests therefore don't collide.
        socklen_t length = sizeof address;
        if (m_listenFd < 0 ||
            ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listenFd, 64) != 0 ||
            ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        // Started last, since the loop uses the listening socket at once and every member must be
        // ready by then.
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackService() { stop(); }

    quint16 port() const { return m_port; }

    // Wakes every connection thread (sockets shut down, delays cut short) and joins them.
    void stop()
    {
        // Only the first call does the work, so the destructor may follow an explicit stop().
        if (m_stopping.exchange(true))
            return;
        m_wake.notify_all();
        // With the accept thread gone, no new connection can be added to the sets handled below.
        // Its poll times out after 50 ms, so this join is short.
        m_acceptThread.join();
        ::close(m_listenFd);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            // Shut down, not closed: a blocked read returns, and the thread that owns the
            // descriptor still closes it itself.
            for (int fd : m_openFds)
                ::shutdown(fd, SHUT_RDWR);
            // The threads are moved out so they can be joined without the lock. Each one needs the
            // mutex in untrack() before it can finish, so joining under it would deadlock.
            threads.swap(m_threads);
        }
        for (auto& thread : threads)
            thread.join();
    }

    // Sockets in `m_openFds` are shut down by stop(), which ends blocking reads on them.
    void track(int fd)
    {
        std::lock_guard lock(m_mutex);
        m_openFds.insert(fd);
        // stop() may already have gone through the set, in which case nobody else would shut this
        // socket down.
        if (m_stopping)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Call this before closing the descriptor. Once closed, its number can be given to another
    // socket, which stop() would then shut down by mistake.
    void untrack(int fd)
    {
        std::lock_guard lock(m_mutex);
        m_openFds.erase(fd);
    }

    // Sleeps for `ms` unless the service stops first; false when it stopped.
    bool sleep(int ms)
    {
        std::unique_lock lock(m_mutex);
        // wait_for() returns the value of the condition, so true means stopping and is turned
        // round for the caller.
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return m_stopping.load(); });
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd listening{m_listenFd, POLLIN, 0};
            // The short timeout lets the loop notice m_stopping even when no client comes.
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Held over both steps, so even a connection that ends at once waits in untrack()
            // until its socket and thread are listed.
            std::lock_guard lock(m_mutex);
            m_openFds.insert(fd);
            // A finished thread stays in m_threads until stop() joins it; only its socket is
            // dropped from the set here.
            m_threads.emplace_back([this, fd] {
                m_serve(fd);
                untrack(fd);
                ::close(fd);
            });
        }
    }

    // Called from several connection threads at once, so it must guard whatever they share.
    Serve m_serve;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    // Guards m_openFds and m_threads, and is the mutex that sleep() waits with.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Holds accepted clients and the proxy's upstream sockets, each only while it is still open.
    std::set<int> m_openFds;
    std::vector<std::thread> m_threads;
};

// A self-signed certificate and its key, made with OpenSSL for one server.
struct Certificate
{
    // Both are owned here and freed in the destructor. An SSL_CTX that uses them holds references
    // of its own, so it can outlive this object.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    explicit Certificate(const QString& name)
    {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert)
            throw std::runtime_error("cannot make a key");
        // The field counts from zero: 2 means X.509 version 3, which extensions require.
        X509_set_version(cert, 2);
        // The mask keeps 31 bits of the clock, so the serial is not negative and varies from one
        // server to the next.
        ASN1_INTEGER_set(
            X509_get_serialNumber(cert),
            long(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff));
        // Starting an hour back keeps a small clock difference from making the certificate not yet
        // valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        const QByteArray commonName = name.toUtf8();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()),
                                   -1, -1, 0);
        // The name is copied, so this must come after the CN entry is added. Issuer and subject
        // being equal is what makes the certificate self-issued.
        X509_set_issuer_name(cert, subject);
        const QByteArray altNames = name == QLatin1String("localhost")
                                        ? QByteArray("DNS:localhost,IP:127.0.0.1")
                                        : "DNS:" + commonName;
        // Marked as an authority so that a client can take this same certificate as the issuer it
        // trusts.
        addExtension(NID_basic_constraints, "critical,CA:TRUE");
        addExtension(NID_subject_alt_name, altNames.constData());
        // Signing comes last because the signature covers every field and extension set above. The
        // result is the signature's size, 0 on failure.
        if (X509_sign(cert, key, EVP_sha256()) == 0)
            throw std::runtime_error("cannot sign the certificate");
    }
    ~Certificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    QByteArray pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        // `data` points into the BIO's own memory, so the text must be copied before BIO_free().
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray text(data, size);
        BIO_free(bio);
        return text;
    }

private:
    void addExtension(int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is given as both issuer and subject, since it signs itself.
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension)
            throw std::runtime_error("bad certificate extension");
        // X509_add_ext() stores a copy, which is why the extension is freed right after.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
};

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    return headerValue(headers, name);
}

// ---- LocalHttpServer ----

struct LocalHttpServer::Impl
{
    Scheme scheme;
    // Guards the replies, the default reply, the responder and the recorded requests.
    mutable std::mutex mutex;
    // Keyed by path without the query, in the form the client sends it.
    QMap<QByteArray, HttpReply> replies;
    HttpReply defaultReply;
    std::function<HttpReply(const HttpRequest&)> responder;
    QList<HttpRequest> requests;
    // Deleted together with the server, and the certificate file with it.
    QTemporaryDir folder;
    QString certificateFile;
    // Null for plain HTTP; serve() decides by it whether to do a handshake.
    SSL_CTX* tls = nullptr;
    std::unique_ptr<LoopbackService> service;

    void serve(int fd)
    {
        SSL* ssl = nullptr;
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
            // A client that rejects the certificate usually fails here, so its attempt leaves no
            // entry in `requests`. SSL_free() does not close the socket.
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                return;
            }
        }
        Stream stream(fd, ssl);
        QByteArray buffer;
        QByteArray head;
        HttpRequest request;
        if (!stream.readHead(buffer, head) || !parseHead(head, request))
            return;
        // A missing or unreadable length counts as 0 and gives an empty body; a chunked body is
        // not decoded.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (length > 0 && !stream.fill(buffer, length))
            return;
        request.body = buffer.left(length);

        HttpReply reply;
        std::function<HttpReply(const HttpRequest&)> respond;
        {
            // The request is recorded before any answer goes out, so a test that has its answer
            // also finds the request in requests().
            std::lock_guard lock(mutex);
            requests.append(request);
            reply = replies.value(request.path, defaultReply);
            respond = responder;
        }
        // A responder overrides both the path's reply and the default. It runs on a copy outside
        // the lock, so it may itself call setReply() or requests() without a deadlock.
        if (respond)
            reply = respond(request);
        // The service cuts the delay short when it stops, and then no answer is sent.
        if (reply.delayMs > 0 && !service->sleep(reply.delayMs))
            return;
        if (!stream.writeAll(answerTo(reply, request.method != "HEAD")) || request.method == "HEAD")
            return;
        // These bytes come on top of the body and are not counted in Content-Length. Sending one
        // block repeatedly keeps memory small: 150000 bytes go out as 65536, 65536 and 18928.
        const QByteArray block(64 * 1024, 'x');
        for (qint64 left = reply.extraBytes; left > 0; left -= block.size()) {
            if (!stream.writeAll(block.left(qsizetype(std::min<qint64>(left, block.size())))))
                return;
        }
    }
};

LocalHttpServer::LocalHttpServer(Scheme scheme, const QString& certificateName)
    : d(std::make_unique<Impl>())
{
    d->scheme = scheme;
    if (scheme == Scheme::Https) {
        // Needed only during set-up: the PEM copy goes to disk for clients to load, and the
        // context keeps the certificate and key alive.
        const Certificate certificate(certificateName);
        d->certificateFile = d->folder.filePath(QStringLiteral("server-cert.pem"));
        QFile file(d->certificateFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(certificate.pem()) < 0)
            throw std::runtime_error("cannot write the certificate");
        // Closing flushes the file, so it is complete by the time a test reads it.
        file.close();
        d->tls = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(d->tls, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate(d->tls, certificate.cert) != 1 ||
            SSL_CTX_use_PrivateKey(d->tls, certificate.key) != 1)
            throw std::runtime_error("cannot use the certificate");
    }
    // Started after the TLS context is ready, because a client may connect at once. The captured
    // pointer stays good, as the Impl lives on the heap until the threads are joined.
    d->service = std::make_unique<LoopbackService>([impl = d.get()](int fd) { impl->serve(fd); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Joins the connection threads first, since they may still use the TLS context. SSL_CTX_free()
    // accepts the null of a plain HTTP server.
    d->service->stop();
    SSL_CTX_free(d->tls);
}

quint16 LocalHttpServer::port() const
{
    return d->service->port();
}

// `path` needs its leading slash. It is filled in last, so a "%1" inside it is not taken for a
// placeholder.
QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(d->scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(path);
}

// Replaces any earlier reply for the path. Give it as sent on the wire and without a query:
// "/a%20b", not "/a b".
void LocalHttpServer::setReply(const QString& path, const HttpReply& reply)
{
    std::lock_guard lock(d->mutex);
    d->replies.insert(path.toUtf8(), reply);
}

// The function runs on connection threads, possibly several at once. An empty one brings the
// scripted replies back.
void LocalHttpServer::setResponder(std::function<HttpReply(const HttpRequest&)> responder)
{
    std::lock_guard lock(d->mutex);
    d->responder = std::move(responder);
}

void LocalHttpServer::setDefaultReply(const HttpReply& reply)
{
    std::lock_guard lock(d->mutex);
    d->defaultReply = reply;
}

// Returns a copy taken under the lock, which requests arriving later do not change.
QList<HttpRequest> LocalHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

// Empty for a plain HTTP server; otherwise the file exists only as long as the server does.
QString LocalHttpServer::certificateFile() const
{
    return d->certificateFile;
}

// ---- LocalProxy ----

struct LocalProxy::Impl
{
    // Set before the service starts and not changed afterwards, so connection threads read both
    // credentials without the lock.
    QByteArray user;
    QByteArray password;
    mutable std::mutex mutex;
    QList<Use> uses;
    std::optional<HttpReply> tunnelReply;
    std::unique_ptr<LoopbackService> service;

    void record(const Use& use)
    {
        std::lock_guard lock(mutex);
        uses.append(use);
    }

    bool credentialsMatch(const QByteArray& offeredUser, const QByteArray& offeredPassword,
                          bool checkPassword) const
    {
        // An empty user turns the check off. SOCKS4 carries no password, so its caller passes
        // false for checkPassword.
        return user.isEmpty() ||
               (offeredUser == user && (!checkPassword || offeredPassword == password));
    }

    // Connects to a loopback target and relays; `greeting` goes to the client first.
    void forward(Stream& client, quint16 port, const QByteArray& greeting,
                 const QByteArray& firstBytes)
    {
        // When nothing listens on the port, the client's connection simply ends without a proxy
        // answer. Callers have recorded the use by then.
        const int upstream = connectLoopback(port);
        if (upstream < 0)
            return;
        service->track(upstream);
        // The greeting reports success, so it waits until the target is connected. `firstBytes`
        // were already read from the client, so relay() would not see them and they must be sent
        // on here.
        if ((greeting.isEmpty() || client.writeAll(greeting)) &&
            (firstBytes.isEmpty() ||
             ::send(upstream, firstBytes.constData(), size_t(firstBytes.size()), MSG_NOSIGNAL) ==
                 firstBytes.size()))
            relay(client, upstream);
        service->untrack(upstream);
        ::close(upstream);
    }

    void serve(int fd)
    {
        Stream client(fd, nullptr);
        QByteArray buffer;
        if (!client.fill(buffer, 1))
            return;
        // The first byte is only looked at and stays in the buffer. SOCKS requests start with
        // their version number, 4 or 5, while an HTTP request starts with the letters of its
        // method.
        if (buffer[0] == 4)
            serveSocks4(client, buffer);
        else if (buffer[0] == 5)
            serveSocks5(client, buffer);
        else
            serveHttp(client, buffer);
    }

    void serveHttp(Stream& client, QByteArray& buffer)
    {
        QByteArray head;
        HttpRequest request;
        if (!client.readHead(buffer, head) || !parseHead(head, request))
            return;
        Use use;
        use.protocol = request.method == "CONNECT" ? "connect" : "http";
        // "Basic dTpw" becomes "u:p". Without the header this is empty, and so are the user and
        // password.
        const QByteArray credentials = QByteArray::fromBase64(
            request.header("Proxy-Authorization").mid(int(qstrlen("Basic "))));
        // The split is at the first colon, so a password may contain colons itself.
        use.user = credentials.left(credentials.indexOf(':'));
        use.password = credentials.mid(credentials.indexOf(':') + 1);

        QByteArray authority = request.target;
        QByteArray path = "/";
        if (use.protocol == "http") {
            if (!authority.startsWith("http://")) {
                client.writeAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            authority = authority.mid(7);
            if (const qsizetype slash = authority.indexOf('/'); slash >= 0) {
                path = authority.mid(slash);
                authority = authority.left(slash);
            }
        }
        use.target = authority;
        const qsizetype colon = authority.lastIndexOf(':');
        const QByteArray host = colon < 0 ? authority : authority.left(colon);
        const quint16 port = colon < 0 ? 80 : quint16(authority.mid(colon + 1).toUShort());

        // Checked before the host, so a client without valid credentials gets 407 even for a
        // target that would be refused anyway. That first attempt shows up in uses() too.
        if (!credentialsMatch(use.user, use.password, true)) {
            record(use);
            client.writeAll("HTTP/1.1 407 Proxy Authentication Required\r\n"
                            "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                            "Content-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        if (!isLoopback(host)) {
            record(use);
            client.writeAll("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (use.protocol == "connect") {
            // A scripted reply stands in for the tunnel and is not marked as accepted here. Plain
            // HTTP requests through the proxy are not affected by it.
            std::optional<HttpReply> scripted;
            {
                std::lock_guard lock(mutex);
                scripted = tunnelReply;
            }
            if (scripted) {
                record(use);
                client.writeAll(answerTo(*scripted, true));
                return;
            }
        }
        // Recorded before forwarding, because forward() returns only when the connection is over.
        use.accepted = true;
        record(use);
        if (use.protocol == "connect") {
            forward(client, port, "HTTP/1.1 200 Connection established\r\n\r\n", buffer);
            return;
        }
        // The target gets a path instead of a full URL, and the proxy's own headers, credentials
        // included, stop here. "Connection: close" makes the target close after one answer, which
        // ends the relay. `buffer` holds whatever part of the body has already come.
        QByteArray rewritten = request.method + ' ' + path + " HTTP/1.1\r\n";
        for (const auto& [name, value] : request.headers) {
            if (!name.toLower().startsWith("proxy-") && name.toLower() != "connection")
                rewritten += name + ": " + value + "\r\n";
        }
        rewritten += "Connection: close\r\n\r\n";
        forward(client, port, {}, rewritten + buffer);
    }

    // VN CD DSTPORT DSTIP USERID\0 [HOST\0 for 4a]
    void serveSocks4(Stream& client, QByteArray& buffer)
    {
        if (!client.fill(buffer, 9))
            return;
        // Returns the position after the zero byte, or -1 when the stream ends or the text gets
        // too long. Positions count from the start of the request, so nothing is removed from the
        // buffer while parsing.
        auto readZeroTerminated = [&](qsizetype from, QByteArray& text) {
            while (buffer.indexOf('\0', from) < 0) {
                if (buffer.size() > 1024 || !client.fill(buffer, buffer.size() + 1))
                    return qsizetype(-1);
            }
            const qsizetype end = buffer.indexOf('\0', from);
            text = buffer.mid(from, end - from);
            return end + 1;
        };
        Use use;
        use.protocol = "socks4";
        // High byte first: 0x1F 0x90 gives 31 * 256 + 144 = 8080. The casts keep bytes above 127
        // from turning negative where char is signed.
        const quint16 port = quint16((uchar(buffer[2]) << 8) | uchar(buffer[3]));
        const QByteArray ip = buffer.mid(4, 4);
        qsizetype next = readZeroTerminated(8, use.user);
        if (next < 0)
            return;
        QByteArray host = QByteArray::number(uchar(ip[0])) + '.' +
                          QByteArray::number(uchar(ip[1])) + '.' +
                          QByteArray::number(uchar(ip[2])) + '.' + QByteArray::number(uchar(ip[3]));
        // An address 0.0.0.x with x not 0 is the SOCKS4a sign that a host name follows the user.
        if (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] != 0) {
            next = readZeroTerminated(next, host);
            if (next < 0)
                return;
        }
        use.target = host + ':' + QByteArray::number(port);
        // Command 1 is CONNECT, the only one served.
        use.accepted = buffer[1] == 1 && isLoopback(host) && credentialsMatch(use.user, {}, false);
        record(use);
        QByteArray answer(8, '\0');
        // 0x5A means granted and 0x5B refused. The granted answer is sent by forward(), once the
        // target is connected.
        answer[1] = use.accepted ? 0x5A : 0x5B;
        if (!use.accepted) {
            client.writeAll(answer);
            return;
        }
        forward(client, port, answer, buffer.mid(next));
    }

    void serveSocks5(Stream& client, QByteArray& buffer)
    {
        if (!client.fill(buffer, 2) || !client.fill(buffer, 2 + uchar(buffer[1])))
            return;
        // The greeting is version, count, then that many method bytes: 05 01 00 offers one method
        // and takes 3 bytes.
        const QByteArray methods = buffer.mid(2, uchar(buffer[1]));
        buffer.remove(0, 2 + methods.size());
        // 0x00 is no authentication and 0x02 is user and password. Only the one that fits this
        // proxy's settings is accepted.
        const char wanted = user.isEmpty() ? 0x00 : 0x02;
        if (!methods.contains(wanted)) {
            // 0xFF tells the client that none of its methods will do. No use is recorded, as no
            // target has been named yet.
            client.writeAll(QByteArray("\x05\xFF", 2));
            return;
        }
        client.writeAll(QByteArray("\x05", 1) + wanted);
        Use use;
        use.protocol = "socks5";
        if (wanted == 0x02) {
            // VER ULEN UNAME PLEN PASSWD
            if (!client.fill(buffer, 2) || !client.fill(buffer, 2 + uchar(buffer[1]) + 1))
                return;
            // Each length is known only once the part before it is in, hence the stepwise fills.
            // User "ab" with password "xyz" has its second length at index 4 and takes 3 + 2 + 3 =
            // 8 bytes.
            const int userLength = uchar(buffer[1]);
            const int passwordLength = uchar(buffer[2 + userLength]);
            if (!client.fill(buffer, 3 + userLength + passwordLength))
                return;
            use.user = buffer.mid(2, userLength);
            use.password = buffer.mid(3 + userLength, passwordLength);
            buffer.remove(0, 3 + userLength + passwordLength);
            const bool good = credentialsMatch(use.user, use.password, true);
            // Status 0 is success. A failed login is recorded here without a target; a good one is
            // recorded further down, when the target is known.
            client.writeAll(QByteArray("\x01", 1) + (good ? '\x00' : '\x01'));
            if (!good) {
                record(use);
                return;
            }
        }
        // VER CMD RSV ATYP DST.ADDR DST.PORT
        if (!client.fill(buffer, 5))
            return;
        QByteArray host;
        qsizetype portAt = 0;
        // Type 1 is an IPv4 address and takes 4 + 4 + 2 = 10 bytes in all. Type 3 is a name with
        // its length in front; any other type, IPv6 included, ends the connection.
        if (buffer[3] == 1) {
            if (!client.fill(buffer, 10))
                return;
            host = QByteArray::number(uchar(buffer[4])) + '.' +
                   QByteArray::number(uchar(buffer[5])) + '.' +
                   QByteArray::number(uchar(buffer[6])) + '.' +
                   QByteArray::number(uchar(buffer[7]));
            portAt = 8;
        } else if (buffer[3] == 3) {
            const int length = uchar(buffer[4]);
            if (!client.fill(buffer, 5 + length + 2))
                return;
            host = buffer.mid(5, length);
            // For "localhost" the length is 9, so the port is at index 14 and the request takes 16
            // bytes.
            portAt = 5 + length;
        } else {
            return;
        }
        const quint16 port = quint16((uchar(buffer[portAt]) << 8) | uchar(buffer[portAt + 1]));
        // What remains was sent ahead by the client and is passed on to the target.
        buffer.remove(0, portAt + 2);
        use.target = host + ':' + QByteArray::number(port);
        use.accepted = isLoopback(host);
        record(use);
        QByteArray answer("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        if (!use.accepted) {
            answer[1] = 0x02; // not allowed by the rule set
            client.writeAll(answer);
            return;
        }
        forward(client, port, answer, buffer);
    }
};

LocalProxy::LocalProxy(const QString& user, const QString& password) : d(std::make_unique<Impl>())
{
    d->user = user.toUtf8();
    d->password = password.toUtf8();
    d->service = std::make_unique<LoopbackService>([impl = d.get()](int fd) { impl->serve(fd); });
}

LocalProxy::~LocalProxy()
{
    // Shuts down both ends of each running relay and joins its thread while the lists and the
    // mutex still exist.
    d->service->stop();
}

quint16 LocalProxy::port() const
{
    return d->service->port();
}

// Applies to CONNECT requests that reach the check after this call; tunnels already open go on.
void LocalProxy::setTunnelReply(const HttpReply& reply)
{
    std::lock_guard lock(d->mutex);
    d->tunnelReply = reply;
}

QList<LocalProxy::Use> LocalProxy::uses() const
{
    std::lock_guard lock(d->mutex);
    return d->uses;
}

// Gives a port where connecting fails at once: the socket is bound but does not listen, so the
// system refuses the connection.
quint16 refusedPort()
{
    // Worked out on the first call, which is thread-safe for a local static; later calls return
    // the same port.
    static const quint16 port = [] {
        // Kept open until the program ends; without SO_REUSEADDR no other socket binds it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a port of 127.0.0.1");
        return quint16(ntohs(address.sin_port));
    }();
    return port;
}

} // namespace KVTest
