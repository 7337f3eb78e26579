// Network time: HEAD requests to several web servers in parallel; the "Date" header of the
// first answer sets a clock of the portal's own, which then runs on the monotonic clock.
// Server times are China Standard Time (UTC+8), whatever the machine's time zone.
#pragma once

#include "foundation/f_KVThread.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KVHttpClient;

// The current instant in UTC+8.
QDateTime ChinaNow();

// A clock that runs from the time it was given on the monotonic clock.
class TRealTime
{
public:
    // Milliseconds of a monotonic clock; the steady clock unless a test gives its own.
    using TickSource = std::function<quint64()>;

    explicit TRealTime(const QDateTime& start = ChinaNow(), TickSource ticks = {});

    // Base time + the time elapsed since the base tick. After more than 15 days the clock
    // re-bases on the result.
    QDateTime Now();
    void SetTime(const QDateTime& time);

    QDateTime BaseTime() const;

private:
    mutable QMutex m_mutex;
    TickSource m_ticks;
    quint64 m_baseTick = 0;
    QDateTime m_baseTime;
};

// Proxy settings as texts: use flag ("1" = use), type ("0" HTTP, "1" SOCKS 4, "2" SOCKS 5),
// host, port, an unused text, user name and password.
struct TproxyInfo
{
    QString UseProxy = QStringLiteral("0");
    QString ProxyType = QStringLiteral("0");
    QString Host = QStringLiteral("127.0.0.1");
    QString Port = QStringLiteral("80");
    QString Reserved;
    QString UserName;
    QString Password;
};

// The text of a "Date" header ("Sun, 06 Nov 1994 08:49:37 GMT") as a time in UTC+8. Invalid
// when the text is empty or not a date.
QDateTime ParseHttpDate(const QString& text);

// Configures the client's proxy. False when the proxy is in use and its type is not a number,
// which makes the request fail.
bool ApplyProxyToHttp(KVHttpClient& client, const TproxyInfo* proxy);

// A worker thread with the outcome flags its owner looks at.
class TDoEventthread : public TKVThread
{
    Q_OBJECT
public:
    bool Finished() const { return m_finished.loadAcquire() != 0; }
    bool Succeeded() const { return m_succeeded.loadAcquire() != 0; }
    QString EventText() const;

protected:
    void run() override {}
    void setEventText(const QString& text);

    QAtomicInt m_finished{0};
    QAtomicInt m_succeeded{0};

private:
    mutable QMutex m_textMutex;
    QString m_eventText;
};

// Asks one address for its time with a HEAD request and reports a usable "Date" header.
// It frees itself when it ends.
class TNetTimethread : public TDoEventthread
{
    Q_OBJECT
public:
    TNetTimethread(const QString& address, const std::optional<TproxyInfo>& proxy);

    int ReadTimeout() const { return m_readTimeoutMs; }

signals:
    // Emitted on the worker thread; the service receives it on its own thread.
    void ServerTimeFound(const QString& address, const QDateTime& serverTime);

protected:
    void run() override;

private:
    QString m_address;
    std::optional<TproxyInfo> m_proxy; // a copy: the thread may outlive the service
    int m_readTimeoutMs = 3000;
};

class TTimerSverice : public QObject
{
    Q_OBJECT
public:
    // Source text and time handed to the callback.
    using ServerTimeCallback = std::function<void(const QString& source, const QDateTime& time)>;

    // Reads the addresses, starts the clock at now and creates the hidden window.
    explicit TTimerSverice(QObject* parent = nullptr);
    ~TTimerSverice() override;

    // Copies the record; nullptr changes nothing.
    void SetProxy(const TproxyInfo* proxy);
    void SetCallback(ServerTimeCallback callback);
    // Asynchronous: posts a query to the service's window and answers True. Otherwise the
    // result of QueryNow.
    bool Refresh(bool asynchronous);
    virtual QDateTime GetServerNow();
    // True when a server answered within the wait limit.
    bool QueryNow();

    // The last answer, or the local time when there was none.
    QDateTime ServerTime() const;
    QString AnsweringAddress() const;

    QStringList Addresses() const { return m_addresses; }
    void SetAddresses(const QStringList& addresses) { m_addresses = addresses; }
    int WaitLimit() const { return m_waitLimitMs; }
    void SetWaitLimit(int ms) { m_waitLimitMs = ms; }
    // In no-wait mode a query starts the requests and answers at once as if nobody answered;
    // a later answer still sets the clock and reaches the callback.
    void SetNoWait(bool noWait) { m_noWait = noWait; }
    HWND Window() const { return m_window; }

signals:
    void Answered();

private:
    bool QueryServerTime();
    // Runs on the service's thread for each server answer of query number `query`.
    void OnThreadTime(const QString& address, const QDateTime& time, quint64 query);

    mutable QMutex m_lock;
    QDateTime m_serverTime;
    std::optional<TproxyInfo> m_proxy;
    QStringList m_addresses;
    int m_waitLimitMs = 10000;
    TRealTime m_clock;
    bool m_answered = false;
    quint64 m_query = 0; // number of the latest query
    bool m_noWait = false;
    HWND m_window = 0;
    QString m_answeringAddress;
    ServerTimeCallback m_callback;
    QList<QPointer<TNetTimethread>> m_threads;
};

// Address list of the service: [SysCofig] TimeSvcURL and TimeSvcURL2 of
// "AppComs\Main\KVCommon.ini" in the program folder, each with its default.
QStringList TimeServerAddresses();
extern const QString DefaultTimeServerUrl;
extern const QString DefaultConnectivityTestUrl;

// The process-wide service, created on first use; with refreshNow a first synchronous query.
TTimerSverice* GetTimerService(bool refreshNow);
