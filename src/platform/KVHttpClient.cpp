#include "platform/KVHttpClient.h"

#include "platform/BoundSymbol.h"

#include <QIODevice>
#include <QMutex>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

QMutex g_defaultCaMutex;
QString g_defaultExtraCaFile;
std::atomic<qint64> g_defaultMaxBodyBytes{KVHttp::DefaultMaxBodyBytes};

// How long the transfer loop sleeps at most before it looks at cancel and read time-out again.
constexpr int PollIntervalMs = 20;

// The environment variable by which a user has GnuTLS skip the set-up it runs when loaded.
constexpr char GnuTlsSkipVariable[] = "GNUTLS_NO_IMPLICIT_INIT";
// Whether a GnuTLS loaded now skips its set-up.
std::atomic<bool> g_tlsSetUpSkipped{false};

// libcurl, opened the first time an exchange is made: most runs of the suite's programs make
// none, and the library with what it links is about a fifth of the libraries they would
// otherwise load at every start.
struct CurlLibrary
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    // From the TLS library libcurl links, for an extra authority: the programs themselves link
    // no TLS library, which would only lengthen every start.
    decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
    bool usable = false;

    CurlLibrary()
    {
        void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        KVHttp::endUnusedTlsSetUpSkip();
        if (!handle)
            return;
        const auto bind = [handle](auto& slot, const char* name) {
            return KVPlatform::BindSymbol(slot, {handle}, name);
        };
        usable = bind(global_init, "curl_global_init") && bind(easy_init, "curl_easy_init") &&
                 bind(easy_cleanup, "curl_easy_cleanup") && bind(easy_setopt, "curl_easy_setopt") &&
                 bind(easy_getinfo, "curl_easy_getinfo") &&
                 bind(easy_strerror, "curl_easy_strerror") && bind(multi_init, "curl_multi_init") &&
                 bind(multi_cleanup, "curl_multi_cleanup") &&
                 bind(multi_add_handle, "curl_multi_add_handle") &&
                 bind(multi_remove_handle, "curl_multi_remove_handle") &&
                 bind(multi_perform, "curl_multi_perform") && bind(multi_poll, "curl_multi_poll") &&
                 bind(multi_info_read, "curl_multi_info_read") &&
                 bind(slist_append, "curl_slist_append") &&
                 bind(slist_free_all, "curl_slist_free_all") &&
                 global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        // Without it an exchange that names an extra authority fails: libcurl uses another TLS
        // library than the one its callback is written for.
        bind(ssl_ctx_get_cert_store, "SSL_CTX_get_cert_store");
    }
};

// The library once opened and initialised; `usable` is false when it cannot be.
const CurlLibrary& curlLibrary()
{
    static const CurlLibrary library;
    return library;
}

// What one exchange collects while libcurl calls back.
struct Transfer
{
    KVHttp::Response* response = nullptr;
    QIODevice* sink = nullptr;
    const KVHttp::BodyStart* bodyStart = nullptr;
    int status = 0;          // of the latest status line
    qint64 maxBodyBytes = 0; // 0: no limit
    qint64 bodyBytes = 0;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastSent = 0;
    bool sinkFailed = false;
    bool tooLarge = false;
    bool stoppedAtStart = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = Clock::now();
    if (transfer->bodyBytes == 0 && transfer->bodyStart && *transfer->bodyStart &&
        !(*transfer->bodyStart)(transfer->status, transfer->response->headers)) {
        transfer->stoppedAtStart = true;
        return 0; // makes libcurl stop with a write error
    }
    transfer->bodyBytes += qint64(bytes);
    if (transfer->maxBodyBytes > 0 && transfer->bodyBytes > transfer->maxBodyBytes) {
        transfer->tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    if (transfer->sink) {
        if (transfer->sink->write(data, qint64(bytes)) != qint64(bytes)) {
            transfer->sinkFailed = true;
            return 0; // makes libcurl stop with a write error
        }
    } else {
        transfer->response->body.append(data, qsizetype(bytes));
    }
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line: a proxy's CONNECT answer, an interim 1xx or a redirect came first.
        transfer->response->headers.clear();
        transfer->status = line.split(' ').value(1).toInt();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer->response->headers.append(
            {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

CURLcode addExtraCa(CURL*, void* sslContext, void* user)
{
    const auto* file = static_cast<const QByteArray*>(user);
    const auto certStore = curlLibrary().ssl_ctx_get_cert_store;
    X509_STORE* store = certStore ? certStore(static_cast<SSL_CTX*>(sslContext)) : nullptr;
    if (!store || X509_STORE_load_file(store, file->constData()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Hands the counts to the progress callback; false when it asks to stop. Bytes going out
// count as activity of the exchange for the read time-out.
bool reportProgress(CURL* curl, Transfer& transfer, const KVHttp::Progress& progress)
{
    curl_off_t received = 0, receiveTotal = 0, sent = 0, sendTotal = 0;
    curlLibrary().easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (sent != transfer.lastSent) {
        transfer.lastSent = sent;
        transfer.lastActivity = Clock::now();
    }
    if (!progress)
        return true;
    curlLibrary().easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curlLibrary().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &receiveTotal);
    curlLibrary().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &sendTotal);
    return progress(received, qMax<qint64>(receiveTotal, 0), sent, qMax<qint64>(sendTotal, 0));
}

KVHttp::Error errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return KVHttp::Error::None;
    case CURLE_OPERATION_TIMEDOUT:
        return KVHttp::Error::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return KVHttp::Error::ConnectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return KVHttp::Error::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
        return KVHttp::Error::Cancelled;
    default:
        return KVHttp::Error::Other;
    }
}

curl_proxytype curlProxyType(KVHttp::ProxyType type)
{
    switch (type) {
    case KVHttp::ProxyType::Socks4:
        return CURLPROXY_SOCKS4;
    case KVHttp::ProxyType::Socks5:
        return CURLPROXY_SOCKS5_HOSTNAME;
    default:
        return CURLPROXY_HTTP;
    }
}

QByteArray encodedUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() ? parsed.toEncoded() : url.toUtf8();
}

// Owns the libcurl handles of one exchange.
class CurlExchange
{
public:
    CurlExchange() : m_easy(curlLibrary().easy_init()), m_multi(curlLibrary().multi_init()) {}
    ~CurlExchange()
    {
        if (m_added)
            curlLibrary().multi_remove_handle(m_multi, m_easy);
        curlLibrary().multi_cleanup(m_multi);
        curlLibrary().easy_cleanup(m_easy);
        curlLibrary().slist_free_all(m_headers);
    }
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    bool valid() const { return m_easy && m_multi; }
    CURL* easy() const { return m_easy; }
    CURLM* multi() const { return m_multi; }
    void addHeader(const QByteArray& line)
    {
        m_headers = curlLibrary().slist_append(m_headers, line.constData());
    }
    curl_slist* headers() const { return m_headers; }
    void added() { m_added = true; }

private:
    CURL* m_easy;
    CURLM* m_multi;
    curl_slist* m_headers = nullptr;
    bool m_added = false;
};

} // namespace

namespace KVHttp {

QByteArray Response::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool isEncryptedOrLocal(const QString& url)
{
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = address.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"::1")
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != u"127")
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        return ok && value <= 255;
    });
}

void skipUnusedTlsSetUp()
{
    // A user's own setting of the variable decides, as GnuTLS reads it itself.
    if (!::getenv(GnuTlsSkipVariable))
        g_tlsSetUpSkipped = true;
}

void endUnusedTlsSetUpSkip()
{
    g_tlsSetUpSkipped = false;
}

void setDefaultExtraCaFile(const QString& file)
{
    QMutexLocker lock(&g_defaultCaMutex);
    g_defaultExtraCaFile = file;
}

QString defaultExtraCaFile()
{
    QMutexLocker lock(&g_defaultCaMutex);
    return g_defaultExtraCaFile;
}

void setDefaultMaxBodyBytes(qint64 bytes)
{
    g_defaultMaxBodyBytes.store(bytes > 0 ? bytes : DefaultMaxBodyBytes);
}

qint64 defaultMaxBodyBytes()
{
    return g_defaultMaxBodyBytes.load();
}

} // namespace KVHttp

KVHttpClient::KVHttpClient()
    : m_extraCaFile(KVHttp::defaultExtraCaFile()), m_maxBodyBytes(KVHttp::defaultMaxBodyBytes())
{
}

KVHttp::Response KVHttpClient::get(const QString& url, const KVHttp::Headers& headers)
{
    return send(KVHttp::Method::Get, url, headers, {});
}

KVHttp::Response KVHttpClient::head(const QString& url, const KVHttp::Headers& headers)
{
    return send(KVHttp::Method::Head, url, headers, {});
}

KVHttp::Response KVHttpClient::post(const QString& url, const QByteArray& body,
                                    const QByteArray& contentType, const KVHttp::Headers& headers)
{
    KVHttp::Headers all = headers;
    if (!contentType.isEmpty())
        all.append({"Content-Type", contentType});
    return send(KVHttp::Method::Post, url, all, body);
}

KVHttp::Response KVHttpClient::send(KVHttp::Method method, const QString& url,
                                    const KVHttp::Headers& headers, const QByteArray& body)
{
    using namespace KVHttp;
    Response response;
    if (m_cancelled.load()) {
        response.error = Error::Cancelled;
        response.errorText = QStringLiteral("the client was cancelled");
        return response;
    }
    if (!curlLibrary().usable) {
        response.error = Error::Other;
        response.errorText = QStringLiteral("libcurl could not be loaded");
        return response;
    }
    CurlExchange exchange;
    if (!exchange.valid()) {
        response.error = Error::Other;
        response.errorText = QStringLiteral("libcurl could not be initialised");
        return response;
    }
    CURL* curl = exchange.easy();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.response = &response;
    transfer.sink = m_sink;
    transfer.bodyStart = &m_bodyStart;
    transfer.maxBodyBytes = qMax<qint64>(m_maxBodyBytes, 0);

    const QByteArray urlBytes = encodedUrl(url);
    curlLibrary().easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curlLibrary().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // What was asked over TLS never goes on in the clear.
    const bool secure = urlBytes.trimmed().toLower().startsWith("https:");
    curlLibrary().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curlLibrary().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    curlLibrary().easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curlLibrary().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curlLibrary().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curlLibrary().easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curlLibrary().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curlLibrary().easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curlLibrary().easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    switch (method) {
    case Method::Head:
        curlLibrary().easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case Method::Post:
        curlLibrary().easy_setopt(curl, CURLOPT_POST, 1L);
        curlLibrary().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curlLibrary().easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        // Servers that do not know "100-continue" would cost a second's wait.
        exchange.addHeader("Expect:");
        break;
    case Method::Get:
        curlLibrary().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    }
    for (const auto& [name, value] : headers)
        exchange.addHeader(value.isEmpty() ? name + ';' : name + ": " + value);
    curlLibrary().easy_setopt(curl, CURLOPT_HTTPHEADER, exchange.headers());

    // TLS: 1.2 or later, the peer's chain and its name are checked.
    curlLibrary().easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curlLibrary().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curlLibrary().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = m_extraCaFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        curlLibrary().easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curlLibrary().easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    }

    // An empty proxy also keeps libcurl from taking one from the environment.
    const QByteArray proxyHost =
        m_proxy.type == ProxyType::None
            ? QByteArray()
            : m_proxy.host.toUtf8() + ':' + QByteArray::number(m_proxy.port);
    const QByteArray proxyUser = m_proxy.user.toUtf8();
    const QByteArray proxyPassword = m_proxy.password.toUtf8();
    curlLibrary().easy_setopt(curl, CURLOPT_PROXY, proxyHost.constData());
    if (m_proxy.type != ProxyType::None) {
        curlLibrary().easy_setopt(curl, CURLOPT_PROXYTYPE, long(curlProxyType(m_proxy.type)));
        if (!m_proxy.user.trimmed().isEmpty()) {
            curlLibrary().easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curlLibrary().easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            curlLibrary().easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curlLibrary().easy_setopt(curl, CURLOPT_SOCKS5_AUTH, long(CURLAUTH_BASIC));
        } else {
            curlLibrary().easy_setopt(curl, CURLOPT_SOCKS5_AUTH, long(CURLAUTH_NONE));
        }
    }

    curlLibrary().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    // An announced length beyond the limit is refused before any of the body arrives.
    if (transfer.maxBodyBytes > 0)
        curlLibrary().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                                  curl_off_t(transfer.maxBodyBytes));
    if (m_totalTimeoutMs > 0)
        curlLibrary().easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_totalTimeoutMs));

    // The transfer runs in our own loop so that cancel, progress and the read time-out act
    // within milliseconds; libcurl's own progress calls slow down to one a second when idle.
    curlLibrary().multi_add_handle(exchange.multi(), curl);
    exchange.added();
    bool connected = false;
    Error stoppedBy = Error::None;
    for (;;) {
        int running = 0;
        if (curlLibrary().multi_perform(exchange.multi(), &running) != CURLM_OK) {
            stoppedBy = Error::Other;
            break;
        }
        if (running == 0)
            break;
        if (m_cancelled.load() || !reportProgress(curl, transfer, m_progress)) {
            stoppedBy = Error::Cancelled;
            break;
        }
        if (!connected) {
            curl_off_t connectTime = 0;
            curlLibrary().easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
            if (connectTime > 0) {
                connected = true;
                transfer.lastActivity = Clock::now();
            }
        } else if (m_readTimeoutMs > 0 && Clock::now() - transfer.lastActivity >
                                              std::chrono::milliseconds(m_readTimeoutMs)) {
            stoppedBy = Error::Timeout;
            break;
        }
        curlLibrary().multi_poll(exchange.multi(), nullptr, 0, PollIntervalMs, nullptr);
    }

    CURLcode result = CURLE_OK;
    if (stoppedBy == Error::None) {
        reportProgress(curl, transfer, m_progress); // the final counts; too late to stop
        int pending = 0;
        while (CURLMsg* message = curlLibrary().multi_info_read(exchange.multi(), &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                result = message->data.result;
        }
    }

    long status = 0;
    curlLibrary().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long connectStatus = 0;
    curlLibrary().easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    response.status = int(status);

    if (stoppedBy == Error::Timeout) {
        response.error = Error::Timeout;
        response.errorText = QStringLiteral("no data for %1 ms").arg(m_readTimeoutMs);
    } else if (stoppedBy != Error::None) {
        response.error = stoppedBy;
        response.errorText = stoppedBy == Error::Cancelled ? QStringLiteral("cancelled")
                                                           : QStringLiteral("libcurl failed");
    } else if (result != CURLE_OK && connectStatus >= 300) {
        // The proxy refused the tunnel (407, or a redirect it may not give): no answer came
        // from the server, whatever the proxy's status says.
        response.status = int(connectStatus);
        response.error = Error::ProxyRefused;
        response.errorText =
            QStringLiteral("the proxy answered the tunnel request with %1").arg(connectStatus);
    } else if (transfer.stoppedAtStart) {
        response.error = Error::Cancelled;
        response.errorText = QStringLiteral("the answer was refused before its body");
    } else if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = Error::BodyTooLarge;
        response.errorText =
            QStringLiteral("the answer's body is larger than the limit of %1 bytes")
                .arg(transfer.maxBodyBytes);
        response.body.clear();
    } else if (result != CURLE_OK) {
        response.error = transfer.sinkFailed ? Error::Other : errorOf(result);
        response.errorText = errorBuffer[0]
                                 ? QString::fromUtf8(errorBuffer)
                                 : QString::fromUtf8(curlLibrary().easy_strerror(result));
    }
    return response;
}

// GnuTLS asks this function, as it is loaded, whether to skip its set-up; the library's own
// definition is weak and answers no. Exported from the runtime, this one is found first. The skip
// so stays inside this process: a variable in the environment would reach every program started
// meanwhile (start-up programs, the emergency tool), whose own GnuTLS would then fail each call.
// The name is GnuTLS's.
KV_EXPORT_C int _gnutls_global_init_skip() // NOLINT(bugprone-reserved-identifier)
{
    return g_tlsSetUpSkipped ? 1 : 0;
}
