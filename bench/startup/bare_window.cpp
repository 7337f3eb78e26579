// The yardstick of the start-up benchmark: a bare Qt window. At its first paint it prints the
// wall-clock time in milliseconds and its peak resident memory in KiB, then ends.
// Built a second time as the floor of the portal's start (KV_BENCH_FLOOR): the same window,
// linked against the libraries the portal maps before its first window (Qt Network and Xml,
// libcrypto, SQLCipher) and drawing in the suite's CJK font; given a file, it first opens that
// keyed store with a raw key of the suite's size and reads its schema, as the portal opens its
// database before the login step (made on the first run); libraries named after the file
// ("-" for none) are loaded too, running no code of theirs but their initialisers, except the
// HTTP library, which is initialised as the suite's HTTP client does at its first exchange (the
// portal's network time makes one before the login step).
//   startup_floor_window [keyed-store|- [library ...]]
#include "StartupProbe.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>
#include <string_view>

#ifdef KV_BENCH_FLOOR
#include <QDomDocument>
#include <QNetworkRequest>
#include <cstdlib>
#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/crypto.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>
#endif

namespace {

#ifdef KV_BENCH_FLOOR
// The text and font of the floor's window; referring to the other libraries keeps them linked.
QString caption()
{
    const QNetworkRequest request;
    const QDomDocument document;
    return QStringLiteral("纳税人 %1 %2 %3")
        .arg(QLatin1String(OpenSSL_version(OPENSSL_VERSION)), QLatin1String(sqlite3_libversion()),
             request.url().toString() + document.toString());
}

// Opens the keyed store at `file` with a 256-bit raw key and reads its schema (the key check).
bool openKeyedStore(const char* file)
{
    sqlite3* db = nullptr;
    static const char Key[] = "x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'";
    const bool ok =
        sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        sqlite3_key(db, Key, int(sizeof Key - 1)) == SQLITE_OK &&
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(x); SELECT count(*) FROM sqlite_master",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
#else
QString caption()
{
    return QStringLiteral("Qt");
}
#endif

class BareWindow : public QLabel
{
public:
    BareWindow() : QLabel(caption()) { resize(640, 480); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            std::printf("%s\n", StartupProbe::stamp().constData());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return handled;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
#ifdef KV_BENCH_FLOOR
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei")));
    if (argc > 1 && std::string_view(argv[1]) != "-" && !openKeyedStore(argv[1]))
        return 1;
    // As the portal loads libcurl: without the set-up of the TLS library its exchanges never use.
    ::setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);
    for (int i = 2; i < argc; ++i) {
        void* library = ::dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            return 1;
        }
        if (std::string_view(argv[i]) == "libcurl.so.4") {
            const auto init =
                reinterpret_cast<decltype(&curl_global_init)>(::dlsym(library, "curl_global_init"));
            if (!init || init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                return 1;
        }
    }
#endif
    BareWindow window;
    window.show();
    return app.exec();
}
