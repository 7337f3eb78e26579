/*
 * Checks how an operator is handed from one program to another through a short-lived file and a
 * secret that travels apart from it, and how common proxy settings are copied into user
 * configurations. Create writes the file and returns its name and the secret; Consume or Accept
 * takes both, deletes the file and yields the operator code, after which ClaimIgnoreLogin works
 * once for that operator. The hand-over fixture swaps the process-wide clock for one the tests can
 * move, and puts the real one back at the end.
 */
#include "KVTestClock.h"
#include "KVTestSupport.h"

#include "foundation/KVProxySettings.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVServices.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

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
    // Has to happen before the first Create, as the file's age is judged by this clock.
    void SetUp() override { Services::SetClock(m_clock); }
    void TearDown() override { Services::SetClock(nullptr); }
    // A new hand-over; its secret in m_secret.
    QString create(const QString& code = QStringLiteral("0001"))
    {
        // Each call overwrites m_secret, so after two hand-overs only the secret of the later one
        // is at hand.
        QString error;
        const QString name = HandOver::Create(code, m_secret, &error);
        EXPECT_FALSE(name.isEmpty()) << error.toStdString();
        EXPECT_FALSE(m_secret.isEmpty());
        return name;
    }
    QByteArray pathOf(const QString& name) const
    {
        // Joined without a separator, and encoded to bytes for stat, chmod and chown.
        return QFile::encodeName(HandOver::Folder() + name);
    }

    KVTest::PrivateRuntimeFolder m_runtime;
    std::shared_ptr<SettableClock> m_clock = std::make_shared<SettableClock>();
    QByteArray m_secret;
};

TEST_F(HandOverTest, AcceptedOnceWithinAMinuteAndOnlyItsNameLeavesTheFile)
{
    const QString name = create(QStringLiteral("op-7"));
    EXPECT_FALSE(name.contains(QStringLiteral("op-7")));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(pathOf(name).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The file holds only the secret's digest.
    EXPECT_FALSE(KVTest::readFile(QFile::decodeName(pathOf(name))).contains(m_secret));

    // One second inside the limit; the next test refuses 61 seconds.
    m_clock->utc = m_clock->utc.addSecs(59);
    HandOver::THandOver handOver;
    ASSERT_TRUE(HandOver::Consume(name, m_secret, handOver));
    EXPECT_EQ(handOver.operatorCode, QStringLiteral("op-7"));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name))));

    QString error;
    EXPECT_FALSE(HandOver::Consume(name, m_secret, handOver, &error)) << "read twice";
    // The same object still held op-7 from the first call, so a failed Consume has to empty it.
    EXPECT_TRUE(handOver.operatorCode.isEmpty());
}

// Every file case breaks one rule only: the wrong ages keep mode 0600, and the wrong modes are
// just 5 seconds old. The file must be gone after a refusal as well, so that it cannot be tried
// again.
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
        // An age of -30 sets the clock back, which leaves the file dated 30 seconds ahead.
        m_clock->utc = start.addSecs(c.ageSeconds);
        HandOver::THandOver handOver;
        EXPECT_FALSE(HandOver::Consume(name, m_secret, handOver)) << c.what;
        EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name)))) << c.what;
        // Put back so that the next case counts its age from the same start.
        m_clock->utc = start;
    }
    HandOver::THandOver handOver;
    // A name that climbs out of the folder, one without the expected digits, and an empty one.
    for (const char* bad : {"../handover-0123456789abcdef0123456789abcdef", "handover-x", ""})
        EXPECT_FALSE(HandOver::Consume(QString::fromLatin1(bad), m_secret, handOver)) << bad;
}

TEST_F(HandOverTest, RefusedWhenOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    const QString name = create();
    // Age, mode and secret stay right, so the owner alone is the reason for the refusal.
    ASSERT_EQ(::chown(pathOf(name).constData(), 65534, 65534), 0);
    HandOver::THandOver handOver;
    EXPECT_FALSE(HandOver::Consume(name, m_secret, handOver));
}

TEST_F(HandOverTest, AFileOfAtMostFourKibibytesIsRead)
{
    // What a hand-over file holds besides the operator code.
    const QString probe = create(QStringLiteral("x"));
    // The probe's code is one byte long, so the size less one is the fixed part. If that were 100
    // bytes, a code of 3996 letters would make a file of exactly 4096.
    const qint64 around = QFileInfo(QFile::decodeName(pathOf(probe))).size() - 1;
    const struct
    {
        qint64 bytes;
        bool accepted;
    } cases[] = {{4096, true}, {4097, false}};
    for (const auto& c : cases) {
        const QString name = create(QString(c.bytes - around, u'o'));
        // Makes sure that the limit itself is tested and not a size near it.
        ASSERT_EQ(QFileInfo(QFile::decodeName(pathOf(name))).size(), c.bytes);
        HandOver::THandOver handOver;
        EXPECT_EQ(HandOver::Consume(name, m_secret, handOver), c.accepted) << c.bytes;
        EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name)))) << c.bytes;
    }
}

// Run in a child process by the test below: writes the secret it inherited, and what a second
// taking gives, to the file named last on the command line.
TEST(HandOverChild, DISABLED_WritesTheInheritedSecret)
{
    // Must come before the first taking. The second taking should give nothing, so the file ends
    // up as the secret followed by a bare separator.
    HandOver::ReceiveInheritedSecret();
    const QByteArray first = HandOver::TakeInheritedSecret();
    const QByteArray second = HandOver::TakeInheritedSecret();
    EXPECT_TRUE(qEnvironmentVariableIsEmpty(HandOver::SecretDescriptorVariable));
    // Renamed into place whole: the parent reads it as soon as the name is there.
    const QString written = QCoreApplication::arguments().constLast();
    ASSERT_TRUE(KVTest::writeFile(written + QStringLiteral(".part"), first + '|' + second));
    ASSERT_TRUE(QFile::rename(written + QStringLiteral(".part"), written));
}

// The program is started detached and its output dropped, so the file it writes is the only thing
// the parent can check. The path goes last on the command line because the child reads the last
// argument.
TEST_F(HandOverTest, AStartedProgramTakesTheSecretOnce)
{
    create();
    const QString written = HandOver::Folder() + QStringLiteral("taken");
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--gtest_filter=HandOverChild.*"),
                          QStringLiteral("--gtest_also_run_disabled_tests"), written});
    process.setStandardOutputFile(QProcess::nullDevice());
    ASSERT_TRUE(HandOver::StartDetachedWithSecret(process, m_secret));
    // There is no process to wait for, so the file is polled every 10 ms for up to 30 seconds.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(written) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(KVTest::readFile(written), m_secret + '|');
}

TEST_F(HandOverTest, OnlyASecretOfItsOwnLengthIsPassedToAStartedProgram)
{
    create();
    const struct
    {
        const char* what;
        QByteArray secret;
        bool started;
    } cases[] = {
        {"a secret as made", m_secret, true},
        {"none", QByteArray(), false},
        {"one character longer", m_secret + 'a', false},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.setProgram(QStringLiteral("/bin/true"));
        EXPECT_EQ(HandOver::StartDetachedWithSecret(process, c.secret), c.started) << c.what;
    }
}

// Any program of the user can write a file into the runtime folder and name it on a command
// line; only the process that holds the secret can hand an operator over.
TEST_F(HandOverTest, RefusedWithoutTheSecretItWasMadeWith)
{
    // Taken from the test clock, so the forged files count as fresh and are not refused for their
    // age.
    const QString now = QString::number(m_clock->utc.toMSecsSinceEpoch());
    const QByteArray guessed(64, 'a');
    struct Case
    {
        const char* what;
        QString text; // of a file written by hand; empty: a real hand-over
        QByteArray secret;
    };
    const Case cases[] = {
        {"forged, any nonce", "CZY_DM=admin;Nonce=" + QString(32, u'0') + ";Time=" + now, guessed},
        {"forged with the digest of a secret of its own",
         "CZY_DM=admin;Digest=" +
             QString::fromLatin1(
                 QCryptographicHash::hash(guessed, QCryptographicHash::Sha256).toHex()) +
             ";Time=" + now,
         {}},
        {"real, no secret came", {}, {}},
        {"real, another secret", {}, guessed},
    };
    for (const Case& c : cases) {
        QString name;
        // An empty text asks for a real hand-over, whose own secret is then withheld or replaced
        // by the guessed one.
        if (c.text.isEmpty()) {
            name = create(QStringLiteral("admin"));
        } else {
            // A name of the accepted form, and mode 0600 below, keep the name and mode checks from
            // refusing the file first.
            name = QStringLiteral("handover-") + QString(32, u'f');
            ASSERT_TRUE(KVTest::writeFile(HandOver::Folder() + name, c.text.toUtf8()));
            ASSERT_EQ(::chmod(pathOf(name).constData(), 0600), 0);
        }
        QString code;
        QString error;
        EXPECT_FALSE(HandOver::Accept(name, c.secret, code, &error)) << c.what;
        EXPECT_TRUE(code.isEmpty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(QFile::decodeName(pathOf(name)))) << c.what;
        // A refused Accept must not leave the right to skip the login behind.
        EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("admin"))) << c.what;
    }
}

TEST_F(HandOverTest, IgnoreLoginClaimedOnceAndOnlyForTheHandedOverOperator)
{
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001"))) << "nothing accepted yet";
    QString code;
    const QString name = create(QStringLiteral("0001"));
    ASSERT_TRUE(HandOver::Accept(name, m_secret, code));
    EXPECT_EQ(code, QStringLiteral("0001"));
    // A claim for another operator fails without using up the right, which the next line still
    // gets.
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0002")));
    EXPECT_TRUE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001")));
    EXPECT_FALSE(HandOver::ClaimIgnoreLogin(QStringLiteral("0001")));
}

// The password is stored differently on each side: the common file has its own encoding, the user
// files carry a (*) prefix. It is therefore decoded and encoded again, not copied as it stands.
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
    // The order matters: the second case writes over targets that still hold the first password,
    // so an empty result shows that the old one was removed and not just left unset.
    const Case cases[] = {
        {"decryptable", ProxySettings::EncodeCommonPassword(QStringLiteral("pr0xy;pw")),
         QStringLiteral("pr0xy;pw")},
        {"not a ciphertext", QStringLiteral("G1-not-hex"), QString()},
    };
    for (const Case& c : cases) {
        IniFile source(common);
        EXPECT_TRUE(
            source.writeString(section, QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.8")));
        // Written in lower case and still found as ProxyPassword: key names are compared without
        // regard to case.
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
    // A missing common file is no error: the copy succeeds and takes the section out of the
    // targets.
    ASSERT_TRUE(ProxySettings::CopyCommonToUserConfigs(common, targets));
    for (const QString& target : targets)
        EXPECT_FALSE(IniFile(target).sectionExists(section)) << "erased without a common file";
    // A stored value without the (*) prefix is taken as plain text and returned unchanged.
    EXPECT_EQ(ProxySettings::DecodeUserPassword(QStringLiteral("older-plain")),
              QStringLiteral("older-plain"));
}

} // namespace
} // namespace handover_test
