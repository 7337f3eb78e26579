// Data packs, scramblers and the small helpers of the cloud backup.
#include "CloudFixture.h"
#include "cloud/CloudArchive.h"
#include "cloud/CloudFileInfo.h"
#include "cloud/DataPack.h"
#include "cloud/StringScramblers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pack_test {

using namespace Cloud;

namespace {

// A pack read from the rows of a real query, with a text, a date-time kept as date, a blob.
DataPack PackOfRows(CloudTest::CloudDatabase& database)
{
    // Row 1 fills every column and row 2 leaves the text and the blob NULL, so one pack shows how
    // both kinds of NULL travel. The time 10:11:12 is there to be dropped once "at" is kept as a
    // date.
    database.exec({"CREATE TABLE t (id integer, txt varchar(50), bin blob, at datetime, ok "
                   "boolean)",
                   "INSERT INTO t VALUES (1, '凭证摘要', X'00FF0A01', '2024-03-05 10:11:12', 1)",
                   "INSERT INTO t VALUES (2, NULL, NULL, '2024-03-06 00:00:00', 0)"});
    DataPack pack;
    // The names are given in mixed case and with blanks on purpose: the pack keeps them trimmed
    // and in lower case, so "ID" and " Txt " are read back as "id" and "txt".
    const int index = pack.appendTable(QStringLiteral("t"), {"ID", " Txt ", "bin", "at", "ok"},
                                       {FieldType::Integer, FieldType::Text, FieldType::Blob,
                                        FieldType::DateTime, FieldType::Boolean});
    EXPECT_TRUE(pack.setFieldIptType(index, QStringLiteral("at"), IptType::FixTime));
    // A field the table does not have is answered with false rather than an exception, so a caller
    // must look at the result to notice a misspelt name.
    EXPECT_FALSE(pack.setFieldIptType(index, QStringLiteral("missing"), IptType::FixTime));
    auto query = database.connection()->database()->newQuery();
    EXPECT_TRUE(query->open(QStringLiteral("select * from t order by id")));
    // The result is the number of rows taken from the query. The "order by id" above matters,
    // since the test later reads rows by position and expects id 1 first.
    EXPECT_EQ(pack.appendTableData(index, *query), 2);
    pack.setPackValue(QStringLiteral("Note"), QStringLiteral("a&b<c>'\"`"));
    pack.setTableValue(index, QStringLiteral("Filter"), QStringLiteral("kjny='202401'"));
    return pack;
}

} // namespace

TEST(CloudPack, RoundTripKeepsNullTextBinaryAndValuesAsStored)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudDatabase database(installation, QStringLiteral("pack"), false);
    const DataPack pack = PackOfRows(database);
    const QByteArray json = pack.packDatas();

    // 7-bit ASCII throughout: Chinese text and the NULL marker travel as \u escapes.
    for (const char c : json)
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    // This is the NULL text of row 2. The double backslash makes the test look for the six written
    // characters of the escape, not for the byte itself.
    EXPECT_TRUE(json.contains("\\u0001"));
    EXPECT_TRUE(json.contains("\\u51ed\\u8bc1")); // 凭证
    EXPECT_TRUE(json.contains("\"2024-03-05\"")); // date-time kept as date
    // The four bytes 00 FF 0A 01 become "AP8K" for the first three and "AQ==" for the last one
    // with its padding. The zero byte at the front would cut the value short if it were handled as
    // a C string.
    EXPECT_TRUE(json.contains("\"AP8KAQ==\""));   // the blob in Base64

    const QString file = installation.file("packs/one.exp");
    pack.saveToFile(file);
    DataPack loaded;
    loaded.loadFromFile(file);
    EXPECT_EQ(loaded.packValue(QStringLiteral("PackVer")), QStringLiteral("1"));
    EXPECT_EQ(loaded.packValue(QStringLiteral("Note")), QStringLiteral("a&b<c>'\"`"));
    ASSERT_EQ(loaded.tableCount(), 1);
    const PackTable& table = loaded.table(0);
    EXPECT_EQ(table.fields, QStringList({"id", "txt", "bin", "at", "ok"}));
    EXPECT_EQ(table.iptTypes[3], IptType::FixTime);
    EXPECT_EQ(table.value(QStringLiteral("Filter")), QStringLiteral("kjny='202401'"));
    // The test never sets Rcnt: the pack itself adds the row count to the table's values, next to
    // those set by the caller.
    EXPECT_EQ(table.value(QStringLiteral("Rcnt")), QStringLiteral("2"));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(table.rows[0].values[1]), QStringLiteral("凭证摘要"));
    EXPECT_EQ(table.rows[0].values[2], QByteArray::fromHex("00FF0A01"));
    EXPECT_EQ(table.rows[0].values[4], QByteArray("1"));
    // A NULL text keeps its marker after loading, so it can be told from an empty text. Code that
    // uses the cells has to compare with kNullMarker before it takes a text as it is.
    EXPECT_EQ(table.rows[1].values[1], kNullMarker);
    EXPECT_EQ(table.rows[1].values[2], QByteArray()); // a NULL blob reads as empty
    EXPECT_EQ(table.rows[1].values[4], QByteArray("0"));
}

// A pack stream encrypted and zipped comes back as it was; the zipped form is a real archive
// whose one entry "ZipFile.data" holds the stream, and broken input raises with its cause.
TEST(CloudPack, StreamTransformsRoundTripAndRefuseBrokenInput)
{
    const QByteArray json = R"({"PackVer":"1","Tables":[]})";
    const QByteArray key = "*!Qm_#Tarnelo4827";
    QByteArray stream = json;
    // Each transform replaces the stream in place, so the order counts: encrypt then zip on the
    // way out, unzip then decrypt on the way back. The 27 bytes of JSON grow to 32 here, which is
    // why only the first 27 are compared with the original.
    EncryptPackStream(stream, key);
    EXPECT_EQ(stream.size(), 32);
    EXPECT_NE(stream.left(json.size()), json);
    ZipPackStream(stream);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("pack.zip"));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(stream) == stream.size());
    // Closing flushes the buffered bytes; the archive is opened again by its name just below and
    // has to be complete on disk by then.
    file.close();
    QByteArray entry;
    QString error;
    ASSERT_TRUE(ReadArchiveEntry(archive, QStringLiteral("ZipFile.data"), entry, error))
        << error.toStdString();
    // Unzipping gives the same bytes as reading the entry from the file, and these are still
    // encrypted. Only the decryption after it brings back the JSON, at its old length of 27 bytes.
    UnzipPackStream(stream);
    EXPECT_EQ(stream, entry);
    DecryptPackStream(stream, key);
    EXPECT_EQ(stream, json);

    // Runs one step and gives back the text of the CloudError it raised. A step that raises
    // nothing gives an empty text, which fails the prefix checks below, and an exception of
    // another type passes through and fails the test.
    const auto raised = [](auto step) {
        try {
            step();
        } catch (const CloudError& error) {
            return error.text();
        }
        return QString();
    };
    // The transforms work in place, so each failing step gets its own copy of the JSON. A failed
    // unzip must leave the stream as it was; for the failed decryption only the message is
    // checked.
    QByteArray notAnArchive = json;
    EXPECT_TRUE(raised([&] { UnzipPackStream(notAnArchive); }).startsWith(u"数据解压异常："));
    EXPECT_EQ(notAnArchive, json);
    QByteArray torn = json;
    EXPECT_TRUE(raised([&] { DecryptPackStream(torn, key); }).startsWith(u"解密异常！"));
}

// An entry added from a stream is stored under the trimmed file-name part of its name, in a
// named archive (kept or replaced as asked) as in one made in memory.
TEST(CloudPack, StreamEntriesAreStoredUnderTheirTrimmedFileName)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("files.zip"));
    QString error;
    QByteArray first = "first";
    // The backslash counts as a folder separator and the outer blanks are cut, so " sub\one.txt "
    // is stored as "one.txt". The archive does not exist yet, and the call creates it even though
    // it is not asked to keep one.
    ASSERT_TRUE(ZipStreamAsEntry(first, QStringLiteral(" sub\\one.txt "), archive, false, error));
    QByteArray second = "second";
    ASSERT_TRUE(ZipStreamAsEntry(second, QStringLiteral("two.txt"), archive, true, error));
    QByteArray read;
    ASSERT_TRUE(ReadArchiveEntry(archive, QStringLiteral("one.txt"), read, error));
    EXPECT_EQ(read, "first");
    ASSERT_TRUE(ReadArchiveEntry(archive, QStringLiteral("two.txt"), read, error));
    EXPECT_EQ(read, "second");
    QByteArray third = "third";
    // With false the existing archive is replaced, not extended: "one.txt", which outlived the
    // second call made with true, can no longer be read afterwards.
    ASSERT_TRUE(ZipStreamAsEntry(third, QStringLiteral("three.txt"), archive, false, error));
    EXPECT_FALSE(ReadArchiveEntry(archive, QStringLiteral("one.txt"), read, error));

    QByteArray memory = "in memory";
    // Without an archive name the stream is both input and output: it holds the content before the
    // call and the zipped bytes after it.
    ASSERT_TRUE(ZipStreamAsEntry(memory, QStringLiteral("dir/mem.data "), QString(), false, error));
    // The name looked for is cut down to its file name like the stored one, so "other\mem.data"
    // finds the entry that was added as "dir/mem.data ".
    ASSERT_TRUE(UnzipEntryToStream(memory, QStringLiteral("other\\mem.data"), error))
        << error.toStdString();
    EXPECT_EQ(memory, "in memory");
}

TEST(CloudPack, MalformedPacksAreRefusedWithTheirReason)
{
    const struct
    {
        const char* json;
        // Only a part of the message has to match, so the reader may put details around it. The
        // first two cases share one reason: field names that are absent or given as a text instead
        // of an array mark the old format.
        const char* reason;
    } cases[] = {
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Datas":[]}]})",
         "当前不兼容老版数据格式！"},
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Flds":"a","Datas":[]}]})",
         "当前不兼容老版数据格式！"},
        {R"({"Tables":{}})", "Tables要求是一个数组"},
        {R"({"Tables":[{"Flds":["a"]}]})", "缺少TableInfo"},
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Flds":["a"],"Datas":{}}]})",
         "TableDatas要求是一个数组"},
        // Base64 of a bad length and with bad padding is reported, not read as empty.
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Flds":["b"],"FldType":[12],)"
         R"("Datas":[["AAA"]]}]})",
         "Base64"},
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Flds":["b"],"FldType":[12],)"
         R"("Datas":[["A=AA"]]}]})",
         "Base64"},
        {"not json", "JSON"},
        // A count of columns the pack does not name would only reserve memory for each row.
        {R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":2000000000},"Flds":["a"],)"
         R"("Datas":[[],[]]}]})",
         "UnPackDatas NewTable添加表失败！"},
    };
    for (const auto& c : cases) {
        DataPack pack;
        try {
            // Each case gets a new pack, so nothing left over from a refused one can affect the
            // next. Reaching the line after this call means that the malformed text was accepted.
            pack.unpackDatas(c.json);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const CloudError& error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.reason)))
                << c.json << " -> " << error.text().toStdString();
        }
    }
}

// A table of that many unnamed columns whose rows give no cells, or every cell empty.
QByteArray TableOf(int columns, int rows, bool fullRows)
{
    // The same list serves twice: joined with commas it is the header of unnamed columns and, for
    // full rows, also the row of empty cells. For 2 columns both read ["",""].
    QByteArrayList names(columns, "\"\"");
    const QByteArray row = fullRows ? "[" + names.join(',') + "]" : "[]";
    return "{\"TableInfo\":{\"TName\":\"t\",\"FldCnt\":" + QByteArray::number(columns) +
           "},\"Flds\":[" + names.join(',') + "],\"Datas\":[" +
           QByteArrayList(rows, row).join(',') + "]}";
}

QByteArray PackOf(const QByteArrayList& tables)
{
    return "{\"Tables\":[" + tables.join(',') + "]}";
}

TEST(CloudPack, RowsNamingMoreCellsThanThePackHoldsAreRefused)
{
    // Short rows still take a cell per column: a few kilobytes would name a million cells.
    const QByteArray square = PackOf({TableOf(400, 400, false)});
    // Each table fits the pack's size, the two together do not.
    const QByteArray pair = PackOf({TableOf(12, 12, false), TableOf(12, 12, false)});
    // A table of 12 by 12 is 130 bytes long and the pack of both is 274. One table names 144 cells
    // and fits, both name 288 and do not, so the reader must add up the cells over all tables.
    // These two checks guard the example if the JSON above is ever changed.
    ASSERT_LT(12 * 12, pair.size());
    ASSERT_GT(2 * 12 * 12, pair.size());
    for (const QByteArray& json : {square, pair}) {
        DataPack pack;
        try {
            pack.unpackDatas(json);
            ADD_FAILURE() << "accepted " << json.size() << " bytes";
        } catch (const CloudError& error) {
            // Both packs give the same message. In the first one a single table is enough: 400 by
            // 400 names 160000 cells in a pack of 2472 bytes.
            EXPECT_EQ(error.text(), QStringLiteral("表t的行数与字段数超出数据包的大小"));
        }
    }

    // A pack as packs are written, every cell given, reads however wide and long.
    DataPack written;
    // A written cell takes at least its two quotes, so 14400 given cells always need more bytes
    // than their number and stay within the limit. The second table adds a short row, which is
    // fine while the total fits.
    written.unpackDatas(PackOf({TableOf(120, 120, true), TableOf(1, 1, false)}));
    ASSERT_EQ(written.tableCount(), 2);
    EXPECT_EQ(written.table(0).rows.size(), 120u);
    EXPECT_EQ(written.table(0).rows.back().values.size(), 120);
}

TEST(CloudPack, ReaderAcceptsObjectRowsLongRowsAndNoTables)
{
    DataPack pack;
    pack.unpackDatas(R"({"Ver":"1","Obj":{"a":"b"},"Tables":[{"TableInfo":{"TName":"t",)"
                     R"("FldCnt":2,"X":"y"},"Flds":["a","b"],"Datas":[["1","2","3"],)"
                     R"({"1":"B","0":"A","7":"Z","2":["skip"]}]}]})");
    // Only the scalars of the top level are the pack's values.
    EXPECT_EQ(pack.packValues().keys(), QStringList({"Ver"}));
    ASSERT_EQ(pack.tableCount(), 1);
    const PackTable& table = pack.table(0);
    EXPECT_EQ(table.value(QStringLiteral("X")), QStringLiteral("y"));
    // The table declares two columns, so the third cell of the long row is dropped instead of
    // being refused.
    EXPECT_EQ(table.rows[0].values, QList<QByteArray>({"1", "2"}));
    // In a row written as an object the keys are column positions, so "1" before "0" still gives
    // A, B. Keys 7 and 2 lie beyond the two columns and are passed over, even where the value is
    // an array.
    EXPECT_EQ(table.rows[1].values, QList<QByteArray>({"A", "B"}));

    DataPack empty;
    // A pack with nothing set still writes its version and an empty table list, and the reader
    // takes that as a valid pack with no tables.
    const QByteArray json = empty.packDatas();
    EXPECT_EQ(json, QByteArray(R"({"PackVer":"1","Tables":[]})"));
    DataPack reread;
    reread.unpackDatas(json);
    EXPECT_EQ(reread.tableCount(), 0);
    EXPECT_EQ(reread.packValue(QStringLiteral("PackVer")), QStringLiteral("1"));
}

TEST(CloudPack, IndexRefusesRepeatedValuesAndSubTableFilterBindsValues)
{
    DataPack pack;
    pack.unpackDatas(R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":2},"Flds":["id","g"],)"
                     R"("Datas":[["1","x"],["2","o'k"],["2","x"]]}]})");
    PackTable& table = pack.table(0);
    try {
        // Column 0 holds 1, 2, 2. An index leads from a value to one row, so the second 2 raises
        // an error that names the table and the field.
        pack.buildIndex(table, 0);
        ADD_FAILURE() << "repeated value indexed";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("BuildIndex异常：表t的字段id有数据重复！"));
    }
    // Field g of the pack is matched with column cg of the database. Its values x, o'k, x give two
    // placeholders, as repeats are left out and the first appearance sets the order. The literal
    // form has to double the quote in o'k, the bound one does not.
    const SqlCondition filter = pack.subTableFilter(QStringLiteral("t"), {"g"}, {"cg"});
    EXPECT_EQ(filter.text, QStringLiteral("cg in (?,?)"));
    EXPECT_EQ(filter.params, QVariantList({"x", "o'k"}));
    EXPECT_EQ(filter.literal, QStringLiteral("cg in ('x','o''k')"));
}

TEST(CloudScramblers, TranspositionRoundTripsEveryLengthAndMaskingIsSafe)
{
    const auto transposition = CreateScrambler(kTranspositionKind);
    const int width = VariableBitScrambler::kRowWidth;
    // The lengths run from the empty text to one character past three full rows, so texts just
    // below, at and just above a row's end are all tried.
    for (int length = 0; length <= 3 * width + 1; ++length) {
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text.append(static_cast<char>('A' + (i * 7) % 50));
        const QByteArray scrambled = transposition->Encrypt(text);
        // The size is rounded up to whole rows: one character takes a full row, a full row stays
        // as it is, and an empty text stays empty. Decrypting has to take the filling off again.
        EXPECT_EQ(scrambled.size(), (length + width - 1) / width * width) << length;
        EXPECT_EQ(transposition->Decrypt(scrambled), text) << length;
        // A changed order is asked for only from two full rows up; shorter texts are held to their
        // size and the round trip alone.
        if (length >= 2 * width) {
            EXPECT_NE(scrambled, text) << length;
        }
    }
    EXPECT_EQ(transposition->Encrypt("    ").size(), width);

    const auto masking = CreateScrambler(1);
    EXPECT_EQ(masking->Encrypt("A"), QByteArray("A"));
    // Blanks alone are masked to nothing, so such a text does not come back. The transposition
    // above keeps them and fills up the row.
    EXPECT_EQ(masking->Encrypt("   "), QByteArray());
    // Bytes 0, 1, CR and LF are left out of the input, and the last loop demands that masking
    // never produces them either. Every other byte value must survive the round trip.
    QByteArray all("K");
    for (int b = 2; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all.append(static_cast<char>(b));
    const QByteArray masked = masking->Encrypt(all);
    EXPECT_NE(masked, all);
    EXPECT_EQ(masking->Decrypt(masked), all);
    for (const char forbidden : {'\r', '\n', '\0', '\x01'})
        EXPECT_FALSE(masked.contains(forbidden));
}

TEST(CloudNames, AccountingYearsAndIndexLines)
{
    // An accounting year starts in December: 202312 and 202411 both belong to 2023, while 202412
    // opens 2024. Months 00 and 13, text and years up to 1000 give an empty result; 1001 is the
    // first year taken.
    const struct
    {
        const char* month;
        const char* year;
    } years[] = {{"202312", "2023"}, {"202411", "2023"}, {"202412", "2024"}, {"202401", "2023"},
                 {"2024", "2024"},   {"full", ""},       {"099912", ""},     {"202413", ""},
                 {"100012", ""},     {"100112", "1001"}, {"202400", ""},     {"1000", ""},
                 {"1001", "1001"},   {"0999", ""},       {"20x4", ""}};
    for (const auto& y : years)
        EXPECT_EQ(AccountingYear(QString::fromLatin1(y.month)), QString::fromLatin1(y.year))
            << y.month;
    // The year 2023 becomes its twelve months, December 2023 up to November 2024, in line with
    // AccountingYear above. With "full" passed through that makes 13 entries.
    const QStringList expanded = ExpandAccountingYears({"2023", "full"});
    EXPECT_EQ(expanded.size(), 13);
    EXPECT_EQ(expanded.first(), QStringLiteral("202312"));
    EXPECT_EQ(expanded[11], QStringLiteral("202411"));
    EXPECT_EQ(expanded.last(), QStringLiteral("full"));
    // Entries that are not a year after 1000 pass as they are.
    EXPECT_EQ(ExpandAccountingYears({"1000", "0999", "20x4", "202401"}),
              QStringList({"1000", "0999", "20x4", "202401"}));

    // The line is split at the first bar only, so the identifier keeps the second one and reads
    // "{G}|x". The second bracket gives the table and the fourth the month; a name with just two
    // brackets is not valid.
    const IndexLine line = ParseIndexLine(QStringLiteral("[99][pz][all][202401].exp|{G}|x"));
    EXPECT_TRUE(line.valid);
    EXPECT_EQ(line.guid, QStringLiteral("{G}|x"));
    EXPECT_EQ(line.tableName, QStringLiteral("pz"));
    EXPECT_EQ(line.businessMonth, QStringLiteral("202401"));
    EXPECT_FALSE(ParseIndexLine(QStringLiteral("[99][pz].exp|{G}")).valid);

    QString code;
    QString package;
    EXPECT_TRUE(ParsePackageName(QStringLiteral("[99][zwdata].pck"), code, package));
    EXPECT_EQ(code + u'/' + package, QStringLiteral("99/zwdata"));
    EXPECT_FALSE(ParsePackageName(QStringLiteral("[99].pck"), code, package));
    CloudFileInfo file;
    // The five parts are read by position, from the space name to the month. Paths of two or four
    // parts are refused, so no part may be left out.
    EXPECT_TRUE(ParseCloudDir(QStringLiteral("/def/4403/zw/d1/2023/"), file));
    EXPECT_EQ(
        QStringList({file.spaceName, file.areaCode, file.softType, file.djxh, file.businessMonth}),
        QStringList({"def", "4403", "zw", "d1", "2023"}));
    EXPECT_FALSE(ParseCloudDir(QStringLiteral("/a/b/"), file));
    EXPECT_FALSE(ParseCloudDir(QStringLiteral("/def/4403/zw/d1/"), file));

    const QStringList expired = ExpiredCloudLogNames(QDate(2024, 6, 30));
    // The names cover the days from 93 to 200 before the given date, both ends included: 200 - 93
    // + 1 = 108. The log of 92 days ago is still kept.
    EXPECT_EQ(expired.size(), 108);
    EXPECT_TRUE(expired.contains(CloudLogFileName(QDate(2024, 6, 30).addDays(-93))));
    EXPECT_FALSE(expired.contains(CloudLogFileName(QDate(2024, 6, 30).addDays(-92))));
    EXPECT_TRUE(expired.contains(CloudLogFileName(QDate(2024, 6, 30).addDays(-200))));
}

} // namespace pack_test
