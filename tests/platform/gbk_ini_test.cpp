/*
 * Checks GBK conversion and the INI reader and writer built on it, working on files in temporary
 * folders. An IniFile loads a path, answers lookups from what it read, takes changes through
 * writeString and puts them on disk at save, so the tests compare the file's bytes only after
 * save. The static read and write do the same work in one call.
 */
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

} // namespace

TEST(Gbk, RoundTripAndCharacterBoundaries)
{
    const QString text = QStringLiteral("纳税人识别号 ABC");
    const QByteArray gbk = Gbk::encode(text);
    // Six Chinese characters at two bytes each plus four single-byte characters, 16 bytes in all.
    EXPECT_EQ(gbk.size(), 6 * 2 + 4);
    EXPECT_EQ(Gbk::decode(gbk), text);
    // Two characters fill 4 bytes; a fifth byte would be half of the third character, so the cut
    // falls back to 4.
    EXPECT_EQ(Gbk::encodeCut(text, 5), Gbk::encode(QStringLiteral("纳税")));
    EXPECT_EQ(Gbk::encode(QStringLiteral("a😀")), "a??"); // each UTF-16 unit of a surrogate pair
    EXPECT_EQ(Gbk::decode(QByteArray("a\xFF")), QStringLiteral("a\uFFFD"));
}

TEST(IniFile, GbkFileIsReadAndWrittenBackUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KVCommon.ini");
    // The comment, the spaces round the equals sign, the indent, the quotes and the blank line are
    // there because a writer that rebuilt the file from parsed values would lose them.
    const QByteArray original =
        Gbk::encode(QStringLiteral("; 注释行\r\n[系统配置]\r\n单位名称 = 测试公司\r\n  "
                                   "税号=\"9144\"\r\n\r\n[SysCofig]\r\nKey=1\r\n"));
    KVTest::writeFile(path, original);

    IniFile ini(path);
    EXPECT_EQ(ini.readString("系统配置", "单位名称"), QStringLiteral("测试公司"));
    EXPECT_EQ(ini.readString("系统配置", "税号"), "9144"); // one pair of quotes removed
    EXPECT_EQ(ini.readString("syscofig", "KEY"), "1");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(KVTest::readFile(path), original);

    // Changing one value leaves every other byte where it was.
    ASSERT_TRUE(ini.writeString("SYSCOFIG", "key", "2"));
    ASSERT_TRUE(ini.save());
    QByteArray expected = original;
    expected.replace("Key=1", "Key=2");
    EXPECT_EQ(KVTest::readFile(path), expected);
}

TEST(IniFile, FirstMatchWinsAndNewKeysJoinTheirSection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    KVTest::writeFile(path, "[A]\nk=first\nk=second\n\n[a]\nk=third\nj=x\n[B]\nn=1\n");

    IniFile ini(path);
    EXPECT_EQ(ini.readString("a", "K"), "first");
    EXPECT_EQ(ini.readString("a", "j", "dflt"), "dflt"); // only the first section counts
    EXPECT_EQ(ini.readInteger("B", "n", 7), 1);
    EXPECT_EQ(ini.readInteger("B", "missing", 7), 7);

    // The new key goes after the last key of the first matching section, ahead of the blank line
    // that closes it.
    ASSERT_TRUE(ini.writeString("A", "new", "v"));
    ASSERT_TRUE(ini.writeString("C", "c", "3"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(KVTest::readFile(path),
              "[A]\nk=first\nk=second\nnew=v\n\n[a]\nk=third\nj=x\n[B]\nn=1\n[C]\nc=3\n");
    // The second [a] matches A without regard to case, so it adds no entry.
    EXPECT_EQ(ini.sections(), QStringList({"A", "B", "C"}));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    EXPECT_EQ(IniFile::read(path, "s", "k", "d"), "d");
    EXPECT_TRUE(IniFile::write(path, "s", "k", QStringLiteral("值")));
    // A new file gets CRLF line ends, whereas the file above kept its bare LF.
    EXPECT_EQ(KVTest::readFile(path), Gbk::encode(QStringLiteral("[s]\r\nk=值\r\n")));
    // Missing parent folders are not created; the write reports failure.
    EXPECT_FALSE(IniFile::write(dir.filePath("no/such/folder/x.ini"), "s", "k", "v"));
}
