// The main window's background work: deferred events, the per-login worker with the badge on
// the main thread, the message centre's login parameters, usage reports and the updater's
// start-up record.
#include "KVForwardingMessageCentre.h"
#include "KVTestSupport.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrameBackground.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVServices.h"
#include "uikit/f_MenuBar.h"

#include <QPointer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// The lines are joined into one text so that tests can search the whole log and also check how it
// ends.
QString debugLog()
{
    return KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
}

TEST(TriggerEvents, RunInOrderAndAnEventThatThrowsNeverRunsTwice)
{
    KVTest::TempInstallation install;
    TTriggerEventLst events;
    QStringList ran;
    // The list stores only the address, so the variable has to live until the events have run.
    int data = 7;
    events.Add([&](void* p) { ran << QStringLiteral("a%1").arg(*static_cast<int*>(p)); }, &data);
    events.Add(
        [&](void*) {
            ran << QStringLiteral("b");
            throw std::runtime_error("bad event");
        },
        nullptr);
    events.Add([&](void*) { ran << QStringLiteral("c"); }, nullptr);

    // The exception does not reach the caller: it is logged and ends this run. The failed event
    // has already left the list by then, so of three events only the third remains for the next
    // call.
    events.RunEvents();
    EXPECT_EQ(ran, (QStringList{"a7", "b"})) << "the failure stops the run";
    EXPECT_EQ(events.Count(), 1) << "only the event after the failure is left";
    events.RunEvents();
    EXPECT_EQ(ran, (QStringList{"a7", "b", "c"})) << "nothing that ran before runs again";
    EXPECT_EQ(events.Count(), 0);
    const QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("TTriggerEventLst.RunEvents err :bad event")));
    // The closing line is the last one in the log, which shows that the second run came to a
    // regular end.
    EXPECT_TRUE(log.endsWith(QStringLiteral("end TTriggerEventLst.RunEvents")));
}

// The id is appended to the title, so message 3 can be recognised by its hint 通知3. needRemind is
// set so that the message counts for the badge.
KVRuntime::TKVMessage reminder(const QString& id)
{
    KVRuntime::TKVMessage message;
    message.id = id;
    message.title = QStringLiteral("通知") + id;
    message.bizCode = QStringLiteral("tzgg");
    message.sendTime = QDateTime::currentDateTime();
    message.needRemind = true;
    return message;
}

TEST(ReminderWorker, RegistersOnItsThreadAndTheBadgeChangesOnTheMainThread)
{
    KVTest::TempInstallation install;
    auto centre = std::make_shared<KVRuntime::TKVMemoryMessageCenter>();
    // Both messages are stored before the worker starts, so they can only be counted by its
    // initial count and not by a new-message call-back.
    ASSERT_TRUE(centre->AddMessages({reminder("1"), reminder("2")}));

    f_MenuBar::TMenuBar bar;
    f_MenuBar::TQzMenuItem* item = bar.Menus()->Add();
    // The keeper receives a function that returns the menu item, not the item itself, and asks for
    // it when it needs it.
    TMessageBadgeKeeper keeper(centre.get(), [item] { return item; }, {});
    QThread* registeredOn = nullptr;
    QThread* appliedOn = nullptr;
    // The two lambdas run on different threads: the first on the worker, the second on the thread
    // of the context object, here the menu bar. Each notes its thread so that the test can compare
    // them.
    QThread* worker = StartMessageReminderThread(
        *centre,
        [&] {
            registeredOn = QThread::currentThread();
            keeper.Register();
        },
        &bar,
        [&](int count) {
            appliedOn = QThread::currentThread();
            item->SetFlashNum(count);
        });
    ASSERT_TRUE(worker);
    // The count is delivered through the main thread's event loop, so the test must keep that loop
    // running instead of blocking on the worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return appliedOn != nullptr; }));
    EXPECT_NE(registeredOn, QThread::currentThread()) << "the registration runs on the worker";
    EXPECT_EQ(appliedOn, QThread::currentThread()) << "the badge changes on the main thread";
    EXPECT_EQ(item->FlashNum(), 2);

    // Later messages reach the badge through the call-backs the worker registered, also when
    // the message centre hears of them on another thread.
    std::thread([&] { ASSERT_TRUE(centre->AddMessages({reminder("3")})); }).join();
    // The adding thread has already been joined, but its badge change is still queued for the main
    // thread. The two earlier messages and the new one make three.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->FlashNum() == 3; }));
    EXPECT_EQ(item->Hint(), QStringLiteral("通知3"));
}

TEST(ReminderWorker, AGoneWindowDropsTheCountWithoutBlockingTheWorker)
{
    KVRuntime::TKVMemoryMessageCenter centre;
    // The context stands for the window and is created on the heap so that it can be destroyed in
    // the middle of the test.
    auto* context = new QObject;
    // Both flags are shared between the worker and the main thread, hence atomic. They hold the
    // worker inside its registration until the context is gone.
    std::atomic<bool> registering{false};
    std::atomic<bool> gone{false};
    bool applied = false;
    QThread* worker = StartMessageReminderThread(
        centre,
        [&] {
            registering = true;
            while (!gone)
                QThread::msleep(1);
        },
        context, [&](int) { applied = true; });
    // The pointer is taken while the worker still exists: it cannot finish before gone is set. It
    // turns null once the thread object has been deleted.
    QPointer<QThread> watched(worker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registering.load(); }));
    delete context; // the window goes while the worker is busy
    // The order matters. Released before the delete, the worker could post its count while the
    // context still existed, and the test would no longer cover the case it is meant for.
    gone = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); })) << "the thread freed itself";
    // The event loop has run during the wait above, so a count that was still going to be
    // delivered would have arrived by now.
    EXPECT_FALSE(applied);
}

TEST(MessageLogin, TaxpayerByEditionAndASessionTokenInsteadOfThePassword)
{
    // The rows pin down which number is sent. Edition 50 uses the company's own, even when it is
    // empty; edition 100 uses it too but falls back to the main company when it is empty; edition
    // 10 sends the main company's although a company number is given.
    struct Row
    {
        const char* edition;
        const char* company;
        const char* expected;
    };
    const Row rows[] = {
        {"50", "", ""}, // no company: an empty taxpayer number
        {"50", "91330100A", "91330100A"},
        {"100", "", "MAIN01"}, // falls back to the main company
        {"100", "91330100A", "91330100A"},
        {"10", "91330100A", "MAIN01"},
    };
    // One token is shared by all rows, and a second one is drawn only to show that two calls
    // differ.
    const QString token = KVRuntime::NewMessageCentreSessionToken();
    EXPECT_EQ(token.size(), 64);
    EXPECT_NE(token, KVRuntime::NewMessageCentreSessionToken()) << "a new token for every login";
    for (const Row& row : rows) {
        // The fields are filled by position: edition, company number, main company number, user,
        // token, area code.
        const QString params = BuildMessageLoginParams(
            {QLatin1String(row.edition), QLatin1String(row.company), QStringLiteral("MAIN01"),
             QStringLiteral("CZY9"), token, QStringLiteral("3301")});
        // Testing the start of the text also fixes taxpayerNo as the first key. For the first row
        // the expected start is taxpayerNo=; with nothing between the signs.
        EXPECT_TRUE(
            params.startsWith(QStringLiteral("taxpayerNo=%1;").arg(QLatin1String(row.expected))))
            << row.edition << " " << row.company << ": " << params.toStdString();
        // The key is still called Password, but its value is the session token.
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("Password")), token);
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("user")), QStringLiteral("CZY9"));
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("areaCode")), QStringLiteral("3301"));
    }
}

// Every call of the environment updater, one line each.
class CallRecorder final : public KVRuntime::IKVEnvUpdate
{
public:
    void Init(const QString& params) override { calls << "Init " + params; }
    void Finish() override { calls << QStringLiteral("Finish"); }
    void AppStart(const QString& t, const QString& p, const QString& params) override
    {
        // The form of arg with several arguments replaces all markers in one pass, so a percent
        // sign inside the parameters cannot be taken for another marker.
        calls << QStringLiteral("AppStart %1 %2 %3").arg(t, p, params);
    }
    void AppEnd(const QString& t, const QString& p, const QString& params) override
    {
        calls << QStringLiteral("AppEnd %1 %2 %3").arg(t, p, params);
    }
    void FuncStart(const QString& t, const QString& p, const QString& params,
                   const QString& f) override
    {
        calls << QStringLiteral("FuncStart %1 %2 %3 %4").arg(t, p, params, f);
    }
    void FuncEnd(const QString& t, const QString& p, const QString& params,
                 const QString& f) override
    {
        calls << QStringLiteral("FuncEnd %1 %2 %3 %4").arg(t, p, params, f);
    }
    // Records are not noted, so the call lists compared below say nothing about SendRecord.
    void SendRecord(const QString&, const QString&, const QString&, const QString&) override {}
    void SetProxy(const KVRuntime::TEnvUpdateProxy& proxy) override
    {
        calls << QStringLiteral("SetProxy %1:%2").arg(proxy.server).arg(proxy.port);
    }
    QStringList calls;
};

// The recorder is installed as the process-wide updater for each test and removed afterwards. The
// facts are plain functions with constant answers, so every reported text can be predicted.
class UsageReports : public ::testing::Test
{
protected:
    void SetUp() override { KVRuntime::Services::SetEnvUpdate(recorder); }
    void TearDown() override { KVRuntime::Services::SetEnvUpdate(nullptr); }

    static TUsageFacts facts()
    {
        TUsageFacts facts;
        facts.companyTaxId = [] { return QStringLiteral("91330100A"); };
        facts.productCode = [](const QString& app) { return QStringLiteral("P-") + app; };
        // Only 01, the portal's code, and 10001 are known applications. A false answer makes the
        // reporter treat a code as something other than an application.
        facts.subApp = [](const QString& app, TUsageFacts::TSubApp& info) {
            if (app != u"01" && app != u"10001")
                return false;
            info = {QStringLiteral("3.1.5"), QStringLiteral("应用") + app};
            return true;
        };
        // A key has the form application|function. The part after the first bar is returned:
        // 10001|view7 gives view7, and 10001 alone gives an empty code.
        facts.funcCodeOfKey = [](const QString& key) { return key.section(u'|', 1); };
        // A single function is known. Its node holds, in this order, the application, the module,
        // the page caption and the title, as the expected report further down shows.
        facts.funcNode = [](const QString& code, TUsageFacts::TFuncNode& node) {
            if (code != u"10001-01-01")
                return false;
            node = {QStringLiteral("10001"), QStringLiteral("M01"), QStringLiteral("申报"),
                    QStringLiteral("增值税申报")};
            return true;
        };
        facts.baseProductCode = QStringLiteral("BASE");
        return facts;
    }

    KVTest::TempInstallation m_install;
    std::shared_ptr<CallRecorder> recorder = std::make_shared<CallRecorder>();
};

TEST_F(UsageReports, EqualStartsAddTwoRecordsOneEndRemovesOneFlushEndsTheRest)
{
    TUsageReporter usage(true, facts());
    QStringList pauses;
    // The waits are recorded instead of slept through, which keeps the test fast and makes their
    // lengths and order checkable.
    usage.pause = [&](int ms) { pauses << QString::number(ms); };

    // The second argument tells an end from a start, and the third marks a report that opens or
    // closes an application record. The first start also opens the portal's own record, so two
    // equal calls leave three records.
    usage.ReportFuncUsage(QStringLiteral("10001"), false, true);
    usage.ReportFuncUsage(QStringLiteral("10001"), false, true);
    ASSERT_EQ(usage.OpenRecords().size(), 3) << "the portal's own start and two equal starts";
    EXPECT_TRUE(
        recorder->calls[0].startsWith(QStringLiteral("AppStart 91330100A BASE subAppCode=01;")))
        << "the portal's start comes first, once";
    EXPECT_EQ(recorder->calls.filter(QStringLiteral("AppStart")).size(), 3);
    // An open record is itself a parameter text, and the complete parameters of the start are
    // nested in its params value. Record 0 is the portal's, so record 1 is the first start of
    // 10001.
    EXPECT_EQ(
        GetFuncParamsValue(usage.OpenRecords()[1], QStringLiteral("params")),
        QStringLiteral("subAppCode=10001;AppVer=3.1.5;ProductCaption=应用10001;IsOnQdk=False;"));

    // The two open records of 10001 are equal. Removing every match would leave only the portal's
    // record, so the count of two shows that one end closes one start.
    usage.ReportFuncUsage(QStringLiteral("10001"), true, true);
    EXPECT_EQ(usage.OpenRecords().size(), 2) << "one end removes only the first equal record";

    // Function and view reports never touch the records.
    usage.ReportFuncUsage(QStringLiteral("10001|10001-01-01"), false, false);
    // 10001xyz is not a known application, so the reporter falls back to a channel view and cuts
    // the code up: 10 becomes the application, the third character is skipped and 01xyz becomes
    // the view.
    usage.ReportFuncUsage(QStringLiteral("10001xyz|view7"), false, false);
    // A view of a known application is a view too; the application's own key is the application.
    usage.ReportFuncUsage(QStringLiteral("10001|view7"), false, false);
    // Without a function part the key means the application itself, so this report carries the
    // version and product caption instead of a view.
    usage.ReportFuncUsage(QStringLiteral("10001"), false, false);
    EXPECT_EQ(usage.OpenRecords().size(), 2);
    EXPECT_TRUE(recorder->calls.contains(
        QStringLiteral("FuncStart 91330100A P-10 subAppCode=10;AuthModule=;PageCaption=10001;"
                       "ChannelView=01;IsOnQdk=False; 10001")));
    EXPECT_TRUE(recorder->calls.contains(
        QStringLiteral("FuncStart 91330100A P-10001 subAppCode=10001;AppVer=3.1.5;"
                       "ProductCaption=应用10001;IsOnQdk=False; 10001")));
    EXPECT_TRUE(recorder->calls.contains(QStringLiteral(
        "FuncStart 91330100A P-10001 subAppCode=10001;AuthModule=M01;PageCaption=申报;"
        "Title=增值税申报;IsOnQdk=False; 10001-01-01")));
    EXPECT_TRUE(recorder->calls.contains(
        QStringLiteral("FuncStart 91330100A P-10 subAppCode=10;AuthModule=;PageCaption=10001xyz;"
                       "ChannelView=01xyz;IsOnQdk=False; 10001xyz")));

    // The calls are cleared so that positions 0 and 1 below belong to the flush alone.
    recorder->calls.clear();
    // The two records still open are ended in reverse order, so the portal, which was started
    // first, is closed last.
    usage.FlushUsageRecords();
    EXPECT_TRUE(usage.OpenRecords().isEmpty());
    ASSERT_EQ(recorder->calls.size(), 2);
    EXPECT_TRUE(recorder->calls[0].startsWith(QStringLiteral("AppEnd 91330100A P-10001 ")))
        << "last first";
    EXPECT_TRUE(recorder->calls[1].startsWith(QStringLiteral("AppEnd 91330100A BASE ")));
    // The list was not cleared since the beginning, so it also shows that none of the earlier
    // reports waited. The flush ended two records and waited 30 twice, then 100 once.
    EXPECT_EQ(pauses, (QStringList{"30", "30", "100"}));

    // After a re-login the portal's start is reported again.
    usage.ResetUsageStartFlag();
    // Clearing again makes the count below cover only the start that follows the reset; without
    // the reset the portal's start would not be repeated.
    recorder->calls.clear();
    usage.ReportFuncUsage(QStringLiteral("10001"), false, true);
    EXPECT_EQ(recorder->calls.filter(QStringLiteral("AppStart 91330100A BASE")).size(), 1);
}

// The first constructor argument is the switch. When it is false, not even the start-up record is
// written, which the missing cfg folder shows, and the updater is not called.
TEST_F(UsageReports, SwitchedOffReportsNothing)
{
    TUsageReporter usage(false, facts());
    usage.InitEnvUpdate(QStringLiteral("3301"), m_install.file(QStringLiteral("cfg")));
    usage.ReportFuncUsage(QStringLiteral("10001"), false, true);
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_install.file(QStringLiteral("cfg"))));
}

TEST_F(UsageReports, InitWritesTheUpdatersStartupRecordUnderTheUsersRootThenHandsOverTheProxy)
{
    // The clock is held still so that the time in the record can be compared exactly. 02:05:06 UTC
    // is written as 10:05:06, eight hours ahead.
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 3, 4), QTime(2, 5, 6), Qt::UTC));
    TUsageReporter usage(true, facts());
    // The test passes a root of its own, and both the file's location and the entry's key inside
    // it are derived from that root.
    const QString root = m_install.file(QStringLiteral("cfg"));
    usage.InitEnvUpdate(QStringLiteral("3301"), root);
    // Then the updater gets the network proxy of the user's settings (here its defaults).
    EXPECT_EQ(recorder->calls,
              (QStringList{QStringLiteral("Init AreaCode=3301;"), QStringLiteral("SetProxy :80")}));
    const QString file = root + QStringLiteral("/QuenZor/KVEnvUpdate/KVService.cfg");
    // The key is a full path, not a short name. The default is empty, so a missing file, section
    // or entry fails the comparison.
    EXPECT_EQ(KVRuntime::ReadIniValueStr(file, QStringLiteral("KVUpdateInfo"),
                                         root + QStringLiteral("/QuenZor/EnvUpdate/KVEnvUpdate"),
                                         QString()),
              QStringLiteral("ProductID=07320100010000;updateTime=2026-03-04 10:05:06"));
}

} // namespace

namespace {

// A message centre that counts the call-backs registered and not yet unregistered.
class RegistrationCountingCentre final : public KVTest::ForwardingMessageCentre
{
public:
    int Live() const { return m_live; }

    int RegisterNewMessageCallback(KVRuntime::TNewMessageCallback callback) override
    {
        // The counter is separate from the real centre, to which each call is forwarded with its
        // registration number unchanged.
        ++m_live;
        return m_memory.RegisterNewMessageCallback(std::move(callback));
    }
    int RegisterStateCallback(KVRuntime::TMessageStateCallback callback) override
    {
        ++m_live;
        return m_memory.RegisterStateCallback(std::move(callback));
    }
    void UnregisterCallback(int registration) override
    {
        // The count goes down on every call, whatever the number passed, so removing a
        // registration twice would show as a wrong total just as a forgotten one would.
        --m_live;
        m_memory.UnregisterCallback(registration);
    }

private:
    // Several threads register at once in the test below, so a plain integer could lose updates
    // and give a false result.
    std::atomic<int> m_live{0};
};

} // namespace

TEST(ReminderWorker, OverlappingLoginsLeaveOneRegistrationOfEachCallBack)
{
    RegistrationCountingCentre centre;
    f_MenuBar::TMenuBar bar;
    f_MenuBar::TQzMenuItem* item = bar.Menus()->Add();
    // The keeper is declared after the centre and the bar, so it is destroyed before them and
    // never outlives what it points to.
    TMessageBadgeKeeper keeper(&centre, [item] { return item; }, {});
    // Re-logins in quick succession: their workers replace the registration at the same time.
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 8; ++worker)
        workers.emplace_back([&keeper] {
            // Unregister and Register are two separate calls, so threads can interleave between
            // them: both unregister, then both register. Register must therefore replace what is
            // there; if it only added, that order would leave four call-backs instead of two.
            // 16,000 rounds in total make such overlaps likely.
            for (int login = 0; login < 2000; ++login) {
                keeper.Unregister();
                keeper.Register();
            }
        });
    // All workers must be finished before counting, since the total changes while they run.
    for (std::thread& worker : workers)
        worker.join();
    // Two is one complete registration: one call-back for new messages and one for state changes.
    EXPECT_EQ(centre.Live(), 2);
    keeper.Unregister();
    // Zero shows that the keeper still knew the numbers of the surviving registration and could
    // remove both.
    EXPECT_EQ(centre.Live(), 0);
}
