// Host services of the login and company code.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace host_test {

using namespace KVRuntime;

TEST(Host, UserFoldersCooperativeDriveMainCompanyAndAgency)
{
    KVTest::TempInstallation install;
    EXPECT_EQ(GetSubAppUserPath(QString()), install.root());
    TSubAppInfo app;
    app.code = QStringLiteral("10000000000001");
    app.shortCode = QStringLiteral("01021");
    app.userPath = QStringLiteral("Users\\01021");
    SubApps::RegisterSubApp(app);
    EXPECT_EQ(GetSubAppUserPath("01021"), install.file("Users/01021/"));
    SetCurFunc(QStringLiteral("01021"), QString());
    EXPECT_EQ(GetSubAppUserPath(QString()), install.file("Users/01021/"));
    SetCurFunc(QString(), QString());
    SubApps::Clear();

    EXPECT_FALSE(IsCooperative());
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), "SysCofig", "IsCooperative", "1"));
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), "SysCofig", "CooperativeDrv", "Shared\\Data"));
    EXPECT_TRUE(IsCooperative());
    EXPECT_EQ(GetCooperativeDrv(), install.file("Shared/Data/"));

    GetUserInfoVO()->setStringParameter("MAINID", "12");
    EXPECT_EQ(GetCurMainCompany(), "12");
    GetUserInfoVO()->delParameter("MAINID");

    // Whether an agency exists is its own flag: a name alone does not make one, nor does an
    // empty name published later take it away.
    EXPECT_FALSE(CheckAgencyExist());
    SetgsAgencyInfo(QStringLiteral("某代理所"));
    EXPECT_FALSE(CheckAgencyExist());
    EXPECT_EQ(gsAgencyInfo(), "某代理所");
    SetgbAgencyVerExist(true);
    SetgsAgencyInfo(QString());
    EXPECT_TRUE(CheckAgencyExist());
    SetgbAgencyVerExist(false);
}

} // namespace host_test
