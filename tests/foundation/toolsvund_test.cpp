/*
 * Checks small helpers for paths, files, folders, ini entries, dates, digits and Base64 text.
 * Tests that touch files work in a QTemporaryDir of their own, which is removed when the test
 * ends, so they share no files. The pure conversions run through tables of input and expected
 * output.
 */
#include "foundation/tools_vund.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ToolsVund, PutPathEndKeepsTheKindOfSeparator)
{
    // Outer spaces are trimmed, an existing end is not doubled, and the added separator is the
    // kind the path already uses. An empty path stays empty; a slash there would name the root
    // folder.
    const std::pair<const char*, const char*> cases[] = {
        {" C:\\Temp ", "C:\\Temp\\"}, {"C:\\Temp\\", "C:\\Temp\\"}, {"", ""},
        {"/tmp/a", "/tmp/a/"},        {"/tmp/a/", "/tmp/a/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(PutPathEnd(QString::fromLatin1(path)), QString::fromLatin1(expected)) << path;
}

TEST(ToolsVund, SaveReplacesTheWholeFileAndReportsFailure)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a/b/c.txt"));
    ASSERT_TRUE(SaveStrToFile(file, "a longer text"));
    // The second text is shorter, so a file that was not truncated would still show the tail of
    // the first.
    ASSERT_TRUE(SaveStrToFile(file, "short"));
    EXPECT_EQ(LoadFileToStr(file), QByteArray("short"));

    // The folder cannot be created under a plain file.
    EXPECT_FALSE(SaveStrToFile(file + QStringLiteral("/inside.txt"), "x"));
    EXPECT_EQ(LoadFileToStr(dir.filePath(QStringLiteral("missing.txt"))), QByteArray());
}

TEST(ToolsVund, LoadReadsAFileThatIsOpenForWriting)
{
    QTemporaryDir dir;
    QFile writer(dir.filePath(QStringLiteral("open.log")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("line 1\n");
    // Without the flush the line could remain in QFile's buffer and the load would find an empty
    // file.
    writer.flush();
    EXPECT_EQ(LoadFileToStr(writer.fileName()), QByteArray("line 1\n"));
}

TEST(ToolsVund, ForceDirsCreatesParentsAndLeavesDrivesAlone)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ForceDirs(dir.filePath(QStringLiteral("x/y/z/"))));
    EXPECT_TRUE(DirectoryExistsAttr(dir.filePath(QStringLiteral("x/y/z"))));
    // A bare drive is refused. Where drive letters have no meaning, C: would be an ordinary name,
    // so the next line checks that no such entry appeared in the working folder.
    EXPECT_FALSE(ForceDirs(QStringLiteral("C:\\")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("C:")));

    // The file makes the tree non-empty, so deletion has to descend through y and z.
    ASSERT_TRUE(SaveStrToFile(dir.filePath(QStringLiteral("x/y/z/f.txt")), "f"));
    EXPECT_TRUE(DeleteDirTree(dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(ToolsVund, IniSectionHasKeyIgnoresCase)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    // An ini file that does not exist counts as one without the key.
    EXPECT_FALSE(IniSectionHasKey(ini, QStringLiteral("Main"), QStringLiteral("Key")));
    ASSERT_TRUE(
        WriteIniString(ini, QStringLiteral("Main"), QStringLiteral("Key"), QStringLiteral("值")));
    EXPECT_TRUE(IniSectionHasKey(ini, QStringLiteral("MAIN"), QStringLiteral("key")));
    EXPECT_FALSE(IniSectionHasKey(ini, QStringLiteral("Main"), QStringLiteral("Other")));
    EXPECT_EQ(ReadIniString(ini, QStringLiteral("main"), QStringLiteral("KEY"), QString()),
              QStringLiteral("值"));
}

TEST(ToolsVund, DatesDigitsAndBase64)
{
    // 2024 * 10000 + 3 * 100 + 5 = 20240305.
    EXPECT_EQ(DateToYmdInt(QDate(2024, 3, 5)), 20240305);
    for (const char16_t digit : {u'0', u'7', u'9'})
        EXPECT_TRUE(IsDigitChar(digit)) << char(digit);
    for (const char16_t other : {u'/', u':', u'٣'}) // the neighbours of 0 and 9, an Arabic three
        EXPECT_FALSE(IsDigitChar(other)) << int(other);

    // An incomplete group such as QUJ gives nothing at all, not the bytes it could still yield.
    const std::pair<const char*, const char*> decodes[] = {
        {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QUJ", ""}, {"", ""}};
    for (const auto& [text, bytes] : decodes)
        EXPECT_EQ(Base64DecodeStr(text), QByteArray(bytes)) << text;
    EXPECT_EQ(Base64EncodeStr("AB"), QByteArray("QUI="));
    // Each started group of three bytes takes four characters, so 4 bytes need two groups and 8
    // characters.
    for (const auto& [n, size] : {std::pair{0, 0}, {1, 4}, {3, 4}, {4, 8}})
        EXPECT_EQ(CalcEncodedSize(n), size) << n;
}
