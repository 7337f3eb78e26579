#include "KVTestSupport.h"

#include "runtime/KVStagedReplace.h"

#include <QDir>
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

} // namespace
} // namespace place_file_test
