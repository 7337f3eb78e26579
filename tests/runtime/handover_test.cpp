#include "KVTestClock.h"
#include "KVTestSupport.h"

#include "foundation/KVProxySettings.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVServices.h"

#include "platform/IniFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace handover_test {
namespace {

using namespace KVRuntime;

using KVTest::SettableClock;

class HandOverTest : public ::testing::Test
{
protected:
    void SetUp() override { Services::SetClock(m_clock); }
    void TearDown() override { Services::SetClock(nullptr); }
    QString create(const QString& code = QStringLiteral("0001"))
    {
        QString error;
        const QString name = HandOver::Create(code, &error);
        EXPECT_FALSE(name.isEmpty()) << error.toStdString();
        return name;
    }
    QByteArray pathOf(const QString& name) const
    {
        return QFile::encodeName(HandOver::Folder() + name);
    }

    KVTest::PrivateRuntimeFolder m_runtime;
    std::shared_ptr<SettableClock> m_clock = std::make_shared<SettableClock>();
};

TEST_F(HandOverTest, AcceptedOnceWithinAMinuteAndOnlyItsNameLeavesTheFile)
{
    const QString name = create(QStringLiteral("op-7"));
    EXPECT_FALSE(name.contains(QStringLiteral("op-7")));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(pathOf(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    m_clock->utc = m_clock->utc.addSecs(59);
    HandOver::THandOver handOver;
    ASSERT_TRUE(HandOver::Consume(name, handOver));
    EXPECT_EQ(handOver.operatorCode, QStringLiteral("op-7"));
    EXPECT_EQ(handOver.nonce.size(), 32);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name))));

    QString error;
    EXPECT_FALSE(HandOver::Consume(name, handOver, &error)) << "read twice";
    EXPECT_TRUE(handOver.operatorCode.isEmpty());
}

TEST_F(HandOverTest, RefusedWhenOldDatedAheadWrongModeOrNameAndDeletedEvenThen)
{
    struct Case
    {
        const char* what;
        qint64 ageSeconds;
        mode_t mode;
    };
    const Case cases[] = {
        {"older than a minute", 61, 0600},
        {"dated in the future", -30, 0600},
        {"readable by the group", 5, 0640},
        {"writable by others", 5, 0602},
    };
    for (const Case& c : cases) {
        const QDateTime start = m_clock->utc;
        const QString name = create();
        ASSERT_EQ(::chmod(pathOf(name).constData(), c.mode), 0);
        m_clock->utc = start.addSecs(c.ageSeconds);
        HandOver::THandOver handOver;
        EXPECT_FALSE(HandOver::Consume(name, handOver)) << c.what;
        EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name)))) << c.what;
        m_clock->utc = start;
    }
    HandOver::THandOver handOver;
    for (const char* bad : {"../handover-0123456789abcdef0123456789abcdef", "handover-x", ""})
        EXPECT_FALSE(HandOver::Consume(QString::fromLatin1(bad), handOver)) << bad;
}

TEST_F(HandOverTest, RefusedWhenOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    const QString name = create();
    ASSERT_EQ(::chown(pathOf(name).constData(), 65534, 65534), 0);
    HandOver::THandOver handOver;
    EXPECT_FALSE(HandOver::Consume(name, handOver));
}

TEST_F(HandOverTest, IgnoreLoginClaimedOnceAndOnlyForTheHandedOverOperator)
{
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001"))) << "nothing accepted yet";
    QString code;
    ASSERT_TRUE(HandOver::Accept(create(QStringLiteral("0001")), code));
    EXPECT_EQ(code, QStringLiteral("0001"));
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0002")));
    EXPECT_TRUE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001")));
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001")));
}

TEST(ProxySettings, CommonSettingsReachBothUserConfigurationsInTheirStoredForms)
{
    KVTest::TempInstallation install;
    const QString common = install.file(QStringLiteral("common/proxy.ini"));
    const QStringList targets{install.file(QStringLiteral("a/UserConfig.ini")),
                              install.file(QStringLiteral("b/UserConfig_x.ini"))};
    const QString section = QLatin1String(ProxySettings::Section);

    struct Case
    {
        const char* what;
        QString storedPassword;
        QString expectedPlain;
    };
    const Case cases[] = {
        {"decryptable", ProxySettings::EncodeCommonPassword(QStringLiteral("pr0xy;pw")),
         QStringLiteral("pr0xy;pw")},
        {"not a ciphertext", QStringLiteral("G1-not-hex"), QString()},
    };
    for (const Case& c : cases) {
        IniFile source(common);
        EXPECT_TRUE(
            source.writeString(section, QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.8")));
        EXPECT_TRUE(source.writeString(section, QStringLiteral("proxypassword"), c.storedPassword));
        ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("common"))));
        ASSERT_TRUE(source.save());

        ASSERT_TRUE(ProxySettings::CopyCommonToUserConfigs(common, targets)) << c.what;
        for (const QString& target : targets) {
            const IniFile ini(target);
            EXPECT_EQ(ini.readString(section, QStringLiteral("ProxyServer")),
                      QStringLiteral("10.0.0.8"));
            const QString stored = ini.readString(section, QStringLiteral("ProxyPassword"));
            if (c.expectedPlain.isEmpty()) {
                EXPECT_TRUE(stored.isEmpty()) << c.what;
            } else {
                EXPECT_TRUE(stored.startsWith(QStringLiteral("(*)"))) << c.what;
                EXPECT_FALSE(stored.contains(c.expectedPlain));
                EXPECT_EQ(ProxySettings::DecodeUserPassword(stored), c.expectedPlain);
            }
        }
    }

    ASSERT_TRUE(QFile::remove(common));
    ASSERT_TRUE(ProxySettings::CopyCommonToUserConfigs(common, targets));
    for (const QString& target : targets)
        EXPECT_FALSE(IniFile(target).sectionExists(section)) << "erased without a common file";
    EXPECT_EQ(ProxySettings::DecodeUserPassword(QStringLiteral("older-plain")),
              QStringLiteral("older-plain"));
}

} // namespace
} // namespace handover_test
