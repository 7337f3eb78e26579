// The rules of the one-click tool that need no installation: arguments, progress, names,
// dates, archive lists, the manifest.
#include "datamgr/DMConfig.h"
#include "datamgr/DMEngine.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMHandOver.h"
#include "datamgr/DMOtherMgr.h"
#include "datamgr/DMToolBase.h"

#include "KVTestSupport.h"
#include "core/Gbk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>

namespace {

// Each row is one argument string as the program is started with it. Acceptance is checked for
// each row, the parsed fields just for the accepted ones.
TEST(OneClickArguments, ParseCallParamsTable)
{
    // The second row lacks excludeAppList and is refused, while the first has it empty and passes:
    // a key must be present, but its value may be empty. The third row shows that key names match
    // in any case and that "1" does not count as TRUE. In the last two, an unquoted space ends the
    // value, so "/a b.zip" becomes "/a"; quotes around the whole key=value pair keep the space.
    const struct
    {
        const char* argument;
        bool accepted;
        bool isOneDb;
        const char* recoverFile;
    } cases[] = {
        {"CallAppCode=1;CallAppName=x;OneDbCpbm=;excludeAppList=;IsOneDb=TRUE", true, true, ""},
        {"CallAppCode=1;CallAppName=x;OneDbCpbm=;IsOneDb=TRUE", false, false, ""},
        {"callappcode=1;CALLAPPNAME=x;onedbcpbm=;excludeapplist=;isonedb=1", true, false, ""},
        {"CallAppCode=1;CallAppName=x;OneDbCpbm=;excludeAppList=;IsOneDb=false;RecoverFile=/a "
         "b.zip",
         true, false, "/a"},
        {"CallAppCode=1;CallAppName=x;OneDbCpbm=;excludeAppList=;IsOneDb=false;\"RecoverFile=/a "
         "b.zip\"",
         true, false, "/a b.zip"},
    };
    for (const auto& each : cases) {
        DataMgr::TCallParams params;
        EXPECT_EQ(DataMgr::ParseCallParams(QString::fromUtf8(each.argument), params), each.accepted)
            << each.argument;
        // After a refusal the contents of params are not part of the contract, so the last two
        // columns of a refused row mean nothing.
        if (!each.accepted)
            continue;
        EXPECT_EQ(params.IsOneDb, each.isOneDb) << each.argument;
        // No row asks for an automatic backup, so the flag must come out false.
        EXPECT_FALSE(params.IsAutoBackup);
        EXPECT_EQ(params.RecoverFile, QString::fromUtf8(each.recoverFile)) << each.argument;
    }
}

// The four arguments act as steps done, steps in the stage, the stage's weight in percent, and a
// cap, where -1 stands for no cap. A finished stage moves the base on which the next one builds.
TEST(OneClickProgress, StagesAddUpToTheirWeightsWithinTheirCaps)
{
    DataMgr::TProgressTrack track;
    EXPECT_EQ(track.Advance(1, 1, 5, -1), 5);
    EXPECT_EQ(track.Base(), 5);
    // The base is 5 and the stage weighs 10, so one step of three gives 5 + 3.33, cut to 8, and
    // two give 5 + 6.67, cut to 11. The second result also shows that an unfinished stage leaves
    // the base alone: from a base of 8 it would be higher.
    EXPECT_EQ(track.Advance(1, 3, 10, -1), 8);
    EXPECT_EQ(track.Advance(2, 3, 10, -1), 11);
    EXPECT_EQ(track.Advance(4, 3, 10, -1), -1); // beyond the total: nothing shown
    // The refused step before this one has not disturbed the track: the stage still ends at 5 +
    // 10.
    EXPECT_EQ(track.Advance(3, 3, 10, -1), 15);
    EXPECT_EQ(track.Base(), 15);

    DataMgr::TProgressTrack zip;
    // Brings the base to 70 in two finished stages, the first of weight 0. The next stage of
    // weight 9 then ends at 79, well below its cap of 99.
    for (int done : {0, 70})
        (void)zip.Advance(1, 1, done, -1);
    EXPECT_EQ(zip.Advance(100, 100, 9, 99), 79);
    DataMgr::TProgressTrack capped;
    (void)capped.Advance(1, 1, 95, -1);
    // 95 + 9 would be 104, so the cap holds the result at 99, and the last stage of weight 1 still
    // has room to reach 100.
    EXPECT_EQ(capped.Advance(100, 100, 9, 99), 99);
    EXPECT_EQ(capped.Advance(1, 1, 1, -1), 100);
    DataMgr::TProgressTrack unzip;
    // A result equal to the cap is allowed: 0 + 9 with a cap of 9 gives 9, and the base follows.
    EXPECT_EQ(unzip.Advance(100, 100, 9, 9), 9);
    EXPECT_EQ(unzip.Base(), 9);
}

TEST(OneClickManifest, BackupNameStripsOnlyTheCompanysTrailingNumber)
{
    // The second constructor argument decides the naming: with false the company's number is taken
    // off the file name, with true the name stays whole.
    const DataMgr::TDbfileTools perCompany(QDir::tempPath() + QStringLiteral("/kv-none/"), false,
                                           QStringLiteral("/base/"));
    const DataMgr::TDbfileTools shared(QDir::tempPath() + QStringLiteral("/kv-none/"), true,
                                       QStringLiteral("/base/"));
    // All rows are asked for company 123. Just a final "_123" is removed: "tax_main_123.db" keeps
    // its own underscore, and "main_456.db" stays as it is because the number belongs to another
    // company.
    const struct
    {
        const char* path;
        const char* perCompany;
        const char* shared;
    } cases[] = {
        {"Data/main_123.db", "/base/Data/main.db", "/base/Data/main_123.db"},
        {"Data/tax_main_123.db", "/base/Data/tax_main.db", "/base/Data/tax_main_123.db"},
        {"Data/main_456.db", "/base/Data/main_456.db", "/base/Data/main_456.db"},
        {"Data/main.db", "/base/Data/main.db", "/base/Data/main.db"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(perCompany.BackupName(QLatin1String(each.path), QStringLiteral("123")),
                  QLatin1String(each.perCompany));
        EXPECT_EQ(shared.BackupName(QLatin1String(each.path), QStringLiteral("123")),
                  QLatin1String(each.shared));
    }
    // Both objects were given this path under the shared temporary folder, so it is removed in
    // case it exists.
    QDir(QDir::tempPath() + QStringLiteral("/kv-none/")).removeRecursively();
    // Backslashes become slashes in both results. The prefix is looked for at the start of the
    // file name, not of the path, and another application's "B2_" is left in place.
    EXPECT_EQ(DataMgr::TDbfileTools::RemoveAppPrefix(QStringLiteral("A1"),
                                                     QStringLiteral("sub\\B2_main.db")),
              QStringLiteral("sub/B2_main.db"));
    EXPECT_EQ(DataMgr::TDbfileTools::RemoveAppPrefix(QStringLiteral("A1"),
                                                     QStringLiteral("sub\\A1_main.db")),
              QStringLiteral("sub/main.db"));
}

TEST(OneClickManifest, WrittenInGbkAndReadBackWithItsDefaults)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("File.xml"));
    {
        DataMgr::TFilesXml manifest(file, DataMgr::btAll, QStringLiteral("0335"));
        // This entry carries btAll in the place of a tax number, which is why GetTaxNos lists it
        // below beside the real company.
        manifest.AddUserInfo(QStringLiteral("btAll"), QStringLiteral("btAll"),
                             QStringLiteral("btAll"));
        QDomElement user =
            manifest.AddUser(QStringLiteral("7"), QStringLiteral("123"), QStringLiteral("甲公司"));
        // Adding the same company again must not make a second entry: GetTaxNos below gives 123
        // once.
        manifest.AddUser(QStringLiteral("7"), QStringLiteral("123"), QStringLiteral("甲公司"));
        manifest.AddFile(manifest.AddSubApp(user, QStringLiteral("A1"), QStringLiteral("A1")),
                         QStringLiteral("sub/A1_main.db"));
        manifest.SetMultiDb(true);
        ASSERT_TRUE(manifest.Save());
    }
    const QByteArray bytes = KVTest::readFile(file);
    EXPECT_TRUE(bytes.contains("encoding=\"GBK\""));
    // The declaration alone would not prove the encoding. In UTF-8 the same character takes three
    // bytes, so these two show that the content was converted too.
    EXPECT_TRUE(bytes.contains("\xbc\xd7")); // 甲 in GBK
    const DataMgr::TFilesXml read = DataMgr::TFilesXml::CreateFromFile(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.GetVersion(), QStringLiteral("1.1"));
    EXPECT_EQ(read.GetBackupType(), DataMgr::btAll);
    EXPECT_TRUE(read.GetMultiDb());
    // Neither the software type nor the user type was set above, so these are the values a reader
    // gets when they are left out: -1 for the one and 0 for the other.
    EXPECT_EQ(read.GetSoftType(), -1);
    EXPECT_EQ(read.GetUserType(), 0);
    EXPECT_EQ(read.GetTaxNos(), (QStringList{QStringLiteral("btAll"), QStringLiteral("123")}));
    EXPECT_EQ(read.GetDbFiles(QStringLiteral("123"), QString()),
              QStringList{QStringLiteral("sub/A1_main.db")});
    // An unknown tax number gives an empty list rather than an error.
    EXPECT_EQ(read.GetDbFiles(QStringLiteral("999"), QString()), QStringList());
    // No AddUserInfo call was made for company 123, so AddUser has to record the company's name by
    // itself.
    EXPECT_EQ(read.FindUserInfoByTaxNo(QStringLiteral("123")).attribute(QStringLiteral("qymc")),
              QStringLiteral("甲公司"));
}

TEST(OneClickManifest, AManifestThatWouldNotReadBackAfterSavingIsRefused)
{
    // A processing instruction is kept when the manifest is saved; one whose target the parser
    // takes only without data after it would be written in a form no reader takes.
    const struct
    {
        const char* content;
        bool loads;
    } cases[] = {
        {"<?xer`?><root a=\"Q1\"><?xer`?><root a=\"Q1\">u></root>u></root>", false},
        // GBK without a declaration; its euro sign starts no target the parser takes back.
        {"<root a=\"Q1\"><?x\x80o?></root>", false},
        {"<root version=\"1.1\"><?x-y.z note?><userinfos/></root>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("File.xml"));
        ASSERT_TRUE(KVTest::writeFile(file, c.content));
        DataMgr::TFilesXml manifest = DataMgr::TFilesXml::CreateFromFile(file);
        // The refusal has to come at loading, before anything could save over the file. The
        // parser's message is printed if the outcome differs.
        ASSERT_EQ(manifest.ok(), c.loads) << manifest.error().toStdString();
        if (!c.loads)
            continue;
        ASSERT_TRUE(manifest.Save());
        // Save has replaced the file under the same path, so this reads the saved form and not the
        // text written above.
        const DataMgr::TFilesXml again = DataMgr::TFilesXml::CreateFromFile(file);
        EXPECT_TRUE(again.ok()) << again.error().toStdString();
        EXPECT_EQ(again.GetVersion(), QStringLiteral("1.1"));
    }
}

TEST(OneClickSettings, LastBackupDateIsWrittenTheSameInEveryLocale)
{
    const QDateTime time(QDate(2024, 1, 31), QTime(12, 0));
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma. The C library and Qt keep separate locales, so both are
    // switched; if the system lacks this one, the call fails and changes nothing, and Qt's default
    // alone is German.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    const QString text = DataMgr::FormatModifiedJulian(time);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Day 0 is 17 November 1858, and 31 January 2024 is day 60340. Noon adds half a day, written
    // with a point and eight decimals.
    EXPECT_EQ(text, QStringLiteral("60340.50000000"));
    EXPECT_EQ(DataMgr::ParseModifiedJulian(text), time);
    // A comma is read as well as a point, so a date stored under a comma locale keeps its meaning.
    EXPECT_EQ(DataMgr::ParseModifiedJulian(QStringLiteral("60340,5")), time);
    // Text that is no number falls back to day 0. Such a date lies far more than 30 days back, so
    // a reminder is due, as the next check shows for "0".
    EXPECT_EQ(DataMgr::ParseModifiedJulian(QStringLiteral("x")).date(), QDate(1858, 11, 17));
    EXPECT_TRUE(DataMgr::ReminderDue(DataMgr::ParseModifiedJulian(QStringLiteral("0")),
                                     QDateTime::currentDateTime(), 30));
    EXPECT_EQ(DataMgr::TTrmvUtil::UserTypeOf(1, 1), 2);
    EXPECT_EQ(DataMgr::TTrmvUtil::UserTypeOf(2, 1), 0);
}

TEST(OneClickArchives, DatedNamesAndTheCleanUpKeepTheNewest)
{
    EXPECT_EQ(DataMgr::TBakFileMgr::BackupTimeOf(QStringLiteral("x_20240131235959.zip")),
              QStringLiteral("2024-01-31 23:59:59"));
    // The date must be 14 digits; one letter among them gives an empty result, not a partial time.
    EXPECT_EQ(DataMgr::TBakFileMgr::BackupTimeOf(QStringLiteral("x_2024013123595a.zip")),
              QString());
    QTemporaryDir folder;
    const QString root = folder.path() + u'/';
    // Writes twelve archives, a_20240101120000.zip to a_20240112120000.zip; the day is padded to
    // two digits so that each name has a full 14-digit date.
    for (int day = 1; day <= 12; ++day)
        ASSERT_TRUE(KVTest::writeFile(
            root + QStringLiteral("a_202401%1").arg(day, 2, 10, QLatin1Char('0')) +
                QStringLiteral("120000.zip"),
            "z"));
    // This name also fits the pattern a_*.zip, but it belongs to the series "a_b". The clean-up
    // must neither count nor delete it, although its date is as old as the oldest.
    ASSERT_TRUE(KVTest::writeFile(root + QStringLiteral("a_b_20240101120000.zip"), "z"));
    ASSERT_TRUE(KVTest::writeFile(root + QStringLiteral("c_20240101120000.zip"), "z"));
    DataMgr::TBakFileMgr::CleanOldBackups(root + QStringLiteral("a_*.zip"), 10);
    const QStringList left = QDir(root).entryList(QDir::Files, QDir::Name);
    // Of the 14 files, the series "a" loses its two oldest to come down to 10, and the two files
    // of other series remain.
    EXPECT_EQ(left.size(), 12);
    EXPECT_FALSE(left.contains(QStringLiteral("a_20240101120000.zip")));
    EXPECT_FALSE(left.contains(QStringLiteral("a_20240102120000.zip")));
    EXPECT_TRUE(left.contains(QStringLiteral("a_b_20240101120000.zip")));
    EXPECT_TRUE(left.contains(QStringLiteral("c_20240101120000.zip")));
}

// The list of backups reads each archive's time in China Standard Time, as the archives' names
// carry it, whatever the machine's zone.
TEST(OneClickArchives, TheListShowsEachArchivesTimeInChinaTime)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("a_20240103040405.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "z"));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // 20:04:05 UTC on 2 January is 04:04:05 on 3 January at UTC+8, so a missing conversion
        // would show in the day as well as the hour. The file has to be open for its time to be
        // set.
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(20, 4, 5), Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }
    const QList<DataMgr::TShellObjectData> listed =
        DataMgr::TBakFileMgr::ListBackups(folder.path());
    ASSERT_EQ(listed.size(), 1);
    // toString prints the time in the zone the value itself carries, so the list must already hold
    // China time.
    EXPECT_EQ(listed[0].time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              QStringLiteral("2024-01-03 04:04:05"));
}

TEST(OneClickHandOver, RequestsAndRestorePathsAreChecked)
{
    int code = 0;
    QString text;
    // The path has Chinese characters, so the round trip also covers the text encoding.
    ASSERT_TRUE(DataMgr::DecodeHandOver(
        DataMgr::EncodeHandOver(1026, QStringLiteral("/a/备份.zip")), code, text));
    EXPECT_EQ(code, 1026);
    EXPECT_EQ(text, QStringLiteral("/a/备份.zip"));
    // The first request is whole but has the code 1027; the second has the accepted code but no
    // line end after the path, as a message cut short would. Both are refused.
    EXPECT_FALSE(DataMgr::DecodeHandOver("1027\n/x\n", code, text));
    EXPECT_FALSE(DataMgr::DecodeHandOver("1026\n/x", code, text));
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "z"));
    ASSERT_TRUE(QFile::link(archive, folder.filePath(QStringLiteral("link.zip"))));
    // later.zip is never made, so this link points at nothing.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("later.zip")),
                            folder.filePath(QStringLiteral("dangling.zip"))));
    EXPECT_TRUE(DataMgr::IsAcceptableRestorePath(QString()));
    EXPECT_TRUE(DataMgr::IsAcceptableRestorePath(archive));
    // A relative path, a folder and a link to a good archive are each refused.
    EXPECT_FALSE(DataMgr::IsAcceptableRestorePath(QStringLiteral("a.zip")));
    EXPECT_FALSE(DataMgr::IsAcceptableRestorePath(folder.path()));
    EXPECT_FALSE(DataMgr::IsAcceptableRestorePath(folder.filePath(QStringLiteral("link.zip"))));
    // An existence test follows links and would report this one as missing, and a missing file is
    // accepted below. The link itself therefore has to be looked for.
    EXPECT_FALSE(DataMgr::IsAcceptableRestorePath(folder.filePath(QStringLiteral("dangling.zip"))));
    EXPECT_TRUE(DataMgr::IsAcceptableRestorePath(folder.filePath(QStringLiteral("missing.zip"))));
}

} // namespace

TEST(ToolLog, CommandLinesOfRestartedProgramsAreLoggedRedacted)
{
    KVTest::TempInstallation install;
    // A program outside the installation is logged but never started.
    DataMgr::RestartClosedApps(
        QStringLiteral("/elsewhere/KVPortalnew -user=op01 \"password=s3cret word\" token=abc\n"));
    const QByteArray log = KVTest::readFile(DataMgr::DataMgrLogFile());
    EXPECT_TRUE(log.contains("user=op01")) << log.constData();
    // The key stays readable and its value is replaced by stars, so the log still tells which
    // options were given.
    EXPECT_TRUE(log.contains("password=******")) << log.constData();
    EXPECT_FALSE(log.contains("s3cret")) << log.constData();
    EXPECT_FALSE(log.contains("abc")) << log.constData();
}

namespace oneclick_parts_test {
namespace {

// The attribute names of each start tag named `tag`, in the order the file holds them.
QList<QStringList> attributeNames(const QString& text, const QString& tag)
{
    QList<QStringList> found;
    // The white space required after the name keeps "userinfo" from matching "userinfos", and it
    // also skips tags without attributes. The match ends at the first ">", so attribute values
    // must not contain one.
    const QRegularExpression start(u'<' + tag + QStringLiteral("\\s([^>]*)>"));
    const QRegularExpression attribute(QStringLiteral("([\\w]+)=\""));
    for (auto element = start.globalMatch(text); element.hasNext();) {
        QStringList names;
        // For <userinfo qyid="7" qysh="123"> this collects qyid and qysh. Each matching tag adds
        // its own list, so the result also shows how many such tags there are.
        for (auto each = attribute.globalMatch(element.next().captured(1)); each.hasNext();)
            names << each.next().captured(1);
        found << names;
    }
    return found;
}

TEST(OneClickManifest, AttributesAreWrittenInTheirOrder)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("File.xml"));
    {
        DataMgr::TFilesXml manifest(file, DataMgr::btAll, QStringLiteral("0335"));
        // The setters run in a different order from the one expected in the file, where softtype
        // comes last, so the order cannot simply follow the calls.
        manifest.SetSoftType(1);
        manifest.SetUserType(2);
        manifest.SetOneDbCpbmList(QStringLiteral("A1"));
        manifest.SetMultiDb(true);
        manifest.SetIsQdk(false);
        // The same company goes in through AddUserInfo and again through AddUser; the check below
        // expects a single userinfo tag for it.
        manifest.AddUserInfo(QStringLiteral("7"), QStringLiteral("123"), QStringLiteral("甲公司"));
        QDomElement user =
            manifest.AddUser(QStringLiteral("7"), QStringLiteral("123"), QStringLiteral("甲公司"));
        manifest.AddFile(manifest.AddSubApp(user, QStringLiteral("A1"), QStringLiteral("A1")),
                         QStringLiteral("A1_main.db"));
        ASSERT_TRUE(manifest.Save());
    }
    const QString text = Gbk::decode(KVTest::readFile(file));
    // Qt's DOM promises no order for attributes, so the order is checked in the saved text and not
    // through the DOM. The attribute isqdk is written even though it was set to false.
    EXPECT_EQ(attributeNames(text, QStringLiteral("root")),
              (QList<QStringList>{{"version", "cpbm", "backuptype", "backuptime", "isqdk",
                                   "multidb", "onedb_cpbmlist", "usertype", "softtype"}}));
    EXPECT_EQ(attributeNames(text, QStringLiteral("userinfo")),
              (QList<QStringList>{{"qyid", "qysh", "qymc"}}));
    EXPECT_EQ(attributeNames(text, QStringLiteral("subapp")),
              (QList<QStringList>{{"appid", "appname"}}));
}

} // namespace
} // namespace oneclick_parts_test
