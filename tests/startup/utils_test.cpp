/*
 * Checks the helpers for joining paths, cutting strings, expanding "%...%" macros and writing the
 * process log. The tests do not build on one another, but the macro and log tests change state of
 * the whole process, namely environment variables and the log switch, and put it back at their
 * end. Those two also work in a temporary installation, where the log file is expected.
 */
#include "startup/Quenzor_Utils_File.h"
#include "startup/Quenzor_Utils_String.h"
#include "startup/Quenzor_Utils_Sys.h"

#include "KVTestSupport.h"
#include "platform/KVRegistry.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(QuenzorUtils, JoinRelativePathResolvesParentsAndKeepsTheSlashKind)
{
    // "\..\..\e" climbs two levels from "C:\a\b" to "C:\e", after blanks and the outer slashes are
    // dropped. A path already below the base is returned as it is, while one on another drive is
    // simply appended. An empty base or a blank relative path gives an empty result.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:\\a\\b", "..\\c", "C:\\a\\c"},
        {"C:\\a", "d", "C:\\a\\d"},
        {" C:\\a\\b\\ ", "\\..\\..\\e", "C:\\e"},
        {"/opt/kv/bin", "../lib/x.so", "/opt/kv/lib/x.so"},
        {"C:\\a\\b", "C:\\a\\b\\c\\d", "C:\\a\\b\\c\\d"},
        {"C:\\a", "D:\\x", "C:\\a\\D:\\x"},
        {"", "x", ""},
        {"C:\\a", " ", ""},
    };
    for (const auto& [base, relative, expected] : cases)
        EXPECT_EQ(JoinRelativePath(QString::fromLatin1(base), QString::fromLatin1(relative)),
                  QString::fromLatin1(expected))
            << base << " + " << relative;
}

TEST(QuenzorUtils, StringRoutines)
{
    // The second argument is a set of single characters, and empty pieces are dropped.
    EXPECT_EQ(SplitByCharSet(QStringLiteral("a||b"), QStringLiteral("|")), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitByCharSet(QStringLiteral(";x,y;"), QStringLiteral(";,")),
              (QStringList{"x", "y"}));
    EXPECT_EQ(TrimCtl(QStringLiteral("\t\r\n a b \x01")), QStringLiteral("a b"));
    // Positions count from 1, and 0 is taken as 1. From 5 a count of 10 stops at the end with
    // "ef"; position 7 lies behind the last character.
    EXPECT_EQ(CopyStr(QStringLiteral("abcdef"), 0, 2), QStringLiteral("ab"));
    EXPECT_EQ(CopyStr(QStringLiteral("abcdef"), 5, 10), QStringLiteral("ef"));
    EXPECT_EQ(CopyStr(QStringLiteral("abcdef"), 7, 1), QString());
    EXPECT_EQ(CopyStr(QStringLiteral("abcdef"), 2, 0), QString());
}

TEST(QuenzorUtils, PathMacroTakesTheFirstNameWithAValue)
{
    KVTest::TempInstallation install(false);
    qunsetenv("KV_TEST_UNSET_MACRO");
    qputenv("KV_TEST_HOME_MACRO", "/home/kv");
    // Names between the percent signs are tried from left to right. The text behind the macro is
    // kept, backslash included.
    QString path = QStringLiteral("%KV_TEST_UNSET_MACRO|KV_TEST_HOME_MACRO%\\Data");
    EXPECT_TRUE(ExpandPathMacro(path));
    EXPECT_EQ(path, QStringLiteral("/home/kv\\Data"));

    ASSERT_TRUE(KVRegistry::writeString(KVRegistry::Root::LocalMachine,
                                        QStringLiteral("Software\\KV"), QStringLiteral("Path"),
                                        QStringLiteral("/srv/kv")));
    // A name may also point into the registry, written as root, key, "@" and value name.
    path = QStringLiteral("%KV_TEST_UNSET_MACRO|hkey_local_machine\\Software\\KV@Path%/bin");
    EXPECT_TRUE(ExpandPathMacro(path));
    EXPECT_EQ(path, QStringLiteral("/srv/kv/bin"));

    // No name with a value, no macro at all, and no closing percent sign: the path must stay
    // untouched.
    for (const char* unchanged : {"%KV_TEST_UNSET_MACRO%\\x", "plain\\path", "%unclosed"}) {
        path = QString::fromLatin1(unchanged);
        EXPECT_FALSE(ExpandPathMacro(path)) << unchanged;
        EXPECT_EQ(path, QString::fromLatin1(unchanged));
    }
    qunsetenv("KV_TEST_HOME_MACRO");
}

TEST(QuenzorUtils, ProcessLogWritesOnlyWithDebugToAPrivateFile)
{
    KVTest::TempInstallation install(false);
    const QString file = ProcessLogFile();
    EXPECT_EQ(file, install.root() + ModuleName() + QStringLiteral("_%1.log").arg(getpid()));

    // With debug off, not even an empty file may be created.
    ProcessLogBegin(false);
    WriteProcessLog(QStringLiteral("quiet"));
    ProcessLogEnd();
    EXPECT_FALSE(QFile::exists(file));

    ProcessLogBegin(true);
    WriteProcessLog(QStringLiteral("第一步"));
    // An empty text writes a separator line of 48 "=" signs.
    WriteProcessLog(QString());
    ProcessLogEnd();
    // Switches logging off again for whatever runs later in this process.
    ProcessLogBegin(false);

    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // three lines and the empty rest after the last terminator
    const QRegularExpression stamp(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  )"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Process begin;Name: ") + ModuleName() +
                                  QStringLiteral("; handle: %1;").arg(getpid())));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("]  第一步")));
    EXPECT_TRUE(
        lines[2].endsWith(QStringLiteral("]  <<") + QString(48, u'=') + QStringLiteral(">>")));
}
