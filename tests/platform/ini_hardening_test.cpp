// Ini files as several writers see them: texts that would add lines are refused, writers in
// one or two processes keep each other's keys, unchanged files come from the cache, and a save
// that would write back what the file holds leaves the file alone.
#include "KVTestSupport.h"

#include "platform/IniFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class IniWriters : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UserConfig.ini"));
    const QByteArray original = "[User]\r\nName=alice\r\n[Crypt]\r\nCfgFileKey=KrowTB47\r\n";

    void SetUp() override { ASSERT_TRUE(KVTest::writeFile(path, original)); }
};

TEST_F(IniWriters, TextsThatWouldAddSectionsOrKeysAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"User", "Name", "bob\r\n[Crypt]\r\nCfgFileKey=x"}, // value ends its line
        {"User", "Name", "bob\n[Crypt]"},
        {"User", "Name", "bob\rCfgFileKey=x"},
        {"User", "Na\r\nCfgFileKey", "x"}, // key ends its line
        {"User", "CfgFileKey=x\nName", "y"},
        {"User", "Name]", "x"},
        {"User", "Na=me", "x"},
        {"User", "", "x"},
        {"User]\r\n[Crypt", "CfgFileKey", "x"}, // section name ends its header
        {"Crypt\n", "CfgFileKey", "x"},
        {"Us]er", "Name", "x"},
    };
    for (const Case& c : refused) {
        const QString where = QStringLiteral("[%1] %2 = %3").arg(c.section, c.key, c.value);
        EXPECT_FALSE(IniFile::write(path, c.section, c.key, c.value)) << where.toStdString();
        IniFile ini(path);
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value)) << where.toStdString();
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(KVTest::readFile(path), original) << where.toStdString();
    }
    EXPECT_EQ(IniFile::read(path, "Crypt", "CfgFileKey"), "KrowTB47");

    // A NUL would cut the value where the file is read by others.
    EXPECT_FALSE(IniFile::write(path, "User", "Name", QStringLiteral("bob") + QChar(0) + "x"));

    // What stays allowed: "=", "[" and "]" inside values, blanks and "[" in keys.
    EXPECT_TRUE(IniFile::write(path, "User", "Name", "a=b [c] ;d"));
    EXPECT_TRUE(IniFile::write(path, "User", "Last [x Key", "1"));
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "a=b [c] ;d");
    EXPECT_EQ(IniFile::read(path, "User", "Last [x Key"), "1");
}

TEST_F(IniWriters, TwoWritersOfOneFileKeepEachOthersKeys)
{
    IniFile first(path);
    IniFile second(path);
    ASSERT_TRUE(first.writeString("User", "Theme", "dark"));
    ASSERT_TRUE(second.writeString("View", "Tab", "2"));
    second.deleteKey("User", "Name");
    ASSERT_TRUE(first.save());
    ASSERT_TRUE(second.save());

    const IniFile result(path);
    EXPECT_EQ(result.readString("User", "Theme"), "dark");
    EXPECT_EQ(result.readString("View", "Tab"), "2");
    EXPECT_FALSE(result.valueExists("User", "Name"));
    EXPECT_EQ(result.readString("Crypt", "CfgFileKey"), "KrowTB47");

    // The first writer, saving again, builds on the second's version as well.
    ASSERT_TRUE(first.writeString("User", "Theme", "light"));
    ASSERT_TRUE(first.save());
    EXPECT_EQ(IniFile::read(path, "View", "Tab"), "2");
    EXPECT_EQ(IniFile::read(path, "User", "Theme"), "light");
}

TEST_F(IniWriters, WritersInTwoProcessesKeepEveryKey)
{
    constexpr int count = 150;
    QProcess peer;
    peer.start(QStringLiteral(INI_PEER),
               {path, QStringLiteral("Peer"), QStringLiteral("p"), QString::number(count)});
    ASSERT_TRUE(peer.waitForStarted());
    for (int n = 0; n < count; ++n)
        ASSERT_TRUE(IniFile::write(path, "Own", QStringLiteral("o%1").arg(n), QString::number(n)));
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    const IniFile result(path);
    EXPECT_EQ(result.keys("Own").size(), count);
    EXPECT_EQ(result.keys("Peer").size(), count);
    EXPECT_EQ(result.readString("Crypt", "CfgFileKey"), "KrowTB47");
}

TEST_F(IniWriters, UnchangedFileComesFromTheCacheAChangedOneIsReadAgain)
{
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "alice");

    // Same size, same file, modification time put back: to the cache nothing changed.
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(original.indexOf("alice")));
        ASSERT_EQ(file.write("carol"), 5);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "alice");

    // A new modification time, a new size or a new file is read again.
    const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "carol");
    ASSERT_TRUE(KVTest::writeFile(path, "[User]\r\nName=dave\r\n"));
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "dave");
}

TEST_F(IniWriters, SavingWhatTheFileHoldsLeavesTheFileAlone)
{
    // Whether the path still names the file as it was when held: a held file's inode is not
    // given to a new one.
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    const auto stillHeld = [&] {
        struct stat now = {}, then = {};
        return ::stat(QFile::encodeName(path).constData(), &now) == 0 &&
               ::fstat(held.handle(), &then) == 0 && now.st_ino == then.st_ino;
    };

    // The same value, or a value changed and put back, is no change: the file is not replaced.
    EXPECT_TRUE(IniFile::write(path, "user", "name", "alice"));
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("User", "Name", "bob"));
    ASSERT_TRUE(ini.writeString("User", "Name", "alice"));
    EXPECT_TRUE(ini.save());
    EXPECT_TRUE(stillHeld());
    EXPECT_EQ(KVTest::readFile(path), original);

    // A new value replaces the file.
    EXPECT_TRUE(IniFile::write(path, "User", "Name", "dave"));
    EXPECT_FALSE(stillHeld());
    EXPECT_EQ(IniFile::read(path, "User", "Name"), "dave");

    // Another writer's change is built on: putting one's own value back over it is a change.
    ASSERT_TRUE(ini.writeString("User", "Name", "alice"));
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(KVTest::readFile(path), original);
}

} // namespace
