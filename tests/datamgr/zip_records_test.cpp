// Unpacking never writes outside its folder; the clean-up of old backups keeps what its rules
// keep and deletes only below the backup roots.
#include "CraftedZip.h"
#include "KVTestSupport.h"

#include "datamgr/DMRecords.h"
#include "foundation/KVZip.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Packs archives with libzip, with KVZip itself or from handmade records, then runs them through
// KVZip's ways of listing, checking and unpacking. A refused archive must give an error and leave
// nothing in the target, which `everything` checks by listing folders, while accepted ones are
// compared byte for byte with what was packed. The second half lays out backup records and files
// in a temporary folder through the ClearHistory fixture, runs ClearHisDB with a given date, and
// reads the records back from disk to see what was kept, marked or removed.
struct ArchiveEntry
{
    const char* name;
    QByteArray content;
    // For a link, `content` is the path it points to, and the mode for links is used in place of
    // `unixMode`.
    bool link = false;
    mode_t unixMode = 0; // the file type and permissions packed, when given
};

// Writes the entries in the given order, with their names unchecked, so an archive can hold names
// that KVZip must refuse. The function is void because the ASSERT macros need it. A failed one
// leaves this function and not the calling test.
void writeArchive(const QString& path, const std::vector<ArchiveEntry>& entries)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const ArchiveEntry& entry : entries) {
        // libzip reads the data when the archive is closed, and the last argument of
        // zip_source_buffer hands it the buffer to free, so it needs a malloc copy and not the
        // QByteArray's own memory. The extra byte keeps the allocation above zero for empty
        // content.
        auto* copy = static_cast<char*>(malloc(size_t(entry.content.size()) + 1));
        memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
        zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(entry.content.size()), 1);
        const zip_int64_t index = zip_file_add(zip, entry.name, source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0);
        // The upper 16 bits of a Unix entry's external attributes hold the file mode, hence the
        // shift below. A mode of 0 sets no attributes at all.
        const mode_t mode = entry.link ? S_IFLNK | 0777 : entry.unixMode;
        if (mode)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(mode) << 16);
    }
    // Closing is what writes the archive file, so a failure here means there is none to test.
    ASSERT_EQ(zip_close(zip), 0);
}

QStringList everything(const QString& folder)
{
    // Lists one level, hidden files and broken links included, so a stray link or dot file is
    // seen. A folder that does not exist gives an empty list, so "nothing written" also holds
    // where the target was never made.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

TEST(DataMgrZip, HostileArchivesAreRefusedWithoutWritingAnything)
{
    // All cases but the last begin with a harmless ok.db, so unpacking entry by entry would leave
    // it behind. In the last, UnZipFile drops the folders, so a/x.db and b/x.db would both become
    // x.db.
    const struct
    {
        const char* why;
        std::vector<ArchiveEntry> entries;
    } cases[] = {
        {"parent folder", {{"ok.db", "fine"}, {"../escape.db", "bad"}}},
        {"nested parent", {{"ok.db", "fine"}, {"a/../../escape.db", "bad"}}},
        {"backslash parent", {{"ok.db", "fine"}, {"..\\escape.db", "bad"}}},
        {"absolute", {{"ok.db", "fine"}, {"/tmp/escape.db", "bad"}}},
        {"drive", {{"ok.db", "fine"}, {"C:\\escape.db", "bad"}}},
        {"link entry", {{"ok.db", "fine"}, {"escape.db", "/etc/passwd", true}}},
        {"two entries on one name", {{"a/x.db", "one"}, {"b/x.db", "two"}}},
    };
    for (const auto& each : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("hostile.zip"));
        writeArchive(archive, each.entries);
        // Two levels down, so "../escape.db" would land in deep/, still inside the temporary
        // folder. The listing of that folder below then shows any such file, or even a deep/ made
        // too early.
        const QString target = dir.filePath(QStringLiteral("deep/target"));
        QString error;
        EXPECT_FALSE(KVZip::UnZipFile(archive, target, error)) << each.why;
        EXPECT_FALSE(error.isEmpty()) << each.why;
        EXPECT_TRUE(everything(target).isEmpty()) << each.why;
        EXPECT_EQ(everything(dir.path()), QStringList(QStringLiteral("hostile.zip"))) << each.why;

        // The same archive inside another one, read in place, is refused alike.
        const QString outer = dir.filePath(QStringLiteral("outer.zip"));
        // Stored and not deflated, so that the inner archive's bytes lie unchanged in the outer
        // one.
        ASSERT_TRUE(KVZip::ZipFiles({archive}, outer, KVZip::ZipMethod::Store, error));
        EXPECT_FALSE(KVZip::UnZipInner(outer, QStringLiteral("hostile.zip"), target, error))
            << each.why;
        EXPECT_TRUE(everything(target).isEmpty()) << each.why;
        QList<KVZip::ArchiveFile> listed;
        EXPECT_FALSE(KVZip::ListFiles(archive, listed, error)) << each.why;
    }
}

// A few megabytes of zeros deflate a thousandfold: every way of unpacking refuses such an entry
// from what the archive declares, before anything is written.
TEST(DataMgrZip, EntriesExpandingPastTheBoundAreRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.zip"));
    // 24 << 20 is 25165824 bytes of zeros. The small entry comes first, so a check made only on
    // reaching Tax.db would leave small.txt in the target.
    writeArchive(bomb, {{"small.txt", "fine"}, {"Tax.db", QByteArray(24 << 20, '\0')}});
    // Makes sure the premise holds: below 102400 bytes, the archive expands more than 245 times.
    ASSERT_LT(QFileInfo(bomb).size(), 100 << 10);
    const QString outer = dir.filePath(QStringLiteral("outer.zip"));
    QString error;
    ASSERT_TRUE(KVZip::ZipFiles({bomb}, outer, KVZip::ZipMethod::Store, error));
    const QString target = dir.filePath(QStringLiteral("target"));
    const std::function<bool()> unpackings[] = {
        [&] { return KVZip::UnZipFile(bomb, target, error); },
        [&] { return KVZip::UnZipTree(bomb, target, error); },
        [&] {
            return KVZip::UnZipEntry(bomb, QStringLiteral("Tax.db"), target + QStringLiteral("/x"),
                                     error);
        },
        [&] { return KVZip::UnZipInner(outer, QStringLiteral("bomb.zip"), target, error); },
    };
    for (const auto& unpack : unpackings) {
        // Cleared before each call, so a message left by the previous way of unpacking cannot
        // satisfy the check.
        error.clear();
        EXPECT_FALSE(unpack());
        EXPECT_TRUE(error.contains(QStringLiteral("Tax.db")) &&
                    error.contains(QStringLiteral("超出压缩比限制")))
            << error.toStdString();
        EXPECT_TRUE(everything(target).isEmpty());
    }
    // Not even the target folder may have been made.
    EXPECT_EQ(everything(dir.path()),
              (QStringList{QStringLiteral("bomb.zip"), QStringLiteral("outer.zip")}));
}

// What the archive's directory declares is checked against where its bytes really lie: entries
// sharing their bytes, running into the directory or past the end are refused by every way of
// unpacking before anything is written, while honest archives, zip64 end records included, pass.
TEST(DataMgrZip, EntriesThatShareOrLackTheirBytesAreRefusedBeforeAnythingIsWritten)
{
    using namespace CraftedZip;
    const QByteArray database = noise(256 << 10, 1);
    const struct
    {
        const char* why;
        // A function, so each archive is built when its turn comes. In it, `lay` appends an
        // entry's bytes and returns its record, and what is put in `directory` decides what the
        // finished archive declares, which need not match the bytes laid.
        std::function<QByteArray()> make;
        const char* refusal; // empty for an archive that unpacks
    } cases[] = {
        {"honest",
         [&] {
             CraftedArchive zip;
             zip.directory = {zip.lay("KVPortal.db", database), zip.lay("Tax.db", noise(4000, 2))};
             return zip.finish();
         },
         ""},
        {"honest with zip64 end records",
         [&] {
             CraftedArchive zip;
             zip.directory = {zip.lay("KVPortal.db", database), zip.lay("Tax.db", noise(4000, 2))};
             return withZip64End(zip.finish());
         },
         ""},
        {"thirty entries on the bytes of one", [&] { return ThirtyOnOne("KVPortal.db", database); },
         "重叠"},
        {"an entry running into the central directory",
         [&] {
             CraftedArchive zip;
             const Record first = zip.lay("KVPortal.db", database);
             Record last = zip.lay("Tax.db", noise(4000, 2));
             // Nothing is laid after this entry, so its data ends where the central directory
             // begins, and 40 more bytes reach into it.
             last.size = last.compressedSize = last.compressedSize + 40;
             zip.directory = {first, last};
             return zip.finish();
         },
         "中央目录"},
        {"an entry hidden in the data of another",
         [&] {
             CraftedArchive inside;
             const Record hidden = inside.lay("Hidden.db", noise(64 << 10, 4));
             CraftedArchive zip;
             Record outer = zip.lay("KVPortal.db", database + inside.bytes);
             Record moved = hidden;
             // The hidden entry's local header follows the database inside the outer entry's data.
             // It lies past the outer's 30 fixed header bytes and its name: 30 + 11 + 262144 =
             // 262185 bytes from the outer's offset.
             moved.offset = outer.offset + quint64(30 + outer.name.size() + database.size());
             zip.directory = {outer, moved};
             return zip.finish();
         },
         "重叠"},
        {"a second directory in the comment of the end record",
         [&] {
             // The end record that ends the file names a directory of one entry; the one
             // before it, whose comment the last one is, names that entry and another, and is
             // the one libzip takes: each reader would see another archive.
             CraftedArchive zip;
             const Record first = zip.lay("KVPortal.db", database);
             const Record second = zip.lay("Tax.db", noise(4000, 2));
             const QByteArray both = CraftedArchive::central({first, second});
             const QByteArray one = CraftedArchive::central({first});
             const qsizetype bothAt = zip.bytes.size();
             const qsizetype oneAt = bothAt + both.size();
             // The 22 is the comment length of the first end record and exactly the size of an end
             // record without a comment, so the second record is the whole comment of the first.
             // Each names its own directory: both entries at `bothAt`, one at `oneAt`.
             return zip.bytes + both + one + CraftedArchive::end(2, both.size(), bothAt, 22) +
                    CraftedArchive::end(1, one.size(), oneAt);
         },
         "多种读法"},
        {"sizes past the archive's end",
         [&] {
             CraftedArchive zip;
             Record entry = zip.lay("KVPortal.db", database);
             // Claims 67108864 bytes in an archive of little more than 262144.
             entry.size = entry.compressedSize = 64 << 20;
             zip.directory = {entry};
             return zip.finish();
         },
         "超出压缩包末尾"},
        {"a local header past the archive's end",
         [&] {
             CraftedArchive zip;
             Record entry = zip.lay("KVPortal.db", database);
             // An offset of 8388608 lies far behind the last byte, so there is no header to read.
             entry.offset = 8 << 20;
             zip.directory = {entry};
             return zip.finish();
         },
         "本地文件头不存在"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.why);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("crafted.zip"));
        ASSERT_TRUE(KVTest::writeFile(archive, each.make()));
        const QString outer = dir.filePath(QStringLiteral("outer.zip"));
        QString error;
        // The crafted archive is just a file to ZipFiles, so wrapping it succeeds even when it
        // cannot be opened itself.
        ASSERT_TRUE(KVZip::ZipFiles({archive}, outer, KVZip::ZipMethod::Store, error));
        const QString target = dir.filePath(QStringLiteral("target"));
        QList<KVZip::ArchiveFile> listed;
        const std::function<bool()> unpackings[] = {
            [&] { return KVZip::CheckArchive(archive, error); },
            [&] { return KVZip::ListFiles(archive, listed, error); },
            [&] { return KVZip::UnZipFile(archive, target, error); },
            [&] { return KVZip::UnZipTree(archive, target, error); },
            [&] {
                // The entry goes straight to a path in the target, so the folder is made first.
                return QDir().mkpath(target) &&
                       KVZip::UnZipEntry(archive, QStringLiteral("KVPortal.db"),
                                         target + QStringLiteral("/KVPortal.db"), error);
            },
            [&] { return KVZip::UnZipInner(outer, QStringLiteral("crafted.zip"), target, error); },
        };
        const bool honest = QByteArray(each.refusal).isEmpty();
        for (const auto& unpack : unpackings) {
            error.clear();
            // Gives each way of unpacking a clean start. It also removes the folder that the
            // UnZipEntry case makes itself, on which the listing of the whole temporary folder
            // after the loop depends.
            QDir(target).removeRecursively();
            EXPECT_EQ(unpack(), honest) << error.toStdString();
            if (honest) {
                // CheckArchive and ListFiles write nothing, so the target may be absent. Where it
                // exists, the database in it must be whole.
                EXPECT_TRUE(!QFileInfo::exists(target) ||
                            KVTest::readFile(target + QStringLiteral("/KVPortal.db")) == database);
                continue;
            }
            // The message has to name the crafted archive itself, also when it was reached through
            // the outer one.
            EXPECT_TRUE(error.contains(QStringLiteral("crafted.zip")) &&
                        error.contains(QString::fromUtf8(each.refusal)))
                << error.toStdString();
            EXPECT_TRUE(everything(target).isEmpty());
        }
        if (!honest) {
            EXPECT_EQ(everything(dir.path()),
                      (QStringList{QStringLiteral("crafted.zip"), QStringLiteral("outer.zip")}));
        }
    }
}

// An entry whose data runs past the size its headers declare stops there: the file is not laid
// down, and no more than the declared size was ever written.
TEST(DataMgrZip, AnEntryLongerThanDeclaredIsCutAndRefused)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("liar.zip"));
    QByteArray text;
    // The multiplication wraps at 32 bits and gives digits that vary, so the text does not shrink
    // enough to be refused for its compression ratio. The refusal must come from the length alone.
    for (int i = 0; text.size() < (600 << 10); ++i)
        text += QByteArray::number(i * 2654435761u) + ';';
    writeArchive(archive, {{"Tax.db", text}});
    QByteArray bytes = KVTest::readFile(archive);
    // Writes the size in little-endian order: 102400 is 0x19000, so the four bytes become 00 90 01
    // 00.
    const auto declare = [&bytes](qsizetype at, quint32 size) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xff);
    };
    const quint32 declared = 100 << 10;
    // The archive has one entry, so its local header is at offset 0 and the uncompressed size at
    // 22. In the central record the same field is 24 bytes after the signature. Both are changed,
    // so the headers agree with each other and only the data contradicts them.
    declare(22, declared); // the local header
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    declare(central + 24, declared);
    ASSERT_TRUE(KVTest::writeFile(archive, bytes));
    const QString target = dir.filePath(QStringLiteral("target"));
    QString error;
    EXPECT_FALSE(KVZip::UnZipFile(archive, target, error));
    EXPECT_TRUE(error.contains(QStringLiteral("超过其声明的大小"))) << error.toStdString();
    EXPECT_TRUE(everything(target).isEmpty());
}

// An archive stored in another one (a database's file in an all-database archive): unpacked
// where it lies when stored, through a passing copy when compressed; its checksums hold.
TEST(DataMgrZip, InnerArchivesUnpackWholeAndDamageIsCaught)
{
    QTemporaryDir dir;
    const QByteArray ledger = QByteArray("ledger-row;").repeated(3000);
    const QString inner = dir.filePath(QStringLiteral("Tax_02_1.dat"));
    const QString db = dir.filePath(QStringLiteral("live/Tax.db"));
    ASSERT_TRUE(KVTest::writeFile(db, ledger));
    ASSERT_TRUE(KVTest::writeFile(db + QStringLiteral("-wal"), "companion"));
    QString error;
    ASSERT_TRUE(
        KVZip::ZipFiles({db, db + QStringLiteral("-wal")}, inner, KVZip::ZipMethod::Store, error));
    const QString stored = dir.filePath(QStringLiteral("stored.zip"));
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    ASSERT_TRUE(KVTest::writeFile(other, "other"));
    // The other file goes first, so the inner archive does not lie at the start and its offset has
    // to be found.
    ASSERT_TRUE(KVZip::ZipFiles({other, inner}, stored, KVZip::ZipMethod::Store, error));
    const QString deflated = dir.filePath(QStringLiteral("deflated.zip"));
    // writeArchive leaves the method to libzip, which deflates by default, so here the inner
    // archive cannot be read in place.
    writeArchive(deflated, {{"Tax_02_1.dat", KVTest::readFile(inner)}});

    QList<KVZip::ArchiveFile> listed;
    ASSERT_TRUE(KVZip::ListFiles(stored, listed, error)) << error.toStdString();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].name, QStringLiteral("Tax_02_1.dat"));
    // With Store the size in the outer archive is the inner file's own size.
    EXPECT_EQ(listed[1].storedSize, QFileInfo(inner).size());

    for (const QString& outer : {stored, deflated}) {
        // baseName gives out-stored and out-deflated, so neither round sees the files of the
        // other.
        const QString target = dir.filePath(QStringLiteral("out-") + QFileInfo(outer).baseName());
        QStringList written;
        ASSERT_TRUE(
            KVZip::UnZipInner(outer, QStringLiteral("Tax_02_1.dat"), target, error, &written))
            << error.toStdString();
        EXPECT_EQ(written, QStringList({target + QStringLiteral("/Tax.db"),
                                        target + QStringLiteral("/Tax.db-wal")}));
        EXPECT_EQ(everything(target),
                  QStringList({QStringLiteral("Tax.db"), QStringLiteral("Tax.db-wal")}));
        EXPECT_EQ(KVTest::readFile(target + QStringLiteral("/Tax.db")), ledger);
    }
    EXPECT_FALSE(KVZip::UnZipInner(stored, QStringLiteral("missing.dat"), dir.path(), error));

    // One byte of the inner archive's data changed in the outer one: the inner checksum fails
    // and the database is not laid down.
    QByteArray bytes = KVTest::readFile(stored);
    // Both archives are stored, so the ledger text stands in the outer file as plain bytes and can
    // be searched for.
    const qsizetype at = bytes.indexOf(ledger.left(64));
    ASSERT_GE(at, 0);
    // Offset 5000 is well inside the 33000 bytes of ledger and past the 64 that were searched for.
    // The text has no X, so the byte is sure to change.
    bytes[at + 5000] = 'X';
    ASSERT_TRUE(KVTest::writeFile(stored, bytes));
    const QString target = dir.filePath(QStringLiteral("damaged"));
    EXPECT_FALSE(KVZip::UnZipInner(stored, QStringLiteral("Tax_02_1.dat"), target, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Tax.db")));
}

TEST(DataMgrZip, ALinkInTheTargetIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside.db"));
    ASSERT_TRUE(KVTest::writeFile(outside, "keep"));
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    // The link has the name the entry will get once its folder is dropped. Writing through it
    // would change outside.db, so the last check reads that file again.
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/x.db")));
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    writeArchive(archive, {{"folder/x.db", "new"}});

    QString error;
    QStringList written;
    ASSERT_TRUE(KVZip::UnZipFile(archive, target, error, &written)) << error.toStdString();
    EXPECT_EQ(written, QStringList(target + QStringLiteral("/x.db")));
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/x.db")).isSymLink());
    EXPECT_EQ(KVTest::readFile(target + QStringLiteral("/x.db")), QByteArray("new"));
    EXPECT_EQ(KVTest::readFile(outside), QByteArray("keep"));
}

TEST(DataMgrZip, ATreeKeepsTheExecuteBitOnlyOfFilesPackedRunnable)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("tree.zip"));
    // UnZipTree keeps the folders of the entries, so the files are looked up below bin/. The last
    // entry is packed without a mode and must not come out executable.
    writeArchive(archive, {{"bin/run", "#!/bin/sh\n", false, S_IFREG | 0755},
                           {"bin/data.db", "rows", false, S_IFREG | 0644},
                           {"readme.txt", "text"}});
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QString error;
    ASSERT_TRUE(KVZip::UnZipTree(archive, tree, error)) << error.toStdString();
    for (const auto& [file, runnable] :
         {std::pair{"bin/run", true}, std::pair{"bin/data.db", false},
          std::pair{"readme.txt", false}})
        EXPECT_EQ(QFileInfo(tree + u'/' + QLatin1String(file)).isExecutable(), runnable) << file;
}

TEST(DataMgrZip, NothingToZipIsAFailureAndLeavesNoArchive)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    QString error;
    // An empty list and a missing source are both failures, and neither may leave an empty or
    // half-written archive at the path.
    EXPECT_FALSE(KVZip::ZipFiles({}, archive, KVZip::ZipMethod::Deflate, error));
    EXPECT_FALSE(KVZip::ZipFiles({dir.filePath(QStringLiteral("missing.db"))}, archive,
                                 KVZip::ZipMethod::Deflate, error));
    EXPECT_TRUE(everything(dir.path()).isEmpty());

    ASSERT_TRUE(KVTest::writeFile(dir.filePath(QStringLiteral("one.db")), QByteArray(1000, 'a')));
    ASSERT_TRUE(KVZip::ZipFiles({dir.filePath(QStringLiteral("one.db"))}, archive,
                                KVZip::ZipMethod::Deflate, error));
    QStringList written;
    ASSERT_TRUE(KVZip::UnZipFile(archive, dir.filePath(QStringLiteral("out")), error, &written));
    // value(0) gives an empty path when nothing was written, so the comparison fails and does not
    // read past the list.
    EXPECT_EQ(KVTest::readFile(written.value(0)), QByteArray(1000, 'a'));
}

TEST(DataMgrZip, DeflateStoresDataThatDoesNotCompress)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("ledger.db"));
    const QString noise = dir.filePath(QStringLiteral("keyed.db"));
    ASSERT_TRUE(KVTest::writeFile(text, QByteArray("ledger-row;").repeated(40000)));
    QByteArray random(400000, Qt::Uninitialized);
    quint32 state = 12345;
    // A generator with a fixed start gives the same bytes on each run. The top byte of the state
    // is taken because the low bits of such a generator repeat after short periods and could
    // compress.
    for (char& byte : random)
        byte = char((state = state * 1664525u + 1013904223u) >> 24);
    ASSERT_TRUE(KVTest::writeFile(noise, random));
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    QString error;
    ASSERT_TRUE(KVZip::ZipFiles({text, noise}, archive, KVZip::ZipMethod::Deflate, error))
        << error.toStdString();

    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    const struct
    {
        // Both files go into one call, so the method has to be chosen per entry and not for the
        // archive: the repeated text is deflated and the noise is stored.
        const char* name;
        zip_uint16_t method;
    } expected[] = {{"ledger.db", ZIP_CM_DEFLATE}, {"keyed.db", ZIP_CM_STORE}};
    for (const auto& each : expected) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(zip, each.name, 0, &stat), 0) << each.name;
        EXPECT_EQ(stat.comp_method, each.method) << each.name;
    }
    // Closes the archive without writing, as it was opened just to look at the methods.
    zip_discard(zip);
    QStringList written;
    ASSERT_TRUE(KVZip::UnZipFile(archive, dir.filePath(QStringLiteral("out")), error, &written));
    EXPECT_EQ(KVTest::readFile(dir.filePath(QStringLiteral("out/keyed.db"))), random);
}

TEST(DataMgrZip, ManyEntriesUnpackWholeAndListedInArchiveOrder)
{
    QTemporaryDir dir;
    std::vector<ArchiveEntry> entries;
    // ArchiveEntry keeps a bare pointer to the name, so this vector owns the bytes and must
    // outlive the use of `entries`. It is filled completely before the first pointer is taken.
    std::vector<QByteArray> names;
    for (int i = 0; i < 24; ++i)
        names.push_back("db" + QByteArray::number(i) + ".dat");
    for (int i = 0; i < 24; ++i)
        entries.push_back(
            {names[size_t(i)].constData(), QByteArray::number(i).repeated(1000 + 997 * i)});
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    writeArchive(archive, entries);

    QString error;
    QStringList written;
    const QString target = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(KVZip::UnZipFile(archive, target, error, &written)) << error.toStdString();
    ASSERT_EQ(written.size(), 24);
    for (int i = 0; i < 24; ++i) {
        // The order must be that of the archive: sorting by name would put db10.dat before
        // db2.dat.
        EXPECT_EQ(written[i], target + u'/' + QString::fromLatin1(names[size_t(i)]));
        EXPECT_EQ(KVTest::readFile(written[i]), entries[size_t(i)].content) << i;
    }
}

TEST(DataMgrZip, VerifyReadsTheEntryBackAndCatchesDamage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("one.db"));
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    const QByteArray content = QByteArray("ledger-row;").repeated(200);
    ASSERT_TRUE(KVTest::writeFile(file, content));
    QString error;
    // Stored, so that the content can be found and changed in the archive file below.
    ASSERT_TRUE(KVZip::ZipFiles({file}, archive, KVZip::ZipMethod::Store, error));
    EXPECT_TRUE(KVZip::VerifyArchive(archive, QStringLiteral("one.db"), error))
        << error.toStdString();
    // An entry the archive does not have is a failure, not an empty success.
    EXPECT_FALSE(KVZip::VerifyArchive(archive, QStringLiteral("two.db"), error));

    // One stored byte changed: the archive still opens, the entry's checksum no longer holds.
    QByteArray bytes = KVTest::readFile(archive);
    const qsizetype at = bytes.indexOf(content.left(64));
    ASSERT_GE(at, 0);
    // Offset 100 is inside the 2200 bytes of content, which hold no X, so the stored data really
    // changes while the archive's headers stay intact.
    bytes[at + 100] = 'X';
    ASSERT_TRUE(KVTest::writeFile(archive, bytes));
    EXPECT_FALSE(KVZip::VerifyArchive(archive, QStringLiteral("one.db"), error));
    EXPECT_FALSE(error.isEmpty());

    // Unpacking reads a stored entry's bytes where they lie and checks them as well: nothing of
    // the damaged entry is laid down.
    const QString flat = dir.filePath(QStringLiteral("flat"));
    EXPECT_FALSE(KVZip::UnZipFile(archive, flat, error));
    EXPECT_TRUE(everything(flat).isEmpty());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    EXPECT_FALSE(KVZip::UnZipTree(archive, tree, error));
    // Just the file is checked here, since the tree's folder may have been made before the damage
    // was found.
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/one.db")));
}

// Info-ZIP's forced Zip64 records (sizes in the extra field, the directory found through the
// Zip64 end records): stored entries unpack whole, byte for byte.
TEST(DataMgrZip, Zip64RecordsOfAnotherWriterUnpackWhole)
{
    QTemporaryDir dir;
    const QByteArray first = QByteArray("first-ledger;").repeated(5000);
    const QByteArray second = QByteArray("second-ledger;").repeated(3000);
    ASSERT_TRUE(KVTest::writeFile(dir.filePath(QStringLiteral("in/a.db")), first));
    ASSERT_TRUE(KVTest::writeFile(dir.filePath(QStringLiteral("in/b.db")), second));
    const QString archive = dir.filePath(QStringLiteral("z64.zip"));
    QProcess zip;
    zip.setWorkingDirectory(dir.filePath(QStringLiteral("in")));
    // Needs the zip program on the path, and the test fails where it cannot be started. -0 stores
    // the files and -fz forces the Zip64 records, which files this small would not get otherwise.
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-fz"), archive,
               QStringLiteral("a.db"), QStringLiteral("b.db")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    // Confirms that the tool really wrote a Zip64 end record. Without this the test could pass on
    // an ordinary archive.
    ASSERT_GE(KVTest::readFile(archive).indexOf("PK\x06\x06"), 0); // a Zip64 end record

    const QString out = dir.filePath(QStringLiteral("out"));
    QString error;
    ASSERT_TRUE(KVZip::UnZipFile(archive, out, error)) << error.toStdString();
    EXPECT_EQ(KVTest::readFile(out + QStringLiteral("/a.db")), first);
    EXPECT_EQ(KVTest::readFile(out + QStringLiteral("/b.db")), second);
}

// Records and backups laid out in a temporary installation.
class ClearHistory : public ::testing::Test
{
protected:
    // A record with its backup file (or folder) below backups/.
    DataMgr::TBakUp add(const QString& time, const QString& way, bool folder = false)
    {
        // "2024-07-01 10:00:00" becomes backups/2024-07-01100000.dat, or the same without the
        // ending for a folder, so backups with different times never share a path.
        const QString dest =
            m_dir.filePath(QStringLiteral("backups/") + QString(time).remove(u' ').remove(u':') +
                           (folder ? QString() : QStringLiteral(".dat")));
        if (folder)
            EXPECT_TRUE(KVTest::writeFile(dest + QStringLiteral("/a.dat"), "x"));
        else
            EXPECT_TRUE(KVTest::writeFile(dest, "x"));
        QString error;
        EXPECT_TRUE(DataMgr::WriteProfile(
            m_dir.path(), dest, folder ? 0 : 1, way,
            QDateTime::fromString(time, QLatin1String(DataMgr::TimeFormat)), error));
        // The returned copy carries the path, time and way, enough to find the backup again. Its
        // first three fields stay empty, so hasDelete looks the stored record up.
        return {QString(), QString(), QString(), dest, time, 0, way};
    }

    // Reads the records from disk at each call, so it shows what ClearHisDB left there and not
    // what the test holds in memory.
    QList<DataMgr::TBakUp> records()
    {
        QList<DataMgr::TBakUp> all;
        QString error;
        EXPECT_TRUE(DataMgr::GetAllBakupInfo(m_dir.path(), all, error));
        return all;
    }

    // Finds the record by its backup path and reads its mark from the profile: empty for a kept
    // backup, "1" for a deleted one. A record that is gone gives a text of its own, so it cannot
    // pass for a kept one.
    QString hasDelete(const DataMgr::TBakUp& wanted)
    {
        for (const DataMgr::TBakUp& record : records())
            if (record.destDBPath == wanted.destDBPath)
                return IniFile(record.Profile)
                    .readString(record.bakUpSection, QStringLiteral("HasDelete"));
        return QStringLiteral("<no record>");
    }

    // The folder that add fills is the one root, so anything outside it is out of bounds for
    // deletion.
    QStringList roots() const { return {m_dir.filePath(QStringLiteral("backups"))}; }

    // googletest makes a new fixture for each test, so each one starts with an empty installation.
    QTemporaryDir m_dir;
};

TEST_F(ClearHistory, ACountKeepsTheNewestAutomaticBackupsAndSkipsManualOnes)
{
    const DataMgr::TBakUp a1 = add(QStringLiteral("2024-07-01 10:00:00"), QStringLiteral("AUTO"));
    const DataMgr::TBakUp a2 = add(QStringLiteral("2024-07-02 10:00:00"), QStringLiteral("AUTO"));
    const DataMgr::TBakUp a3 = add(QStringLiteral("2024-07-03 10:00:00"), QStringLiteral("AUTO"));
    const DataMgr::TBakUp m1 = add(QStringLiteral("2024-07-03 12:00:00"), QStringLiteral("MANUAL"));
    const DataMgr::TBakUp a4 = add(QStringLiteral("2024-07-04 10:00:00"), QStringLiteral("AUTO"));
    const DataMgr::TBakUp m2 = add(QStringLiteral("2024-07-04 12:00:00"), QStringLiteral("MANUAL"));
    const DataMgr::TBakUp a5 = add(QStringLiteral("2024-07-05 10:00:00"), QStringLiteral("AUTO"));

    // 5 is the age in months, which no record here reaches, and 3 the number of automatic backups
    // to keep: a5, a4 and a3. If the manual ones counted, the newest three would be a5, m2 and a4,
    // and a3 would be lost.
    DataMgr::ClearHisDB(records(), {roots(), QDateTime(QDate(2024, 7, 6), QTime(9, 0)), 5, 3});

    for (const DataMgr::TBakUp& kept : {a3, m1, a4, m2, a5}) {
        EXPECT_TRUE(QFileInfo::exists(kept.destDBPath)) << kept.bakUpTime.toStdString();
        EXPECT_EQ(hasDelete(kept), QString()) << kept.bakUpTime.toStdString();
    }
    for (const DataMgr::TBakUp& gone : {a1, a2}) {
        EXPECT_FALSE(QFileInfo::exists(gone.destDBPath)) << gone.bakUpTime.toStdString();
        // Removal by count deletes the file but leaves the record, marked as deleted.
        EXPECT_EQ(hasDelete(gone), QStringLiteral("1")) << gone.bakUpTime.toStdString();
    }
}

TEST_F(ClearHistory, AgeRemovesWholeEarlierMonthsOnlyBelowTheBackupRoots)
{
    const DataMgr::TBakUp january =
        add(QStringLiteral("2024-01-31 23:00:00"), QStringLiteral("AUTO"), true);
    const DataMgr::TBakUp february =
        add(QStringLiteral("2024-02-01 01:00:00"), QStringLiteral("AUTO"), true);
    // A record naming a folder outside the backup roots, as an edited file could.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(KVTest::writeFile(elsewhere.filePath(QStringLiteral("precious/a.db")), "x"));
    QString error;
    // Written directly and not through add, which would place the backup below the root. The date
    // is old enough for removal, so the location alone has to protect the files.
    ASSERT_TRUE(DataMgr::WriteProfile(m_dir.path(), elsewhere.filePath(QStringLiteral("precious")),
                                      0, QStringLiteral("AUTO"),
                                      QDateTime(QDate(2023, 12, 1), QTime(8, 0)), error));

    // Five months before July is February, and whole months count: 31 January goes, while 1
    // February stays although it is more than five months before 15 July. No number to keep is
    // given here.
    DataMgr::ClearHisDB(records(), {roots(), QDateTime(QDate(2024, 7, 15), QTime(9, 0)), 5});

    EXPECT_FALSE(QFileInfo::exists(january.destDBPath));
    EXPECT_TRUE(QFileInfo::exists(february.destDBPath));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("precious/a.db"))));
    QStringList months;
    for (const DataMgr::TBakUp& record : records())
        months << record.bakUpTime.left(7);
    // Removal by age takes the records away too, even the one whose folder lies outside the roots
    // and was left alone.
    EXPECT_EQ(months, QStringList(QStringLiteral("2024-02")));
}

} // namespace
