// Blocking HTTP(S) client over libcurl: GET, POST, HEAD through HTTP, SOCKS 4 or SOCKS 5
// proxies, TLS 1.2 or later with peer and host-name verification. Meant for worker threads.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

namespace KVHttp {

enum class Method { Get, Post, Head };

enum class ProxyType { None, Http, Socks4, Socks5 };

struct Proxy
{
    ProxyType type = ProxyType::None;
    QString host;
    int port = 0;
    // An empty user means no authentication. SOCKS 4 sends the user alone.
    QString user;
    QString password;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Why an exchange ended without a complete answer.
enum class Error {
    None,
    Timeout,       // connect, read or total time-out
    ConnectFailed, // refused, unreachable, name not resolved, SOCKS proxy refused
    ProxyRefused,  // an HTTP proxy answered the tunnel request with 300 or above (in status)
    Tls,           // handshake failed or the peer's certificate or name did not verify
    Cancelled,     // cancel() or the progress callback stopped it
    BodyTooLarge,  // the body went beyond the client's limit
    Other,
};

// Longest wait for a connection to stand, unless a client sets its own.
inline constexpr int DefaultConnectTimeoutMs = 10'000;
// Largest body a client takes, unless it or the process sets another limit.
inline constexpr qint64 DefaultMaxBodyBytes = 64LL * 1024 * 1024;

struct KVRT_API Response
{
    Error error = Error::None;
    QString errorText; // the explanation when error != None
    int status = 0;    // 0 when no status line arrived; the proxy's with ProxyRefused
    Headers headers;   // of the final answer
    QByteArray body;   // empty when a body sink was given

    // The exchange completed with a status below 400.
    bool ok() const { return error == Error::None && status > 0 && status < 400; }
    // First value of a header, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// Called on the transferring thread every few milliseconds and once with the final counts;
// answering false cancels the transfer.
using Progress =
    std::function<bool(qint64 received, qint64 receiveTotal, qint64 sent, qint64 sendTotal)>;

// Called on the transferring thread once the final answer's status and headers are in, before
// its first body byte is taken (not at all for an empty body); answering false ends the
// exchange with Error::Cancelled. A sink may be positioned here for what the answer holds.
using BodyStart = std::function<bool(int status, const Headers& headers)>;

// Whether an address may carry secrets: https, or plain http to a loopback address of this
// machine ("localhost", 127.0.0.0/8, ::1), whose traffic never leaves it.
[[nodiscard]] KVRT_API bool isEncryptedOrLocal(const QString& url);

// libcurl's directory and streaming protocols link a second TLS library, GnuTLS, which sets
// itself up each time it is loaded although the exchanges here (http and https through OpenSSL)
// never use it; those parts set it up themselves when they run. skipUnusedTlsSetUp(), called
// first in main(), has the next load of libcurl skip that set-up (about a megabyte of a start's
// memory), until libcurl loads or endUnusedTlsSetUpSkip() comes, whichever is first. The skip is
// answered to GnuTLS inside this process, never through the environment, so the programs the
// process starts get the environment it was given. A user's own GNUTLS_NO_IMPLICIT_INIT decides
// instead.
KVRT_API void skipUnusedTlsSetUp();
KVRT_API void endUnusedTlsSetUpSkip();

// PEM certificates trusted in addition to the system's by every client created afterwards in
// this process. Tests point it at the certificate of their local HTTPS server.
KVRT_API void setDefaultExtraCaFile(const QString& file);
KVRT_API QString defaultExtraCaFile();
// The body limit of every client created afterwards in this process (DefaultMaxBodyBytes until
// set; 0 or less restores it).
KVRT_API void setDefaultMaxBodyBytes(qint64 bytes);
KVRT_API qint64 defaultMaxBodyBytes();

} // namespace KVHttp

class KVRT_API KVHttpClient
{
public:
    KVHttpClient();
    KVHttpClient(const KVHttpClient&) = delete;
    KVHttpClient& operator=(const KVHttpClient&) = delete;

    void setProxy(const KVHttp::Proxy& proxy) { m_proxy = proxy; }
    const KVHttp::Proxy& proxy() const { return m_proxy; }
    // Milliseconds. The connect time-out is always on: 0 or less restores
    // KVHttp::DefaultConnectTimeoutMs. The others are off at 0.
    void setConnectTimeout(int ms)
    {
        m_connectTimeoutMs = ms > 0 ? ms : KVHttp::DefaultConnectTimeoutMs;
    }
    // Longest silence of the peer once the connection stands.
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }
    void setTotalTimeout(int ms) { m_totalTimeoutMs = ms; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    int readTimeout() const { return m_readTimeoutMs; }
    // Bytes of body taken at most, in memory or into the sink; a longer body ends the exchange
    // with Error::BodyTooLarge. Starts as KVHttp::defaultMaxBodyBytes(); 0 or less lifts it.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    // Certificates trusted besides the system's; starts as KVHttp::defaultExtraCaFile().
    void setExtraCaFile(const QString& file) { m_extraCaFile = file; }
    // A redirect from an https address is followed only to https addresses; one to http ends
    // the exchange with Error::Other.
    void setFollowRedirects(bool follow) { m_followRedirects = follow; }
    void setProgress(KVHttp::Progress progress) { m_progress = std::move(progress); }
    void setBodyStart(KVHttp::BodyStart check) { m_bodyStart = std::move(check); }
    // The body goes to `sink` (open for writing) instead of Response::body; nullptr undoes it.
    void setBodySink(QIODevice* sink) { m_sink = sink; }

    KVHttp::Response get(const QString& url, const KVHttp::Headers& headers = {});
    KVHttp::Response head(const QString& url, const KVHttp::Headers& headers = {});
    KVHttp::Response post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                          const KVHttp::Headers& headers = {});
    KVHttp::Response send(KVHttp::Method method, const QString& url, const KVHttp::Headers& headers,
                          const QByteArray& body);

    // Thread-safe: ends the exchange in progress within a few milliseconds and refuses every
    // later one; a cancelled client stays cancelled.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    KVHttp::Proxy m_proxy;
    int m_connectTimeoutMs = KVHttp::DefaultConnectTimeoutMs;
    int m_readTimeoutMs = 0;
    int m_totalTimeoutMs = 0;
    QString m_extraCaFile;
    qint64 m_maxBodyBytes;
    bool m_followRedirects = false;
    KVHttp::Progress m_progress;
    KVHttp::BodyStart m_bodyStart;
    QIODevice* m_sink = nullptr;
    std::atomic<bool> m_cancelled{false};
};
