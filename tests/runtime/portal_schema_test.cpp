// The portal database's tables: created once, versioned, and written only through bound values.
#include "KVTestSupport.h"

#include "foundation/f_SimAdoQuery.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSharedServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace portal_schema_test {

using namespace KVRuntime;

namespace {

// Name under which the portal's connection is registered; the queries, version checks and
// connection look-ups below pass it, so they speak to whichever file was last opened under it.
const QString kAlias = QLatin1String(MainAppCon);

// True takes both a statement that ran and a row that came back. A query that fails, for instance
// for want of a connection, also gives false and its error text is dropped, so a false answer
// means "no table" only while a connection is open.
bool tableExists(const QString& name)
{
    TSimAdoQuery query;
    QString error;
    return ExecSimQuery(kAlias, "SELECT name FROM sqlite_master WHERE type='table' AND name=?",
                        {name}, query, error, true) &&
           !query.Eof();
}

// The portal database opened without bringing its tables up to date.
bool openAsItLies(QString& error)
{
    // Goes round PortalSchema::OpenPortalDatabase on purpose: a test can first put the file into
    // an unusual state and then call EnsurePortalSchema itself.
    return OpenSuiteDatabase(kAlias, PortalDatabaseFile(), error);
}

} // namespace

TEST(PortalSchema, TablesAreCreatedOnceAndVersioned)
{
    // Declared before the database is opened because the portal's file is looked up below the
    // current installation's root.
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    // Compared with CurrentVersion() and not with a number, so raising the schema's version needs
    // no change here.
    EXPECT_EQ(PortalSchema::SchemaVersion(kAlias), PortalSchema::CurrentVersion());
    for (const QString& table : PortalSchema::TableNames())
        EXPECT_TRUE(tableExists(table)) << table.toStdString();

    // Opening again keeps the rows.
    TSimAdoQuery query;
    // Throughout these tests the last argument is true for a SELECT and false for a statement that
    // returns no rows.
    ASSERT_TRUE(ExecSimQuery(kAlias, "INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, ?)",
                             {"GW00001", "出纳"}, query, error, false));
    // Closing first makes the next call open the file afresh, so the single row counted below was
    // read from disk and was not wiped by a second creation.
    CloseAllDBConn();
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT JS_MC FROM KV_ROLES", query, error, true));
    EXPECT_EQ(query.RecordCount(), 1);

    // Permission keys are assigned by the database and not reused after a deletion.
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE) VALUES(?, ?, ?)",
                             {"1", "1", "10"}, query, error, false));
    // Emptying the table is what makes the next key telling: with no rows left, an ordinary SQLite
    // integer key would start from 1 again.
    ASSERT_TRUE(ExecSimQuery(kAlias, "DELETE FROM KV_PRMSMAP", query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE) VALUES(?, ?, ?)",
                             {"1", "1", "10"}, query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT PRMS_DM, PARENT_DM, KZDM FROM KV_PRMSMAP", query,
                             error, true));
    // The first insert took key 1 and was deleted, the second gets 2, so the highest key ever
    // handed out is remembered even when its row is gone.
    EXPECT_EQ(query.FieldByName("PRMS_DM")->AsInteger(), 2);
    // The insert does not name PARENT_DM, so a row made without a parent has to read as 0.
    EXPECT_EQ(query.FieldByName("PARENT_DM")->AsInteger(), 0);
}

TEST(PortalSchema, AFailingStepLeavesNothingBehind)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(openAsItLies(error)) << error.toStdString();
    TSimAdoQuery query;
    // A table of that name without the column its index needs makes the creation fail
    // half-way.
    ASSERT_TRUE(ExecSimQuery(kAlias, "CREATE TABLE KV_QYKZXX(X TEXT)", query, error, false));
    EXPECT_FALSE(PortalSchema::EnsurePortalSchema(kAlias, error));
    EXPECT_FALSE(error.isEmpty());
    // Together with the version still at 0 this shows that the steps count as one: any table made
    // before the failing index is taken back, and a later attempt starts from the same state as
    // this one.
    EXPECT_FALSE(tableExists("KV_ROLES"));
    EXPECT_EQ(PortalSchema::SchemaVersion(kAlias), 0);
}

TEST(PortalSchema, AnAliasWithoutAConnectionIsNotBroughtUpToDate)
{
    KVTest::TempInstallation install;
    QString error;
    // No connection was opened under this alias, so the call has to fail without opening one, and
    // its message names the alias to show which was meant.
    EXPECT_FALSE(PortalSchema::EnsurePortalSchema(QStringLiteral("NeverOpened"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("NeverOpened"))) << error.toStdString();
}

TEST(PortalSchema, ANewerDatabaseIsRefused)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(openAsItLies(error));
    TSimAdoQuery query;
    // user_version is the integer SQLite keeps in the database file for the application's use. The
    // test holds as long as CurrentVersion() stays below 99.
    ASSERT_TRUE(ExecSimQuery(kAlias, "PRAGMA user_version = 99", query, error, false));
    EXPECT_FALSE(PortalSchema::EnsurePortalSchema(kAlias, error));
    EXPECT_TRUE(error.contains("99")) << error.toStdString();
    // The refusal has to come before the first table is made, or a newer database would be altered
    // by an older program.
    EXPECT_FALSE(tableExists("KV_ROLES"));

    // The program's opening refuses it and leaves no connection to work on.
    CloseAllDBConn();
    // Cleared so that the "99" looked for next can only come from InitADOCon and not from the
    // refusal above.
    error.clear();
    EXPECT_FALSE(InitADOCon(QString(), error));
    EXPECT_TRUE(error.contains("99")) << error.toStdString();
    EXPECT_EQ(GetDBConnection(kAlias, error), nullptr);
}

TEST(PortalSchema, OnlyAPortalDatabaseThatOpensWithTheKeyIsAcceptedAsTheNextOne)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    const QString portal = install.file(QStringLiteral("Data/KVPortal.db"));
    const QString copy = install.file(QStringLiteral("Data/copy.db"));
    ASSERT_TRUE(QFile::copy(portal, copy));
    // Runs one statement on a keyed database of the suite at the path.
    const auto execute = [&error](const QString& file, const QString& statement) {
        // The alias comes from the file's name, "bare" for bare.db and "newer" for newer.db, which
        // keeps these connections apart from the portal's own under kAlias.
        const QString alias = QFileInfo(file).baseName();
        if (!OpenSuiteDatabase(alias, file, error))
            return false;
        // The outcome is kept in a variable so that the connection is closed whether the statement
        // worked or not, and the file is released before CheckPortalDatabase looks at it.
        const bool done =
            GetDBConnection(alias, error)->database()->newCommand()->execute(statement);
        CloseDBConnection(alias);
        return done;
    };
    // A keyed database of the suite that is not the portal's.
    const QString bare = install.file(QStringLiteral("Data/bare.db"));
    // SQLite writes nothing to a new file until the first change, so creating a table gives the
    // file contents that can be read with the key.
    ASSERT_TRUE(execute(bare, QStringLiteral("CREATE TABLE T(V TEXT)")));
    // A portal database a newer program has written.
    const QString newer = install.file(QStringLiteral("Data/newer.db"));
    ASSERT_TRUE(QFile::copy(portal, newer));
    // Being a copy, this file has the portal's tables and differs in its version alone, so only
    // the version can be the cause of its refusal.
    ASSERT_TRUE(execute(newer, QStringLiteral("PRAGMA user_version = 99")));
    const QString text = install.file(QStringLiteral("Data/notes.txt"));
    ASSERT_TRUE(KVTest::writeFile(text, "not a database\n"));
    const QString missing = install.file(QStringLiteral("Data/missing.db"));

    // Each refusal lists a fragment of the message that has to explain it, so a file turned down
    // for the wrong cause fails as well. The folder expects the same words as the missing file: a
    // path that exists but is no file counts as not there.
    const struct
    {
        QString file;
        bool accepted;
        const char* reason;
    } cases[] = {
        {portal, true, ""},
        {copy, true, ""},
        {missing, false, "不存在"},
        {install.file(QStringLiteral("Data")), false, "不存在"},
        {text, false, "无法用本系统的密钥打开"},
        {bare, false, "不是门户数据库"},
        {newer, false, "更新版本"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a message left by the previous file cannot satisfy this one.
        QString why;
        EXPECT_EQ(PortalSchema::CheckPortalDatabase(c.file, why), c.accepted)
            << c.file.toStdString() << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        if (!c.accepted)
            EXPECT_TRUE(why.contains(c.file)) << "names the file: " << why.toStdString();
    }
    // SQLite's default way of opening creates a missing file, so a check that merely opened the
    // path would leave one behind.
    EXPECT_FALSE(QFileInfo::exists(missing)) << "a check makes no database";
    // The running portal's connection is untouched by the checks.
    ASSERT_NE(GetDBConnection(kAlias, error), nullptr);
    // The portal's own file was among those checked while it was open, so checking it must neither
    // close nor replace the connection under kAlias.
    EXPECT_EQ(GetDBConnection(kAlias, error)->filePath(), portal);
    EXPECT_TRUE(tableExists("KV_ROLES"));
}

TEST(PortalSchema, AMissingConfiguredDatabaseOpensTheInstallationsOwnAndSaysSo)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    TSimAdoQuery query;
    // This row marks the installation's own database: finding it again below proves that the old
    // file was opened and not a new one with the same tables.
    ASSERT_TRUE(ExecSimQuery(kAlias, "INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES('GW1', '开票员')",
                             query, error, false));
    CloseAllDBConn();
    // As the settings window of earlier versions left it: a file that is not there.
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), QStringLiteral("DataBase"),
                               QStringLiteral("MainDB"), QStringLiteral("Data\\moved\\gone.db")));
    // The setting is relative and written with backslashes; Data\moved\gone.db means this path
    // below the installation's root. Its folder does not exist either.
    const QString gone = install.file(QStringLiteral("Data/moved/gone.db"));

    QString notice;
    // The opening succeeds, so the change of file cannot be reported through error; notice carries
    // it separately.
    ASSERT_TRUE(InitADOCon(QString(), error, &notice)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(gone)) << "no empty database in place of the missing one";
    EXPECT_EQ(GetDBConnection(kAlias, error)->filePath(),
              install.file(QStringLiteral("Data/KVPortal.db")));
    EXPECT_TRUE(tableExists("KV_ROLES"));
    ASSERT_TRUE(
        ExecSimQuery(kAlias, "SELECT JS_MC FROM KV_ROLES WHERE JS_DM='GW1'", query, error, true));
    EXPECT_FALSE(query.Eof()) << "the data of before is there";
    EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(gone))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("数据库设置"))) << notice.toStdString();
    CloseAllDBConn();
}

TEST(PortalSchema, AFirstStartMakesTheConfiguredDatabase)
{
    // No database of the installation's own to fall back on: the configured file is made,
    // without a word.
    for (const bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder in the own database's place" : "nothing before");
        KVTest::TempInstallation install;
        const QString standard = install.file(QStringLiteral("Data/KVPortal.db"));
        // With a folder at this path a bare test for existence would say yes, although there is no
        // database to fall back on. The configured file has to be made all the same.
        if (folderInItsPlace)
            ASSERT_TRUE(QDir().mkpath(standard));
        ASSERT_TRUE(IniFile::write(GetSysConfigFile(), QStringLiteral("DataBase"),
                                   QStringLiteral("MainDB"), QStringLiteral("Data\\own.db")));
        QString error;
        QString notice;
        ASSERT_TRUE(InitADOCon(QString(), error, &notice)) << error.toStdString();
        EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        EXPECT_TRUE(QFileInfo::exists(install.file(QStringLiteral("Data/own.db"))));
        // In the first round the standard path must stay absent; in the second it exists only as
        // the folder made above.
        EXPECT_EQ(QFileInfo::exists(standard), folderInItsPlace);
        // The next round has an installation of its own, and its InitADOCon must not meet this
        // round's connection.
        CloseAllDBConn();
    }
}

TEST(PortalSchema, QuotesAndGbkTextInEveryValueStayAsGiven)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error));
    const QStringList columns = {"QYSBH", "QYMC",   "XZQHDM", "SSSWJG", "FDDBRMC", "CWFZR", "ZCDZ",
                                 "YYDZ",  "YZBM",   "EMAIL",  "QYDHHM", "QYCZHM",  "HYDM",  "HYMC",
                                 "ZSID",  "SHXYDM", "CZY_DM", "BZ",     "BSYBGDH"};
    // The 7 is the QYID, which comes first in the insert, so values runs one ahead of columns:
    // columns[0], QYSBH, has its text in values[1].
    QVariantList values{7};
    QStringList placeholders{"?"};
    for (int i = 0; i < columns.size(); ++i) {
        // The leading number differs per column, so two columns stored the wrong way round would
        // show. The rest would end a quoted literal and run a DELETE if it were ever pasted into
        // the statement.
        values << QStringLiteral("%1 王'五\"；'); DELETE FROM KV_QYKZXX;-- 〇").arg(i);
        placeholders << "?";
    }
    TSimAdoQuery query;
    // Only the fixed column names and question marks are joined into the SQL, 19 columns and QYID
    // making 20 marks; the values travel beside it.
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_QYKZXX(QYID, " + columns.join(", ") + ") VALUES(" +
                                 placeholders.join(", ") + ")",
                             values, query, error, false))
        << error.toStdString();
    // The search text is the awkward value itself, so this covers binding in a WHERE clause too,
    // and the one row found shows that the DELETE inside the texts never ran.
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT * FROM KV_QYKZXX WHERE QYSBH=?", {values[1]}, query,
                             error, true));
    ASSERT_EQ(query.RecordCount(), 1);
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(query.FieldByName(columns[i])->AsString(), values[i + 1].toString())
            << columns[i].toStdString();

    // A company id is a number: a text that is none is refused by the table.
    EXPECT_FALSE(ExecSimQuery(kAlias, "INSERT INTO KV_QYKZXX(QYID) VALUES(?)", {"1 OR 1=1"}, query,
                              error, false));
}

// The portal's parameters: a value set is read back, whether its row was there or not, and a
// category is reset as a whole; only the value columns are read, in any letter case.
TEST(PortalParams, ValuesSetAreReadBackAndACategoryResetsWhole)
{
    KVTest::TempInstallation install;
    QString error;
    EXPECT_FALSE(KVParamsSet("SYS", "Region", "31", error)) << "no portal database open";
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    // A parameter without a row gives the caller's default, here "-", which the reads below also
    // use to recognise "nothing read".
    EXPECT_EQ(KVParamsGet("SYS", "Region", "-"), "-");

    ASSERT_TRUE(KVParamsSet("SYS", "Region", "31", error)) << error.toStdString();
    ASSERT_TRUE(KVParamsSet("SYS", "Edition", "10", error)) << error.toStdString();
    ASSERT_TRUE(KVParamsSet("KVUPDATE", "V1", "1", error)) << error.toStdString();
    // Region already has a row with 31, so this call takes the path of changing a row where the
    // first took that of adding one.
    ASSERT_TRUE(KVParamsSet("SYS", "Region", "44", error)) << error.toStdString();
    // A column name cannot be bound as a value in SQL, so KVParamsGet has to recognise it before
    // using it. A name it does not accept gives the default even though the row exists, as the
    // last entry shows with a piece of SQL.
    const struct
    {
        const char* name;
        const char* column;
        const char* value;
    } reads[] = {
        {"Region", "CSZ", "44"}, {"Region", "csz", "44"}, {"Edition", "CSZ", "10"},
        {"Region", "BZ", "-"},   {"Region", "LB", "-"},   {"Region", "CSZ FROM KV_PARAMS --", "-"},
    };
    for (const auto& read : reads)
        EXPECT_EQ(KVParamsGet("SYS", read.name, "-", read.column), read.value)
            << read.name << " " << read.column;

    // The reset writes "0" into the category's rows and does not delete them: a deleted row would
    // read as "-". KVUPDATE keeps its 1 because it is another category.
    ASSERT_TRUE(KVParamsResetCategory("SYS", "0", error)) << error.toStdString();
    EXPECT_EQ(KVParamsGet("SYS", "Region", "-"), "0");
    EXPECT_EQ(KVParamsGet("SYS", "Edition", "-"), "0");
    EXPECT_EQ(KVParamsGet("KVUPDATE", "V1", "-"), "1");
    CloseAllDBConn();
}

} // namespace portal_schema_test
