/*
 * Checks the file and folder helpers against a real file system: copying trees, emptying and
 * removing folders, listing and moving. Each test has its own fixture object, so it starts in an
 * empty temporary folder that goes away with it. Input files are written through SaveStrToFile and
 * contents are read back through LoadFileToStr, so a fault in either of these shows up in the
 * tests of the other helpers too.
 */
#include "startup/f_FileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Relies on SaveStrToFile creating missing parent folders: callers pass src/s/b.txt without making
// src/s first. A failed ASSERT leaves only this function; the calling test is marked failed but
// runs on.
void write(const QString& file, const QByteArray& data)
{
    ASSERT_TRUE(SaveStrToFile(file, data)) << file.toStdString();
}

class FileUtilsTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileUtilsTest, CopyDirTreeCopiesEveryLevelAndReplacesFiles)
{
    write(path("src/a.txt"), "new a");
    write(path("src/s/b.txt"), "b");
    write(path("src/.hidden"), "h");
    // A folder with restricted permissions is still copied as a folder.
    ASSERT_TRUE(QDir().mkpath(path("src/ro")));
    write(path("src/ro/c.txt"), "c");
    // Nothing can be created in src/ro from here on, so c.txt is written before. A copy that gave
    // dst/ro the same mode too early could not put c.txt into it.
    QFile::setPermissions(path("src/ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    write(path("dst/a.txt"), "old a");
    const QString cwd = QDir::currentPath();

    EXPECT_TRUE(CopyDirTree(path("src"), path("dst/")));
    EXPECT_EQ(LoadFileToStr(path("dst/a.txt")), QByteArray("new a"));
    EXPECT_EQ(LoadFileToStr(path("dst/s/b.txt")), QByteArray("b"));
    EXPECT_EQ(LoadFileToStr(path("dst/.hidden")), QByteArray("h"));
    EXPECT_EQ(LoadFileToStr(path("dst/ro/c.txt")), QByteArray("c"));
    EXPECT_EQ(QDir::currentPath(), cwd);
    // Deleting c.txt needs write permission on its folder, so it is given back for the cleanup of
    // the temporary folder.
    QFile::setPermissions(path("src/ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(CopyDirTree(QString(), path("dst")));
    EXPECT_FALSE(CopyDirTree(path("missing"), path("dst")));
}

TEST_F(FileUtilsTest, CopyDirTreeWithoutReplaceKeepsExistingFilesAtEveryLevel)
{
    write(path("src/a.txt"), "new a");
    write(path("src/s/b.txt"), "new b");
    write(path("src/s/fresh.txt"), "fresh");
    write(path("dst/a.txt"), "old a");
    write(path("dst/s/b.txt"), "old b");

    // With replacing off, an existing file is skipped and is no failure: the call still returns
    // true.
    EXPECT_TRUE(CopyDirTree(path("src"), path("dst"), false));
    EXPECT_EQ(LoadFileToStr(path("dst/a.txt")), QByteArray("old a"));
    EXPECT_EQ(LoadFileToStr(path("dst/s/b.txt")), QByteArray("old b"));
    EXPECT_EQ(LoadFileToStr(path("dst/s/fresh.txt")), QByteArray("fresh"));
}

TEST_F(FileUtilsTest, DeleteDirContentsKeepsAFolderWithContentAndRemovesAnEmptyOne)
{
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    EXPECT_TRUE(DeleteDirContents(path("empty")));
    EXPECT_FALSE(QFileInfo::exists(path("empty")));

    write(path("full/f.txt"), "f");
    write(path("full/sub/g.txt"), "g");
    // A link to a folder outside is removed, never followed.
    write(path("outside/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(path("outside"), path("full/link")));
    EXPECT_TRUE(DeleteDirContents(path("full")));
    // The default filter would overlook dot files, so Hidden and System are named for a leftover
    // to count.
    EXPECT_TRUE(
        QDir(path("full"))
            .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep.txt")));

    EXPECT_TRUE(RemoveDirTree(path("full")));
    EXPECT_FALSE(QFileInfo::exists(path("full")));
    EXPECT_FALSE(DeleteDirContents(path("full")));
    EXPECT_FALSE(RemoveDirTree(QString()));

    // The parent "again" does not exist either, so the whole path has to be created.
    EXPECT_EQ(RecreateDir(path("again/x")), 1);
    EXPECT_TRUE(DirectoryExistsAttr(path("again/x")));
}

// The start empties the program's temporary folder on every run; the folder itself stays (a
// program holding it open keeps a live folder), so its parent on disk is not changed for nothing.
TEST_F(FileUtilsTest, RecreateDirEmptiesAnExistingFolderWhereItIs)
{
    for (const char* folder : {"empty", "full"})
        ASSERT_TRUE(QDir().mkpath(path(folder)));
    write(path("full/f.txt"), "f");
    write(path("full/.hidden"), "h");
    write(path("full/sub/g.txt"), "g");
    write(path("outside/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(path("outside"), path("full/link")));
    // True when the call left 1 and the folder that was open before it is still a live one.
    const auto emptiedInPlace = [this](const char* folder) {
        // The descriptor refers to the folder itself, not to its name, so deleting it and making a
        // new one under the same path is noticed.
        const int fd = ::open(QFile::encodeName(path(folder)).constData(), O_RDONLY | O_DIRECTORY);
        const int result = RecreateDir(path(folder));
        struct stat held = {};
        // fstat still works on a deleted folder that is held open, but its link count is then 0.
        const bool live = fd >= 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0;
        if (fd >= 0)
            ::close(fd);
        return result == 1 && live;
    };

    EXPECT_TRUE(emptiedInPlace("empty"));
    EXPECT_TRUE(emptiedInPlace("full"));
    EXPECT_TRUE(
        QDir(path("full"))
            .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep.txt")));
}

TEST_F(FileUtilsTest, ListingsOfFilesAndSubFolders)
{
    write(path("root/b.txt"), "");
    write(path("root/a.ini"), "");
    write(path("root/d1/d11/x.txt"), "");
    ASSERT_TRUE(QDir().mkpath(path("root/d2")));

    // The old entry shows that the call replaces the list instead of appending to it.
    QStringList files{QStringLiteral("stale")};
    GetFileList(path("root"), QString(), files, true);
    // b.txt was written first, so the order is by name; x.txt in the sub-folder is not listed.
    EXPECT_EQ(files, (QStringList{path("root/a.ini"), path("root/b.txt")}));
    GetFileList(path("root"), QStringLiteral("*.txt"), files, true);
    EXPECT_EQ(files, QStringList{path("root/b.txt")});
    GetFileList(path("missing"), QString(), files, true);
    EXPECT_TRUE(files.isEmpty());

    QStringList folders;
    // With both flags set the result has full paths and nested folders, each parent before its
    // children; with both off, bare names of the first level.
    EXPECT_TRUE(ListSubFolders(path("root"), folders, true, true));
    EXPECT_EQ(folders, (QStringList{path("root/d1"), path("root/d1/d11"), path("root/d2")}));
    folders.clear();
    ListSubFolders(path("root"), folders, false, false);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
}

TEST_F(FileUtilsTest, MoveFileOrDirMovesIntoAnExistingFolderAndNeverOverwrites)
{
    write(path("a.txt"), "a");
    ASSERT_TRUE(QDir().mkpath(path("into")));
    EXPECT_TRUE(MoveFileOrDir(path("a.txt"), path("into")));
    EXPECT_EQ(LoadFileToStr(path("into/a.txt")), QByteArray("a"));

    write(path("b.txt"), "b");
    EXPECT_FALSE(MoveFileOrDir(path("b.txt"), path("into/a.txt")));
    EXPECT_EQ(LoadFileToStr(path("into/a.txt")), QByteArray("a"));
    // The target does not exist here, so the folder takes that name instead of being moved into
    // it.
    EXPECT_TRUE(MoveFileOrDir(path("into"), path("renamed")));
    EXPECT_TRUE(QFileInfo::exists(path("renamed/a.txt")));

    // A move that cannot be done keeps the source.
    EXPECT_FALSE(MoveFileOrDir(path("b.txt"), path("missing/folder/b.txt")));
    EXPECT_EQ(LoadFileToStr(path("b.txt")), QByteArray("b"));
}
