#include "KVTestSupport.h"

#include "runtime/KVLog.h"
#include "runtime/KVServices.h"

#include <gtest/gtest.h>

namespace {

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
    auto clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 31), QTime(20, 30), Qt::UTC));
    KVRuntime::Services::SetClock(clock);
    const QDateTime china = KVRuntime::ChinaNow();
    EXPECT_EQ(china.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
              QStringLiteral("2027-01-01 04:30"));
    EXPECT_EQ(KVRuntime::Services::Clock().monotonicMs(), 42);

    KVRuntime::Services::SetClock(nullptr);
    EXPECT_LT(qAbs(KVRuntime::Services::Clock().nowUtc().secsTo(QDateTime::currentDateTimeUtc())),
              5);
}

TEST(Services, DefaultUpdaterRecordsEachCallAndNeverTheProxyPassword)
{
    KVTest::TempInstallation install;
    auto& updater = KVRuntime::Services::EnvUpdate();
    updater.SendRecord(QStringLiteral("91420100X"), QStringLiteral("07320100010000"),
                       QStringLiteral("Rdcj"), QStringLiteral("a=1;"));
    updater.SetProxy({.server = QStringLiteral("proxy.local"),
                      .user = QStringLiteral("u"),
                      .password = QStringLiteral("s3cret-pw"),
                      .enabled = true});

    const QString file = KVRuntime::GetLogFolder() + QStringLiteral("EnvUpdate_") +
                         KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMM")) +
                         QStringLiteral(".log");
    const QStringList lines = KVTest::readLines(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].endsWith(QStringLiteral("SendRecord\t91420100X\t07320100010000\tRdcj\ta=1;")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("proxy.local")));
    EXPECT_FALSE(KVTest::readFile(file).contains("s3cret-pw"));
}
