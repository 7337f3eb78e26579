#include "KVTestSupport.h"

#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVStagedReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace place_file_test {
namespace {

TEST(PlaceFileDurably, TheNewFileTakesTheTargetsPlaceOrNothingMoves)
{
    const struct
    {
        const char* what;
        const char* target;
        bool placed;
    } cases[] = {
        {"over a file", "old.db", true},
        {"as a new file", "fresh.db", true},
        {"over a folder", "folder", false},
        {"into a missing folder", "missing/new.db", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("work.tmp"));
        const QString target = dir.filePath(QLatin1String(c.target));
        ASSERT_TRUE(KVTest::writeFile(file, "new"));
        ASSERT_TRUE(KVTest::writeFile(dir.filePath(QStringLiteral("old.db")), "old"));
        ASSERT_TRUE(KVTest::writeFile(dir.filePath(QStringLiteral("folder/inside")), "kept"));

        EXPECT_EQ(KVRuntime::PlaceFileDurably(file, target), c.placed);
        if (c.placed) {
            EXPECT_EQ(KVTest::readFile(target), "new");
            EXPECT_FALSE(QFile::exists(file));
        } else {
            EXPECT_EQ(KVTest::readFile(file), "new");
            EXPECT_EQ(KVTest::readFile(dir.filePath(QStringLiteral("folder/inside"))), "kept");
        }
    }
}

// The work records left in the state folder.
QStringList workRecords(const QString& state)
{
    return QDir(state).entryList({QStringLiteral("*.work")}, QDir::Files);
}

// A work folder or file that is gone by the time it is released, whether placed or removed by
// its user, takes its record with it: nothing is left for the next start to clear.
TEST(WorkFolders, ReleasingWhatIsGoneAlreadyRemovesTheRecord)
{
    KVTest::TempInstallation install;
    const QString state = install.file(QStringLiteral("RunState/"));
    const QString work = install.file(QStringLiteral("tmp/backup.zip.part"));
    KVRuntime::RecordWorkFolder(work, state);
    ASSERT_EQ(workRecords(state).size(), 1);
    ASSERT_TRUE(KVTest::writeFile(work, "whole"));
    EXPECT_TRUE(KVRuntime::PlaceWorkFile(work, install.file(QStringLiteral("backup.zip"))));
    EXPECT_EQ(workRecords(state), QStringList());

    const QString folder = install.file(QStringLiteral("tmp/scratch"));
    KVRuntime::RecordWorkFolder(folder, state);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(KVRuntime::ReleaseWorkFolder(folder));
    EXPECT_EQ(workRecords(state), QStringList());
}

// Work kept, a single file as well as a folder, leaves its record: no later start removes it.
TEST(WorkFolders, KeptWorkLeavesItsRecordAndOutlivesTheNextStart)
{
    KVTest::TempInstallation install;
    const QString state = install.file(QStringLiteral("RunState/"));
    for (const char* kept : {"backups/day.zip", "backups/day"}) {
        SCOPED_TRACE(kept);
        const QString work = install.file(QLatin1String(kept));
        KVRuntime::RecordWorkFolder(work, state);
        ASSERT_EQ(workRecords(state).size(), 1);
        const QString content =
            QFileInfo(work).suffix().isEmpty() ? work + QStringLiteral("/inside") : work;
        ASSERT_TRUE(KVTest::writeFile(content, "kept"));
        EXPECT_TRUE(KVRuntime::KeepWorkFolder(work));
        EXPECT_EQ(workRecords(state), QStringList());
        (void)KVRuntime::RecoverInterruptedReplaces(state);
        EXPECT_EQ(KVTest::readFile(content), "kept");
    }
}

// A folder kept out of a record shared with others must leave the record: when the record
// cannot be written anew, the caller hears of it.
TEST(WorkFolders, KeepingAFolderWhoseSharedRecordCannotBeRewrittenFails)
{
    KVTest::TempInstallation install;
    const QString state = install.file(QStringLiteral("RunState/"));
    const QString kept = install.file(QStringLiteral("backups/kept"));
    const QString other = install.file(QStringLiteral("tmp/other"));
    KVRuntime::RecordWorkFolders({kept, other}, state);
    ASSERT_TRUE(QDir().mkpath(kept) && QDir().mkpath(other));
    const QStringList records = workRecords(state);
    ASSERT_EQ(records.size(), 1);
    // The record is written anew through a temporary file of this name.
    ASSERT_TRUE(QDir().mkpath(state + records.first() + QStringLiteral(".tmp")));
    EXPECT_FALSE(KVRuntime::KeepWorkFolder(kept));
    EXPECT_TRUE(KVRuntime::ReleaseWorkFolder(other));
}

const char* const ReplacedFiles[] = {"Data/a.db", "Data/b.db", "Data/c.db"};

// Run in a child process by the test below: replaces the installation's files with those of
// "new/" and commits.
TEST(StagedReplaceChild, DISABLED_ReplacesAndCommits)
{
    const QString root = KVRuntime::GetAppPath();
    KVRuntime::StagedReplace replace;
    for (const char* file : ReplacedFiles)
        replace.Add(root + QStringLiteral("new/") + QFileInfo(QLatin1String(file)).fileName(),
                    root + QLatin1String(file));
    QString error;
    ASSERT_TRUE(replace.Apply(error)) << error.toStdString();
    ASSERT_TRUE(replace.Commit(error)) << error.toStdString();
}

// A replace killed at any step is finished or undone by the next recovery: every file is old, or
// every file is new, and nothing of the run is left.
TEST(StagedReplace, EveryKillPointEndsWhollyOldOrWhollyNewAfterRecovery)
{
    KVTest::TempInstallation install;
    const struct
    {
        const char* step;
        bool replaced;
        const char* said;
    } points[] = {
        {"staged-1", false, "已撤销"},     {"staged-3", false, "已撤销"},
        {"journal", false, "已撤销"},      {"aside-1", false, "已撤销"},
        {"placed-1", false, "已撤销"},     {"placed-3", false, "已撤销"},
        {"committed", true, "已完成恢复"}, {"", true, ""},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.step);
        for (const char* file : ReplacedFiles) {
            const QString name = QFileInfo(QLatin1String(file)).fileName();
            ASSERT_TRUE(
                KVTest::writeFile(install.file(QLatin1String(file)), "old " + name.toUtf8()));
            ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("new/") + name),
                                          "the new " + name.toUtf8()));
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV_CRASH_AT"), QLatin1String(point.step));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StagedReplaceChild.*"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus() == QProcess::CrashExit, *point.step != 0)
            << child.readAllStandardOutput().toStdString();

        const QStringList said = KVRuntime::RecoverInterruptedReplaces();
        EXPECT_TRUE(said.join(u'\n').contains(QString::fromUtf8(point.said)))
            << said.join(u'\n').toStdString();
        for (const char* file : ReplacedFiles) {
            const QByteArray name = QFileInfo(QLatin1String(file)).fileName().toUtf8();
            EXPECT_EQ(KVTest::readFile(install.file(QLatin1String(file))),
                      (point.replaced ? "the new " : "old ") + name);
        }
        EXPECT_EQ(QDir(install.file(QStringLiteral("Data"))).entryList(QDir::Files).size(), 3);
        EXPECT_EQ(QDir(KVRuntime::RunStateFolder()).entryList(QDir::Files), QStringList());
    }
}

// A journal of this installation, proven by its secret as a run writes it, with one entry.
QByteArray provenJournal(const QString& name, const char* phase, const QString& target,
                         const QString& fresh, const QString& safety)
{
    const QJsonObject entry{{QStringLiteral("target"), target},
                            {QStringLiteral("fresh"), fresh},
                            {QStringLiteral("safety"), safety}};
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("phase"), QLatin1String(phase)},
                                  {QStringLiteral("entries"), QJsonArray{entry}}})
            .toJson();
    return KVRuntime::Secrets::InstallationMac(QStringLiteral("RunState/") + name, body) + '\n' +
           body;
}

// Even a journal the installation's secret proves is obeyed only where it names the suite's own
// files and the copies a run makes beside them: otherwise it stays as it is, named in the log,
// and every file it names is left alone.
TEST(StagedReplace, AJournalNamingOtherFilesThanARunsOwnIsLeftAndNamed)
{
    KVTest::TempInstallation install;
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    const QString live = install.file(QStringLiteral("Data/a.db"));
    const QString other = install.file(QStringLiteral("Data/b.db"));
    const QString payload = install.file(QStringLiteral("Apps/Evil/payload.bin"));
    const struct
    {
        const char* name;
        const char* phase;
        QString target, fresh, safety;
    } journals[] = {
        // Undoing it would put the forged copy in place of a file beyond the installation.
        {"outside.journal", "replacing", victim, QString(), victim + QStringLiteral(".~safe")},
        // Undoing it would put a file of a package in place of the database.
        {"alien-safety.journal", "replacing", live, QString(), payload},
        // Finishing it would delete another database as the run's new copy.
        {"alien-fresh.journal", "committed", live, other, QString()},
    };
    const QStringList untouched = {victim, victim + QStringLiteral(".~safe"), live, other, payload};
    for (const QString& file : untouched)
        ASSERT_TRUE(KVTest::writeFile(file, QFileInfo(file).fileName().toUtf8()));
    const QString state = KVRuntime::RunStateFolder();
    for (const auto& journal : journals)
        ASSERT_TRUE(
            KVTest::writeFile(state + QLatin1String(journal.name),
                              provenJournal(QLatin1String(journal.name), journal.phase,
                                            journal.target, journal.fresh, journal.safety)));

    const QString said = KVRuntime::RecoverInterruptedReplaces().join(u'\n');
    for (const QString& file : untouched)
        EXPECT_EQ(KVTest::readFile(file), QFileInfo(file).fileName().toUtf8())
            << file.toStdString();
    for (const auto& journal : journals) {
        SCOPED_TRACE(journal.name);
        const QString file = state + QLatin1String(journal.name);
        EXPECT_EQ(KVTest::readFile(file),
                  provenJournal(QLatin1String(journal.name), journal.phase, journal.target,
                                journal.fresh, journal.safety));
        EXPECT_TRUE(said.contains(QStringLiteral("未按其内容处理：") + file)) << said.toStdString();
    }
}

} // namespace
} // namespace place_file_test
