#include "KVTestSupport.h"
#include "platform/RuntimeFolder.h"
#include "startup/f_ShareMemoryStream.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ShareMemStreamTest : public ::testing::Test
{
protected:
    ~ShareMemStreamTest() override { TShareMemStream::Remove(name); }

    // Runs the second process and answers what it printed.
    QString peer(const QStringList& args)
    {
        QProcess process;
        process.start(QStringLiteral(SHM_PEER), QStringList{name, QString::number(size)} + args);
        // A generous bound: on a loaded machine the start alone may take seconds.
        EXPECT_TRUE(process.waitForFinished(120000)) << process.errorString().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString readAll(TShareMemStream& stream)
    {
        QString text;
        EXPECT_TRUE(stream.ReadAll(text));
        return text;
    }

    const QString name =
        QStringLiteral("KVMAP-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 size = 64;
};

} // namespace

TEST_F(ShareMemStreamTest, TextWrittenByOneProcessIsReadByAnother)
{
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    ASSERT_NE(stream.Memory(), nullptr);
    EXPECT_FALSE(stream.Existed());
    EXPECT_EQ(readAll(stream), QString());

    EXPECT_EQ(stream.WriteText(QStringLiteral("主窗口=12;")), 13);
    EXPECT_EQ(peer({QStringLiteral("read")}), QStringLiteral("1|主窗口=12;"));

    EXPECT_EQ(peer({QStringLiteral("write"), QStringLiteral("peer")}), QStringLiteral("1"));
    EXPECT_EQ(readAll(stream), QStringLiteral("peer"));
}

TEST_F(ShareMemStreamTest, RegionEndsWithItsLastHolderAndIsPrivateToTheUser)
{
    {
        TShareMemStream first(name, TShareMemStream::MapAllAccess, size);
        first.WriteText(QStringLiteral("old"));
        struct stat info = {};
        const QByteArray path = "/dev/shm" + KVPlatform::sharedMemoryName(name);
        ASSERT_EQ(stat(path.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        TShareMemStream second(name, TShareMemStream::MapAllAccess, size);
        EXPECT_TRUE(second.Existed());
    }
    TShareMemStream again(name, TShareMemStream::MapAllAccess, size);
    EXPECT_FALSE(again.Existed());
    EXPECT_EQ(readAll(again), QString());
}

TEST_F(ShareMemStreamTest, RegionLeftByAProcessThatDiedStartsEmpty)
{
    EXPECT_EQ(peer({QStringLiteral("crash"), QStringLiteral("stale")}), QStringLiteral("0"));
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    EXPECT_FALSE(stream.Existed());
    EXPECT_EQ(readAll(stream), QString());
}

// Test programs run side by side, each under a runtime folder of its own; one that ends removes
// the regions its killed children left, and never the regions of another.
TEST_F(ShareMemStreamTest, ARuntimeFolderEndsOnlyTheRegionsLeftUnderItsOwnTag)
{
    TShareMemStream held(name, TShareMemStream::MapAllAccess, size);
    const QString heldPath = QFile::decodeName("/dev/shm" + KVPlatform::sharedMemoryName(name));
    ASSERT_TRUE(QFileInfo::exists(heldPath));
    QString leftPath;
    {
        KVTest::PrivateRuntimeFolder own;
        EXPECT_EQ(peer({QStringLiteral("crash"), QStringLiteral("left")}), QStringLiteral("0"));
        leftPath = QFile::decodeName("/dev/shm" + KVPlatform::sharedMemoryName(name));
        ASSERT_TRUE(QFileInfo::exists(leftPath));
        // A fixture may clear the variable before the folder ends.
        qunsetenv("KVPORTAL_RUNTIME_DIR");
    }
    EXPECT_FALSE(QFileInfo::exists(leftPath));
    EXPECT_TRUE(QFileInfo::exists(heldPath));
}

TEST_F(ShareMemStreamTest, ShorterTextFromTheStartReplacesTheLongerOne)
{
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    stream.WriteText(QStringLiteral("0123456789"));
    ASSERT_EQ(stream.Seek(0, TShareMemStream::FromBeginning), 0);
    EXPECT_EQ(stream.WriteText(QStringLiteral("abcde")), 5);
    EXPECT_EQ(readAll(stream), QStringLiteral("abcde"));

    char buffer[16] = {};
    stream.Seek(0, TShareMemStream::FromBeginning);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(stream.Seek(-1, TShareMemStream::FromBeginning), -1);
    EXPECT_EQ(stream.Seek(-6, TShareMemStream::FromCurrent), -1);
    EXPECT_EQ(stream.Position(), 5);
}

TEST_F(ShareMemStreamTest, WriteEndingAtTheCapacitySucceedsOneByteMoreRaises)
{
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    const QByteArray full(size, 'x');
    EXPECT_EQ(stream.Write(full.constData(), full.size()), size);
    // No terminating zero is left: the region reads as an empty text.
    EXPECT_EQ(readAll(stream), QString());

    stream.Seek(size, TShareMemStream::FromBeginning);
    try {
        stream.Write("y", 1);
        FAIL() << "no error raised";
    } catch (const EShareMemRangeError& e) {
        EXPECT_STREQ(e.what(), "write over common memory range");
    }
}

TEST_F(ShareMemStreamTest, ReadOnlyStreamReadsButDoesNotWrite)
{
    TShareMemStream writer(name, TShareMemStream::MapAllAccess, size);
    writer.WriteText(QStringLiteral("keep"));
    TShareMemStream reader(name, TShareMemStream::MapRead, size);
    EXPECT_EQ(readAll(reader), QStringLiteral("keep"));
    reader.Seek(0, TShareMemStream::FromBeginning);
    EXPECT_EQ(reader.WriteText(QStringLiteral("lost")), 0);
    EXPECT_EQ(readAll(writer), QStringLiteral("keep"));
}
