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

} // namespace
} // namespace place_file_test
