/*
 * Checks the upkeep done at the start and close of the program: clearing temporary folders,
 * keeping former taxpayer ids, the automatic backup and the version mark of a sub-application.
 * Whether the program is alone can only be tested between processes, so those cases start a
 * waiting peer, try the clearing, end the peer and, where the result should change, try again. The
 * backup cases write the switches to the configuration files first, because the separate process
 * they start has to read them from there. Cases that register a sub-application clear the global
 * registry at their end.
 */
#include "autologin_fixture.h"
#include "company/f_AgencyMgr.h"
#include "startup/f_PortableDevice.h"

#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_InstancePresence.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {

// Adds the backup helpers to the portal fixture, whose temporary installation supplies the
// configuration and log files they use.
class ExitUpkeep : public PortalFixture
{
protected:
    // Both settings are needed: the system configuration permits the backup with mode 1, and the
    // user configuration then has to hold 1 as well.
    static void switchOnAutomaticBackup()
    {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                                   QStringLiteral("UseAutoBackupLocalDB"), QStringLiteral("1")));
        ASSERT_TRUE(IniFile::write(KVRuntime::GetUserConfigFile(), QStringLiteral("DBBackup"),
                                   QStringLiteral("AutoDBBackup"), QStringLiteral("1")));
    }

    // The automatic backup runs once per run of the program, so each case runs it in a run of
    // its own, which calls it twice at its end; answers the failures that run logged.
    static QStringList failuresOfARun(const char* dataKept)
    {
        QProcess run;
        run.start(peer(), {QStringLiteral("autobackup"), QLatin1String(dataKept)});
        // The limit of 30 seconds makes a hanging process fail the test instead of blocking the
        // whole suite.
        EXPECT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0);
        // The log is read only after the process has ended, so its entries are complete. The
        // filter keeps just the lines that carry the backup's prefix.
        return KVTest::readLines(KVRuntime::FrameworkLogFile())
            .filter(QStringLiteral("AutoBackupLocalDB: "));
    }
};

// Built on each call and not held in a constant, because the root is that of the installation in
// use at the time.
QStringList appTempDirs()
{
    const QString root = KVPaths::installRoot();
    return {root + QStringLiteral("KVPortalTemp"), root + QStringLiteral("HZYTTemp"),
            root + QStringLiteral("task_temp")};
}

// Lies on the drive folder and not below the installation root, so several installations use the
// same one. That is why it needs a stricter rule than the folders above.
QString sharedTempDir()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/HZYTTemp");
}

QStringList allTempDirs()
{
    return appTempDirs() + QStringList{sharedTempDir()};
}

// The file sits in a subfolder, so clearing has to remove a whole tree; deleting empty folders
// alone would not pass.
void makeTempDirs()
{
    for (const QString& folder : allTempDirs())
        ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("/work/file.tmp"), "x"));
}

bool allExist(const QStringList& folders)
{
    return std::all_of(folders.begin(), folders.end(),
                       [](const QString& f) { return QDir(f).exists(); });
}

// The first number is padded to two digits and the third to three, while the middle one stays as
// it is: 1.2.34 becomes V01.2.034. A leading v in either case is accepted. Too few or too many
// parts, a sign, letters or a third number above three digits give an empty text.
TEST(VersionNormalisation, ThreeNumbersPaddedOtherFormsEmpty)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.34", "V01.2.034"},
        {"v1.2.34", "V01.2.034"},
        {"V10.0.999", "V10.0.999"},
        {"1.2", ""},
        {"1.2.3.4", ""},
        {"1.2.1000", ""},
        {"1.-2.3", ""},
        {"1.x.3", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(NormaliseVersion(QString::fromLatin1(input)), QLatin1String(expected)) << input;
}

// The peer runs in the same installation, so nothing may be removed, not even the shared folder.
// The second call uses the same presence object and succeeds, which shows that being alone is
// judged at each call and not once at construction.
TEST_F(ExitUpkeep, SecondStartOfARunningInstallationLeavesItsTemporaryFoldersAlone)
{
    makeTempDirs();
    TInstancePresence presence;
    QProcess running;
    startWaitingPeer(running, {QStringLiteral("presence")});
    EXPECT_FALSE(ClearTempDirsWhenAlone(presence));
    EXPECT_TRUE(allExist(allTempDirs()));
    endWaitingPeer(running);

    EXPECT_TRUE(ClearTempDirsWhenAlone(presence));
    for (const QString& folder : allTempDirs())
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
}

// The peer gets its own home folder and thus counts as another installation. The call still
// returns true, as the program is alone in its own installation, but the shared folder must stay
// because the peer may be using it.
TEST_F(ExitUpkeep, AnotherInstallationRunningKeepsOnlyTheSharedFolders)
{
    makeTempDirs();
    TInstancePresence presence;
    // Declared before the process object, so that it is destroyed after it and the peer's home
    // outlasts the peer.
    QTemporaryDir other;
    QProcess running;
    // Starts from the full system environment, since setting an environment on a process replaces
    // the inherited one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVPORTAL_HOME"), other.path());
    running.setProcessEnvironment(env);
    startWaitingPeer(running, {QStringLiteral("presence")});
    EXPECT_TRUE(ClearTempDirsWhenAlone(presence));
    for (const QString& folder : appTempDirs())
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_TRUE(QDir(sharedTempDir()).exists());
    endWaitingPeer(running);
}

// Unlike the clearing at the start, this one leaves the shared folder in place even when no other
// instance runs.
TEST_F(ExitUpkeep, TheCloseClearsTheProgramsFoldersOnlyWhenAloneAndNeverTheSharedOnes)
{
    makeTempDirs();
    TInstancePresence presence;
    QProcess running;
    startWaitingPeer(running, {QStringLiteral("presence")});
    EXPECT_FALSE(ClearAppTempDirsWhenAlone(presence));
    EXPECT_TRUE(allExist(allTempDirs()));
    endWaitingPeer(running);

    EXPECT_TRUE(ClearAppTempDirsWhenAlone(presence));
    for (const QString& folder : appTempDirs())
        EXPECT_FALSE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_TRUE(QDir(sharedTempDir()).exists());
}

// The former id is the key and the current id the value, so the file leads from old to new:
// 330100OLD0001=91330100MA2NEW001X. The list also holds an empty id and one for which the lookup
// returns an empty text; the key count of 1 shows that neither leaves an entry.
TEST_F(ExitUpkeep, FormerTaxpayerIdsAreKeptForTheDevice)
{
    const QString file = m_install.file(QStringLiteral("user/device/HZXX.ini"));
    const QHash<QString, QString> former{
        {QStringLiteral("91330100MA2NEW001X"), QStringLiteral("330100OLD0001")}};
    SaveOldNsrsbhList(
        file,
        {QStringLiteral("91330100MA2NEW001X"), QString(), QStringLiteral("91330100MA2NOCHANGE")},
        [&former](const QString& id) { return former.value(id); });
    const IniFile ini(file);
    EXPECT_EQ(ini.readString(QStringLiteral("HXQYXX"), QStringLiteral("330100OLD0001")),
              QStringLiteral("91330100MA2NEW001X"));
    EXPECT_EQ(ini.keys(QStringLiteral("HXQYXX")).size(), 1);

    // The enterprise edition keeps the current company's.
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                      QStringLiteral("91330100MA2NEW001X"));
    EXPECT_EQ(DeviceTaxpayerIds(), QStringList{QStringLiteral("91330100MA2NEW001X")});
    // Removes the id again, so that the company information shared by the process does not carry
    // it into later tests.
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
}

// The process calls the backup twice, so a single logged failure proves that a failed attempt also
// uses up the one run allowed.
TEST_F(ExitUpkeep, ABackupThatCannotRunIsLoggedOncePerRun)
{
    switchOnAutomaticBackup();
    // These two conditions are checked first, so that a missing log entry cannot come from a
    // switch left off or from the device path.
    ASSERT_TRUE(IsAutoBackupLocalDBOn());
    ASSERT_FALSE(IsRunningFromDevice());
    // The test installation has no modules library.
    const QStringList failures = failuresOfARun("local");
    ASSERT_EQ(failures.size(), 1) << "the backup runs once per run";
    EXPECT_TRUE(failures[0].contains(QStringLiteral("modules library")))
        << failures[0].toStdString();
}

// With the data kept on the device the backup takes the other route even though the switches are
// the same as in the local case.
TEST_F(ExitUpkeep, DataKeptOnTheDeviceIsBackedUpByTheDataToolNotTheModulesLibrary)
{
    switchOnAutomaticBackup();
    // The test installation has neither the data manager tool nor the modules library: the
    // failure names the one the backup went to.
    const QStringList failures = failuresOfARun("device");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("数据管理工具"))) << failures[0].toStdString();
    EXPECT_FALSE(failures[0].contains(QStringLiteral("modules library")))
        << failures[0].toStdString();
}

// Mode 1 needs a stored 1. Mode 2 is on when the key holds 1 or is merely present with an empty
// value, but off when the key is missing. Mode 0 is off whatever the user stored.
TEST_F(ExitUpkeep, AutomaticBackupSwitchReadsBothModes)
{
    struct Case
    {
        const char* use;
        const char* stored; // nullptr: key missing
        bool on;
    };
    const Case cases[] = {{"1", "1", true},      {"1", "", false},  {"2", "", true},
                          {"2", nullptr, false}, {"0", "1", false}, {"2", "1", true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                                   QStringLiteral("UseAutoBackupLocalDB"), QLatin1String(c.use)));
        IniFile user(KVRuntime::GetUserConfigFile());
        if (c.stored) {
            EXPECT_TRUE(user.writeString(QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackup"),
                                         QLatin1String(c.stored)));
        } else {
            // The key must really go, since the case before may have left one and an empty value
            // would count as on in mode 2.
            user.deleteKey(QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackup"));
        }
        // Saved before the check, because the switch is read from the file and not from this
        // object.
        ASSERT_TRUE(user.save());
        EXPECT_EQ(IsAutoBackupLocalDBOn(), c.on) << c.use << "/" << (c.stored ? c.stored : "-");
    }
}

// The switch of a sub-application is read from the user configuration its settings page writes.
TEST_F(ExitUpkeep, AutomaticBackupSwitchIsReadWhereTheSettingsWriteIt)
{
    const QString app = m_install.file(QStringLiteral("apps/tax/"));
    ASSERT_TRUE(KVTest::writeFile(app + QStringLiteral("Sys.ini"),
                                  "[individuation]\r\nUseAutoBackupLocalDB=1\r\n"));
    TSubAppInfo info;
    info.code = QStringLiteral("07010100010000");
    info.path = app;
    info.userPath = m_install.file(QStringLiteral("user/"));
    info.rootPath = QStringLiteral("apps\\tax\\");
    info.sysConfigFile = QStringLiteral("Sys.ini");
    info.userConfigFile = QStringLiteral("UserConfig.ini");
    SubApps::RegisterSubApp(info);
    // Sys.ini already permits the backup, but the user has stored nothing yet, so the switch is
    // still off.
    EXPECT_FALSE(IsAutoBackupLocalDBOn());
    ASSERT_TRUE(SubApps::SetSubAppUserConfigParam(info.code, QStringLiteral("DBBackup"),
                                                  QStringLiteral("AutoDBBackup"),
                                                  QStringLiteral("1")));
    EXPECT_TRUE(IsAutoBackupLocalDBOn());
    SubApps::Clear();
}

// The mark follows the registered version 2.1.5 only upwards: a missing one is written, 2.1.4 is
// raised, and the newer 2.1.6 is left alone.
TEST_F(ExitUpkeep, VersionMarkRaisedOnlyWhenOlderOrMissing)
{
    const QString app = m_install.file(QStringLiteral("apps/tax/"));
    ASSERT_TRUE(
        KVTest::writeFile(app + QStringLiteral("Sys.ini"), "[individuation]\r\nCheckEnv=1\r\n"));
    TSubAppInfo info;
    info.code = QStringLiteral("07010100010000");
    info.version = QStringLiteral("2.1.5");
    info.path = app;
    info.userPath = app + QStringLiteral("user/");
    info.sysConfigFile = QStringLiteral("Sys.ini");
    SubApps::RegisterSubApp(info);
    const QString userConfig = info.userPath + QStringLiteral("UserConfig.ini");
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "2.1.5"}, {"2.1.4", "2.1.5"}, {"2.1.6", "2.1.6"}};
    for (const auto& [stored, expected] : cases) {
        // Each case starts without the file, so the mark written by the one before cannot decide
        // the result.
        QFile::remove(userConfig);
        if (stored) {
            ASSERT_TRUE(IniFile::write(userConfig, QStringLiteral("upgradeinfo"),
                                       QStringLiteral("Version"), QLatin1String(stored)));
        }
        WriteSubAppVerInfo();
        EXPECT_EQ(
            IniFile::read(userConfig, QStringLiteral("upgradeinfo"), QStringLiteral("Version")),
            QLatin1String(expected));
    }
    SubApps::Clear();
}

} // namespace
