/*
 * Sends GET requests to a configured server and reduces each outcome to a flag and a status text.
 * Both TestServerUrl, which makes one attempt on the calling thread, and the loop in
 * THttpTestThread::run go through runServerTest. The thread stores each outcome under its mutex
 * and then signals it. TestServerConnect starts such a thread, waits for its first attempt with or
 * without an event loop, copies the outcome and ends the thread.
 */
#include "foundation/f_HttpTestThread.h"

#include "foundation/f_HttpProxy.h"
#include "platform/KVHttpClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

const QString NetworkFailureText = QStringLiteral("网络连接异常");
const QString NetworkTimeoutText = QStringLiteral("网络连接超时");

// A status without a text of its own is shown by number: 500 gives "500:网络连接异常".
QString statusErrorText(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("请求无效");
    case 401:
        return QStringLiteral("需要ssl验证");
    case 403:
        return QStringLiteral("禁止访问");
    case 404:
        return QStringLiteral("目标地址无法到达");
    case 405:
        return QStringLiteral("资源被禁止");
    case 406:
        return QStringLiteral("无法接受");
    case 407:
        return QStringLiteral("代理用户名或口令验证失败");
    case 410:
        return QStringLiteral("永远不可用");
    case 412:
        return QStringLiteral("先决条件失败");
    case 414:
        return QStringLiteral("请求 - URL 太长");
    default:
        return QStringLiteral("%1:网络连接异常").arg(status);
    }
}

// Without Author the user is passed as empty, which makes HttpProxyOfMode leave out the password
// as well, even when one is stored.
KVHttp::Proxy proxyOf(const TProxyInfor& infor)
{
    if (!infor.Enable)
        return {};
    return HttpProxyOfMode(infor.Mode, infor.Server, infor.Port,
                           infor.Author ? infor.User : QString(), infor.Password);
}

// One attempt; `keepGoing` is asked every few milliseconds whether to go on.
bool runServerTest(const TServerInfo& info, QString& statusText, int readTimeoutMs,
                   const std::function<bool()>& keepGoing)
{
    // With an empty host no request is made and statusText keeps the caller's value.
    TServerTestTarget target;
    if (!BuildServerTestTarget(info, target))
        return false;
    KVHttpClient client;
    client.setReadTimeout(readTimeoutMs);
    client.setProxy(proxyOf(info.Proxy));
    // The hook captures keepGoing by reference, which holds because the client ends with this
    // function. Without a callback no hook is set.
    if (keepGoing)
        client.setProgress([&keepGoing](qint64, qint64, qint64, qint64) { return keepGoing(); });
    const KVHttp::Response response = client.get(target.RequestUrl);
    if (response.ok())
        return true;
    // The order of the tests matters. A proxy refusal that carries a status skips the general text
    // and is named by its number, so 407 reports the failed proxy login; other errors, or a
    // missing status, become the general network failure.
    if (response.error == KVHttp::Error::Timeout)
        statusText = NetworkTimeoutText;
    else if ((response.error != KVHttp::Error::None &&
              response.error != KVHttp::Error::ProxyRefused) ||
             response.status <= 0)
        statusText = NetworkFailureText;
    else
        statusText = statusErrorText(response.status);
    return false;
}

} // namespace

bool BuildServerTestTarget(const TServerInfo& info, TServerTestTarget& target)
{
    QString host = info.Host.toLower();
    if (host.isEmpty())
        return false;
    target.Tls = false;
    if (const qsizetype at = host.indexOf(QLatin1String("https://")); at >= 0) {
        host = host.mid(at + 8);
        target.Tls = true;
    } else if (const qsizetype plain = host.indexOf(QLatin1String("http://")); plain >= 0) {
        host = host.mid(plain + 7);
    }
    if (host.isEmpty())
        return false;
    // The port is appended directly to the host, so "a.b/" has to become "a.b". Only one slash is
    // removed.
    if (host.endsWith(u'/'))
        host.chop(1);

    const QString scheme = target.Tls ? QStringLiteral("https://") : QStringLiteral("http://");
    // An empty path becomes "/".
    const QString path = info.Path.startsWith(u'/') ? info.Path : u'/' + info.Path;
    bool isNumber = false;
    const int port = info.Port.toInt(&isNumber);
    // Url keeps the port as typed while RequestUrl uses the parsed number: "080" stays ":080" in
    // the first and becomes ":80" in the second.
    target.Url = scheme + host + u':' + info.Port + path;
    target.RequestUrl = scheme + host + u':' + QString::number(isNumber ? port : 80) + path;
    return true;
}

bool TestServerUrl(const TServerInfo& info, QString& statusText, int readTimeoutMs)
{
    // On the main thread the application's events keep flowing during the request.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Handling events here can run other application code before the request returns. The
        // callback returns true each time, so this route does not cancel the request.
        return runServerTest(info, statusText, readTimeoutMs, [] {
            QCoreApplication::processEvents();
            return true;
        });
    }
    return runServerTest(info, statusText, readTimeoutMs, {});
}

// The thread deletes itself after it finishes, so the returned pointer must not be used beyond
// that point.
THttpTestThread* THttpTestThread::Create(const TServerInfo& info, int pauseMs, int readTimeoutMs,
                                         ResultEvent onResult)
{
    return NewKVThread<THttpTestThread>(false, info, pauseMs, readTimeoutMs, std::move(onResult));
}

THttpTestThread::THttpTestThread(const TServerInfo& info, int pauseMs, int readTimeoutMs,
                                 ResultEvent onResult)
    : m_info(info), m_pauseMs(pauseMs), m_readTimeoutMs(readTimeoutMs)
{
    if (onResult) {
        // The receiver lives on the creating thread, so the event runs there.
        connect(this, &THttpTestThread::AttemptMade, this,
                [onResult](bool result, const QString& text) { onResult(result, text); });
    }
    // The deferred delete needs an event loop in the thread that created this object.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

// Each getter locks for itself, so two calls in a row may describe different attempts.
QString THttpTestThread::StatusText() const
{
    QMutexLocker lock(&m_mutex);
    return m_statusText;
}

bool THttpTestThread::Result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

int THttpTestThread::Attempts() const
{
    QMutexLocker lock(&m_mutex);
    return m_attempts;
}

// Interruption is checked before an attempt, by the callback during it and between the short
// sleeps of the pause. An interrupted attempt is still counted and signalled.
void THttpTestThread::run()
{
    while (!isInterruptionRequested()) {
        QString status;
        const bool result = runServerTest(m_info, status, m_readTimeoutMs,
                                          [this] { return !isInterruptionRequested(); });
        {
            // The three fields change under one lock, so a reader that sees the new count also
            // finds its text and result. The lock ends before the signal, so a directly connected
            // slot can call the getters without deadlock.
            QMutexLocker lock(&m_mutex);
            m_statusText = status;
            m_result = result;
            ++m_attempts;
        }
        emit AttemptMade(result, status);
        // The pause is slept in slices of at most 20 ms to notice an interruption soon; 50 ms
        // takes about 20, 20 and 10.
        const QDeadlineTimer pause(m_pauseMs);
        while (!pause.hasExpired() && !isInterruptionRequested())
            QThread::msleep(unsigned(qBound(qint64(1), pause.remainingTime(), qint64(20))));
    }
}

namespace {

// Waits until the thread made its first attempt or the time is up, delivering the
// application's events meanwhile.
void waitWithEvents(THttpTestThread* thread, const QElapsedTimer& elapsed, int waitMs)
{
    // The signal comes from the worker thread. Queued delivery keeps a quit that arrives before
    // exec waiting until the loop runs, where a direct call would be lost.
    QEventLoop loop;
    QObject::connect(thread, &THttpTestThread::AttemptMade, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (thread->Attempts() == 0) {
        const qint64 remaining = waitMs - elapsed.elapsed();
        if (remaining < 0)
            break;
        // The extra millisecond makes the timer fire once the time is really over: with 100 ms to
        // wait and 40 gone it runs 61 ms, and the next check finds a negative remainder.
        deadline.start(int(remaining) + 1);
        loop.exec();
    }
}

// The same wait in a host without an application object, which has no event loop.
void waitBySleeping(THttpTestThread* thread, const QElapsedTimer& elapsed, int waitMs)
{
    while (thread->Attempts() == 0) {
        const qint64 remaining = waitMs - elapsed.elapsed();
        if (remaining < 0)
            break;
        QThread::msleep(unsigned(qMin<qint64>(remaining + 1, 20)));
    }
}

} // namespace

bool TestServerConnect(const TServerInfo& info, QString& statusText, int waitMs)
{
    // Started before the thread is created, so that creating it counts towards waitMs.
    QElapsedTimer elapsed;
    elapsed.start();
    QPointer<THttpTestThread> thread =
        NewKVThread<THttpTestThread>(true, info, 10000, waitMs, THttpTestThread::ResultEvent());
    // A plain program that loaded the modules library has no application object: no event loop
    // to wait in, and none to delete the thread once it ended.
    const bool hostHasEvents = QCoreApplication::instance() != nullptr;
    thread->Resume();
    if (hostHasEvents)
        waitWithEvents(thread, elapsed, waitMs);
    else
        waitBySleeping(thread, elapsed, waitMs);

    const bool answered = thread->Attempts() > 0;
    const bool result = answered && thread->Result();
    statusText = answered ? thread->StatusText() : NetworkFailureText;
    thread->Terminate();
    // Destroying a running QThread aborts the program, so the wait must come before the delete.
    // With events, the finished connection deletes it instead.
    if (!hostHasEvents) {
        thread->wait();
        delete thread;
    }
    return result;
}
