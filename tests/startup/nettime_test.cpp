/*
 * Checks how the network time service gets its time from the Date header of HTTP replies, and what
 * it reports when no server gives one. Local servers with set replies and delays stand in for the
 * two addresses, and ServiceUnderTest records each callback, so a test can check which source
 * answered, in what order and how often. The clock that runs on from an answer is tested apart
 * with a hand-driven tick. Tests that depend on the machine's zone run under two of them, since
 * results must be in UTC+8 in both.
 */
#include "startup/f_TimerService.h"

#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using KVTest::HttpReply;
using KVTest::LocalHttpServer;
using KVTest::LocalProxy;

namespace {

// Runs `body` once with the machine in UTC and once in China Standard Time.
template <typename Body> void underBothTimeZones(Body body)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The two mean different zones to the C library, so the restore below tells them
    // apart.
    const QByteArray saved = qgetenv("TZ");
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so a changed TZ takes effect reliably only
        // after tzset.
        tzset();
        body();
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

struct Call
{
    QString source;
    QDateTime time;
};

// A service whose two addresses are the given ones, recording every callback.
struct ServiceUnderTest
{
    explicit ServiceUnderTest(const QStringList& addresses)
    {
        service.SetAddresses(addresses);
        // The callback captures this, so the object must stay where it was built; copying or
        // moving it would leave the callback writing to the old one.
        service.SetCallback([this](const QString& source, const QDateTime& time) {
            calls.append({source, time});
        });
    }
    TTimerSverice service;
    QList<Call> calls;
};

HttpReply dateReply(const QByteArray& date, int delayMs = 0)
{
    return {200, {{"Date", date}}, {}, delayMs};
}

// The same instant as 08:49:37 GMT, the date used in most replies: 8 hours on is 16:49:37.
const QDateTime Nov1994Cst(QDate(1994, 11, 6), QTime(16, 49, 37), Qt::OffsetFromUTC, 8 * 3600);

} // namespace

TEST(NetworkTime, HttpDatesAreReadAsUtcAndGivenInChinaTime)
{
    underBothTimeZones([] {
        // An empty second text means that the header must be refused. The 2020 row crosses a year:
        // 20:00 on 31 December plus 8 hours is 04:00 on 1 January. Missing seconds are read as 0.
        const QList<QPair<QString, QString>> cases = {
            {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 16:49:37"},
            {"sun, 06 nov 1994 08:49:37 GMT", "1994-11-06 16:49:37"},
            {"  Thu,  31 Dec 2020 20:00:00 GMT ", "2021-01-01 04:00:00"},
            {"Sun, 06 Nov 1994 08:49 GMT", "1994-11-06 16:49:00"},
            {"", ""},
            {"not a date at all", ""},
            {"Sun, 06 Foo 1994 08:49:37 GMT", ""},
            {"Sun, 31 Feb 1994 08:49:37 GMT", ""},
            {"Sun, 06 Nov 1994 25:49:37 GMT", ""},
        };
        for (const auto& [header, expected] : cases) {
            SCOPED_TRACE(header.toStdString());
            const QDateTime parsed = ParseHttpDate(header);
            EXPECT_EQ(parsed.isValid(), !expected.isEmpty());
            if (!parsed.isValid())
                continue;
            // Comparing two QDateTime values compares instants only, so the offset needs a check
            // of its own.
            EXPECT_EQ(parsed.offsetFromUtc(), 8 * 3600);
            EXPECT_EQ(parsed.toString("yyyy-MM-dd HH:mm:ss"), expected);
        }
        EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), Nov1994Cst);
    });
}

TEST(NetworkTime, ClockRunsOnTheMonotonicClockAndRebasesAfterFifteenDays)
{
    quint64 tick = 5000;
    // The tick is captured by reference, so each change below moves the clock without any real
    // waiting.
    TRealTime clock(Nov1994Cst, [&tick] { return tick; });
    tick += 1500;
    EXPECT_EQ(clock.Now(), Nov1994Cst.addMSecs(1500));
    EXPECT_EQ(clock.BaseTime(), Nov1994Cst);

    const qint64 sixteenDays = 16LL * 24 * 3600 * 1000;
    // 1,382,400,000 ms are added to the 1500 already passed, which is beyond the fifteen days. The
    // next Now() gives the right time and also moves the base up to it.
    tick += quint64(sixteenDays);
    const QDateTime later = clock.Now();
    EXPECT_EQ(later, Nov1994Cst.addMSecs(1500 + sixteenDays));
    EXPECT_EQ(clock.BaseTime(), later) << "re-based";
    tick += 10;
    EXPECT_EQ(clock.Now(), later.addMSecs(10));

    // Setting the time also restarts the count from the current tick: only the 20 ms that follow
    // are added, not the 10 from before.
    clock.SetTime(Nov1994Cst);
    tick += 20;
    EXPECT_EQ(clock.Now(), Nov1994Cst.addMSecs(20));
}

TEST(NetworkTime, OnlyTheFirstAnswerSetsTheClock)
{
    underBothTimeZones([] {
        LocalHttpServer fast;
        LocalHttpServer slow;
        fast.setDefaultReply(dateReply("Sun, 06 Nov 1994 08:49:37 GMT"));
        slow.setDefaultReply(dateReply("Mon, 07 Nov 1994 10:00:00 GMT", 300));
        // The slow server is listed first, so the order of the addresses cannot be what decides
        // the winner.
        ServiceUnderTest test({slow.url("/"), fast.url("/ncsi.txt")});

        EXPECT_TRUE(test.service.QueryNow());
        // Let the slower server answer too: its answer must change nothing.
        QTest::qWait(600);
        ASSERT_EQ(slow.requests().size(), 1);
        EXPECT_EQ(slow.requests().first().method, "HEAD");
        ASSERT_EQ(test.calls.size(), 1);
        EXPECT_EQ(test.calls[0].source, fast.url("/ncsi.txt"));
        EXPECT_EQ(test.calls[0].time, Nov1994Cst);
        EXPECT_EQ(test.service.ServerTime(), Nov1994Cst);
        EXPECT_EQ(test.service.AnsweringAddress(), fast.url("/ncsi.txt"));
        // ServerTime stays at the answer while this clock runs on. The 600 ms wait came after the
        // answer, so at least 500 must show; a mix-up of zones or the other server's date would
        // break the upper limit.
        const QDateTime clock = test.service.GetServerNow();
        EXPECT_GE(clock, Nov1994Cst.addMSecs(500));
        EXPECT_LT(clock, Nov1994Cst.addSecs(30));
        EXPECT_EQ(clock.offsetFromUtc(), 8 * 3600);
    });
}

TEST(NetworkTime, NoUsableAnswerGivesNativeTimeAndKeepsTheClock)
{
    underBothTimeZones([] {
        LocalHttpServer notADate;
        LocalHttpServer noDate;
        LocalHttpServer failing;
        notADate.setDefaultReply(dateReply("yesterday"));
        // The date itself is fine here; the status 500 alone must make the answer unusable.
        failing.setDefaultReply({500, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}}, {}, 0});
        for (const LocalHttpServer* server : {&notADate, &noDate, &failing}) {
            ServiceUnderTest test({server->url("/"), server->url("/")});
            // Every request ends without an answer long before the limit: the query must not
            // sit out the rest of it.
            test.service.SetWaitLimit(60000);
            const QDateTime clockBefore = test.service.GetServerNow();
            QElapsedTimer elapsed;
            elapsed.start();
            EXPECT_FALSE(test.service.QueryNow());
            EXPECT_LT(elapsed.elapsed(), 30000);
            ASSERT_EQ(test.calls.size(), 1);
            EXPECT_EQ(test.calls[0].source, "Native Time");
            // msecsTo works on instants, so the UTC+8 time can be compared with UTC directly.
            const qint64 skew = test.calls[0].time.msecsTo(QDateTime::currentDateTimeUtc());
            EXPECT_LT(qAbs(skew), 5000);
            EXPECT_EQ(test.calls[0].time.offsetFromUtc(), 8 * 3600);
            EXPECT_LT(qAbs(test.service.GetServerNow().secsTo(clockBefore)), 5);
        }
    });
}

TEST(NetworkTime, NoWaitModeAnswersNativeTimeFirstAndTheServerLater)
{
    LocalHttpServer server;
    server.setDefaultReply(dateReply("Sun, 06 Nov 1994 08:49:37 GMT", 200));
    ServiceUnderTest test({server.url("/a"), server.url("/b")});
    test.service.SetNoWait(true);

    // Asynchronously, as the start-up does: through the service's window.
    EXPECT_TRUE(test.service.Refresh(true));
    // Nothing may be reported from within Refresh itself; the callbacks come once the wait below
    // runs the event loop.
    EXPECT_TRUE(test.calls.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return test.calls.size() >= 2; }, 5000));
    // Both addresses answer after about 200 ms, so a wrongly accepted second answer would arrive
    // within this time.
    QTest::qWait(100);
    ASSERT_EQ(test.calls.size(), 2) << "one native time, then only the first server answer";
    EXPECT_EQ(test.calls[0].source, "Native Time");
    // Either /a or /b may answer first, so only the common start of the address is fixed.
    EXPECT_TRUE(test.calls[1].source.startsWith(server.url("/")));
    EXPECT_EQ(test.calls[1].time, Nov1994Cst);
}

TEST(NetworkTime, LateAnswerOfAnEarlierQueryIsNotTakenByANewerOne)
{
    LocalHttpServer early;
    LocalHttpServer later;
    // With a limit of 100 ms the first query ends long before its answers at 600. The second
    // starts right after it and is answered at about 1600, so the outdated answers arrive a second
    // earlier.
    early.setDefaultReply(dateReply("Mon, 07 Nov 1994 10:00:00 GMT", 600));
    later.setDefaultReply(dateReply("Sun, 06 Nov 1994 08:49:37 GMT", 1500));
    ServiceUnderTest test({early.url("/"), early.url("/")});

    // The first query gives up before its servers answer...
    test.service.SetWaitLimit(100);
    EXPECT_FALSE(test.service.QueryNow());
    // ...and a newer one starts while their answers are still on the way.
    test.service.SetAddresses({later.url("/"), later.url("/")});
    test.service.SetNoWait(true);
    // Without waiting there is no server answer yet, so the result is false and native time is
    // reported as the second call.
    EXPECT_FALSE(test.service.QueryNow());
    ASSERT_EQ(test.calls.size(), 2);

    // The earlier query's servers answer first; only the newer query's answer counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test.calls.size() == 3; }, 10000));
    // Shows that both outdated requests really reached their server, so there were answers to
    // ignore.
    EXPECT_EQ(early.requests().size(), 2);
    EXPECT_EQ(test.calls[2].source, later.url("/"));
    EXPECT_EQ(test.calls[2].time, Nov1994Cst);
    EXPECT_EQ(test.service.ServerTime(), Nov1994Cst);
}

TEST(NetworkTime, RequestsGoThroughTheConfiguredProxy)
{
    LocalHttpServer server;
    server.setDefaultReply(dateReply("Sun, 06 Nov 1994 08:49:37 GMT"));
    LocalProxy proxy("agent", "pw");
    ServiceUnderTest test({server.url("/"), server.url("/")});
    test.service.SetWaitLimit(1000);

    TproxyInfo settings{"1", "2", "127.0.0.1", QString::number(proxy.port()), {}, "agent", "pw"};
    test.service.SetProxy(&settings);
    EXPECT_TRUE(test.service.QueryNow());
    EXPECT_EQ(proxy.uses().first().protocol, "socks5");

    // The request must fail rather than go out directly, which the count of 4 at the end confirms.
    settings.ProxyType = "socks";
    test.service.SetProxy(&settings);
    EXPECT_FALSE(test.service.QueryNow()) << "a type that is not a number fails the request";

    // No query runs between these two calls, so the direct requests below show their combined
    // result only.
    settings.UseProxy = "0";
    test.service.SetProxy(&settings);
    test.service.SetProxy(nullptr);
    EXPECT_TRUE(test.service.QueryNow());
    // The query may return on the first answer, so the other request gets time to arrive before
    // the count.
    QTest::qWait(100);
    EXPECT_EQ(server.requests().size(), 4) << "two through the proxy, two direct";
}

TEST(NetworkTime, AddressesComeFromTheCommonIniFile)
{
    KVTest::TempInstallation installation(false);
    EXPECT_EQ(TimeServerAddresses(),
              QStringList({DefaultTimeServerUrl, DefaultConnectivityTestUrl}));
    EXPECT_TRUE(DefaultConnectivityTestUrl.endsWith("/ncsi.txt"));

    QDir().mkpath(installation.file("AppComs/Main"));
    const QString ini = installation.file("AppComs/Main/KVCommon.ini");
    // The section name must be spelled exactly like this, as the service looks it up under this
    // spelling; otherwise the defaults would come back.
    ASSERT_TRUE(IniFile::write(ini, "SysCofig", "TimeSvcURL", "https://127.0.0.1:1/time"));
    ASSERT_TRUE(IniFile::write(ini, "SysCofig", "TimeSvcURL2", "https://127.0.0.1:2/ncsi.txt"));
    TTimerSverice service;
    EXPECT_EQ(service.Addresses(),
              QStringList({"https://127.0.0.1:1/time", "https://127.0.0.1:2/ncsi.txt"}));
}
