/*
 * Asks several web servers for their time at once and lets the first usable answer set a clock
 * that runs on without further requests. A query starts one worker thread for each address; an
 * answer travels as a queued signal to OnThreadTime, which stores it, sets the clock and calls the
 * callback. Unless no-wait mode is on, the caller meanwhile sits in a nested event loop, so other
 * events, even another query, can run before it returns. Query numbers keep answers of different
 * queries apart, and m_lock guards the stored result.
 */
#include "startup/f_TimerService.h"

#include "platform/MessageCodes.h"

#include "foundation/f_HttpProxy.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

const QString DefaultTimeServerUrl = QStringLiteral("https://www.baidu.com/");
const QString DefaultConnectivityTestUrl =
    QStringLiteral("https://www.msftconnecttest.com/ncsi.txt");

namespace {

constexpr int ChinaOffsetSeconds = 8 * 3600;
constexpr quint64 RebaseAfterMs = 1296000000; // 15 days
const QString NativeTimeSource = QStringLiteral("Native Time");

quint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Compares with fixed English names, so the machine's locale has no influence. "nov" is found at
// index 10 and gives 11; an unknown name gives -1, which ParseHttpDate rejects.
int monthNumber(const QString& name)
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < months.size(); ++i) {
        if (months[i].compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return -1;
}

QString localTimeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QDateTime ChinaNow()
{
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(ChinaOffsetSeconds);
}

// ---- TRealTime ----

TRealTime::TRealTime(const QDateTime& start, TickSource ticks)
    : m_ticks(ticks ? std::move(ticks) : TickSource(steadyMilliseconds))
{
    // Base tick and base time form a pair: Now adds the distance from the one to the other. They
    // must change together, or the clock jumps.
    m_baseTick = m_ticks();
    m_baseTime = start.toOffsetFromUtc(ChinaOffsetSeconds);
}

QDateTime TRealTime::Now()
{
    QMutexLocker lock(&m_mutex);
    const quint64 tick = m_ticks();
    // With base time 08:00:00, base tick 1000 and a present tick of 6000, 5000 ms have passed and
    // the result is 08:00:05.
    const quint64 elapsed = tick - m_baseTick;
    const QDateTime result = m_baseTime.addMSecs(qint64(elapsed));
    // Moves both halves of the pair by the same elapsed time, so the next reading continues
    // without a step.
    if (elapsed > RebaseAfterMs) {
        m_baseTime = result;
        m_baseTick = tick;
    }
    return result;
}

// From here on, changes to the system clock no longer affect the time shown, since Now counts
// steady ticks.
void TRealTime::SetTime(const QDateTime& time)
{
    QMutexLocker lock(&m_mutex);
    m_baseTime = time.toOffsetFromUtc(ChinaOffsetSeconds);
    m_baseTick = m_ticks();
}

QDateTime TRealTime::BaseTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_baseTime;
}

// ---- Parsing and proxy ----

QDateTime ParseHttpDate(const QString& text)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT": day, month name, year, time in parts 2 to 5.
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // Five parts suffice because the zone word behind the time is not used. The sample above gives
    // day 6, month 11, year 1994 and 08:49:37 UTC, returned as 16:49:37 in UTC+8.
    if (parts.size() < 5)
        return {};
    bool dayOk = false;
    bool yearOk = false;
    const int day = parts[1].trimmed().toInt(&dayOk);
    const int month = monthNumber(parts[2].trimmed());
    const int year = parts[3].trimmed().toInt(&yearOk);
    // Built before the parts are checked: a failed number is 0 and an unknown month -1, which
    // QDate simply turns into an invalid date. The joint test below then rejects them all.
    const QDate date(year, month, day);
    QTime time = QTime::fromString(parts[4].trimmed(), QStringLiteral("H:m:s"));
    if (!time.isValid())
        time = QTime::fromString(parts[4].trimmed(), QStringLiteral("H:m"));
    if (!dayOk || !yearOk || month < 0 || !date.isValid() || !time.isValid())
        return {};
    // The header is in GMT; the portal shows server times in UTC+8.
    return QDateTime(date, time, Qt::UTC).toOffsetFromUtc(ChinaOffsetSeconds);
}

// A null record or a use flag other than "1" leaves the client as it is and counts as success. Of
// the two numbers only the type is essential; a port that cannot be read becomes 80.
bool ApplyProxyToHttp(KVHttpClient& client, const TproxyInfo* proxy)
{
    if (!proxy || proxy->UseProxy != QLatin1String("1"))
        return true;
    bool typeIsNumber = false;
    const int type = proxy->ProxyType.toInt(&typeIsNumber);
    if (!typeIsNumber)
        return false;
    bool portIsNumber = false;
    const int port = proxy->Port.toInt(&portIsNumber);
    // A name of nothing but blanks is passed on as no name; any other name keeps its blanks.
    const QString user = proxy->UserName.trimmed().isEmpty() ? QString() : proxy->UserName;
    const KVHttp::Proxy settings =
        HttpProxyOfMode(type, proxy->Host, portIsNumber ? port : 80, user, proxy->Password);
    client.setProxy(settings);
    return true;
}

// ---- Threads ----

QString TDoEventthread::EventText() const
{
    QMutexLocker lock(&m_textMutex);
    return m_eventText;
}

void TDoEventthread::setEventText(const QString& text)
{
    QMutexLocker lock(&m_textMutex);
    m_eventText = text;
}

TNetTimethread::TNetTimethread(const QString& address, const std::optional<TproxyInfo>& proxy)
    : m_address(address), m_proxy(proxy)
{
    // The thread object deletes itself, so whoever keeps a pointer to it must use a QPointer, as
    // the service's list does.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TNetTimethread::run()
{
    setEventText(QString());
    m_succeeded.storeRelease(0);
    // Common way out for failures: the text is stored before the finished flag, so an owner that
    // sees Finished() finds the reason in place. The succeeded flag stays 0.
    const auto fail = [this](const QString& reason) {
        setEventText(QStringLiteral("[LocalTime:%1] TNetTimethread 出错：出错信息[%2]")
                         .arg(localTimeText(), reason));
        m_finished.storeRelease(1);
    };

    KVHttpClient client;
    client.setReadTimeout(m_readTimeoutMs);
    // Passes an interruption request on to the running transfer by returning false; the service's
    // destructor relies on this to cut requests short.
    client.setProgress(
        [this](qint64, qint64, qint64, qint64) { return !isInterruptionRequested(); });
    if (m_proxy && !ApplyProxyToHttp(client, &*m_proxy))
        return fail(QStringLiteral("proxy type '%1' is not a number").arg(m_proxy->ProxyType));
    const QString address = m_address.trimmed().isEmpty() ? DefaultTimeServerUrl : m_address;

    const KVHttp::Response response = client.head(address);
    if (!response.ok()) {
        // A transport error brings its own text; otherwise the status is the reason, for example
        // "HTTP 404".
        return fail(response.error != KVHttp::Error::None
                        ? response.errorText
                        : QStringLiteral("HTTP %1").arg(response.status));
    }
    const QString header = QString::fromLatin1(response.header("Date"));
    qDebug().noquote() << QStringLiteral("===> ServerTime 检测到当前服务器时间: |") + header +
                              QStringLiteral("||url:") + address;
    // An answer without the header still ends as a success, but no time is reported. Succeeded()
    // therefore does not prove that a time was found.
    if (!header.isEmpty()) {
        const QDateTime serverTime = ParseHttpDate(header);
        // A header that is no date is no answer: the local clock must not pass for the server's.
        if (!serverTime.isValid())
            return fail(QStringLiteral("Date '%1' is not a date").arg(header));
        qDebug().noquote() << QStringLiteral("===> ServerTime 格式化后前服务器时间: ") +
                                  serverTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                  QStringLiteral("||url:") + address;
        emit ServerTimeFound(address, serverTime);
    }
    // Stored before the finished flag: with release and acquire ordering, a reader that sees
    // Finished() also sees the right Succeeded().
    m_succeeded.storeRelease(1);
    m_finished.storeRelease(1);
}

// ---- TTimerSverice ----

QStringList TimeServerAddresses()
{
    const QString ini = KVPaths::fromConfig(QStringLiteral("AppComs\\Main\\KVCommon.ini"));
    const IniFile file(ini);
    QString first = file.readString(QStringLiteral("SysCofig"), QStringLiteral("TimeSvcURL"));
    QString second = file.readString(QStringLiteral("SysCofig"), QStringLiteral("TimeSvcURL2"));
    return {first.isEmpty() ? DefaultTimeServerUrl : first,
            second.isEmpty() ? DefaultConnectivityTestUrl : second};
}

// The proxy starts as a default record, whose use flag is "0", so requests go out directly until
// SetProxy supplies another.
TTimerSverice::TTimerSverice(QObject* parent)
    : QObject(parent), m_serverTime(ChinaNow()), m_proxy(TproxyInfo()),
      m_addresses(TimeServerAddresses())
{
    // Receiving end of Refresh(true): the query runs when the posted message is dispatched. Its
    // result becomes the message's return value, which the poster never sees.
    m_window = KVWin::registerWindow(this, QStringLiteral("TTimerSverice"), QString(),
                                     [this](UINT message, WPARAM, LPARAM) -> LRESULT {
                                         if (message == KVMsg::TimerServiceQuery)
                                             return QueryNow() ? 1 : 0;
                                         return 0;
                                     });
}

TTimerSverice::~TTimerSverice()
{
    // Requests still running are cut short: their answers have nobody left to go to.
    for (const QPointer<TNetTimethread>& thread : std::as_const(m_threads)) {
        // Null when the thread has already ended and deleted itself. Each remaining one gets up to
        // two seconds to stop.
        if (thread) {
            thread->Terminate();
            thread->wait(2000);
        }
    }
}

void TTimerSverice::SetProxy(const TproxyInfo* proxy)
{
    if (proxy)
        m_proxy = *proxy;
}

void TTimerSverice::SetCallback(ServerTimeCallback callback)
{
    m_callback = std::move(callback);
}

bool TTimerSverice::Refresh(bool asynchronous)
{
    // True here means only that the message was posted, not that a server answered.
    if (asynchronous)
        return KVWin::postMessage(m_window, KVMsg::TimerServiceQuery, 0, 0);
    return QueryNow();
}

QDateTime TTimerSverice::GetServerNow()
{
    return m_clock.Now();
}

bool TTimerSverice::QueryNow()
{
    {
        // Resets the outcome before any request starts; until an answer comes, ServerTime() gives
        // the local time. The clock is left alone and keeps running from its last setting.
        QMutexLocker lock(&m_lock);
        m_answered = false;
        m_serverTime = ChinaNow();
    }
    if (m_addresses.isEmpty())
        return false;
    return QueryServerTime();
}

QDateTime TTimerSverice::ServerTime() const
{
    QMutexLocker lock(&m_lock);
    return m_serverTime;
}

QString TTimerSverice::AnsweringAddress() const
{
    QMutexLocker lock(&m_lock);
    return m_answeringAddress;
}

bool TTimerSverice::QueryServerTime()
{
    // Started before the threads, so the time taken to create them counts towards the wait limit.
    QElapsedTimer elapsed;
    elapsed.start();
    // Drops the entries of threads that have deleted themselves, so the list does not grow with
    // each query.
    m_threads.removeAll(QPointer<TNetTimethread>());
    quint64 query = 0;
    {
        QMutexLocker lock(&m_lock);
        // The number is captured with each connection below. If query 4 starts while an answer to
        // query 3 is under way, that answer still carries 3 and OnThreadTime drops it.
        query = ++m_query;
    }
    // The wait ends early when every request has ended without an answer (refused, no route):
    // a thread's end is queued after its answer, so no answer can still be on its way then.
    int running = int(m_addresses.size());
    // Also the context object of the finished connections, whose lambda refers to local variables.
    // Declared after the counter, it is destroyed first and cuts those connections before the
    // counter goes, which matters when threads outlast this call.
    QEventLoop loop;
    for (const QString& address : std::as_const(m_addresses)) {
        // Both connections are made before Resume lets the thread run, or a quick answer or end
        // could be missed.
        auto* thread = NewKVThread<TNetTimethread>(true, address, m_proxy);
        connect(
            thread, &TNetTimethread::ServerTimeFound, this,
            [this, query](const QString& answering, const QDateTime& time) {
                OnThreadTime(answering, time, query);
            },
            Qt::QueuedConnection);
        connect(thread, &QThread::finished, &loop, [&loop, &running] {
            if (--running == 0)
                loop.quit();
        });
        m_threads.append(thread);
        thread->Resume();
    }

    const auto answered = [this] {
        QMutexLocker lock(&m_lock);
        return m_answered;
    };
    if (!m_noWait) {
        // The answers arrive as queued calls, so the caller's events keep flowing meanwhile.
        connect(this, &TTimerSverice::Answered, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop can be woken by an answer, by the last thread's end or by the deadline, so the
        // conditions are tested again after each return.
        while (!answered() && running > 0) {
            // With a limit of 10000 ms and 3200 ms gone, the timer is set to 6801. The extra
            // millisecond makes the remainder negative after the timeout, so the loop ends and
            // does not spin on zero.
            const qint64 remaining = m_waitLimitMs - elapsed.elapsed();
            if (remaining < 0)
                break;
            deadline.start(int(remaining) + 1);
            loop.exec();
        }
    }
    if (answered())
        return true;

    // Without an answer the callback gets the local time under its own source name, while the
    // clock stays untouched. In no-wait mode the callback can therefore run twice for one query:
    // first with the local time, later with a server's.
    const QDateTime now = ChinaNow();
    {
        QMutexLocker lock(&m_lock);
        m_serverTime = now;
    }
    if (m_callback)
        m_callback(NativeTimeSource, now);
    return false;
}

void TTimerSverice::OnThreadTime(const QString& address, const QDateTime& time, quint64 query)
{
    {
        QMutexLocker lock(&m_lock);
        // The first answer of a query is the only one; late answers of an earlier query
        // belong to that query and are ignored as well.
        if (m_answered || query != m_query)
            return;
        // Time, clock and address change under one lock together with the flag, so a waiter that
        // sees the flag finds them all set.
        m_serverTime = time;
        m_clock.SetTime(time);
        m_answeringAddress = address;
        m_answered = true;
    }
    // Emitted after the lock is released, since the waiting loop takes the same non-recursive
    // mutex, and a callback may do so by asking for ServerTime().
    emit Answered();
    if (m_callback)
        m_callback(address, time);
}

TTimerSverice* GetTimerService(bool refreshNow)
{
    // Owned by the application object, so it goes with it.
    static QPointer<TTimerSverice> instance;
    if (instance)
        return instance;
    // Stored before the first query: that query runs an event loop, and a call arriving from it
    // must find this instance and not create a second. For the same reason refreshNow has an
    // effect only on the call that creates the service.
    instance = new TTimerSverice(QCoreApplication::instance());
    if (refreshNow && !instance->Refresh(false))
        qDebug().noquote() << QStringLiteral("TimerService initNetServTime false");
    return instance;
}
