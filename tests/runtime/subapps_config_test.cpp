/*
 * Checks how sub-application records lead to their configuration files, and what is returned when
 * a record, a file or a value is absent. The fixture fills the process-wide registry with the
 * portal and two sub-applications and writes a few ini files; the tests then query by code.
 * Registry and current function are shared state, so the fixture resets them when it goes.
 */
#include "KVTestSupport.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The three records differ on purpose: 01 is the portal at the installation root, 02 is enabled
// and has a user folder, 03 is disabled and has neither a user folder nor files.
class SubAppReaders : public ::testing::Test
{
protected:
    SubAppReaders()
    {
        SubApps::Clear();
        // No configuration file names are set on the portal's record. The tests rely on this: its
        // title then comes from the system configuration, and its user configuration file is
        // empty.
        TSubAppInfo frame;
        frame.code = QStringLiteral("P01");
        frame.shortCode = QStringLiteral("01");
        frame.path = install.root();
        frame.enabled = true;
        SubApps::SetMainFrameInfo(frame);
        add(QStringLiteral("02"), true, QStringLiteral("Users/u1/"));
        add(QStringLiteral("03"), false, QString());
        EXPECT_TRUE(KVRuntime::WriteIniValueString(install.file(QStringLiteral("Apps/02/Sys.ini")),
                                                   QStringLiteral("individuation"),
                                                   QStringLiteral("title"), QStringLiteral("二")));
        EXPECT_TRUE(KVRuntime::WriteIniValueString(
            install.file(QStringLiteral("Users/u1/User.ini")), QStringLiteral("View"),
            QStringLiteral("zoom"), QStringLiteral("120")));
        EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                                   QStringLiteral("title"), QStringLiteral("门户")));
    }
    ~SubAppReaders() override
    {
        // One test makes 02 the current sub-application; left in place, an empty code would still
        // point to it in later tests.
        KVRuntime::SetCurFunc(QString(), QString());
        SubApps::Clear();
    }

    // For example, code 02 with Users/u1/ gives the record P02, program folder Apps/02/ and user
    // folder Users/u1/ under the installation. An empty user folder must stay empty in the record,
    // so that the fallback to the program folder can be tested.
    void add(const QString& code, bool enabled, const QString& userFolder)
    {
        TSubAppInfo info;
        info.code = QStringLiteral("P") + code;
        info.shortCode = code;
        info.path = install.file(QStringLiteral("Apps/") + code + u'/');
        info.userPath = userFolder.isEmpty() ? QString() : install.file(userFolder);
        info.sysConfigFile = QStringLiteral("Sys.ini");
        info.userConfigFile = QStringLiteral("User.ini");
        info.enabled = enabled;
        SubApps::RegisterSubApp(info);
    }

    // As a member it is created before the constructor body and destroyed after the destructor
    // body, so the folder exists throughout set-up and clean-up.
    KVTest::TempInstallation install;
};

TEST_F(SubAppReaders, EachSubApplicationReadsItsOwnFiles)
{
    const QString key = QStringLiteral("title");
    // The short code and the full code both find the same record.
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QStringLiteral("02"), key), u"二");
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QStringLiteral("P02"), key), u"二");
    // 03 is registered but has no ini file, and 99 is not registered at all; both end in the
    // caller's default.
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QStringLiteral("03"), key, QStringLiteral("d")),
              u"d");
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QStringLiteral("99"), key, QStringLiteral("d")),
              u"d");
    // The portal's own record without a file of its own reads the system configuration.
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QStringLiteral("01"), key), u"门户");
    // An empty code: the current sub-application.
    KVRuntime::SetCurFunc(QStringLiteral("02"), QString());
    EXPECT_EQ(SubApps::GetSubAppIndividuationParam(QString(), key), u"二");

    EXPECT_EQ(SubApps::GetSubAppUserConfigParam(QStringLiteral("02"), QStringLiteral("View"),
                                                QStringLiteral("zoom")),
              u"120");
    // Three steps of fallback: the record's user folder, then its program folder, then the
    // installation root for an unknown code.
    EXPECT_EQ(SubApps::GetSubAppUserPath(QStringLiteral("02")),
              install.file(QStringLiteral("Users/u1/")));
    EXPECT_EQ(SubApps::GetSubAppUserPath(QStringLiteral("03")),
              install.file(QStringLiteral("Apps/03/")));
    EXPECT_EQ(SubApps::GetSubAppUserPath(QStringLiteral("99")), install.root());
    // P03 is left out because it is disabled. The portal is enabled too, yet its own record does
    // not appear in this list.
    EXPECT_EQ(SubApps::GetEnabledSubAppCodeList(), QStringList{QStringLiteral("P02")});
    // A user configuration file only where the record names one.
    EXPECT_EQ(SubApps::GetSubAppUserConfigFile(QStringLiteral("02")),
              install.file(QStringLiteral("Users/u1/User.ini")));
    EXPECT_EQ(SubApps::GetSubAppUserConfigFile(QStringLiteral("01")), QString());
    EXPECT_EQ(SubApps::GetSubAppUserConfigFile(QStringLiteral("99")), QString());
}

// The first sub-application, in list order, whose user configuration names an agency type
// decides whether the person works for an agency.
TEST_F(SubAppReaders, TheFirstSubApplicationNamingAnAgencyTypeDecidesIt)
{
    // An empty value passes the question on, so "" and "1" give true. Any other value settles it:
    // with "0" and "1" the answer is false, because 02 comes first. That 03 can decide at all
    // shows that disabled records are asked as well.
    const struct
    {
        const char* second;
        const char* third;
        bool agency;
    } cases[] = {
        {"", "", false}, {"1", "", true}, {"0", "1", false}, {"", "1", true}, {"2", "", false},
    };
    // The fixture creates no files for 03, so its folder is made before its ini file is written.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Apps/03"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.second) + "/" + c.third);
        // Both files are rewritten in each round, so no value carries over from the case before.
        ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("Users/u1/User.ini")),
                                   QStringLiteral("UserConfig"), QStringLiteral("AgencyType"),
                                   QLatin1String(c.second)));
        ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("Apps/03/User.ini")),
                                   QStringLiteral("UserConfig"), QStringLiteral("AgencyType"),
                                   QLatin1String(c.third)));
        EXPECT_EQ(SubApps::IsAgencyUserType(), c.agency);
    }
}

TEST_F(SubAppReaders, ListOrderAndRemovalKeepRecordsAlive)
{
    // The pointer is taken before the reordering and the removal, because the test is about its
    // staying valid through both.
    const TSubAppInfo* three = SubApps::GetpSubAppInfo(QStringLiteral("03"));
    // 02 is missing from the requested order and ends up behind the listed 03; 01 is the portal's
    // record and does not show up in the result.
    SubApps::SetSubAppOrder({QStringLiteral("03"), QStringLiteral("01")});
    EXPECT_EQ(SubApps::GetALLSubAppCodeList(),
              (QStringList{QStringLiteral("P03"), QStringLiteral("P02")}));
    ASSERT_TRUE(SubApps::RemoveSubApp(QStringLiteral("03")));
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("03")), nullptr);
    EXPECT_EQ(three->shortCode, u"03"); // still readable by whoever held it
    EXPECT_FALSE(SubApps::RemoveSubApp(QStringLiteral("03")));
}

} // namespace
