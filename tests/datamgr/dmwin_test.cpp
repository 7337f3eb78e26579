// The progress ticker of long steps, the backup in the portable device's private area with the
// device's restore window, and the restore of an archive of the older configuration layout.
#include "oneclick_fixture.h"
#include "windowless_fixture.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMDeviceArea.h"
#include "datamgr/DMEngine.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMOtherMgr.h"
#include "datamgr/DMProgressTicker.h"
#include "datamgr/DMRecoverForm.h"
#include "platform/IniFile.h"
#include "startup/f_PortableDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <zip.h>

#include <thread>
#include <unistd.h>

namespace dmwin_test {
namespace {

using namespace OneClickTest;

// Backs the installation up into its backup folder: the one archive made, or empty when the
// backup failed or made another number of archives (the test has then failed).
QString backUpIntoItsFolder(const OneClickInstallation& install)
{
    QString error;
    EXPECT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), 0) << error.toStdString();
    const QStringList archives =
        QDir(install.backupFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    EXPECT_EQ(archives.size(), 1);
    return archives.size() == 1 ? install.backupFolder() + archives.first() : QString();
}

int tickerDots(const QString& hint)
{
    return int(hint.count(QChar(0xFF0E)));
}

TEST(ProgressTicker, PassesRiseByFiveAndCycleTheDots)
{
    DataMgr::TTickerSteps steps(QStringLiteral("正在恢复a.dat..."), 10, 95);
    QList<int> dots, positions;
    for (int pass = 0; pass < 9; ++pass) {
        steps.Next();
        dots << tickerDots(steps.Hint());
        positions << steps.Position();
    }
    EXPECT_EQ(dots, (QList<int>{1, 2, 3, 4, 5, 6, 6, 1, 2}));
    EXPECT_EQ(positions, (QList<int>{15, 20, 25, 30, 35, 40, 45, 50, 55}));
    EXPECT_TRUE(steps.Hint().startsWith(QStringLiteral("正在恢复a.dat...")));

    DataMgr::TTickerSteps nearEnd(QString(), 90, 95);
    nearEnd.Next();
    nearEnd.Next();
    EXPECT_EQ(nearEnd.Position(), 95);

    // After the check (10) and the programs (5) the first tick shows 30, and 85 on shows 100.
    DataMgr::TProgressTrack track;
    track.Advance(1, 1, 10, -1);
    track.Advance(1, 1, 5, -1);
    EXPECT_EQ(track.Advance(15, 95, 100, -1), 30);
    EXPECT_EQ(track.Advance(80, 95, 100, -1), 99);
    EXPECT_EQ(track.Advance(85, 95, 100, -1), 100);
}

TEST(ProgressTicker, ReportsReachTheMakingThreadAndNoneAfterTerminate)
{
    QList<int> positions;
    bool elsewhere = false;
    DataMgr::TAutoIncPosThread ticker(
        QStringLiteral("x"),
        [&](const QString&, int position, int) {
            positions << position;
            elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        },
        1, 10, 95);
    EXPECT_TRUE(QTest::qWaitFor([&] { return positions.size() >= 3; }));
    // Reports pile up while this thread handles no events; none of them may arrive later.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ticker.Terminate();
    const qsizetype seen = positions.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(positions.size(), seen);
    EXPECT_FALSE(elsewhere);
}

// The device software's library of the installation, as the process-wide device interface.
class DeviceLibrary
{
public:
    explicit DeviceLibrary(const OneClickInstallation& install)
        : m_area(install.file(QStringLiteral("Wanderbook/WNBDevice/SafeFile/"))),
          m_backups(install.file(QStringLiteral("devicebackups/")))
    {
        const QString folder = install.file(QStringLiteral("Wanderbook/"));
        QDir().mkpath(folder);
        EXPECT_TRUE(QFile::copy(KVTest::buildTree() +
                                    QStringLiteral("../outside/WNBAppSafeguard/WNBAppSafeguard.so"),
                                folder + QStringLiteral("WNBAppSafeguard.so")));
        ReplaceWNBExtInterface(
            std::make_unique<TWNBExtInterface>(TWNBLibraryPlaces{QString(), install.root()},
                                               std::make_unique<TMountedVolumes>(), nullptr));
        // On the device the tool's settings lie in the device's user data folder.
        EXPECT_TRUE(KVTest::writeFile(
            folder + QStringLiteral("WNBDevice/KVDataMgrTools.ini"),
            QStringLiteral("[Backup]\r\nBackupPath=%1\r\n").arg(m_backups).toUtf8()));
        DataMgr::ResetConfigMgr();
    }
    ~DeviceLibrary()
    {
        ReplaceWNBExtInterface(nullptr);
        DataMgr::ResetConfigMgr();
    }
    QString areaFile() const { return m_area + QLatin1String(DataMgr::DeviceBackupName); }
    // The backup folder of the settings the device keeps.
    QString backupFolder() const { return m_backups; }

private:
    QString m_area;
    QString m_backups;
};

TEST(DeviceArea, BackupGoesToThePrivateAreaAndTheDeviceWindowRestoresIt)
{
    OneClickInstallation install(true);
    DeviceLibrary device(install);
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(QString(), restartList, error, 0), -1);
    EXPECT_EQ(error, QStringLiteral("岚芯匣私密区里没有备份记录。"));

    // Databases are copied through SQLite (keyed pages differ byte for byte): their rows count.
    QMap<QString, QByteArray> before = install.snapshot();
    QMap<QString, int> rowsBefore;
    for (const QString& database : install.databases()) {
        rowsBefore.insert(database, DataMgrTest::ToolInstallation::rowCount(database));
        before.remove(database);
    }
    const QString archive = backUpIntoItsFolder(install);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(KVTest::readFile(device.areaFile()), KVTest::readFile(archive));
    // Only the device keeps the backup now.
    ASSERT_TRUE(QFile::remove(archive));
    for (const QString& file : install.restoredFiles())
        ASSERT_TRUE(rowsBefore.contains(file)
                        ? QFile::remove(file)
                        : KVTest::writeFile(file, "changed after the backup"));

    DataMgr::TfrmDataRecover recover;
    recover.SetPath(install.backupFolder());
    recover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recover));
    QCoreApplication::processEvents();
    EXPECT_EQ(recover.height(),
              DataMgr::TfrmDataRecover::FullHeight - DataMgr::TfrmDataRecover::OptionsHeight);
    EXPECT_TRUE(recover.grab().save(KVTest::outputFolder() + "datamgr_recover_device.png"));
    recover.ShowOptions(true);
    EXPECT_EQ(recover.height(), DataMgr::TfrmDataRecover::FullHeight);
    EXPECT_TRUE(recover.DeviceAreaOption()->isChecked());
    EXPECT_TRUE(recover.PackOption()->isVisible());
    EXPECT_TRUE(recover.grab().save(KVTest::outputFolder() + "datamgr_recover_device_options.png"));

    recover.ConfirmEdit()->setText(QLatin1String(DataMgr::ConfirmCode));
    {
        // From the computer's disk an archive must be checked; the folder has none now.
        KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
        recover.ComputerOption()->click();
        EXPECT_EQ(recover.Grid()->topLevelItemCount(), 0);
        recover.OkButton()->click();
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text, QStringLiteral("请选择要恢复的备份文件。"));
        recover.DeviceAreaOption()->click();
    }
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    recover.OkButton()->click();
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("数据恢复完成。"));
    EXPECT_EQ(recover.result(), QDialog::Accepted);
    QMap<QString, QByteArray> after = install.snapshot();
    for (const QString& database : install.databases()) {
        EXPECT_TRUE(QFile::exists(database)) << database.toStdString();
        EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(database), rowsBefore.value(database))
            << database.toStdString();
        after.remove(database);
    }
    EXPECT_EQ(after, before);
}

TEST(DeviceArea, TheDevicesRefusalAndAPcInstallation)
{
    {
        OneClickInstallation install(true);
        DeviceLibrary device(install);
        ASSERT_TRUE(KVTest::writeFile(install.file("Wanderbook/WNBFail_WNBAppDataBack"), ""));
        QString error;
        EXPECT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), -7);
        EXPECT_EQ(error, QStringLiteral("device refused"));
        EXPECT_FALSE(QFile::exists(device.areaFile()));
        // The settings came from the device's folder, and the device's software starts the
        // suite again after a restore.
        EXPECT_EQ(DataMgr::GetConfigMgr().GetBackupPath(), device.backupFolder());
        const QString starter = install.file("Wanderbook/Wanderbook");
        ASSERT_TRUE(KVTest::writeFile(starter, "#!/bin/sh\ntouch started\n"));
        ASSERT_TRUE(
            QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        DataMgr::RestartClosedApps(install.file("KVPortalnew") + " --company 1");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(install.file("Wanderbook/started")); }, 5000));
    }
    // On a PC nothing goes to a device, and an empty restore path finds no device.
    OneClickInstallation install;
    DeviceLibrary device(install);
    QString error;
    EXPECT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), 0);
    EXPECT_FALSE(QFile::exists(device.areaFile()));
    QString archive;
    EXPECT_EQ(DataMgr::ReadBackupFromDevice(archive, error), -1);
    EXPECT_EQ(error, QStringLiteral("请检查岚芯匣的连接状态。"));
}

TEST(OneClickRestoreProcesses, TheUsersOwnPortalIsEndedAndListedAnotherUsersStays)
{
    OneClickInstallation install;
    const QString archive = backUpIntoItsFolder(install);
    ASSERT_FALSE(archive.isEmpty());

    // The catalogue's portal and tool are copies of a program that waits.
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleeper.isEmpty());
    const QString portal = install.file("KVPortalnew");
    const QString tool = install.file("A1Tool");
    for (const QString& program : {portal, tool}) {
        ASSERT_TRUE(QFile::copy(sleeper, program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    }
    QProcess ownPortal, ownTool, foreignPortal;
    ownPortal.start(portal, {QStringLiteral("300")});
    ownTool.start(tool, {QStringLiteral("300")});
    ASSERT_TRUE(ownPortal.waitForStarted() && ownTool.waitForStarted());
    // Only an administrator can start a process of another user.
    const bool asAnotherUser = ::getuid() == 0;
    if (asAnotherUser) {
        ASSERT_TRUE(QFile::setPermissions(install.root(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
        foreignPortal.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(127);
        });
        foreignPortal.start(portal, {QStringLiteral("301")});
        ASSERT_TRUE(foreignPortal.waitForStarted());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return DataMgr::FindProcessIdByPath(portal) != 0; }));

    QString restartList, error;
    ASSERT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), 0)
        << error.toStdString();
    EXPECT_EQ(restartList, portal + QStringLiteral(" 300"));
    EXPECT_TRUE(ownPortal.waitForFinished(5000));
    EXPECT_TRUE(ownTool.waitForFinished(5000));
    if (asAnotherUser) {
        // A process that was ended has no program any more, even before it is reaped.
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(foreignPortal.processId()))
                      .canonicalFilePath(),
                  portal);
        foreignPortal.kill();
        foreignPortal.waitForFinished();
    }
}

// Replaces the archive's manifest version (the older layout keeps its files where the current
// one does; only where they go back differs).
bool markAsOlderLayout(const QString& archive)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), 0, &code);
    if (!zip)
        return false;
    zip_stat_t stat;
    QByteArray manifest;
    if (zip_stat(zip, "File.xml", 0, &stat) == 0) {
        manifest.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen(zip, "File.xml", 0);
        zip_fread(file, manifest.data(), stat.size);
        zip_fclose(file);
    }
    const bool found = manifest.contains("version=\"1.1\"");
    manifest.replace("version=\"1.1\"", "version=\"1.0\"");
    // The buffer is read when the archive is closed, below.
    zip_source_t* source =
        zip_source_buffer(zip, manifest.constData(), zip_uint64_t(manifest.size()), 0);
    const bool added = zip_file_add(zip, "File.xml", source, ZIP_FL_OVERWRITE) >= 0;
    return zip_close(zip) == 0 && found && added;
}

TEST(OlderLayoutRestore, CryptSectionsAreMergedAndTheUserFoldersFilesStay)
{
    OneClickInstallation install;
    const QString archive = backUpIntoItsFolder(install);
    ASSERT_FALSE(archive.isEmpty());
    ASSERT_TRUE(markAsOlderLayout(archive));

    const QString installConfig = install.file("AppComs/Main/UserConfig.ini");
    const QString userConfig = install.file("User/Main/AppComs/Main/UserConfig.ini");
    const QString subConfig = install.file("User/Main/A1/UserConfig.ini");
    ASSERT_TRUE(KVTest::writeFile(installConfig, "[Crypt]\r\nKey=old\r\n[Other]\r\nKeep=1\r\n"));
    ASSERT_TRUE(KVTest::writeFile(userConfig, "[Crypt]\r\nKey=later\r\n"));
    ASSERT_TRUE(KVTest::writeFile(subConfig, "[Crypt]\r\nKey=changed\r\n[Login]\r\nUser=x\r\n"));
    ASSERT_TRUE(KVTest::writeFile(install.file("CA/root.cer"), "changed"));

    QString restartList, error;
    ASSERT_EQ(DataMgr::RecoverFromBackupFile(archive, restartList, error, 0), 0)
        << error.toStdString();
    const auto value = [](const QString& file, const char* section, const char* key) {
        return IniFile::read(file, QLatin1String(section), QLatin1String(key));
    };
    EXPECT_EQ(value(installConfig, "Crypt", "Key"), QStringLiteral("main"));
    EXPECT_EQ(value(installConfig, "Other", "Keep"), QStringLiteral("1"));
    EXPECT_EQ(value(subConfig, "Crypt", "Key"), QStringLiteral("a1"));
    EXPECT_EQ(value(subConfig, "Login", "User"), QStringLiteral("x"));
    EXPECT_EQ(value(userConfig, "Crypt", "Key"), QStringLiteral("later"));
    EXPECT_EQ(KVTest::readFile(install.file("CA/root.cer")), "certificate");
}

} // namespace
} // namespace dmwin_test
