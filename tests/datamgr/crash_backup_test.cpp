// A windowless backup killed while it writes its archive, and a run killed in the instant it
// made the lock of its work record: the next start of the tool or of the portal removes what
// they left, and leaves the archives of earlier backups whole and the locks of live runs alone.
#include "restore_safety_support.h"
#include "windowless_fixture.h"

#include "datamgr/DMManager.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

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
    const QStringList earlier = FilesBelow(manual, {QStringLiteral("Backup_*.dat")});
    ASSERT_EQ(earlier.size(), 1);

    // Killed (SIGKILL) with its entries written and the archive's directory still to come.
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KV_CRASH_AT"), QStringLiteral("archive-entries"));
    const auto killBackup = [&] {
        const ToolRun killed = install.tool(backup, crash);
        ASSERT_TRUE(killed.killed) << "the archive was not written: " << killed.err.toStdString();
        ASSERT_EQ(FilesBelow(manual, {QStringLiteral("*.~zip")}).size(), 1);
    };
    const auto leftOfRuns = [&] {
        return (FilesBelow(manual, {QStringLiteral("*.~zip")}) +
                FilesBelow(install.file(QStringLiteral("RunState")), {QStringLiteral("*")}) +
                FilesBelow(install.file(QStringLiteral("tmp")), {QStringLiteral("*")}))
            .join(u' ')
            .toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(killBackup());
    // The person backs up again, a second later at least: an archive named in the same second
    // as the killed one would take its partial file's name and so remove it itself.
    const qint64 killedAt = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > killedAt; }, 5000));
    const ToolRun next = install.tool(backup);
    EXPECT_EQ(next.exitCode, DataMgr::ExitDone) << next.err.toStdString();
    EXPECT_EQ(leftOfRuns(), "");
    // Killed again; the portal's start removes what it left just as well.
    ASSERT_NO_FATAL_FAILURE(killBackup());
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
