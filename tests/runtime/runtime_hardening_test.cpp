// The runtime's guards: configuration writers that refuse texts adding lines of their own,
// secrets kept out of logged parameter strings, the main window of this process only, and the
// log's budget for what other programs make it write.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVClock.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"

#include <QObject>
#include <QProcess>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(ConfigWriters, RefuseTextsThatWouldAddSectionsOrKeysAndLogIt)
{
    KVTest::TempInstallation install;
    KVRuntime::GetUserInfoVO()->setStringParameter("CZY_DM", "op01");
    const QString injected = QStringLiteral("bob\r\n[Crypt]\r\nCfgFileKey=x");

    EXPECT_FALSE(KVRuntime::SetUserConfigParam("User", "Name", injected));
    EXPECT_FALSE(KVRuntime::SetCommonUserConfigParam("User", "Name]", "x"));
    EXPECT_FALSE(
        KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), "Crypt\n", "k", "v"));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("Crypt", "CfgFileKey"), QString());
    EXPECT_EQ(KVRuntime::GetSysConfigParam("Crypt", "k"), QString());
    const QStringList logged =
        KVTest::readLines(KVRuntime::FrameworkLogFile()).filter("WriteIniValueString failed");
    EXPECT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();

    EXPECT_TRUE(KVRuntime::SetUserConfigParam("User", "Name", "bob"));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("User", "Name"), "bob");
    KVRuntime::GetUserInfoVO()->delParameter("CZY_DM");
}

TEST(Redaction, SecretValuesAreReplacedWhateverTheirNamesCase)
{
    struct Case
    {
        const char* text;
        const char* redacted;
    } cases[] = {
        {"CZY_DM=op01;PWD=abc;PwdCrypted=1;", "CZY_DM=op01;PWD=******;PwdCrypted=******;"},
        {"user=a;password=b c;nsrsbh=9144", "user=a;password=******;nsrsbh=9144"},
        {"Token=t0k;TokenPath=/tmp/t", "Token=******;TokenPath=******"},
        {"CfgFileKey=K;DBKey=x;clientSecret=s",
         "CfgFileKey=******;DBKey=******;clientSecret=******"},
        {"pamPWD=secret1", "pamPWD=******"},
        {"user=a;passwd=b;Passwd2=c", "user=a;passwd=******;Passwd2=******"},
        {"CZY_DM=a PWD=b;x=1", "CZY_DM=a PWD=******;x=1"}, // several in one item, blank-separated
        {"FrameCode=A01;SyncSvr=1;", "FrameCode=A01;SyncSvr=1;"},
        {"-DEBUG", "-DEBUG"},
        {"https://h/p?a=1&access_token=t0k&b=2", "https://h/p?a=1&access_token=******"},
        {"http://127.0.0.1/x?pwd=1", "http://127.0.0.1/x?pwd=******"},
        {"http://127.0.0.1/x?id=1&y=a%20b", "http://127.0.0.1/x?id=1&y=a%20b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVRuntime::RedactParams(c.text), QString::fromUtf8(c.redacted)) << c.text;
    EXPECT_EQ(KVRuntime::RedactArguments({"/opt/KVPortalnew", "FrameCode=A01;pwd=x", "Key=1"}),
              "/opt/KVPortalnew FrameCode=A01;pwd=****** Key=******");
}

TEST(MainFrameLookup, TheMainWindowOfAnotherProcessIsNeverTheTarget)
{
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER), {"serve", KVRuntime::MainFrameClassName, ""});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    const HWND other = HWND(peer.readLine().trimmed().toULongLong());
    ASSERT_NE(other, 0u);
    // Any process of the user sees it...
    ASSERT_EQ(KVWin::findWindow(KVRuntime::MainFrameClassName, ""), other);
    // ...but the module services of this process do not drive it.
    EXPECT_EQ(KVRuntime::FindMainFrameWindow(), 0u);
    KVRuntime::SetMainFrameHandle(other);
    EXPECT_EQ(KVRuntime::FindMainFrameWindow(), 0u);

    QObject owner;
    const HWND own = KVWin::registerWindow(&owner, KVRuntime::MainFrameClassName, "",
                                           [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_EQ(KVRuntime::FindMainFrameWindow(), own);
    KVRuntime::SetMainFrameHandle(0);

    KVWin::postMessage(other, 0x0010, 0, 0);
    if (!peer.waitForFinished(5000))
        peer.kill();
}

// A clock whose time moves only when the test moves it.
class SteppedClock final : public KVRuntime::IKVClock
{
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return ms; }
    std::atomic<qint64> ms{0};
};

// Run in a child process by the test below, so that its flood spends a budget of its own: 150
// requests of another program, each writing a line of 8 KB, 0.2 s apart by the runtime's clock.
TEST(OutsideLogBudgetChild, DISABLED_AFloodOfThirtySeconds)
{
    const auto clock = std::make_shared<SteppedClock>();
    KVRuntime::Services::SetClock(clock);
    constexpr quintptr Command = 77;
    QObject owner;
    const HWND window = KVWin::registerWindow(&owner, QStringLiteral("KVLogFlood"), QString(),
                                              [&clock](UINT message, WPARAM, LPARAM) -> LRESULT {
                                                  if (message == KVMsg::WM_COPYDATA) {
                                                      KVRuntime::WriteDebugLog(QString(8000, u'x'));
                                                      clock->ms += 200;
                                                  }
                                                  return 1;
                                              },
                                              {{}, {Command}});
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER),
               {QStringLiteral("copymany"), QString::number(window), QString::number(Command),
                QStringLiteral("x"), QStringLiteral("150")});
    ASSERT_TRUE(KVTest::waitServingEvents(peer, 60000));
    EXPECT_EQ(QString::fromUtf8(peer.readAllStandardOutput()).trimmed(), u"150");
    KVRuntime::Services::SetClock(nullptr);

    // The lines beyond the budget are left out, and a line says so once in every ten seconds
    // of the flood.
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    EXPECT_EQ(log.filter(QStringLiteral("其他程序的请求写入日志过多，其后的行已略去")).size(), 3);
    const qsizetype written = log.filter(QString(8000, u'x')).size();
    EXPECT_GT(written, 64 * 1024 / 8000);
    EXPECT_LT(written, 150);
}

TEST(OutsideLogBudget, ALineSaysOnceInTenSecondsThatLinesWereLeftOut)
{
    EXPECT_EQ(KVTest::runTestInChild(QStringLiteral("OutsideLogBudgetChild.*"), {}, 90000), 0);
}

} // namespace
