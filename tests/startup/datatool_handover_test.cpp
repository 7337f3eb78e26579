// What the portal hands the tools started with it: ZUZAZazeve.ini for each request kind, read
// back by the data manager tool's reader; the data tool's entry moved to the closing occasion;
// the transfer tool's configuration and the repair tool's parameter file.
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/AES.h"
#include "platform/IniFile.h"
#include "runtime/KVRestoreRequest.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_DataToolHandOver.h"
#include "startup/f_ExcOnStartup.h"
#include "startup/f_pubfuncs.h"

#include <gtest/gtest.h>

namespace {

// AddDefaultDBBackup works on an empty configuration, so its entry is item 0. It is returned by
// value, and a caller may change it without affecting later cases.
TAppExtInfo builtInEntry()
{
    TStartupConfig config;
    config.AddDefaultDBBackup();
    return config.GetItem(0);
}

// Holds a request in the main-frame bag for as long as it lives.
class RequestScope
{
public:
    explicit RequestScope(TResotrParams request) : m_request(std::move(request))
    {
        // The bag is given the address of m_request, not the request itself, so the object has to
        // stay in place until the key is removed.
        KVRuntime::GetMainFrameDataVO()->setObjectParameter(QLatin1String(RestoreParamKey),
                                                            &m_request);
    }
    ~RequestScope()
    {
        // Runs before the member is destroyed, so the bag does not keep a pointer to a dead
        // request.
        KVRuntime::GetMainFrameDataVO()->delParameter(QLatin1String(RestoreParamKey));
    }

private:
    TResotrParams m_request;
};

// The settings file is written in GBK. Reading it as UTF-8 would spoil a folder name such as /m/备份
// in the comparison.
QString fileText(const QString& file)
{
    return Gbk::decode(KVTest::readFile(file));
}

TEST(DataToolHandOver, EachRequestKindWritesItsSectionAndRunsAtClosing)
{
    const struct
    {
        TResotrParams request;
        // The expected runParams of the entry, which tell the tool what kind of job it is started
        // for.
        const char* mode;
        bool runOnQdk;
        const char* file; // expected ZUZAZazeve.ini, "%1" the program folder
    } cases[] = {
        {{.Kind = QStringLiteral("1")}, "QuenzorDBRestore", false, ""},
        {{.Kind = QStringLiteral("2"),
          .BackupFile = QStringLiteral("/b/Backup_02_MainAppCon_20240101.dat"),
          .Params = QStringLiteral("ConnectName=02_MainAppCon;AppCode=01;")},
         "QuenzorDBRestoreKV20",
         true,
         "[Restore]\r\nKVPortal20DBPath=/b/Backup_02_MainAppCon_20240101.dat\r\n"
         "KVPoratalPath30=%1\r\nExternalParams=ConnectName=02_MainAppCon;AppCode=01;\r\n"
         "IsOnQdk=0\r\n"},
        {{.Kind = QStringLiteral("3"), .BackupFile = QStringLiteral("/b/X_03_1.dat")},
         "QuenzorDBRestoreSpecial",
         false,
         "[autoBakup]\r\nRestoreFileName=/b/X_03_1.dat\r\nKVPoratalPath30=%1\r\nIsOnQdk=0\r\n"},
        {{.Kind = QStringLiteral("4"),
          .ManualBackupPath = QStringLiteral("/m/备份"),
          .Params = QStringLiteral("ALL_ALLDBFILE")},
         "QuenzorDBBackupManual",
         false,
         "[ManualBakup]\r\nManualBakUpFilePath=/m/备份\r\nManualBakUpParams=ALL_ALLDBFILE\r\n"
         "KVPoratalPath30=%1\r\nIsOnQdk=0\r\n"},
    };
    // Applications registered by another test would otherwise still be listed here.
    SubApps::Clear();
    for (const auto& c : cases) {
        // A new folder for each case, so that no settings file of the previous kind is left to be
        // read.
        KVTest::TempInstallation install(false);
        RequestScope scope(c.request);
        // PrepareDBBackupEntry changes the entry in place, so each case starts from an untouched
        // one.
        TAppExtInfo entry = builtInEntry();
        PrepareDBBackupEntry(entry, false);
        const std::string kind = c.request.Kind.toStdString();
        EXPECT_EQ(entry.runParams, QLatin1String(c.mode)) << kind;
        EXPECT_EQ(entry.runOccasion, OccasionClosing) << kind;
        // This flag is separate from the IsOnQdk line in the file: kind 2 sets it to true while
        // its file says IsOnQdk=0.
        EXPECT_EQ(entry.runOnQdk, c.runOnQdk) << kind;
        const QString expected = QString::fromUtf8(c.file);
        // Kind 1 expects no text at all. Its empty string is compared as it is, because
        // QString::arg warns when there is no %1 to replace.
        EXPECT_EQ(fileText(GetDataToolSettingsFile()),
                  expected.isEmpty() ? expected : expected.arg(install.root()))
            << kind;

        // The text above pins the writer; this pins its agreement with the reader. Section and key
        // names have to match on both sides exactly as spelt, "KVPoratalPath30" included, or the
        // tool finds nothing.
        const ZUZAZazeve::TSettings read = ZUZAZazeve::ReadSettings(GetDataToolSettingsFile());
        // Kind 1 has no branch, since it leaves no values to read back.
        if (c.request.Kind == u"2") {
            EXPECT_EQ(read.restore.portal20DBPath, c.request.BackupFile);
            EXPECT_EQ(read.restore.portalPath30, install.root());
            EXPECT_EQ(read.restore.externalParams, c.request.Params);
        } else if (c.request.Kind == u"3") {
            EXPECT_EQ(read.automatic.restoreFileName, c.request.BackupFile);
        } else if (c.request.Kind == u"4") {
            EXPECT_EQ(read.manual.filePath, c.request.ManualBackupPath);
            EXPECT_EQ(read.manual.params, c.request.Params);
        }
    }
}

TEST(DataToolHandOver, AutomaticBackupOnlyWhenSwitchedOn)
{
    KVTest::TempInstallation install(false);
    TAppExtInfo entry = builtInEntry();
    PrepareDBBackupEntry(entry, false);
    // Neither a request nor the backup switch is present, so the entry keeps its built-in occasion
    // and no settings file appears.
    EXPECT_EQ(entry.runOccasion, OccasionDataTool);
    EXPECT_FALSE(QFileInfo::exists(GetDataToolSettingsFile()));

    ASSERT_TRUE(KVTest::writeFile(GetAutoBackupConfigPath(), "[autoBakup]\r\nEnable=1\r\n"));
    ASSERT_TRUE(IsAutoBackupEnabled());
    // The same entry is prepared again: with the switch on it moves to the closing occasion and
    // gets its mode.
    PrepareDBBackupEntry(entry, false);
    EXPECT_EQ(entry.runOccasion, OccasionClosing);
    EXPECT_EQ(entry.runParams, QStringLiteral("QuenzorDBBackup"));
    // The tool reads the path from "autoBakup": the same section, whatever its spelling.
    EXPECT_EQ(ZUZAZazeve::ReadSettings(GetDataToolSettingsFile()).automatic.autoBackupFile,
              GetAutoBackupConfigPath());

    // The installation's own switch turns it off whatever the backup settings say.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                               QStringLiteral("KVAutoBakUp"), QStringLiteral("0")));
    // Enable=1 is still in the backup configuration; KVAutoBakUp=0 in the system configuration
    // outweighs it.
    EXPECT_FALSE(IsAutoBackupEnabled());
    // The old entry already stands at the closing occasion and would hide whether this call moves
    // it.
    entry = builtInEntry();
    PrepareDBBackupEntry(entry, false);
    EXPECT_EQ(entry.runOccasion, OccasionDataTool);
}

// Runs the real launch path, with a probe program copied to the place and name of the tool. The
// probe notes its runs in a ".calls" file beside itself, so the tests see whether it was started
// and with which parameters.
class DataToolLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frame code the tool is started for; the second test switches to another one to show
        // that nothing starts there.
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_ALLSubAppPathLst"),
                                                            QStringLiteral("\"\""));
        // The program folder takes part only with a start-up file of its own.
        ASSERT_TRUE(KVTest::writeFile(m_install.file(QStringLiteral("Startup/StartupConfig.xml")),
                                      "<startup/>"));
        m_tool = m_install.file(QStringLiteral("KVDataMgrTools"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(STARTUP_PROBE), m_tool));
    }
    void TearDown() override
    {
        // The bag belongs to the process, not to the installation, so the value would outlive this
        // test.
        KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("VOVI_ALLSubAppPathLst"));
    }
    // A tool that has not run has no such file, which reads as an empty list.
    QStringList calls() const { return KVTest::readLines(m_tool + QStringLiteral(".calls")); }

    KVTest::TempInstallation m_install{false};
    QString m_tool;
};

TEST_F(DataToolLaunch, ARestoreRequestStartsTheToolWhenThePortalCloses)
{
    RequestScope scope({.Kind = QStringLiteral("1")});
    // The earlier occasion runs first, to show that the request adds no start of the tool there:
    // two lines are expected in all.
    DoExcAppOnStartup(OccasionDeferredLoad);
    DoExcAppOnStartup(OccasionClosing);
    // The tool is a process of its own, so its notes arrive some time after the call returns.
    // qWaitFor keeps the event loop running while it looks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 2; }));
    // The probe separates the event from the parameters with a tab.
    EXPECT_EQ(calls().first(), QStringLiteral("start\tQuenzorDBRestore"));
}

TEST_F(DataToolLaunch, OtherFramesNeverStartTheTool)
{
    RequestScope scope({.Kind = QStringLiteral("4"), .ManualBackupPath = QStringLiteral("/m")});
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    // The request is a valid one, so only the frame code A02 can keep the tool from starting.
    DoExcAppOnStartup(OccasionClosing);
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    // Without a request or the automatic backup the built-in entry keeps an occasion nobody runs.
    {
        // Kind 9 is not one of the request kinds handled above. Both scopes use the same key, so
        // this request takes the place of the outer one.
        RequestScope none({.Kind = QStringLiteral("9")});
        DoExcAppOnStartup(OccasionClosing);
    }
    // Gives a wrongly started process time to leave its notes; checked at once, the list would be
    // empty in any case.
    QTest::qWait(200);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(GetDataToolSettingsFile()));
}

TEST(TransferToolCfg, EditionAndAgencyFacts)
{
    const struct
    {
        const char* edition;
        // The facts count only in some editions: "50" takes the mobile number and the count of 3
        // from them, while "900" is offered a count of 5 and still writes CompanyCount=0, without
        // an AgencyType line. "10" writes 1 without any facts.
        TAgencyFacts agency;
        const char* environment; // expected lines after Isqdk, "%1" the program folder
    } cases[] = {
        {"10", {}, "AgencyType=0\r\nRootPath=%1\r\nCompanyCount=1\r\n"},
        {"50",
         {.present = true, .mobile = QStringLiteral("13800000000"), .companyCount = 3},
         "AgencyType=1\r\nMobile=13800000000\r\nRootPath=%1\r\nCompanyCount=3\r\n"},
        {"100", {}, "AgencyType=2\r\nRootPath=%1\r\nCompanyCount=0\r\n"},
        {"900", {.present = true, .companyCount = 5}, "RootPath=%1\r\nCompanyCount=0\r\n"},
    };
    // Shared by the whole process; the two values are taken out again at the end.
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91110000X"));
    company->setStringParameter(QStringLiteral("QYMC"), QStringLiteral("测试公司"));
    for (const auto& c : cases) {
        KVTest::TempInstallation install(false);
        const QString tool = install.file(QStringLiteral("Trmv/trmv.exe"));
        const QString cfg = install.file(QStringLiteral("Trmv/trmvCfg.ini"));
        // The configuration lies beside the tool and takes its base name: trmv.exe gives
        // trmvCfg.ini.
        ASSERT_EQ(TransferCfgFile(tool), cfg);
        KVRuntime::SetAppVerTypeCode(QLatin1String(c.edition));
        // The lambda refers to the loop's current case. It is replaced on each turn and must be
        // cleared after the loop, or it would refer to a case that is no longer there.
        SetAgencyFactsProvider([&](const QString&) { return c.agency; });
        // A comma-separated list of which each pair becomes a line of its own: "A=1.0,B=2.1" gives
        // A=1.0 and B=2.1 under [Version].
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_UpdateProduct"),
                                                            QStringLiteral("A=1.0,B=2.1"));
        // Without the tool's file nothing is written.
        WriteTransferCfg(tool, false);
        // The configuration file's presence decides whether the tool is there; the call must not
        // create it.
        EXPECT_FALSE(QFileInfo::exists(cfg));

        ASSERT_TRUE(KVTest::writeFile(cfg, "[Version]\r\nOld=0.9\r\n"));
        WriteTransferCfg(tool, false);
        // The order matters, as the whole file is compared: the existing Old=0.9 stays, the new
        // versions follow it, and the [Environment] section comes last.
        const QString expected =
            QStringLiteral(
                "[Version]\r\nOld=0.9\r\nA=1.0\r\nB=2.1\r\n[Environment]\r\nIsqdk=0\r\n") +
            QString::fromUtf8(c.environment).arg(install.root()) +
            QStringLiteral("nsrsbh=91110000X\r\nqymc=测试公司\r\n");
        EXPECT_EQ(fileText(cfg), expected) << c.edition;
    }
    SetAgencyFactsProvider({});
    company->delParameter(QStringLiteral("QYSBH"));
    company->delParameter(QStringLiteral("QYMC"));
    KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("VOVI_UpdateProduct"));
}

TEST(RepairToolParams, SubApplicationsAndAStartWithoutCredentials)
{
    KVTest::TempInstallation install(false);
    SubApps::Clear();
    for (const char* code : {"01", "02"}) {
        TSubAppInfo info;
        info.code = QLatin1String(code);
        info.shortCode = QLatin1String(code);
        // The path ends with a slash because the database file's name is appended to it directly:
        // Apps/01/ and db.app give the key Apps/01/db.app.
        info.path = install.file(QStringLiteral("Apps/%1/").arg(QLatin1String(code)));
        info.userPath = install.file(QStringLiteral("User/%1/").arg(QLatin1String(code)));
        info.dbConfig = QStringLiteral("db.app");
        SubApps::RegisterSubApp(info);
    }
    // The taxpayer number in the tool's file is expected to come from this cookie.ini.
    ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("cookie.ini")), QStringLiteral("QYXX"),
                               QStringLiteral("QYSBH"), QStringLiteral("91110000X")));
    // The command line holds a password on purpose, so that its absence from the written file can
    // be checked below.
    SetCmdLineArguments(
        {QStringLiteral("CZY_DM=001;PWD=secret;PwdCrypted=1;"), QStringLiteral("LoginMode=2")});
    const QString tool = install.file(QStringLiteral("Repair/sub/repair.exe"));
    const QString file = RepairParamFile(tool);
    // Named after the tool and put in its folder: repair.exe gives repair_Param.ini.
    ASSERT_EQ(file, install.file(QStringLiteral("Repair/sub/repair_Param.ini")));
    // A sub-application of an earlier start no longer listed.
    ASSERT_TRUE(KVTest::writeFile(file, "[dbcList]\r\n/gone/db.app=/gone/\r\n"));

    WriteRepairDbParams(tool);
    const IniFile ini(file);
    const QString db01 = install.file(QStringLiteral("Apps/01/db.app"));
    // Compared as a whole list, so the leftover /gone entry has to be removed and not merely
    // joined by the new ones.
    EXPECT_EQ(ini.keys(QStringLiteral("dbcList")),
              (QStringList{db01, install.file(QStringLiteral("Apps/02/db.app"))}));
    // In dbcList the database file is the key and the application's user folder the value; the
    // SubApp section uses the same key for the short code.
    EXPECT_EQ(ini.readString(QStringLiteral("dbcList"), db01),
              install.file(QStringLiteral("User/01/")));
    EXPECT_EQ(ini.readString(QStringLiteral("SubApp"), db01), QStringLiteral("01"));
    EXPECT_EQ(ini.readString(QStringLiteral("KVPortal"), QStringLiteral("Path")), install.root());
    EXPECT_EQ(ini.readString(QStringLiteral("KVPortal"), QStringLiteral("Nsrsbh")),
              QStringLiteral("91110000X"));
    // The command line is stored encrypted, so it has to be decrypted before its content can be
    // judged.
    const auto line =
        DecryptString(ini.readString(QStringLiteral("KVPortal"), QStringLiteral("CmdParam")),
                      QByteArrayLiteral("hw35kq9!"), false);
    // Decryption can fail and give no value; the lines below dereference it, hence the assertion.
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->contains("CZY_DM=001")) << line->constData();
    EXPECT_TRUE(line->contains("LoginMode=2"));
    // Neither the password's value nor the name of its field may be passed on, while the operator
    // and the login mode still are.
    EXPECT_FALSE(line->contains("secret"));
    EXPECT_FALSE(line->contains("PWD"));
    EXPECT_FALSE(line->contains("HandOver"));
    // Arguments and sub-applications are process-wide and would reach the tests that follow.
    SetCmdLineArguments({});
    SubApps::Clear();
}

} // namespace
