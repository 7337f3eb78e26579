// A windowless backup killed while it writes its archive or before the archive is flushed, a
// plain automatic backup killed while it fills its dated folder, an automatic backup killed
// before the record of its archive is written, and a run killed in the instant
// it made the lock of its work record: the next start of the tool or of the portal removes what
// they left, and leaves the archives and folders of earlier backups whole (a folder kept out of a
// record it shared too) and the locks of live runs alone.
#include "restore_safety_support.h"
#include "windowless_fixture.h"

#include "datamgr/DMManager.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "platform/IniFile.h"
#include "runtime/KVStagedReplace.h"
#include "settings/f_DBAutobakUpCfg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace crash_backup_test {
namespace {

using namespace RestoreSafetyTest;

// Whether `unzip -t` finds every entry of the archive whole.
bool unzipFindsWhole(const QString& archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    return unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit &&
           unzip.exitCode() == 0;
}

TEST(KilledBackup, TheNextStartRemovesItsPartialArchiveAndEarlierArchivesStayWhole)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString manual = install.drive(QStringLiteral("Quenzor/DataBackup/Manual/"));
    const QStringList backup{QStringLiteral("QuenzorDBBackupManual")};
    const ToolRun first = install.tool(backup);
    ASSERT_EQ(first.exitCode, DataMgr::ExitDone) << first.err.toStdString();
    QStringList earlier = FilesBelow(manual, {QStringLiteral("Backup_*.dat")});
    ASSERT_EQ(earlier.size(), 1);

    // Killed (SIGKILL) with its entries written and the archive's directory still to come, or
    // with the archive written whole but not yet flushed: no archive is under its name yet.
    const auto killBackup = [&](const char* point) {
        SCOPED_TRACE(point);
        QProcessEnvironment crash;
        crash.insert(QStringLiteral("KV_CRASH_AT"), QLatin1String(point));
        const ToolRun killed = install.tool(backup, crash);
        ASSERT_TRUE(killed.killed) << "the archive was not written: " << killed.err.toStdString();
        ASSERT_EQ(FilesBelow(manual, {QStringLiteral("*.~zip")}).size(), 1);
        ASSERT_EQ(FilesBelow(manual, {QStringLiteral("Backup_*.dat")}), earlier);
    };
    const auto leftOfRuns = [&] {
        return (FilesBelow(manual, {QStringLiteral("*.~zip")}) +
                FilesBelow(install.file(QStringLiteral("RunState")), {QStringLiteral("*")}) +
                FilesBelow(install.file(QStringLiteral("tmp")), {QStringLiteral("*")}))
            .join(u' ')
            .toStdString();
    };
    for (const char* point : {"archive-entries", "archive-written"}) {
        ASSERT_NO_FATAL_FAILURE(killBackup(point));
        // The person backs up again, a second later at least: an archive named in the same
        // second as the killed one would take its partial file's name and so remove it itself.
        const qint64 killedAt = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > killedAt; }, 5000));
        const ToolRun next = install.tool(backup);
        EXPECT_EQ(next.exitCode, DataMgr::ExitDone) << next.err.toStdString();
        EXPECT_EQ(leftOfRuns(), "") << point;
        earlier = FilesBelow(manual, {QStringLiteral("Backup_*.dat")});
    }
    // Killed again; the portal's start removes what it left just as well.
    ASSERT_NO_FATAL_FAILURE(killBackup("archive-written"));
    QProcess portal;
    portal.start(install.file(QStringLiteral("KVPortalnew")), {QStringLiteral("FrameCode=A01")});
    EXPECT_TRUE(KVTest::waitWhileRunning(
        portal, [&] { return leftOfRuns().empty(); }, 120000))
        << leftOfRuns();
    portal.terminate();
    if (!portal.waitForFinished(15000))
        portal.kill();
    portal.waitForFinished();

    const QStringList archives = FilesBelow(manual, {QStringLiteral("Backup_*.dat")});
    for (const QString& name : earlier)
        EXPECT_TRUE(archives.contains(name)) << name.toStdString();
    for (const QString& name : archives)
        EXPECT_TRUE(unzipFindsWhole(manual + name)) << name.toStdString();
}

// The plain automatic backup (no settings of its own) writes one backup file per database into
// a dated folder of the day. Killed with only some of them whole, or while it writes the first,
// it leaves a folder that cannot restore the installation: the next start removes it; so it
// does a whole folder whose record was not written yet, which no restore would offer. A folder
// whose backup ran to its end stays, with every file as it was.
TEST(KilledAutomaticBackup, TheNextStartRemovesItsDatedFolderAndKeepsWholeOnes)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QStringList backup{QStringLiteral("QuenzorDBBackup")};
    const ToolRun whole = install.tool(backup);
    ASSERT_EQ(whole.exitCode, DataMgr::ExitDone) << whole.err.toStdString();
    // On the largest fixed disk: on this one, below the home of the test.
    const QDir dataBackup(AutoBackupConfig::GetDefaultBackupDrive() +
                          QStringLiteral("Quenzor/DataBackup"));
    const auto datedFolders = [&] {
        return dataBackup.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).join(u' ');
    };
    const QString kept = datedFolders();
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_FALSE(kept.contains(u' '));
    const auto contents = [&](const QString& folder) {
        QStringList lines;
        for (const QString& name : FilesBelow(dataBackup.filePath(folder), {QStringLiteral("*")}))
            lines << name + u' ' +
                         QString::number(
                             QFileInfo(dataBackup.filePath(folder + u'/' + name)).size());
        lines.sort();
        return lines.join(u'\n').toStdString();
    };
    const std::string keptContents = contents(kept);
    ASSERT_GE(FilesBelow(dataBackup.filePath(kept), {QStringLiteral("*.dat")}).size(), 2)
        << "one backup file per database: " << keptContents;

    for (const char* point :
         {"archive-placed", "archive-entries", "archive-written", "backup-before-record"}) {
        SCOPED_TRACE(point);
        QProcessEnvironment crash;
        crash.insert(QStringLiteral("KV_CRASH_AT"), QLatin1String(point));
        ASSERT_TRUE(install.tool(backup, crash).killed);
        ASSERT_NE(datedFolders().toStdString(), kept.toStdString())
            << "the killed run made its folder of the day";
        // The next start, by whatever it was started for.
        EXPECT_EQ(install.tool({QStringLiteral("--wrong")}).exitCode, DataMgr::ExitBadCommandLine);
        EXPECT_EQ(datedFolders().toStdString(), kept.toStdString());
        EXPECT_EQ(contents(kept), keptContents);
    }
}

// The automatic backup with settings of its own writes one archive into the folder they name.
// Killed once the archive is whole but before its record is written, it leaves an archive that
// no restore offers and no clean-up removes: the next start removes it, as it does the dated
// folder of the plain automatic backup. An archive whose backup ran to its end stays whole.
TEST(KilledAutomaticBackup, TheNextStartRemovesAnArchiveWhoseRecordWasNotWritten)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString folder = install.file(QStringLiteral("archives/"));
    TAutoBakUpParam settings(install.file(QStringLiteral("AutoBakUp.cfg")), false);
    settings.Enable = true;
    settings.HintWhenBak = settings.HintWhenBakEnd = false;
    settings.BackupPath = folder;
    ASSERT_TRUE(settings.SaveToFile());
    ASSERT_TRUE(IniFile::write(ZUZAZazeve::SettingsFile(install.root()),
                               QStringLiteral("autoBakup"), QStringLiteral("AutoBakUPFile"),
                               settings.FileName()));
    const QStringList backup{QStringLiteral("QuenzorDBBackup")};
    const ToolRun first = install.tool(backup);
    ASSERT_EQ(first.exitCode, DataMgr::ExitDone) << first.err.toStdString();
    const QStringList whole = FilesBelow(folder, {QStringLiteral("Backup_*.dat")});
    ASSERT_EQ(whole.size(), 1);

    // A second later at least, so that the killed run's archive has a name of its own.
    const qint64 firstAt = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > firstAt; }, 5000));
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KV_CRASH_AT"), QStringLiteral("backup-before-record"));
    ASSERT_TRUE(install.tool(backup, crash).killed);
    ASSERT_EQ(FilesBelow(folder, {QStringLiteral("Backup_*.dat")}).size(), 2);

    EXPECT_EQ(install.tool({QStringLiteral("--wrong")}).exitCode, DataMgr::ExitBadCommandLine);
    EXPECT_EQ(FilesBelow(folder, {QStringLiteral("Backup_*.dat")}).join(u' ').toStdString(),
              whole.first().toStdString());
    EXPECT_TRUE(unzipFindsWhole(folder + whole.first()));
}

// Run in a child process by the test below: records the two folders named last on the command
// line in one record, keeps the first as whole work and is killed with the second unreleased.
TEST(WorkRecordChild, DISABLED_KeepsTheFirstAndIsKilled)
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString kept = arguments.value(arguments.size() - 2);
    const QString left = arguments.constLast();
    KVRuntime::RecordWorkFolders({kept, left});
    ASSERT_TRUE(QDir().mkpath(kept) && QDir().mkpath(left));
    ASSERT_TRUE(KVTest::writeFile(kept + QStringLiteral("/whole.dat"), "whole"));
    ASSERT_TRUE(KVRuntime::KeepWorkFolder(kept));
    ::raise(SIGKILL);
}

// A folder kept as whole work leaves the record it shared with another: the next start after
// the run was killed removes the other only.
TEST(KilledBackup, AFolderKeptOutOfASharedRecordOutlivesTheNextStart)
{
    DataMgrTest::ToolInstallation install;
    const QString kept = install.file(QStringLiteral("backups/kept"));
    const QString left = install.file(QStringLiteral("tmp/left"));
    EXPECT_EQ(
        KVTest::runTestInChild(QStringLiteral("WorkRecordChild.DISABLED_KeepsTheFirstAndIsKilled"),
                               {kept, left}),
        -1);
    ASSERT_TRUE(QFileInfo(left).isDir());
    EXPECT_EQ(RunTool({QStringLiteral("--wrong")}).exitCode, DataMgr::ExitBadCommandLine);
    EXPECT_EQ(KVTest::readFile(kept + QStringLiteral("/whole.dat")), QByteArray("whole"));
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(FilesBelow(install.file(QStringLiteral("RunState")), {QStringLiteral("*")})
                  .join(u' ')
                  .toStdString(),
              "");
}

TEST(KilledBackup, LocksOfRunsThatEndedGoAndLocksOfLiveRunsStay)
{
    DataMgrTest::ToolInstallation install;
    // A database to back up: a run with nothing to back up records no work.
    install.createDatabase(install.databases().first(), 1);
    const QString state = install.file(QStringLiteral("RunState/"));
    // Killed in the instant it made the lock of its first work record, before the record.
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KV_CRASH_AT"), QStringLiteral("work-lock"));
    ASSERT_TRUE(RunTool({QStringLiteral("QuenzorDBBackup")}, crash).killed);
    ASSERT_EQ(FilesBelow(state, {QStringLiteral("*")}).filter(QStringLiteral(".work.lock")).size(),
              1);
    // One killed before it wrote its process id into the lock, a minute ago.
    const QString unwritten = state + QStringLiteral("unwritten.journal.lock");
    QFile empty(unwritten);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    ASSERT_TRUE(empty.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    empty.close();
    // A journal a live run is about to write, and a lock made just now, whose maker may be
    // about to hold it.
    QLockFile live(state + QStringLiteral("live.journal.lock"));
    live.setStaleLockTime(0);
    ASSERT_TRUE(live.tryLock(0));
    ASSERT_TRUE(KVTest::writeFile(state + QStringLiteral("young.work.lock"), {}));

    const ToolRun next = RunTool({QStringLiteral("--wrong")});
    EXPECT_EQ(next.exitCode, DataMgr::ExitBadCommandLine);
    QStringList left = FilesBelow(state, {QStringLiteral("*")});
    left.sort();
    EXPECT_EQ(left.join(u' ').toStdString(), "live.journal.lock young.work.lock");
}

} // namespace
} // namespace crash_backup_test
