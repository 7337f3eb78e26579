// The settings file of the windowless modes as the portal and the modules library write it:
// sections in either spelling, GBK text, Booleans in the forms the writers use.
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "platform/KVPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(ZUZAZazeveSettings, ReadsEverySectionWhateverItsSpelling)
{
    KVTest::TempInstallation install(false);
    const QString file = ZUZAZazeve::SettingsFile(install.root());
    const QString text =
        QStringLiteral("[MANUALBAKUP]\r\nManualBakUpFilePath=D:\\备份\r\n"
                       "manualbakupparams=02_ALL\r\nIsOnQdk=True\r\n"
                       "[AutoBakUP]\r\nAutoBakUPFile=/x/AutoBackupConfig.ini\r\n"
                       "[autoBakup]\r\nRestoreFileName=ignored\r\n"
                       "[Restore]\r\nKVPortal20DBPath=/b/Backup_02_MainAppCon_1.dat\r\n"
                       "KVPoratalPath30=/p/\r\nExternalParams=AppCode=01;\r\n"
                       "IsOnQdk=0\r\n");
    ASSERT_TRUE(KVTest::writeFile(file, Gbk::encode(text)));

    const ZUZAZazeve::TSettings s = ZUZAZazeve::ReadSettings(file);
    EXPECT_TRUE(s.fileExists);
    EXPECT_EQ(s.manual.filePath, QStringLiteral("D:\\备份"));
    EXPECT_EQ(s.manual.params, QStringLiteral("02_ALL"));
    EXPECT_TRUE(s.manual.onPortableDevice);
    // The first section of a name wins, as with the Windows profile functions.
    EXPECT_EQ(s.automatic.autoBackupFile, QStringLiteral("/x/AutoBackupConfig.ini"));
    EXPECT_TRUE(s.automatic.restoreFileName.isEmpty());
    EXPECT_EQ(s.restore.portal20DBPath, QStringLiteral("/b/Backup_02_MainAppCon_1.dat"));
    EXPECT_EQ(s.restore.portalPath30, QStringLiteral("/p/"));
    EXPECT_EQ(s.restore.externalParams, QStringLiteral("AppCode=01;"));
    EXPECT_FALSE(s.restore.onPortableDevice);

    const ZUZAZazeve::TSettings none =
        ZUZAZazeve::ReadSettings(install.file(QStringLiteral("no.ini")));
    EXPECT_FALSE(none.fileExists);
    EXPECT_TRUE(none.manual.filePath.isEmpty());
    EXPECT_FALSE(none.restore.onPortableDevice);
}

// What the tool works with: every path in local form, a Windows one under the drives folder
// and a relative one in the installation; values that are no paths stay as written.
TEST(ZUZAZazeveSettings, LocalPathsOfEveryPathSetting)
{
    KVTest::TempInstallation install(false);
    const QString text = QStringLiteral(
        "[ManualBakup]\r\nManualBakUpFilePath=D:\\备份\\\r\nManualBakUpParams=02_ALL\r\n"
        "KVPoratalPath30=\r\n"
        "[autoBakup]\r\nAutoBakUPFile=AppComs\\Main\\AutoBackupConfig.ini\r\n"
        "RestoreFileName=C:\\b\\Backup_01_MainAppCon_1.bak\r\nKVPoratalPath30=/p/\r\n"
        "[Restore]\r\nKVPortal20DBPath=e:/old/Backup_02_MainAppCon_1.dat\r\n"
        "KVPoratalPath30=C:\\Quenzor\\\r\nExternalParams=AppCode=01;\r\n");
    ASSERT_TRUE(KVTest::writeFile(ZUZAZazeve::SettingsFile(install.root()), Gbk::encode(text)));
    const auto drive = [](char letter, const char* rest) {
        return KVPaths::driveFolder(QLatin1Char(letter)) + QString::fromUtf8(rest);
    };
    const ZUZAZazeve::TSettings s = ZUZAZazeve::ReadLocalSettings(install.root());
    EXPECT_EQ(s.manual.filePath, drive('D', "备份/"));
    EXPECT_EQ(s.manual.params, QStringLiteral("02_ALL"));
    EXPECT_TRUE(s.manual.portalPath30.isEmpty());
    EXPECT_EQ(s.automatic.autoBackupFile,
              install.file(QStringLiteral("AppComs/Main/AutoBackupConfig.ini")));
    EXPECT_EQ(s.automatic.restoreFileName, drive('C', "b/Backup_01_MainAppCon_1.bak"));
    EXPECT_EQ(s.automatic.portalPath30, QStringLiteral("/p/"));
    EXPECT_EQ(s.restore.portal20DBPath, drive('E', "old/Backup_02_MainAppCon_1.dat"));
    EXPECT_EQ(s.restore.portalPath30, drive('C', "Quenzor/"));
    EXPECT_EQ(s.restore.externalParams, QStringLiteral("AppCode=01;"));
}

} // namespace
