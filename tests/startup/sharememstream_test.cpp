/*
 * Exercises TShareMemStream over named shared regions: passing text between streams and processes,
 * how long a region lives, which objects under its path are accepted, and the limits of position
 * and capacity. The fixture gives a test its own random name and a size of 64 bytes. Streams in
 * the test process open that name directly, while peer() starts a second program that opens it too
 * and reports on standard output. Whether a region already existed depends on who holds the name
 * at that moment, so the inner scopes and the order in which streams are opened are part of what
 * is tested.
 */
#include "KVTestSupport.h"
#include "platform/RuntimeFolder.h"
#include "startup/f_ShareMemoryStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ShareMemStreamTest : public ::testing::Test
{
protected:
    // Runs after the test body, when the streams declared there are gone, and takes away whatever
    // region is still left under the name.
    ~ShareMemStreamTest() override { TShareMemStream::Remove(name); }

    // Runs the second process and answers what it printed.
    QString peer(const QStringList& args)
    {
        QProcess process;
        process.start(QStringLiteral(SHM_PEER), QStringList{name, QString::number(size)} + args);
        // A generous bound: on a loaded machine the start alone may take seconds.
        EXPECT_TRUE(process.waitForFinished(120000)) << process.errorString().toStdString();
        // Zero is expected in crash mode too, since the peer then leaves through _exit(0); it
        // answers 2 when it gets too few arguments.
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString readAll(TShareMemStream& stream)
    {
        QString text;
        EXPECT_TRUE(stream.ReadAll(text));
        return text;
    }

    // A fresh UUID keeps runs that go on at the same time out of one another's regions.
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

    // The result counts UTF-8 bytes without the terminator: three Chinese characters of 3 bytes
    // and the 4 bytes of "=12;" make 13.
    EXPECT_EQ(stream.WriteText(QStringLiteral("主窗口=12;")), 13);
    // The leading 1 says the peer found the region there, because `stream` still holds it.
    EXPECT_EQ(peer({QStringLiteral("read")}), QStringLiteral("1|主窗口=12;"));

    EXPECT_EQ(peer({QStringLiteral("write"), QStringLiteral("peer")}), QStringLiteral("1"));
    // ReadAll starts at the beginning although this stream's own position was moved by its write,
    // and nothing of the longer text shows after "peer".
    EXPECT_EQ(readAll(stream), QStringLiteral("peer"));
}

TEST_F(ShareMemStreamTest, RegionEndsWithItsLastHolderAndIsPrivateToTheUser)
{
    {
        TShareMemStream first(name, TShareMemStream::MapAllAccess, size);
        first.WriteText(QStringLiteral("old"));
        // The keyword `struct` is needed: the function stat() hides the type of the same name.
        struct stat info = {};
        const QByteArray path = QFile::encodeName(first.Path());
        EXPECT_TRUE(first.Path().startsWith(KVPlatform::runtimeFolder()));
        ASSERT_EQ(stat(path.constData(), &info), 0);
        // st_mode also carries the file type; the mask leaves the permission bits.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        TShareMemStream second(name, TShareMemStream::MapAllAccess, size);
        EXPECT_TRUE(second.Existed());
    }
    // Both holders went with the block above, so the same name now gives a new region without
    // "old".
    TShareMemStream again(name, TShareMemStream::MapAllAccess, size);
    EXPECT_FALSE(again.Existed());
    EXPECT_EQ(readAll(again), QString());
}

TEST_F(ShareMemStreamTest, RegionLeftByAProcessThatDiedStartsEmpty)
{
    // The 0 says the peer made the region itself. _exit() skips the stream's destructor, so the
    // region stays behind with "stale" in it and no holder.
    EXPECT_EQ(peer({QStringLiteral("crash"), QStringLiteral("stale")}), QStringLiteral("0"));
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    EXPECT_FALSE(stream.Existed());
    EXPECT_EQ(readAll(stream), QString());
}

// Test programs run side by side, each under a runtime folder of its own; a folder that ends
// takes the regions its killed children left with it, and never the regions of another.
TEST_F(ShareMemStreamTest, ARuntimeFolderEndsOnlyTheRegionsLeftInIt)
{
    TShareMemStream held(name, TShareMemStream::MapAllAccess, size);
    ASSERT_TRUE(QFileInfo::exists(held.Path()));
    QString leftPath;
    {
        KVTest::PrivateRuntimeFolder own;
        // The answer is 0 although `held` has the same name: the peer looks in the private folder,
        // where nothing exists yet.
        EXPECT_EQ(peer({QStringLiteral("crash"), QStringLiteral("left")}), QStringLiteral("0"));
        leftPath = KVPlatform::sharedMemoryPath(name);
        EXPECT_NE(leftPath, held.Path());
        ASSERT_TRUE(QFileInfo::exists(leftPath));
    }
    EXPECT_FALSE(QFileInfo::exists(leftPath));
    EXPECT_TRUE(QFileInfo::exists(held.Path()));
}

// Whatever stands under the region's name and is not a plain file of the user was put there
// by someone else: it is refused with its reason and left as it is.
TEST_F(ShareMemStreamTest, AnObjectUnderTheNameThatIsNotTheUsersOwnIsRefusedWithItsReason)
{
    const QString path = KVPlatform::sharedMemoryPath(name);
    ASSERT_FALSE(path.isEmpty());
    // The link points at this file. Its content is compared after the refusal, so a write or
    // truncation through the link would show.
    const QString target = KVPlatform::runtimeFolder() + QStringLiteral("target-") + name;
    KVTest::writeFile(target, "keep");
    struct Planted
    {
        const char* kind;
        std::function<bool()> plant;
    };
    std::vector<Planted> planted{
        {"link", [&] { return QFile::link(target, path); }},
        {"folder", [&] { return QDir().mkdir(path); }},
    };
    // Another account's file needs the right to give it away.
    if (::geteuid() == 0)
        planted.push_back({"file of another account", [&] {
                               // The file has the region's exact size, zero content and a mode
                               // open to all, which leaves its owner as the ground for refusal.
                               KVTest::writeFile(path, QByteArray(size, '\0'));
                               return ::chown(QFile::encodeName(path).constData(), 65534, 65534) ==
                                          0 &&
                                      ::chmod(QFile::encodeName(path).constData(), 0666) == 0;
                           }});
    for (const Planted& object : planted) {
        SCOPED_TRACE(object.kind);
        ASSERT_TRUE(object.plant());
        {
            // The block ends the stream before the checks below, so they also cover what its
            // destructor does to the foreign object.
            TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
            EXPECT_EQ(stream.Memory(), nullptr);
            EXPECT_EQ(stream.Capacity(), 0);
            EXPECT_TRUE(stream.Problem().contains(path)) << stream.Problem().toStdString();
            EXPECT_TRUE(stream.Problem().contains(QStringLiteral("其他账户")));
            // Without a region a write answers 0 and raises nothing, unlike a write past the
            // capacity.
            EXPECT_EQ(stream.WriteText(QStringLiteral("x")), 0);
        }
        // exists() follows a link to its target; isSymLink() also accepts the link by itself.
        EXPECT_TRUE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        EXPECT_EQ(KVTest::readFile(target), "keep");
        // Frees the path for the next kind. For the link, isDir() looks at the target, a plain
        // file, so remove() takes the link and leaves the target.
        QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
    }
    // The user's own region, of whatever mode a process that ended left it with, is taken.
    KVTest::writeFile(path, "stale");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    TShareMemStream own(name, TShareMemStream::MapAllAccess, size);
    // Taking over the file narrows its mode from 0666 to 0600 and drops "stale", as no living
    // stream held it.
    ASSERT_NE(own.Memory(), nullptr);
    EXPECT_TRUE(own.Problem().isEmpty());
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readAll(own), QString());
}

TEST_F(ShareMemStreamTest, ShorterTextFromTheStartReplacesTheLongerOne)
{
    TShareMemStream stream(name, TShareMemStream::MapAllAccess, size);
    stream.WriteText(QStringLiteral("0123456789"));
    ASSERT_EQ(stream.Seek(0, TShareMemStream::FromBeginning), 0);
    // Five bytes go over the first half of ten; the text then ends at 5, so "56789" no longer
    // shows.
    EXPECT_EQ(stream.WriteText(QStringLiteral("abcde")), 5);
    EXPECT_EQ(readAll(stream), QStringLiteral("abcde"));

    char buffer[16] = {};
    stream.Seek(0, TShareMemStream::FromBeginning);
    // Of the 16 bytes asked for 5 arrive: reading stops where the text ends, and the position is
    // then 5.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(stream.Seek(-1, TShareMemStream::FromBeginning), -1);
    // 5 - 6 would be -1, before the start. A refused seek answers -1 and leaves the position at 5.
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

    // The position may stand at 64, just behind the last byte; one byte written there would end at
    // 65 and raises.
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
    // Four bytes at position 0 would fit, so the 0 comes from the read access; no error is raised.
    EXPECT_EQ(reader.WriteText(QStringLiteral("lost")), 0);
    EXPECT_EQ(readAll(writer), QStringLiteral("keep"));
}
