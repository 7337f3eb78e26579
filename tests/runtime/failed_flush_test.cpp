// Writes that must survive a power cut, on a disk that takes the data but cannot flush it: the
// caller hears of it, and nothing is left in place that looks whole.
#include "KVTestSupport.h"

#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVStagedReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace failed_flush_test {
namespace {

const QByteArray Key = "flush test key";

// A keyed database holding one table.
bool makeDatabase(const QString& file)
{
    sqlite3* db = nullptr;
    const bool made =
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_key(db, Key.constData(), int(Key.size())) == SQLITE_OK &&
        sqlite3_exec(db, "CREATE TABLE T(A TEXT)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

// Run in a child process by the test below, whose flushes below KV_FLUSH_FAILS_BELOW fail.
TEST(FailedFlushChild, DISABLED_WritesBelowTheFolderReportTheFailure)
{
    const QString below = qEnvironmentVariable("KV_FLUSH_FAILS_BELOW");
    ASSERT_FALSE(below.isEmpty());
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("live.db"));
    ASSERT_TRUE(makeDatabase(source));

    // A copy to be kept is flushed whole; a scratch copy is never flushed.
    const QString copy = below + QStringLiteral("/copy.db");
    QString error;
    EXPECT_FALSE(KVRuntime::SnapshotDatabase(source, copy, error,
                                             KVRuntime::SnapshotDurability::Kept, Key, Key));
    EXPECT_TRUE(error.contains(QStringLiteral("写入磁盘失败")) && error.contains(copy))
        << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(KVRuntime::SnapshotDatabase(source, copy, error,
                                            KVRuntime::SnapshotDurability::Scratch, Key, Key))
        << error.toStdString();

    const QString work = below + QStringLiteral("/work.tmp");
    const QString target = below + QStringLiteral("/target.db");
    ASSERT_TRUE(KVTest::writeFile(work, "new"));
    ASSERT_TRUE(KVTest::writeFile(target, "old"));
    EXPECT_FALSE(KVRuntime::PlaceFileDurably(work, target));
    EXPECT_EQ(KVTest::readFile(target), "old");
    EXPECT_EQ(KVTest::readFile(work), "new");

    // A replace whose journal, or whose new copy, cannot be flushed replaces nothing.
    for (const QString& state : {below, elsewhere.path()}) {
        SCOPED_TRACE(state.toStdString());
        KVRuntime::StagedReplace replace(state + QStringLiteral("/RunState"));
        replace.Add(work, target);
        EXPECT_FALSE(replace.Apply(error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(KVTest::readFile(target), "old");
        EXPECT_EQ(QDir(below).entryList(QDir::Files),
                  (QStringList{QStringLiteral("copy.db"), QStringLiteral("target.db"),
                               QStringLiteral("work.tmp")}));
    }
}

TEST(FailedFlush, WritesThatMustSurviveReportAFlushTheDiskRefuses)
{
    QTemporaryDir below;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_FAILING_FLUSH));
    environment.insert(QStringLiteral("KV_FLUSH_FAILS_BELOW"),
                       QFileInfo(below.path()).canonicalFilePath());
    EXPECT_EQ(KVTest::runTestInChild(QStringLiteral("FailedFlushChild.*"), {}, 60000, environment),
              0);
}

} // namespace
} // namespace failed_flush_test
