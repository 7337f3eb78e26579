// The settings file of the automatic backup of all databases and the default backup volume.
#include "KVTestSupport.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "settings/f_DBAutobakUpCfg.h"

#include <gtest/gtest.h>

namespace {

// A key missing from the file comes out differently depending on who reads it. The loaded object
// turns both hints on, leaves AutoDelete off and keeps 10 backups, while the export text gives 0
// for the hints and leaves the path and the count empty. The file holds Enable=1 alone, so each
// other value checked here is a default.
TEST(AutoBackupConfigTest, LoadingAndTheExportTextDifferInTheirDefaults)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(KVTest::writeFile(AutoBackupConfig::ConfigFile(), "[autoBakup]\r\nEnable=1\r\n"));
    TAutoBakUpParam param(AutoBackupConfig::ConfigFile(), true);
    EXPECT_TRUE(param.Enable);
    EXPECT_TRUE(param.HintWhenBak);
    EXPECT_TRUE(param.HintWhenBakEnd);
    EXPECT_FALSE(param.AutoDelete);
    EXPECT_EQ(param.SaveLastCnt, 10);
    EXPECT_EQ(param.BackupPath,
              AutoBackupConfig::GetDefaultBackupDrive() + QStringLiteral("Quenzor/dataBackup/"));
    EXPECT_EQ(AutoBackupConfig::GetAutoDbSaveRestore(),
              QStringLiteral(
                  "Enable=1;HintWhenBak=0;HintWhenBakEnd=0;BackupPath=;AutoDelete=0;SaveLastCnt="));

    // With false as the second argument the reading is left to LoadFromFile, whose failure is
    // returned and whose message names the file.
    TAutoBakUpParam missing(install.file(QStringLiteral("none.ini")), false);
    EXPECT_FALSE(missing.LoadFromFile());
    EXPECT_TRUE(missing.LastError().contains(QStringLiteral("none.ini")));
}

// An empty text means that each item is missing, and here the defaults are a third set:
// HintWhenBak becomes 0 but HintWhenBakEnd 1, and the count is 10. The foreign key Own must
// survive, so the section may not be replaced as a whole.
TEST(AutoBackupConfigTest, SettingFromAnEmptyTextWritesTheDefaultsAndKeepsOtherKeys)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(KVTest::writeFile(AutoBackupConfig::ConfigFile(), "[autoBakup]\r\nOwn=x\r\n"));
    QString error;
    ASSERT_TRUE(AutoBackupConfig::SetAutoDbSaveRestore(QString(), error)) << error.toStdString();
    EXPECT_EQ(
        AutoBackupConfig::GetAutoDbSaveRestore(),
        QStringLiteral(
            "Enable=0;HintWhenBak=0;HintWhenBakEnd=1;BackupPath=;AutoDelete=0;SaveLastCnt=10"));
    EXPECT_EQ(IniFile::read(AutoBackupConfig::ConfigFile(), QStringLiteral("autoBakup"),
                            QStringLiteral("Own")),
              u"x");
}

TEST(AutoBackupConfigTest, DefaultsAreWrittenOnlyWhereTheBackupAppliesAndNoFileExists)
{
    KVTest::TempInstallation install;
    // The code is state of the whole process, so it is put back on the last line for the tests
    // that follow.
    const QString previous = KVRuntime::gsAppVerTypeCode();
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("NeedAutoBakupInMul"), QStringLiteral("1")));
    // The switch in the system configuration is already on, so it is the code 10 alone that keeps
    // the file from being written.
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    AutoBackupConfig::DBSavRestoreDefaultSetting();
    EXPECT_FALSE(QFileInfo::exists(AutoBackupConfig::ConfigFile()));

    KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
    AutoBackupConfig::DBSavRestoreDefaultSetting();
    TAutoBakUpParam written(AutoBackupConfig::ConfigFile(), true);
    EXPECT_TRUE(written.Enable);
    EXPECT_TRUE(written.AutoDelete);
    EXPECT_EQ(written.BackupPath,
              AutoBackupConfig::GetDefaultBackupDrive() + QStringLiteral("Quenzor/DataBackup"));

    // A file with nothing but its section header still counts as existing: its bytes must stay,
    // and no missing key is filled in.
    ASSERT_TRUE(KVTest::writeFile(AutoBackupConfig::ConfigFile(), "[autoBakup]\r\n"));
    AutoBackupConfig::DBSavRestoreDefaultSetting();
    EXPECT_EQ(KVTest::readFile(AutoBackupConfig::ConfigFile()), QByteArray("[autoBakup]\r\n"));
    KVRuntime::SetAppVerTypeCode(previous);
}

// Removable volumes, marked true, take no part: /usb/ with 500 GB loses to /d/ with 50 GB. If
// there is no other volume the result is empty.
TEST(AutoBackupConfigTest, LargestFixedVolumeWinsEarliestOnATie)
{
    const qint64 gb = 1024LL * 1024 * 1024;
    EXPECT_EQ(AutoBackupConfig::PickLargestFixedDrive({{QStringLiteral("/c/"), 10 * gb, false},
                                                       {QStringLiteral("/d/"), 50 * gb, false},
                                                       {QStringLiteral("/usb/"), 500 * gb, true}}),
              u"/d/");
    EXPECT_EQ(AutoBackupConfig::PickLargestFixedDrive({{QStringLiteral("/c/"), 10 * gb, false},
                                                       {QStringLiteral("/d/"), 10 * gb, false}}),
              u"/c/");
    EXPECT_TRUE(
        AutoBackupConfig::PickLargestFixedDrive({{QStringLiteral("/usb/"), gb, true}}).isEmpty());
    // The tests above append "Quenzor/..." directly to this value, which works only with the
    // closing slash.
    EXPECT_TRUE(AutoBackupConfig::GetDefaultBackupDrive().endsWith(u'/'));
}

} // namespace
