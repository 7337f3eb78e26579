// The portal's data backup before the portable device goes: the built tool runs its automatic
// backup on the one-click installation with the portal's call parameters, and the call returns
// only once the archive is written.
#include "oneclick_fixture.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"

#include <QDir>
#include <gtest/gtest.h>

namespace portal_backup_test {
namespace {

using namespace OneClickTest;

TEST(PortalDataBackup, TheToolsAutomaticBackupIsWaitedFor)
{
    OneClickInstallation install;
    ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
    // The installation names its products to the tool through the system configuration.
    for (const auto& [key, value] : {std::pair{"CallAppCode", QStringLiteral("03350100030000")},
                                     std::pair{"CallAppName", QStringLiteral("门户")},
                                     std::pair{"OneDbCpbm", QStringLiteral("A1,03350100030000")},
                                     std::pair{"IsOneDb", QStringLiteral("false")}})
        ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                                   QStringLiteral("KVDataMgrTools"),
                                                   QLatin1String(key), value));
    // The tool's own setting: back up without asking.
    ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("User/Main/KVDataMgrTools.ini")),
                               QStringLiteral("Backup"), QStringLiteral("BackupSettingType"),
                               QStringLiteral("2")));

    QString params = QStringLiteral("NeedWait=1;ShowBackUpProgress=True;");
    EXPECT_TRUE(KVDataBackup(1, params)) << params.toStdString();
    const QStringList archives =
        QDir(install.backupFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    EXPECT_EQ(archives.size(), 1) << "written before the call returned";
    EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("ResultMsg")).isEmpty());
}

TEST(PortalDataBackup, OtherKindsAndAMissingToolFailWithTheirText)
{
    // A fresh installation without the tool.
    KVTest::TempInstallation install;
    for (int kind : {0, 1, 2}) {
        QString params = QStringLiteral("NeedWait=1;");
        EXPECT_FALSE(KVDataBackup(kind, params)) << kind;
        EXPECT_FALSE(GetFuncParamsValue(params, QStringLiteral("ResultMsg")).isEmpty()) << kind;
    }
}

} // namespace
} // namespace portal_backup_test
