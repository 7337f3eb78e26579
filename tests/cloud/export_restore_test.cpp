// Export runs into pack files and archives, and restore runs of those packs into databases.
#include "CloudFixture.h"
#include "CraftedZip.h"
#include "cloud/CloudArchive.h"
#include "core/Gbk.h"
#include "foundation/KVZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace export_restore_test {

using namespace Cloud;
using CloudTest::CloudDatabase;

namespace {

const QString kOwn = QStringLiteral("91440300OWN");
const QString kOther = QStringLiteral("91440300OTHER");

// Exports January of the own taxpayer from a source database and returns the pack file.
QString ExportJanuary(const KVTest::TempInstallation& installation, CloudDatabase& source)
{
    // Vouchers 11 and 12 belong in the pack. Voucher 13 differs only in its month and 14 only in
    // its taxpayer, so dropping either half of the filter would add rows to the pack and upset the
    // row counts of the restore tests.
    CloudTest::AddVoucher(source, 11, kOwn, QStringLiteral("202401"), QStringLiteral("收到货款"));
    CloudTest::AddVoucher(source, 12, kOwn, QStringLiteral("202401"), QStringLiteral("支付房租"));
    CloudTest::AddVoucher(source, 13, kOwn, QStringLiteral("202402"), QStringLiteral("二月"));
    CloudTest::AddVoucher(source, 14, kOther, QStringLiteral("202401"), QStringLiteral("别家"));
    auto manager = CloudTest::MakeManager(source, installation.file("src/"), kOwn);
    // The month is passed in, so no modification record has to be written first, as a run with an
    // empty month list needs.
    EXPECT_EQ(manager->exportDatas({"202401"}, true, 0, 0, QStringLiteral("zwdata")), 1);
    EXPECT_EQ(manager->fileInfoCount(), 1);
    // A function that returns a value cannot use ASSERT, so the failed expectation above does not
    // stop it; the empty path keeps fileInfo(0) from being asked for when there is no file.
    return manager->fileInfoCount() == 1 ? manager->fileInfo(0).localPath : QString();
}

// The bytes of address space the process holds now.
quint64 addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The first field of statm is the total size in pages, hence the multiplication by the page
    // size. If the file cannot be opened the result is 0, and a limit built on it would have no
    // allowance for what is already mapped.
    return statm.readAll().split(' ').value(0).toULongLong() * quint64(sysconf(_SC_PAGESIZE));
}

// Writes an archive of one entry "info.txt" of two bytes whose directory claims `size` (four
// bytes, little-endian) for it.
void ClaimSizeOfATwoByteEntry(const QString& archive, const QByteArray& size)
{
    const QString text = QFileInfo(archive).absolutePath() + QStringLiteral("/info.txt");
    // A failed ASSERT in this helper returns from the helper only; the calling test runs on.
    ASSERT_TRUE(KVTest::writeFile(text, "v1"));
    QString error;
    ASSERT_TRUE(ZipNamedFiles({{"info.txt", text}}, archive, false, false, error));
    QByteArray bytes = KVTest::readFile(archive);
    // The signature opens the entry's record in the central directory. It must lie above 0,
    // because the entry's local header and data come first in the file.
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The uncompressed size is the four-byte field at offset 24 of that record. Replacing four
    // bytes by four keeps the archive's length, so the offsets stored in it still hold; size must
    // therefore be exactly four bytes. The local header is left as written.
    bytes.replace(central + 24, 4, size);
    ASSERT_TRUE(KVTest::writeFile(archive, bytes));
}

// Rewrites a pack file after `edit` changed its JSON.
void EditPack(const QString& file, const std::function<void(QJsonObject&)>& edit)
{
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    // The file is closed before the same path is written again below.
    in.close();
    edit(root);
    ASSERT_TRUE(KVTest::writeFile(file, QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

// Qt's JSON values are copies, so changing info alone would leave root as it was: each level is
// put back into the one above it, info into object, object into tables, tables into root. The
// table index must exist, as replace requires a valid position.
void SetTableInfo(QJsonObject& root, int table, const QString& name, const QString& value)
{
    QJsonArray tables = root.value(QStringLiteral("Tables")).toArray();
    QJsonObject object = tables.at(table).toObject();
    QJsonObject info = object.value(QStringLiteral("TableInfo")).toObject();
    info.insert(name, value);
    object.insert(QStringLiteral("TableInfo"), info);
    tables.replace(table, object);
    root.insert(QStringLiteral("Tables"), tables);
}

} // namespace

// The size declared in an entry's headers must not decide how much memory is reserved. The test
// makes that visible by limiting the address space to less than the declared size, so that a
// buffer of that size could not be had.
TEST(CloudArchiveEntry, AForgedSizeAllocatesNothing)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(KVTest::writeFile(plain, QByteArray(100, 'a')));
    const QString archive = dir.filePath(QStringLiteral("forged.zip"));
    QString error;
    ASSERT_TRUE(ZipNamedFiles({{QStringLiteral("a.txt"), plain}}, archive, false, false, error));
    // Both headers of the entry declare 1.5 GB.
    QByteArray bytes = KVTest::readFile(archive);
    // Overwrites the 32-bit little-endian field that lies offset bytes behind the first occurrence
    // of the signature. The length of 4 is given because a signature is binary data, and the
    // ASSERT leaves only the lambda.
    const auto declare = [&](const char* signature, int offset) {
        const qsizetype at = bytes.indexOf(QByteArray(signature, 4));
        ASSERT_GE(at, 0);
        qToLittleEndian<quint32>(0x60000000u, bytes.data() + at + offset);
    };
    // The uncompressed size stands at offset 22 in a local header and at 24 in a central directory
    // record. Both are changed so that the two headers agree with each other and only the data
    // contradicts them.
    declare("PK\x03\x04", 22);
    declare("PK\x01\x02", 24);
    ASSERT_TRUE(KVTest::writeFile(archive, bytes));

    // Room for the test, not for what the entry declares.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    const rlim_t used = statm.readAll().split(' ').value(0).toULongLong() * getpagesize();
    rlimit bounded = saved;
    // The allowance is 1u << 30, or 1,073,741,824 bytes, on top of what is mapped now. The
    // declared 0x60000000 is 1,610,612,736, so reserving it would exceed the limit. Only the soft
    // limit is lowered, which lets the process raise it again.
    bounded.rlim_cur = used + (1u << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &bounded), 0);
    QByteArray entry;
    // Starting from true means that an exception, which skips the assignment, also fails the check
    // that the read was refused.
    bool read = true;
    bool threw = false;
    try {
        read = ReadArchiveEntry(archive, QStringLiteral("a.txt"), entry, error);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    // The limit holds for the whole process, so it is lifted before the checks and before other
    // tests run.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(threw);
    EXPECT_FALSE(read);
    EXPECT_TRUE(entry.isEmpty());
}

TEST(CloudExport, PacksTheMonthOfTheTaxpayerWithItsTwoLevelsIntoAnIndexedArchive)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    // One voucher matches; the second is of another month and the third of another taxpayer, so
    // each half of the export filter has a row to keep out.
    CloudTest::AddVoucher(source, 11, kOwn, QStringLiteral("202401"), QStringLiteral("收到货款"));
    CloudTest::AddVoucher(source, 12, kOwn, QStringLiteral("202402"), QStringLiteral("二月"));
    CloudTest::AddVoucher(source, 14, kOther, QStringLiteral("202401"), QStringLiteral("别家"));
    auto manager = CloudTest::MakeManager(source, installation.file("src/"), kOwn);
    // The record names 202401 alone. With an empty month list that is what limits the run to
    // January, although the taxpayer also has a voucher in February.
    manager->appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"), true, QString(),
                                QString(), QString(), QString(), QStringLiteral("202401"),
                                QString());
    QList<int> positions;
    // The callback keeps a reference to positions and is called again by packFiles below, so the
    // list has to live as long as the manager reports progress.
    manager->setProgressEvent([&](const QString&, int, int position) { positions << position; });

    // The months come from the modification records, which the run then deletes.
    EXPECT_EQ(manager->exportDatas({}, false, 50, 0, QStringLiteral("zwdata")), 1);
    // Its progress climbs to the end of its span, never past it.
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), 50);
    EXPECT_EQ(*std::max_element(positions.cbegin(), positions.cend()), 50);
    EXPECT_EQ(source.scalar(QStringLiteral("select count(*) from QZDataRecord")),
              QStringLiteral("0"));
    ASSERT_EQ(manager->fileInfoCount(), 1);
    // The reference is good only until the next exportDatas, which empties the file list, as the
    // end of the test shows.
    const CloudFileInfo& file = manager->fileInfo(0);
    EXPECT_EQ(file.fileName, QStringLiteral("[99][pz][all][202401].exp"));
    EXPECT_EQ(file.packageFileName, QStringLiteral("[99][zwdata].pck"));
    EXPECT_EQ(file.cloudDir, QStringLiteral("/def/4403/zw/d1/202401/"));

    DataPack pack;
    pack.loadFromFile(file.localPath);
    // The tables are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(pack.tableCount(), 3);
    // The values are joined by backquotes, beginning with the taxpayer and the month. They are
    // what a restore has at hand to fill the macros of the filters.
    EXPECT_EQ(pack.packValue(QStringLiteral("OtherParam")),
              kOwn + QStringLiteral("`202401`2024`01`1"));
    EXPECT_EQ(pack.table(0).rows.size(), 1u); // the other taxpayer's voucher is not exported
    // Each column keeps how a restore writes it back.
    const PackTable& vouchers = pack.table(0);
    // Names are compared in lower case, so the test does not depend on how the database spells its
    // columns. A column without a rule of its own must come out as None, which catches a rule
    // applied to the wrong column.
    for (int column = 0; column < vouchers.fieldCount(); ++column) {
        const QString name = vouchers.fields[column].toLower();
        const IptType expected = name == u"id"       ? IptType::FromSeqSet
                                 : name == u"nsrsbh" ? IptType::Nsrsbh
                                 : name == u"skip"   ? IptType::Ignore
                                                     : IptType::None;
        EXPECT_EQ(vouchers.iptTypes.value(column), expected) << name.toStdString();
    }
    // The filter is stored with its macros unfilled. That lets a restore put in its own taxpayer
    // instead of the exporting one.
    EXPECT_EQ(pack.table(0).value(QStringLiteral("Filter")),
              QStringLiteral("nsrsbh='@nsrsbh' and kjny='@kjny'"));
    EXPECT_EQ(pack.table(1).name, QStringLiteral("pzmx"));
    // One voucher brings two lines and one note. The restore tests build on these numbers: two
    // vouchers give 2 + 4 + 2 = 8 rows.
    EXPECT_EQ(pack.table(1).rows.size(), 2u);
    EXPECT_EQ(pack.table(2).name, QStringLiteral("mxfz"));
    EXPECT_EQ(pack.table(2).value(QStringLiteral("ParentTable")), QStringLiteral("pzmx"));
    EXPECT_EQ(pack.table(2).rows.size(), 1u);
    // The taxpayer's first export numbers it, with its registration number beside it.
    EXPECT_EQ(source.scalar(QStringLiteral("select nsrsbh || '=' || nsrid || '|' || djxh from "
                                           "t_nsr")),
              kOwn + QStringLiteral("=1|D1"));

    // The export reported positions up to 50 and this call carries on from there to 100, so both
    // steps share one progress bar. The list was not cleared, hence the first position is still
    // the 0 of the export.
    manager->packFiles(50, 50);
    EXPECT_EQ(positions.first(), 0);
    EXPECT_EQ(positions.last(), 100);
    ASSERT_EQ(manager->groupCount(), 1);
    const QString archive = manager->getPackItem(0).archivePath;
    // The local path follows the cloud folder but lacks its "zw" level: def/4403/d1/202401 here
    // against /def/4403/zw/d1/202401/ above.
    EXPECT_TRUE(archive.endsWith(QStringLiteral("CloudWork/StandBy/def/4403/d1/202401/"
                                                "[99][zwdata].pck")))
        << archive.toStdString();
    QList<KVZip::ArchiveFile> files;
    QString error;
    ASSERT_TRUE(KVZip::ListFiles(archive, files, error)) << error.toStdString();
    QStringList entries;
    for (const KVZip::ArchiveFile& listed : files)
        entries << listed.name;
    // Sorting makes the check independent of the order in which the entries were added; "F" sorts
    // before "[".
    entries.sort();
    EXPECT_EQ(entries, QStringList({"FilesIdx.cfg", "[99][pz][all][202401].exp"}));
    QByteArray index;
    ASSERT_TRUE(ReadArchiveEntry(archive, QStringLiteral("FilesIdx.cfg"), index, error));
    // An index line is the file name, a bar, the file's modification GUID and CR LF. The GUID is
    // taken from the file info because it differs from run to run.
    EXPECT_EQ(index, ("[99][pz][all][202401].exp|" + file.modifyGuid + "\r\n").toLatin1());
    QByteArray entry;
    ASSERT_TRUE(ReadArchiveEntry(archive, file.fileName, entry, error));
    EXPECT_EQ(entry, KVTest::readFile(file.localPath));

    // Nothing modified and no months given: no pack files.
    EXPECT_EQ(manager->exportDatas({}, false, 0, 0, QStringLiteral("zwdata")), 0);
    EXPECT_EQ(manager->fileInfoCount(), 0);
}

// A linked sub-system's months are kept under their accounting year where the area translates
// them, and under the month elsewhere.
TEST(CloudExport, ALinkedSubSystemsMonthGoesUnderItsAccountingYearOnlyWhereTranslated)
{
    // The same month lands in /2023/ for area 4403 and in /202401/ for 6501. As 2023 is not the
    // year in "202401", cutting the month down to its first four digits could not produce the
    // expected folder.
    const struct
    {
        const char* area;
        const char* folder;
    } rows[] = {{"4403", "/2023/"}, {"6501", "/202401/"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.area);
        KVTest::TempInstallation installation;
        CloudDatabase own(installation, QStringLiteral("own"));
        CloudDatabase other(installation, QStringLiteral("other"));
        CloudTest::AddVoucher(own, 11, kOwn, QStringLiteral("202401"), QStringLiteral("自己"));
        CloudTest::AddVoucher(other, 21, kOwn, QStringLiteral("202401"), QStringLiteral("关联"));
        auto manager = CloudTest::MakeManager(own, installation.file("src/"), kOwn);
        // The closing tag is replaced by the union section plus the closing tag, so the rest of
        // the configuration stays as the fixture has it. The main manager has to know code 67
        // before a manager can be linked under it.
        manager->loadConfig(CloudTest::SchemaConfig().replace(
            "</CloudConfig>", "<UnionConfig><SubSys SubCode=\"67\"/></UnionConfig></CloudConfig>"));
        manager->setAreaCode(QString::fromLatin1(row.area));
        auto linked = CloudTest::MakeManager(other, installation.file("src67/"), kOwn);
        linked->setSubSysCode(QStringLiteral("67"));
        linked->setAreaCode(QString::fromLatin1(row.area));
        linked->appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"), true, QString(),
                                   QString(), QString(), QString(), QStringLiteral("202401"),
                                   QString());
        // The manager is handed a plain pointer while the test keeps ownership, so linked has to
        // stay alive while the export below runs.
        ASSERT_EQ(manager->linkUnionSubSys(QStringLiteral("67"), linked.get()), 1);

        manager->exportDatas({"202401"}, true, 0, 0, QStringLiteral("zwdata"));
        QStringList folders;
        // The file name is put in front of the folder so that the linked file can be found by its
        // "[67]" prefix. One file comes from each of the two managers.
        for (int i = 0; i < manager->fileInfoCount(); ++i)
            folders << manager->fileInfo(i).fileName + u' ' + manager->fileInfo(i).cloudDir;
        ASSERT_EQ(folders.size(), 2) << folders.join(u'\n').toStdString();
        // value(0) yields an empty string when no name contains "[67]", so a missing file shows up
        // as a failed check and not as an index out of range.
        EXPECT_TRUE(folders.filter(QStringLiteral("[67]"))
                        .value(0)
                        .endsWith(QString::fromLatin1(row.folder)))
            << folders.join(u'\n').toStdString();
    }
}

TEST(CloudArchives, AnEntryShorterThanItsDirectoryClaimsIsRefused)
{
    KVTest::TempInstallation installation;
    const QString archive = installation.file("packs.zip");
    // The directory claims three bytes where the entry holds two. The length 4 has to be passed,
    // since the zero bytes would otherwise end the literal after its first byte.
    ClaimSizeOfATwoByteEntry(archive, QByteArray("\x03\x00\x00\x00", 4));
    QByteArray entry;
    QString error;
    EXPECT_FALSE(ReadArchiveEntry(archive, QStringLiteral("info.txt"), entry, error));
    // The two bytes that could be read must not be left behind as if they were the entry.
    EXPECT_TRUE(entry.isEmpty());
}

TEST(CloudArchives, AnEntryClaimingGigabytesIsReadWithinTheMemoryOfItsData)
{
    // In this style the child process starts the test program anew and runs the test from its
    // beginning, so it builds its own archive. The lowered limit applies to the child alone. Exit
    // code 0 requires that the read fails, leaves the entry empty and gives a reason.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KVTest::TempInstallation installation;
    const QString archive = installation.file("packs.zip");
    // The archive's directory claims 3,422,552,066 bytes for the entry of two.
    ClaimSizeOfATwoByteEntry(archive, QByteArray("\x02\x00\x00\xcc", 4));

    // With a quarter gigabyte of address space to spare, the read fails as a read.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = addressSpaceInUse() + 256 * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            QByteArray entry;
            QString why;
            const bool read = ReadArchiveEntry(archive, QStringLiteral("info.txt"), entry, why);
            std::exit(!read && entry.isEmpty() && !why.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A pack archive whose directory entries share the bytes of one is refused before any entry is
// read, as every unpacking refuses it: in a file, and as a pack stream held in memory.
TEST(CloudArchives, EntriesSharingTheirBytesAreRefused)
{
    KVTest::TempInstallation installation;
    const QString archive = installation.file("packs.zip");
    const QByteArray crafted =
        CraftedZip::ThirtyOnOne("FilesIdx.cfg", CraftedZip::noise(64 << 10, 5));
    ASSERT_TRUE(KVTest::writeFile(archive, crafted));
    QByteArray entry;
    QString error;
    EXPECT_FALSE(ReadArchiveEntry(archive, QStringLiteral("FilesIdx.cfg"), entry, error));
    EXPECT_TRUE(entry.isEmpty());
    // Both parts are checked: the prefix of a failed unpacking and the word for overlapping. A
    // refusal for some other reason would not count.
    EXPECT_TRUE(error.startsWith(QStringLiteral("解压文件出现异常: ")) &&
                error.contains(QStringLiteral("重叠")))
        << error.toStdString();

    // The call takes the archive and hands back the entry in the same buffer. Working on a copy
    // leaves crafted for the comparison, which shows that a refusal does not touch the caller's
    // bytes.
    QByteArray stream = crafted;
    // Without clearing, the message of the first refusal could satisfy the check on the second.
    error.clear();
    EXPECT_FALSE(UnzipEntryToStream(stream, QStringLiteral("FilesIdx.cfg"), error));
    EXPECT_EQ(stream, crafted);
    EXPECT_TRUE(error.startsWith(QStringLiteral("解压文件出现异常: ")) &&
                error.contains(QStringLiteral("重叠")))
        << error.toStdString();
}

TEST(CloudRestore, ReproducesTheRowsWithNewIdsAndConsistentLinks)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    // The pack holds vouchers 11 and 12 of January. The target starts without rows, so whatever is
    // found there later came from the pack.
    const QString packFile = ExportJanuary(installation, source);

    CloudDatabase target(installation, QStringLiteral("target"));
    auto manager = CloudTest::MakeManager(target, installation.file("dst/"), kOwn);
    // The caller opens and commits the transaction around the restore here; the tests below call
    // restoreDatas without one.
    manager->startTransaction();
    // The result counts the rows of the three levels together: two vouchers, four lines and two
    // notes.
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("99"), packFile), 2 + 4 + 2);
    manager->commitTransaction();

    QStringList expected = CloudTest::VoucherTree(source, kOwn);
    // The February voucher is still in the source but was not exported, so it is taken out before
    // the trees are compared. The IDs change from 11 and 12 to 1 and 2, so the comparison can only
    // hold on the contents and on which line belongs to which voucher.
    expected.removeIf([](const QString& row) { return row.contains(QStringLiteral("202402")); });
    EXPECT_EQ(CloudTest::VoucherTree(target, kOwn), expected);
    // Guards against two empty trees being equal: two vouchers with two lines each give four rows.
    ASSERT_EQ(expected.size(), 4);
    // New IDs: the vouchers from the (empty) sequence, the lines and notes above the maximum.
    EXPECT_EQ(target.rows(QStringLiteral("select id from pz order by id")),
              QStringList({"1", "2"}));
    EXPECT_EQ(target.rows(QStringLiteral("select id from pzmx order by id")),
              QStringList({"1", "2", "3", "4"}));
    // The sequence has to follow the IDs handed out, here to 2, or the next voucher would get an
    // ID already in use.
    EXPECT_EQ(target.scalar(QStringLiteral("select tname || '=' || seq from t_seq")),
              QStringLiteral("pz=2"));
    // A column the configuration ignores is left out.
    EXPECT_EQ(target.rows(QStringLiteral("select distinct ifnull(skip, '<null>') from pz")),
              QStringList({"<null>"}));
}

TEST(CloudRestore, APackOfALinkedSubSystemIsRestoredByItsOwnManagerOnly)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    // The pack is written by a manager that was not given code 67. The restores below succeed or
    // fail by the code passed to restoreDatas and by the linked manager's code.
    const QString packFile = ExportJanuary(installation, source);

    CloudDatabase own(installation, QStringLiteral("own"));
    CloudDatabase other(installation, QStringLiteral("other"));
    auto manager = CloudTest::MakeManager(own, installation.file("dst/"), kOwn);
    manager->loadConfig(CloudTest::SchemaConfig().replace(
        "</CloudConfig>", "<UnionConfig><SubSys SubCode=\"67\"/></UnionConfig></CloudConfig>"));
    auto linked = CloudTest::MakeManager(other, installation.file("dst67/"), kOwn);
    linked->setSubSysCode(QStringLiteral("67"));

    // Named by the configuration but not linked yet: nothing is restored anywhere.
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("67"), packFile), 0);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from pz")), QStringLiteral("0"));

    // A result of 1 reports that the link was made; the same restore that gave 0 before now
    // reaches the other database.
    ASSERT_EQ(manager->linkUnionSubSys(QStringLiteral("67"), linked.get()), 1);
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("67"), packFile), 8);
    EXPECT_EQ(CloudTest::VoucherTree(other, kOwn).size(), 4);
    // The main manager only passes the pack on, so its own database stays empty.
    EXPECT_EQ(own.scalar(QStringLiteral("select count(*) from pz")), QStringLiteral("0"));

    // A linked manager that has since taken another code is not restored into.
    linked->setSubSysCode(QStringLiteral("68"));
    // The code is compared at the time of the restore, not just when linking: the link was made
    // under 67, but the manager now answers to 68.
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("67"), packFile), 0);
}

TEST(CloudRestore, NewIdsLieAboveTheSequenceAndEveryExistingRow)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    const QString packFile = ExportJanuary(installation, source);

    CloudDatabase target(installation, QStringLiteral("target"));
    CloudTest::AddVoucher(target, 70, kOther, QStringLiteral("202401"), QStringLiteral("别家"));
    // The sequence lags behind the table, at 50 against an existing ID of 70, and its name is in
    // upper case. New IDs therefore have to start above the larger of the two, and the lookup of
    // the sequence has to ignore case.
    target.exec({"insert into t_seq values ('PZ', 50)"});
    auto manager = CloudTest::MakeManager(target, installation.file("dst/"), kOwn);
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("99"), packFile), 8);

    // The larger of 50 and 70 is 70, so the two vouchers get 71 and 72. The existing 70 belongs to
    // another taxpayer and still counts, because an ID is unique in the whole table.
    EXPECT_EQ(target.rows(QStringLiteral("select id from pz where nsrsbh = ? order by id"), {kOwn}),
              QStringList({"71", "72"}));
    // The lines are numbered above the highest line already there, so the first restored one
    // directly follows 7001.
    EXPECT_EQ(target.rows(QStringLiteral("select min(id) from pzmx where id > 7001")),
              QStringList({"7002"}));
    // The existing row is moved on to the last ID given out, 72, in spite of its upper-case name.
    EXPECT_EQ(target.scalar(QStringLiteral("select seq from t_seq")), QStringLiteral("72"));
    EXPECT_EQ(CloudTest::VoucherTree(target, kOwn).size(), 4);
}

TEST(CloudRestore, OnlyTheRestoringTaxpayersRowsAreReplaced)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    const QString packFile = ExportJanuary(installation, source);

    // The pack of taxpayer "own" restored for a third taxpayer: the rows of "own" and of
    // "other" in the database stay, only the third taxpayer's January is replaced.
    const QString third = QStringLiteral("91440300THIRD");
    CloudDatabase target(installation, QStringLiteral("target"));
    CloudTest::AddVoucher(target, 100, kOwn, QStringLiteral("202401"), QStringLiteral("自己"));
    CloudTest::AddVoucher(target, 200, kOther, QStringLiteral("202401"), QStringLiteral("别家"));
    CloudTest::AddVoucher(target, 300, third, QStringLiteral("202401"), QStringLiteral("旧的"));
    CloudTest::AddVoucher(target, 400, third, QStringLiteral("202402"), QStringLiteral("二月"));
    // Taken before the restore, as there is no other record of what these two taxpayers had.
    const QStringList ownBefore = CloudTest::VoucherTree(target, kOwn);
    const QStringList otherBefore = CloudTest::VoucherTree(target, kOther);

    // The pack still names the exporting taxpayer in its macro values. The manager's taxpayer has
    // to win, both in the filter that deletes the old January and in the column written to the new
    // rows.
    auto manager = CloudTest::MakeManager(target, installation.file("dst/"), third);
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("99"), packFile), 8);

    EXPECT_EQ(CloudTest::VoucherTree(target, kOwn), ownBefore);
    EXPECT_EQ(CloudTest::VoucherTree(target, kOther), otherBefore);
    const QStringList thirds = CloudTest::VoucherTree(target, third);
    // Each voucher counts as two rows in the tree: 2 * 2 for the restored January and 2 for the
    // February that was not in the pack.
    EXPECT_EQ(thirds.size(), 2 * 2 + 2); // two restored vouchers and February
    EXPECT_FALSE(thirds.join(u'\n').contains(QStringLiteral("旧的")));
    // Eight lines before, the two of the old January voucher replaced by four.
    EXPECT_EQ(target.scalar(QStringLiteral("select count(*) from pzmx")), QStringLiteral("10"));
}

TEST(CloudRestore, APackOutsideTheConfigurationChangesNothing)
{
    KVTest::TempInstallation installation;
    CloudDatabase source(installation, QStringLiteral("source"));
    const QString packFile = ExportJanuary(installation, source);

    CloudDatabase target(installation, QStringLiteral("target"));
    // An existing January voucher of the same taxpayer is what an accepted pack would delete
    // first, so its survival shows that a refusal comes without loss.
    CloudTest::AddVoucher(target, 100, kOwn, QStringLiteral("202401"), QStringLiteral("自己"));
    const QStringList before = target.rows(QStringLiteral("select * from pz"));
    const QStringList linesBefore = target.rows(QStringLiteral("select * from pzmx"));

    // Each case changes one thing in an otherwise valid pack and names a piece of the message
    // expected for it, so a pack refused for a different reason fails the test.
    const struct
    {
        const char* what;
        std::function<void(QJsonObject&)> edit;
        const char* failure;
    } cases[] = {
        {"a root filter of its own",
         [](QJsonObject& root) { SetTableInfo(root, 0, "Filter", "1=1"); },
         "过滤条件不在本地配置中"},
        {"a restore filter of its own",
         [](QJsonObject& root) { SetTableInfo(root, 0, "RFilter", "1=1) or (1=1"); },
         "过滤条件不在本地配置中"},
        {"a table outside the configuration",
         [](QJsonObject& root) { SetTableInfo(root, 0, "TName", "t_nsr"); }, "不在本地配置中"},
        {"a sub-table outside the configuration",
         [](QJsonObject& root) { SetTableInfo(root, 2, "TName", "t_seq"); }, "不在本地配置中"},
        {"a sub-table hung below another table",
         [](QJsonObject& root) { SetTableInfo(root, 2, "ParentTable", "pz"); }, "不在本地配置中"},
        {"a column the table does not have",
         [](QJsonObject& root) {
             // Table 1 is pzmx. Its third column name is replaced by text that would close a
             // column list and go on with SQL, so names have to be compared with the real columns
             // before a statement is built from them.
             QJsonArray tables = root.value(QStringLiteral("Tables")).toArray();
             QJsonObject table = tables.at(1).toObject();
             QJsonArray fields = table.value(QStringLiteral("Flds")).toArray();
             fields.replace(2, QStringLiteral("kmdm) select 1;--"));
             table.insert(QStringLiteral("Flds"), fields);
             tables.replace(1, table);
             root.insert(QStringLiteral("Tables"), tables);
         },
         "中没有字段"},
        {"a macro value that would change the SQL",
         [](QJsonObject& root) {
             // The second value is the month. Put into kjny='@kjny' it would read kjny='202401' or
             // '1'='1', a condition that holds for every row, so the value has to be rejected
             // before the macro is filled.
             root.insert(QStringLiteral("OtherParam"),
                         kOwn + QStringLiteral("`202401' or '1'='1`2024`01`1"));
         },
         "的值不合法"},
    };
    for (const auto& c : cases) {
        const QString edited = installation.file("edited.exp");
        // QFile::copy does not overwrite, so the pack of the previous case has to go first.
        QFile::remove(edited);
        ASSERT_TRUE(QFile::copy(packFile, edited));
        EditPack(edited, c.edit);
        // A new manager for each case keeps whatever a failed restore left in the old one out of
        // the next.
        auto manager = CloudTest::MakeManager(target, installation.file("dst/"), kOwn);
        const QString failure =
            CloudTest::FailureOf([&] { manager->restoreDatas(QStringLiteral("99"), edited); });
        EXPECT_TRUE(failure.startsWith(QStringLiteral("恢复失败！")) &&
                    failure.contains(QString::fromUtf8(c.failure)))
            << c.what << ": " << failure.toStdString();
        // The test opens no transaction of its own, so unchanged tables are the doing of
        // restoreDatas alone.
        EXPECT_EQ(target.rows(QStringLiteral("select * from pz")), before) << c.what;
        EXPECT_EQ(target.rows(QStringLiteral("select * from pzmx")), linesBefore) << c.what;
        // The taxpayer must not have been numbered either; that row is also written outside the
        // tables of the pack.
        EXPECT_EQ(target.scalar(QStringLiteral("select count(*) from t_nsr")), QStringLiteral("0"))
            << c.what;
    }
}

TEST(CloudRestore, ValuesConvertByColumnType)
{
    // The weekday behind the date may follow a hyphen or a space and is dropped, whereas a time of
    // day is kept.
    EXPECT_EQ(ConvertRestoreDate(QStringLiteral("2024-01-15-星期一")).date(), QDate(2024, 1, 15));
    EXPECT_EQ(ConvertRestoreDate(QStringLiteral("2024-01-15 星期一")).date(), QDate(2024, 1, 15));
    EXPECT_EQ(ConvertRestoreDate(QStringLiteral("2024-01-15 08:09:10")),
              QDateTime(QDate(2024, 1, 15), QTime(8, 9, 10)));
    // A date in another order is an error. Turning it into an invalid or empty date would lose the
    // value without notice.
    EXPECT_THROW(ConvertRestoreDate(QStringLiteral("15.01.2024")), CloudError);

    KVTest::TempInstallation installation;
    CloudDatabase target(installation, QStringLiteral("types"));
    auto manager = CloudTest::MakeManager(target, installation.file("dst/"), kOwn);
    const QString pack = installation.file("types.exp");
    // The pack is written by hand to hold values an export from the fixture does not yield. Row 1
    // has "TRUE", a date with a weekday and the character U+0001 in bz; row 2 has empty strings;
    // row 3 has a text that is no truth value. The taxpayer "x" stands in all three.
    ASSERT_TRUE(KVTest::writeFile(
        pack, R"({"OtherParam":"91440300OWN`202401`2024`01`1","Tables":[{"TableInfo":{"TName":)"
              R"("pz","FldCnt":6,"ParentTable":"","Filter":"nsrsbh='@nsrsbh' and )"
              R"(kjny='@kjny'","RFilter":"","RecCnt":"3"},"Flds":["id","kjny","sh","rq","bz",)"
              R"("nsrsbh"],"FldType":[3,1,8,9,1,1],"Datas":[["1","202401","TRUE",)"
              R"("2024-01-15-\u661f\u671f\u4e00","\u0001","x"],["2","202401","0","","",)"
              R"("x"],["3","202401","abc","2024-01-17","z","x"]]}]})"));
    EXPECT_EQ(manager->restoreDatas(QStringLiteral("99"), pack), 3);
    // "TRUE" becomes 1, "0" and "abc" become 0. U+0001 in bz comes back as null while an empty bz
    // stays an empty string, which ifnull makes visible. The "x" gives way to the manager's
    // taxpayer, and the weekday is gone from the first date.
    EXPECT_EQ(
        target.rows(QStringLiteral("select sh, rq, ifnull(bz, '<null>'), nsrsbh from pz "
                                   "order by id")),
        QStringList({"1|2024-01-15|<null>|" + kOwn, "0|||" + kOwn, "0|2024-01-17|z|" + kOwn}));
}

TEST(CloudExport, TablesOfOnePackageShareAnArchiveAndConflictsTakeTheCloudCopy)
{
    KVTest::TempInstallation installation;
    CloudDatabase database(installation, QStringLiteral("whole"), false);
    database.exec({"CREATE TABLE km (dm varchar(10), mc varchar(50))",
                   "CREATE TABLE bm (dm varchar(10), mc varchar(50))",
                   "INSERT INTO km VALUES ('1001', '库存现金')",
                   "INSERT INTO bm VALUES ('01', 'A')"});
    // The manager is set up step by step here because the test needs a configuration of its own,
    // with two flat tables whose rules name the same package.
    CloudDataMgnt manager;
    manager.setDBConnection(database.connection());
    manager.loadConfig(R"(<CloudConfig ExportPath="w"><ExportConfig PackFileName="base">
        <Table TableName="km"><DataExpRule><Rule PackName="base" Filter="-"/></DataExpRule></Table>
        <Table TableName="bm"><DataExpRule><Rule PackName="base"/></DataExpRule></Table>
        </ExportConfig></CloudConfig>)");
    manager.setSubSysCode(QStringLiteral("12"));
    manager.setAreaCode(QStringLiteral("44"));
    manager.setDjxh(QStringLiteral("D9"));
    manager.setNsrsbh(kOwn);
    manager.setBaseFolder(installation.file("base"));

    // The month list is just "-", and each table gives one file. The rule with Filter "-" and the
    // rule without a filter both export the whole table, which the file names show as "full".
    EXPECT_EQ(manager.exportDatas({"-"}, true, 0, 0, QStringLiteral("base")), 2);
    manager.packFiles(0, 0);
    // Files are grouped by package, so two tables end up in one archive with one index.
    ASSERT_EQ(manager.groupCount(), 1);
    DirGroup& group = manager.getPackItem(0);
    QByteArray index;
    QString error;
    ASSERT_TRUE(ReadArchiveEntry(group.archivePath, QStringLiteral("FilesIdx.cfg"), index, error));
    // The last line ends in CR LF as well, so the split leaves an empty part that has to be
    // skipped.
    const QStringList lines =
        QString::fromLatin1(index).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The index keeps the order of the tables in the configuration, km before bm. The brace is the
    // start of the modification GUID.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[12][km][all][full].exp|{")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[12][bm][all][full].exp|{")));
    DataPack pack;
    pack.loadFromFile(group.files[0]->localPath);
    // A filter of "-" is stored as no filter at all, so a restore does not take the dash for a
    // condition.
    EXPECT_EQ(pack.table(0).value(QStringLiteral("Filter")), QString());
    // With true, a name without its last part still finds "[12][bm][all][full].exp", and upper
    // case does not matter. With false the shortened name finds nothing, even in the right case.
    EXPECT_EQ(FindGroupFile(group, QStringLiteral("[12][BM][all].exp"), true), group.files[1]);
    EXPECT_EQ(FindGroupFile(group, QStringLiteral("[12][bm][all].exp"), false), nullptr);

    // The cloud copy of both files wins a conflict: they are restored, and the archive to
    // upload is the downloaded one as it is.
    const QString downloaded = installation.file("downloaded.pck");
    // The copy is taken before the GUIDs in the group change, so it can later be told apart from
    // an archive built anew.
    ASSERT_TRUE(QFile::copy(group.archivePath, downloaded));
    // The local table now differs from the pack: the 9999 row has to disappear and 1001 has to
    // come back if the cloud copy is really restored.
    database.exec({"DELETE FROM km", "INSERT INTO km VALUES ('9999', 'local')"});
    // dealConflict reads these fields from each file: which ones conflict, for which sub-system,
    // where the unpacked cloud copy lies and under which GUID the cloud knows it.
    for (CloudFileInfo* file : group.files) {
        file->conflict = true;
        file->subSysCode = QStringLiteral("12");
        file->extractedPath = file->localPath;
        file->remoteModifyGuid = QStringLiteral("{REMOTE}");
    }
    group.downloadedPath = downloaded;
    manager.dealConflict(&group, false);
    EXPECT_TRUE(group.head.fromCloud);
    // The file takes over the cloud's GUID along with its contents, so that it counts as the same
    // version from here on.
    EXPECT_EQ(group.files[0]->modifyGuid, QStringLiteral("{REMOTE}"));
    EXPECT_EQ(database.rows(QStringLiteral("select * from km")), QStringList({"1001|库存现金"}));
    manager.packFiles(0, 0);
    // Equal bytes mean the archive was copied and not rebuilt: a rebuilt index would carry
    // {REMOTE}, while the downloaded one still has the GUIDs of the export.
    EXPECT_EQ(KVTest::readFile(group.archivePath), KVTest::readFile(downloaded));
    // Called with false the folder keeps its contents, as the two files found in it show.
    const QString temp = manager.tempFolder(false);
    EXPECT_EQ(QDir(temp).entryList(QDir::Files).size(), 2);
    // Both files end in .tmp, so deleting by that extension leaves the folder without files.
    DeleteFilesByExt(temp, QStringLiteral(".tmp"));
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
    // A null group is reported as an error with a message of its own before anything is read from
    // it.
    EXPECT_EQ(CloudTest::FailureOf([&] { manager.dealConflict(nullptr, true); }),
              QStringLiteral("DealConflict pGrpFile不能为nil"));
}

} // namespace export_restore_test
