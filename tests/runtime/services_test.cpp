/*
 * Checks the process-wide services and the slots that hold replaceable objects. A test puts in a
 * replacement or takes the default, calls it through the same accessors the program uses, and then
 * reads back the result or the log file it left. What is installed outlives the test that
 * installed it, so each replacement is taken out again before its test ends.
 */
#include "KVTestSupport.h"

#include "runtime/KVLog.h"
#include "runtime/KVSeams.h"
#include "runtime/KVServices.h"

#include <gtest/gtest.h>

namespace {

// Both readings are constants, so results can be compared exactly. The time passed in must be UTC,
// because nowUtc hands it out unchanged.
class FixedClock final : public KVRuntime::IKVClock
{
public:
    explicit FixedClock(QDateTime utc) : m_utc(std::move(utc)) {}
    QDateTime nowUtc() const override { return m_utc; }
    qint64 monotonicMs() const override { return 42; }

private:
    QDateTime m_utc;
};

} // namespace

TEST(Services, InjectedClockGivesChinaTimeWhateverTheZoneAndResetRestoresTheSystemClock)
{
    // China time is eight hours ahead: 20:30 on 31 December becomes 04:30 on 1 January, so day,
    // month and year all have to roll over.
    auto clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 31), QTime(20, 30), Qt::UTC));
    KVRuntime::Services::SetClock(clock);
    const QDateTime china = KVRuntime::ChinaNow();
    EXPECT_EQ(china.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
              QStringLiteral("2027-01-01 04:30"));
    EXPECT_EQ(KVRuntime::Services::Clock().monotonicMs(), 42);

    // Without this reset, later tests in the same process would still run at the fixed time. The
    // five seconds allow for the two clock readings being taken one after the other.
    KVRuntime::Services::SetClock(nullptr);
    EXPECT_LT(qAbs(KVRuntime::Services::Clock().nowUtc().secsTo(QDateTime::currentDateTimeUtc())),
              5);
}

TEST(Services, DefaultUpdaterRecordsEachCallAndNeverTheProxyPassword)
{
    KVTest::TempInstallation install;
    auto& updater = KVRuntime::Services::EnvUpdate();
    const QString taxpayer = QStringLiteral("91420100X");
    const QString product = QStringLiteral("07320100010000");
    updater.Init(QStringLiteral("AreaCode=42;"));
    updater.AppStart(taxpayer, product, QStringLiteral("a=1;"));
    updater.FuncStart(taxpayer, product, QStringLiteral("a=1;"), QStringLiteral("F01"));
    updater.FuncEnd(taxpayer, product, QStringLiteral("a=1;"), QStringLiteral("F01"));
    updater.AppEnd(taxpayer, product, QStringLiteral("a=1;"));
    updater.SendRecord(taxpayer, product, QStringLiteral("Rdcj"), QStringLiteral("a=1;"));
    updater.Finish();
    // The 80 in the expected line is not set here, so it is supplied as a default; the closing 1
    // is the enabled flag.
    updater.SetProxy({.server = QStringLiteral("proxy.local"),
                      .user = QStringLiteral("u"),
                      .password = QStringLiteral("s3cret-pw"),
                      .enabled = true});

    // The file name carries the year and month in China time, so the path is built from ChinaNow;
    // the machine's own date could name another month.
    const QString file = KVRuntime::GetLogFolder() + QStringLiteral("EnvUpdate_") +
                         KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMM")) +
                         QStringLiteral(".log");
    // Each line: the China time of the call ("yyyy-MM-dd hh:mm:ss "), then what was called.
    QStringList calls = KVTest::readLines(file);
    // Ten characters of date, a space, eight of time and a space make 20.
    for (QString& line : calls)
        line.remove(0, 20);
    const QStringList expected{
        QStringLiteral("Init\tAreaCode=42;"),
        QStringLiteral("AppStart\t91420100X\t07320100010000\ta=1;"),
        QStringLiteral("FuncStart\t91420100X\t07320100010000\ta=1;\tF01"),
        QStringLiteral("FuncEnd\t91420100X\t07320100010000\ta=1;\tF01"),
        QStringLiteral("AppEnd\t91420100X\t07320100010000\ta=1;"),
        QStringLiteral("SendRecord\t91420100X\t07320100010000\tRdcj\ta=1;"),
        QStringLiteral("Finish\t"),
        QStringLiteral("SetProxy\tproxy.local\tu\t80\t1"),
    };
    EXPECT_EQ(calls, expected) << calls.join(u'|').toStdString();
    // The raw file is searched, not the shortened lines, so the text would be found anywhere in
    // it.
    EXPECT_FALSE(KVTest::readFile(file).contains("s3cret-pw"));
}

// A slot holds one object for the whole process: a module installs its own only where none is,
// takes back only what it installed, and a replacement stays until it is emptied.
TEST(Seams, ASlotKeepsWhatWasSetUntilItsOwnerTakesItBack)
{
    namespace Seams = KVRuntime::Seams;
    // A name used only for this test keeps the slots of the real services untouched.
    const QString slot = QStringLiteral("test/slot");
    const auto installed = std::make_shared<int>(1);
    const auto replacement = std::make_shared<int>(2);

    EXPECT_TRUE(Seams::SetIfEmpty(slot, installed));
    EXPECT_FALSE(Seams::SetIfEmpty(slot, replacement));
    EXPECT_EQ(Seams::Get(slot), installed);

    Seams::Set(slot, replacement);
    EXPECT_EQ(Seams::Get(slot), replacement);
    // RemoveIf compares the pointer with the object now held. The slot holds the replacement, so
    // the first call changes nothing and the second empties it.
    Seams::RemoveIf(slot, installed.get());
    EXPECT_EQ(Seams::Get(slot), replacement) << "taken back by a module that no longer holds it";
    Seams::RemoveIf(slot, replacement.get());
    EXPECT_EQ(Seams::Get(slot), nullptr);

    // Setting null counts as emptying, which is why SetIfEmpty succeeds again afterwards. The last
    // line leaves the slot empty for the rest of the process.
    Seams::Set(slot, installed);
    Seams::Set(slot, nullptr);
    EXPECT_EQ(Seams::Get(slot), nullptr);
    EXPECT_TRUE(Seams::SetIfEmpty(slot, replacement));
    Seams::Set(slot, nullptr);
}

// Without the daemon of the installation a request to another portal is refused and logged.
TEST(Services, WithoutTheDaemonRequestsToOtherPortalsAreRefusedAndLogged)
{
    KVTest::TempInstallation install;
    auto& other = KVRuntime::Services::OtherProcess();
    EXPECT_FALSE(other.Initialize(QStringLiteral("A01")));
    EXPECT_FALSE(other.GotoPortal(QStringLiteral("A02"), QString()));
    other.NotifyShutdown(QString());
    // The result of NotifyShutdown is not checked above, so its log line is the only evidence for
    // that request.
    const QString log = QString::fromUtf8(KVTest::readFile(KVRuntime::DebugLogFile()));
    for (const char* request : {"Initialize A01", "GotoPortal A02", "NotifyShutdown"})
        EXPECT_TRUE(log.contains(QStringLiteral("其他进程服务不可用：") + QLatin1String(request)))
            << request;
}
