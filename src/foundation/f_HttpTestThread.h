// Web-server reachability test: one GET of a configured server through the configured proxy,
// every failure turned into a short status text for the settings windows.
#pragma once

#include "foundation/f_KVThread.h"

#include <QMutex>
#include <QString>

#include <functional>

// Proxy settings of the network configuration. Defaults are the reset values.
struct TProxyInfor
{
    bool Enable = false;
    quint8 Mode = 0; // 0 HTTP proxy, 1 SOCKS 4, 2 SOCKS 5
    QString Server;
    int Port = 8080;
    bool Author = false; // the proxy needs a user name and password
    QString User;
    QString Password;
};

// A server to test.
struct TServerInfo
{
    QString Name;    // not read by the test
    QString Caption; // not read by the test
    QString Host;    // may carry "http://" or "https://" and a trailing "/"
    QString Port;    // text; a text that is not a number connects to port 80
    TProxyInfor Proxy;
    QString Path;
};

// Where a server test goes.
struct TServerTestTarget
{
    QString Url;        // scheme, host, the port text and the path
    QString RequestUrl; // the same with the port the client really uses
    bool Tls = false;
};

// False when the host is empty, also once its scheme is taken off.
bool BuildServerTestTarget(const TServerInfo& info, TServerTestTarget& target);

// GETs the server with a read time-out; False with the status text of the failure. Called on
// the main thread, it keeps the application's events flowing while it waits.
bool TestServerUrl(const TServerInfo& info, QString& statusText, int readTimeoutMs);

// Tests a server again and again, `pauseMs` apart, until terminated; it frees itself when it
// ends. Terminating also cuts short an attempt in progress and the pause.
class THttpTestThread : public TKVThread
{
    Q_OBJECT
public:
    using ResultEvent = std::function<void(bool result, const QString& statusText)>;

    // The started thread. `onResult` (may be empty) runs on the creating thread after each
    // attempt.
    static THttpTestThread* Create(const TServerInfo& info, int pauseMs, int readTimeoutMs,
                                   ResultEvent onResult);

    THttpTestThread(const TServerInfo& info, int pauseMs, int readTimeoutMs, ResultEvent onResult);

    QString StatusText() const;
    bool Result() const;
    int Attempts() const;

signals:
    // Emitted on the worker thread after each attempt.
    void AttemptMade(bool result, const QString& statusText);

protected:
    void run() override;

private:
    TServerInfo m_info;
    int m_pauseMs;
    int m_readTimeoutMs;
    mutable QMutex m_mutex;
    QString m_statusText;
    bool m_result = false;
    int m_attempts = 0;
};

// Waits at most `waitMs` for the first attempt of a test thread while the caller's events
// keep flowing; False with "网络连接异常" when none came in time. Otherwise the attempt's
// result and its status text.
bool TestServerConnect(const TServerInfo& info, QString& statusText, int waitMs);

// What the network settings windows wait for a server test, and the highest port they accept.
inline constexpr int ServerTestWaitMs = 10000;
inline constexpr int MaxServerPort = 65535;
