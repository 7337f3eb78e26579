// The registry stand-in: typed values under Windows key paths, kept in per-user and
// installation-wide files.
#include "KVTestSupport.h"
#include "platform/KVRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

namespace registry_test {

using namespace KVRegistry;

namespace {

// A path that cannot be examined yields 0, which matches none of the modes expected below, so a
// file that was never created fails the comparison instead of passing it.
mode_t modeOf(const QString& path)
{
    // The struct keyword is required: stat is also the name of the function called below, and the
    // function hides the type.
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// Every test gets an installation folder and a configuration folder of its own, so no hive written
// by one test is seen by the next. The folders go when the fixture is destroyed, after TearDown
// has put the variable back.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // This has to precede a test's first per-user access, or the values would land in the
        // configuration folder the variable named before.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    // The test program's own home keeps its configuration folder for the tests after this one.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_previousConfig); }

    // Read while the fixture is constructed, which is before SetUp overwrites the variable; read
    // any later, it would hold the temporary path.
    const QByteArray m_previousConfig = qgetenv("XDG_CONFIG_HOME");

    KVTest::TempInstallation m_install;
    QTemporaryDir m_config;
};

TEST_F(Registry, TypedValuesUnderWindowsKeyPaths)
{
    const QString key = "\\Software\\Maker\\Portal\\";
    ASSERT_TRUE(writeString(Root::CurrentUser, key, "Path", "C:\\税务\\"));
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty. 0xFF is not valid UTF-8 either, so storing the bytes as plain text would damage
    // them.
    ASSERT_TRUE(writeBinary(Root::CurrentUser, key, "Blob", QByteArray("\0\xFF\x01", 3)));
    // The largest 32-bit value shows a detour through a signed type, which would turn it into -1.
    ASSERT_TRUE(writeDWord(Root::CurrentUser, key, "Count", 0xFFFFFFFFu));

    // Key paths and value names compare without case; extra backslashes do not matter.
    QString text;
    EXPECT_EQ(readString(Root::CurrentUser, "software\\MAKER\\\\portal", "path", text),
              ReadStatus::Ok);
    EXPECT_EQ(text, "C:\\税务\\");
    QByteArray blob;
    EXPECT_EQ(readBinary(Root::CurrentUser, key, "BLOB", blob), ReadStatus::Ok);
    EXPECT_EQ(blob, QByteArray("\0\xFF\x01", 3));
    quint32 count = 0;
    EXPECT_EQ(readDWord(Root::CurrentUser, key, "Count", count), ReadStatus::Ok);
    EXPECT_EQ(count, 0xFFFFFFFFu);

    EXPECT_EQ(valueType(Root::CurrentUser, key, "Path"), ValueType::String);
    EXPECT_EQ(valueType(Root::CurrentUser, key, "Blob"), ValueType::Binary);
    EXPECT_EQ(valueType(Root::CurrentUser, key, "Count"), ValueType::DWord);
    EXPECT_EQ(valueType(Root::CurrentUser, key, "None"), ValueType::None);

    // A value of another type or a missing one is told apart and leaves the output alone.
    EXPECT_EQ(readDWord(Root::CurrentUser, key, "Path", count), ReadStatus::WrongType);
    EXPECT_EQ(readString(Root::CurrentUser, key, "Blob", text), ReadStatus::WrongType);
    EXPECT_EQ(readBinary(Root::CurrentUser, "Software\\Other", "Blob", blob), ReadStatus::Missing);
    // Still the number from the successful read, although a read of the wrong type was given the
    // same variable since.
    EXPECT_EQ(count, 0xFFFFFFFFu);

    // Writing replaces a value of any type.
    ASSERT_TRUE(writeDWord(Root::CurrentUser, key, "PATH", 7));
    // The write spelled the name "PATH". Had it added a second value beside "Path", the string
    // would still be found here.
    EXPECT_EQ(valueType(Root::CurrentUser, key, "Path"), ValueType::DWord);
}

TEST_F(Registry, UserHiveIsPrivateAndMachineHiveLivesInTheInstallation)
{
    // Both roots get the same key and value name, so hives that were mixed up would show as the
    // wrong text below.
    ASSERT_TRUE(writeString(Root::CurrentUser, "Software\\A", "v", "user"));
    ASSERT_TRUE(writeString(Root::LocalMachine, "Software\\A", "v", "machine"));
    const QString user = hiveFile(Root::CurrentUser);
    EXPECT_TRUE(user.startsWith(m_config.path() + "/"));
    EXPECT_EQ(modeOf(user), 0600u);
    // Cutting at the last slash leaves the folder that holds the hive; it must be closed to group
    // and others as well.
    EXPECT_EQ(modeOf(user.left(user.lastIndexOf('/'))), 0700u);
    EXPECT_EQ(hiveFile(Root::LocalMachine), m_install.root() + "Registry/HKEY_LOCAL_MACHINE.json");

    QString text;
    ASSERT_EQ(readString(Root::LocalMachine, "Software\\A", "v", text), ReadStatus::Ok);
    EXPECT_EQ(text, "machine");
    ASSERT_EQ(readString(Root::CurrentUser, "Software\\A", "v", text), ReadStatus::Ok);
    EXPECT_EQ(text, "user");
}

TEST_F(Registry, DeletingValuesAndKeys)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, "Soft\\A", "x", "1"));
    ASSERT_TRUE(writeString(Root::CurrentUser, "Soft\\A", "y", "2"));
    ASSERT_TRUE(createKey(Root::CurrentUser, "Soft\\A\\Sub\\Deeper"));
    ASSERT_TRUE(writeString(Root::CurrentUser, "Soft\\AB", "z", "3"));

    EXPECT_TRUE(deleteValue(Root::CurrentUser, "Soft\\A", "X"));
    // Deleting a value that does not exist counts as success.
    EXPECT_TRUE(deleteValue(Root::CurrentUser, "Soft\\A", "never"));
    EXPECT_EQ(valueType(Root::CurrentUser, "Soft\\A", "x"), ValueType::None);
    EXPECT_EQ(valueType(Root::CurrentUser, "Soft\\A", "y"), ValueType::String);

    // The key still holds the value y and a nested sub-key, and is named in another case; all of
    // it must go. Matching by bare prefix would take Soft\AB too.
    EXPECT_TRUE(deleteKey(Root::CurrentUser, "soft\\a"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Soft\\A"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Soft\\A\\Sub\\Deeper"));
    EXPECT_TRUE(keyExists(Root::CurrentUser, "Soft\\AB")); // a sibling, not a sub-key
}

TEST_F(Registry, ConcurrentWritersLoseNothing)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while earlier threads are still
        // running.
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                EXPECT_TRUE(writeDWord(Root::CurrentUser, "Software\\Load",
                                       QString("t%1_%2").arg(t).arg(i), quint32(t * 100 + i)));
        });
    }
    // All writers must be done before the values are read, and destroying a thread that was not
    // joined would end the program.
    for (std::thread& writer : writers)
        writer.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            quint32 value = 0;
            ASSERT_EQ(readDWord(Root::CurrentUser, "Software\\Load",
                                QString("t%1_%2").arg(t).arg(i), value),
                      ReadStatus::Ok);
            // Each of the 100 names has its own number, such as 207 for t2_7, so a value stored
            // under another's name is noticed too.
            EXPECT_EQ(value, quint32(t * 100 + i));
        }
    }
}

TEST_F(Registry, AnUnreadableHiveIsNeverOverwritten)
{
    ASSERT_TRUE(writeString(Root::CurrentUser, "Software\\A", "v", "kept"));
    QFile hive(hiveFile(Root::CurrentUser));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("{ not json");
    // Closing flushes the broken text to disk before the registry reads it, and lets the same
    // object be opened again below.
    hive.close();

    QString text;
    // Failed, not Missing: a caller must not take a damaged hive for an empty one.
    EXPECT_EQ(readString(Root::CurrentUser, "Software\\A", "v", text), ReadStatus::Failed);
    // Another key is refused as well, because saving it would replace the whole file and whatever
    // could still be rescued from it.
    EXPECT_FALSE(writeString(Root::CurrentUser, "Software\\B", "v", "new"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), QByteArray("{ not json"));
}

} // namespace

} // namespace registry_test
