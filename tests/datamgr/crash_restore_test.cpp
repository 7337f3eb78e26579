// A restore killed at each of its steps: the next start of the tool finishes or undoes it, so
// that every database holds wholly its old or wholly its restored contents, read back through
// SQLCipher, and nothing of the run is left. And the failures of the command line, each with
// its exit code and its cause on stderr.
#include "oneclick_fixture.h"
#include "restore_safety_support.h"
#include "windowless_fixture.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMProcessHelpers.h"
#include "platform/IniFile.h"
#include "runtime/KVStagedReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace crash_restore_test {
namespace {

using namespace DataMgrTest;
using namespace RestoreSafetyTest;

class CrashedRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The backup holds 10, 20 and 30 rows; the live databases then grow to 15, 25, 35.
        int rows = 10;
        for (const QString& db : m_install.databases()) {
            ToolInstallation::createDatabase(db, rows);
            rows += 10;
        }
        ASSERT_EQ(RunTool({QStringLiteral("QuenzorDBBackup")}).exitCode, DataMgr::ExitDone);
        for (const QString& db : m_install.databases()) {
            ToolInstallation::addRows(db, 5);
            ASSERT_TRUE(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
            m_live.insert(db, KVTest::readFile(db));
        }
    }

    // The live databases as they were before the restore, readable by their owner alone.
    void putLiveBack()
    {
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            ASSERT_TRUE(KVTest::writeFile(it.key(), it.value()));
            ASSERT_EQ(::chmod(QFile::encodeName(it.key()).constData(), 0600), 0);
        }
    }

    QList<int> rowCounts() const
    {
        QList<int> counts;
        for (const QString& db : m_install.databases())
            counts << ToolInstallation::rowCount(db);
        return counts;
    }

    // What a run leaves behind: staged and safety copies, stage folders, journals, records of
    // work folders and work folders.
    QStringList leftovers() const
    {
        return FilesBelow(m_install.file(QStringLiteral("Data")),
                          {QStringLiteral("*.~new"), QStringLiteral("*.~safe"),
                           QStringLiteral(".~restore*")}) +
               FilesBelow(m_install.file(QStringLiteral("RunState")), {QStringLiteral("*")}) +
               FilesBelow(m_install.file(QStringLiteral("tmp")), {QStringLiteral("*")});
    }

    ToolInstallation m_install;
    QMap<QString, QByteArray> m_live;
};

const QList<int> OldRows{15, 25, 35};
const QList<int> RestoredRows{10, 20, 30};

TEST_F(CrashedRestore, EveryKillPointEndsWhollyOldOrWhollyRestoredAfterTheNextStart)
{
    // Steps of the restore: databases unpacked and checked; each staged copy laid beside its
    // database; the journal written; each live file moved aside and each copy put in place;
    // the restore committed.
    const struct
    {
        const char* step;
        const QList<int>& expected;
        const char* said;
    } points[] = {
        {"unpacked", OldRows, "临时目录"}, {"staged-1", OldRows, "已撤销"},
        {"staged-3", OldRows, "已撤销"},   {"journal", OldRows, "已撤销"},
        {"aside-1", OldRows, "已撤销"},    {"placed-1", OldRows, "已撤销"},
        {"aside-2", OldRows, "已撤销"},    {"placed-2", OldRows, "已撤销"},
        {"placed-3", OldRows, "已撤销"},   {"committed", RestoredRows, "已完成恢复"},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.step);
        putLiveBack();
        QProcessEnvironment crash;
        crash.insert(QStringLiteral("KV_CRASH_AT"), QLatin1String(point.step));
        const ToolRun killed = RunTool({QStringLiteral("QuenzorDBRestore")}, crash);
        ASSERT_TRUE(killed.killed) << "the step was not reached: " << killed.err.toStdString();

        // Any next start, even one whose command line is wrong, recovers first and says so.
        const ToolRun next = RunTool({QStringLiteral("--wrong")});
        EXPECT_EQ(next.exitCode, DataMgr::ExitBadCommandLine);
        EXPECT_TRUE(next.err.contains(QString::fromUtf8(point.said))) << next.err.toStdString();
        EXPECT_EQ(rowCounts(), point.expected);
        for (const QString& db : m_install.databases())
            EXPECT_EQ(FileMode(db), 0600u) << db.toStdString();
        EXPECT_EQ(leftovers().join(u' ').toStdString(), "");
    }

    // The portal's start finishes or undoes an interrupted restore just as well.
    putLiveBack();
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KV_CRASH_AT"), QStringLiteral("placed-2"));
    ASSERT_TRUE(RunTool({QStringLiteral("QuenzorDBRestore")}, crash).killed);
    // The portal starts only in an installation that holds its programs.
    ASSERT_TRUE(KVTest::layBuildTreePrograms(m_install.root()));
    QProcess portal;
    portal.start(KVTest::buildTree() + QStringLiteral("KVPortalnew"),
                 {QStringLiteral("FrameCode=A01")});
    ASSERT_TRUE(portal.waitForStarted());
    // A loaded machine may take a while to start the portal; its recovery comes first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 120000));
    portal.terminate();
    if (!portal.waitForFinished(15000))
        portal.kill();
    portal.waitForFinished();
    EXPECT_EQ(rowCounts(), OldRows);
    EXPECT_EQ(leftovers().join(u' ').toStdString(), "");

    // Uninterrupted, the restore replaces all three, keeping their mode.
    putLiveBack();
    EXPECT_EQ(RunTool({QStringLiteral("QuenzorDBRestore")}).exitCode, DataMgr::ExitDone);
    EXPECT_EQ(rowCounts(), RestoredRows);
    for (const QString& db : m_install.databases())
        EXPECT_EQ(FileMode(db), 0600u) << db.toStdString();
    EXPECT_EQ(leftovers().join(u' ').toStdString(), "");
}

// The window program started where no display can be reached (a remote shell, a service, a
// scheduled task): it finishes or undoes the killed restore first, then says on stderr why it
// opens nothing and ends with its own exit code instead of dying in the GUI application.
TEST_F(CrashedRestore, AnArgumentListWithoutADisplayRecoversThenSaysWhyItStops)
{
    putLiveBack();
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("KV_CRASH_AT"), QStringLiteral("placed-2"));
    ASSERT_TRUE(RunTool({QStringLiteral("QuenzorDBRestore")}, crash).killed);

    QProcessEnvironment noDisplay;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        noDisplay.insert(QLatin1String(name), QString());
    const ToolRun run = RunTool({QStringLiteral("CallAppCode=03350100030000;CallAppName=门户;"
                                                "OneDbCpbm=;excludeAppList=;IsOneDb=true")},
                                noDisplay);
    EXPECT_FALSE(run.killed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, DataMgr::ExitNoDisplay) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("已撤销"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("没有可用的显示"))) << run.err.toStdString();
    EXPECT_TRUE(m_install.logText().contains(QStringLiteral("没有可用的显示")));
    EXPECT_EQ(rowCounts(), OldRows);
    EXPECT_EQ(leftovers().join(u' ').toStdString(), "");
}

// A restore still at work when the tool starts again (its process alive, its journal and
// work folder in use) is left alone by that start and commits afterwards.
TEST(RunningRestore, TheNextStartLeavesItAlone)
{
    ToolInstallation install;
    const QString db = install.databases().first();
    ToolInstallation::createDatabase(db, 3);
    const QString restored = install.file(QStringLiteral("restored.db"));
    ToolInstallation::createDatabase(restored, 7);
    // This process restores: the new database is in place, the commit still to come.
    KVRuntime::StagedReplace replace;
    replace.Add(restored, db);
    QString error;
    ASSERT_TRUE(replace.Apply(error)) << error.toStdString();
    const QString work = install.file(QStringLiteral("tmp/restore-work"));
    ASSERT_TRUE(QDir().mkpath(work));
    KVRuntime::RecordWorkFolder(work);

    const ToolRun next = RunTool({QStringLiteral("--wrong")});
    EXPECT_EQ(next.exitCode, DataMgr::ExitBadCommandLine);
    EXPECT_FALSE(next.err.contains(QStringLiteral("中断"))) << next.err.toStdString();
    EXPECT_EQ(ToolInstallation::rowCount(db), 7);
    EXPECT_TRUE(QFileInfo(work).isDir());

    ASSERT_TRUE(replace.Commit(error)) << error.toStdString();
    EXPECT_EQ(ToolInstallation::rowCount(db), 7);
    EXPECT_TRUE(KVRuntime::ReleaseWorkFolder(work));
    EXPECT_EQ(FilesBelow(install.file(QStringLiteral("RunState")), {QStringLiteral("*")})
                  .join(u' ')
                  .toStdString(),
              "");
}

// Answers the one-click engine's questions with yes for as long as it lives.
struct YesHost
{
    YesHost()
    {
        DataMgr::SetToolHost({[](const QString& request) {
                                  return request.contains(QStringLiteral("\"type\":1"))
                                             ? QStringLiteral("{\"SelectResult\":true}")
                                             : QString();
                              },
                              {},
                              {},
                              {},
                              {}});
    }
    ~YesHost() { DataMgr::SetToolHost({}); }
};

// Run in a child process by the test below: the one-click restore of the archive named last on
// the command line, on the installation the parent made.
TEST(OneClickCrashChild, DISABLED_RestoresTheArchive)
{
    DataMgr::ResetConfigMgr();
    ASSERT_TRUE(DataMgr::ParseCallParams(OneClickTest::ToolArgument(), DataMgr::CallParams()));
    YesHost yes;
    QString restartList, error;
    EXPECT_EQ(DataMgr::RecoverFromBackupFile(QCoreApplication::arguments().constLast(), restartList,
                                             error, 0),
              0)
        << error.toStdString();
}

// The one-click restore of the account database, shared and per-company databases, the CA
// file and the user configuration, killed at its steps: after the next start every file is
// as before the restore, or every file as the restore makes it.
TEST(CrashedOneClickRestore, EveryKillPointLeavesAllOldOrAllRestored)
{
    OneClickTest::OneClickInstallation install;
    QString error;
    {
        YesHost yes;
        ASSERT_EQ(DataMgr::BackupToFolder(install.backupFolder(), error), 0) << error.toStdString();
    }
    const QStringList archives =
        QDir(install.backupFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const QString archive = install.backupFolder() + archives.first();
    for (const QString& db : install.databases().mid(1))
        ToolInstallation::addRows(db, 5);
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("CA/root.cer")), "renewed"));
    const QMap<QString, QByteArray> before = install.snapshot();
    const auto putBack = [&] {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            ASSERT_TRUE(KVTest::writeFile(it.key(), it.value()));
    };
    const QString child = QStringLiteral("OneClickCrashChild.DISABLED_RestoresTheArchive");
    ASSERT_EQ(KVTest::runTestInChild(child, {archive}), 0);
    // Each restore keys the databases anew: a whole restore is told by what the files hold.
    const QMap<QString, QByteArray> restored = install.contents();
    putBack();
    ASSERT_NE(restored, install.contents());
    const auto leftovers = [&] {
        return FilesBelow(install.root(), {QStringLiteral("*.~new"), QStringLiteral("*.~safe")}) +
               FilesBelow(install.file(QStringLiteral("RunState")), {QStringLiteral("*")}) +
               FilesBelow(install.backupFolder(), {QStringLiteral("{*}")});
    };

    for (const char* step : {"staged-1", "journal", "aside-2", "placed-4", "committed"}) {
        SCOPED_TRACE(step);
        putBack();
        qputenv("KV_CRASH_AT", step);
        const int exit = KVTest::runTestInChild(child, {archive});
        qunsetenv("KV_CRASH_AT");
        ASSERT_EQ(exit, -1) << "the step was not reached";
        const ToolRun next = RunTool({QStringLiteral("--wrong")});
        EXPECT_EQ(next.exitCode, DataMgr::ExitBadCommandLine);
        if (std::string_view(step) == "committed")
            EXPECT_EQ(install.contents(), restored) << next.err.toStdString();
        else
            EXPECT_EQ(install.snapshot(), before) << next.err.toStdString();
        EXPECT_EQ(leftovers().join(u' ').toStdString(), "");
    }
}

TEST(ToolCommandLine, FailuresExitNonZeroWithTheirCauseOnStderr)
{
    ToolInstallation install;
    ToolInstallation::createDatabase(install.databases().first(), 3);
    const QString window =
        QStringLiteral(
            "CallAppCode=03350100030000;CallAppName=门户;OneDbCpbm=;excludeAppList=;IsOneDb=true;"
            "RecoverFile=%1")
            .arg(install.file(QStringLiteral("none.zip")));
    const struct
    {
        const char* name;
        QStringList arguments;
        std::function<void()> prepare;
        int exitCode;
        const char* stdoutHas; // the usage, where the command line was wrong
        const char* stderrHas;
    } cases[] = {
        {"no argument",
         {},
         [] {},
         DataMgr::ExitBadCommandLine,
         "QuenzorDBRestoreSpecial",
         "命令行参数错误"},
        {"help", {QStringLiteral("--help")}, [] {}, DataMgr::ExitDone, "17 还原被取消", ""},
        {"argument list without its names",
         {QStringLiteral("CallAppCode=1")},
         [] {},
         DataMgr::ExitBadCommandLine,
         "QuenzorDBBackupManual",
         "命令行参数错误"},
        {"manual backup without a folder",
         {QStringLiteral("QuenzorDBBackupManual")},
         [&] {
             install.writeToolSettings(QStringLiteral("ManualBakup"),
                                       QStringLiteral("ManualBakUpFilePath"), QString());
         },
         DataMgr::ExitBackupFailed,
         "",
         "手工备份目录为空"},
        {"special restore without a file",
         {QStringLiteral("QuenzorDBRestoreSpecial")},
         [] {},
         DataMgr::ExitRestoreFailed,
         "",
         "获取还原路径为空"},
        {"window restore of a missing archive",
         {window},
         [] {},
         DataMgr::ExitRestoreFailed,
         "",
         "选择要恢复的备份文件不存在"},
        // The question before it is answered no where no one can see it.
        {"window restore declined",
         {window},
         [&] { ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("none.zip")), "zip")); },
         DataMgr::ExitRestoreDeclined,
         "",
         "数据恢复已取消"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.prepare();
        const ToolRun run = RunTool(each.arguments);
        EXPECT_EQ(run.exitCode, each.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(each.stdoutHas))) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(each.stderrHas))) << run.err.toStdString();
    }
}

// Closing the programs before a restore ends the user's own processes only; the same program
// run by another user is left alone.
TEST(RestoreClosesPrograms, OnlyTheUsersOwnProcessesAreEnded)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString program = dir.filePath(QStringLiteral("KVCloseBeforeRestore"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    QProcess mine;
    mine.start(program, {QStringLiteral("60")});
    QProcess theirs;
    theirs.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), program, QStringLiteral("60")});
    ASSERT_TRUE(mine.waitForStarted() && theirs.waitForStarted());
    const QString theirExe = QStringLiteral("/proc/%1/exe").arg(theirs.processId());
    for (int i = 0; i < 100 && QFileInfo(theirExe).canonicalFilePath() != program; ++i)
        QThread::msleep(20);
    ASSERT_EQ(QFileInfo(theirExe).canonicalFilePath(), program);

    QString error;
    EXPECT_TRUE(
        DataMgr::KillAllProcessByFileNameLike(QStringLiteral("KVCloseBeforeRestore"), error))
        << error.toStdString();
    EXPECT_TRUE(mine.waitForFinished(5000));
    EXPECT_FALSE(theirs.waitForFinished(1000)) << "another user's process was ended";
    theirs.kill();
    theirs.waitForFinished();
}

} // namespace
} // namespace crash_restore_test
