// Migration of the older portal's database into the account store and the portal database of
// a current installation, and the conversion of its backups. The old database comes from a
// fixture reader (JSON tables); the account store is made by the account library built with
// the suite, loaded with dlopen.
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "ZipFolder.h"
#include "windowless_fixture.h"

#include "core/f_GlobalDefine.h"
#include "datamgr/DMAccountStore.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMNetworkTime.h"
#include "datamgr/DMOldBackupConvert.h"
#include "datamgr/DMOldPortalMigration.h"
#include "datamgr/DMProcessHelpers.h"
#include "foundation/KVProxySettings.h"
#include "foundation/KVZip.h"
#include "foundation/TCrypt.h"
#include "platform/IniFile.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVServices.h"
#include "startup/KvOutsideAbi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <dlfcn.h>
#include <gtest/gtest.h>

using DataMgr::TTransmitResult;

namespace {

// ---- The old database as JSON tables: {"table": [{"column": "value"}, ...]} ----

class OldGenFixtureDb final : public DataMgr::IOldPortalDb
{
public:
    // Takes the tables by value and moves them in, so each opened fixture owns its data and a test
    // may go on changing its own copy.
    explicit OldGenFixtureDb(QJsonObject tables) : m_tables(std::move(tables)) {}
    // Returns the named table with its column names in upper case, since the fixture writes them
    // in mixed case ("qyid" in one table, "QYID" in another). A table the fixture lacks gives
    // nullopt, while one listed without rows gives an empty table, so callers can tell the two
    // apart.
    std::optional<DataMgr::TOldTable> ReadTable(const QString& name) override
    {
        // QJsonObject looks keys up by exact case, hence the scan: a request for "XT_QYXX" has to
        // find "xt_qyxx".
        for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            DataMgr::TOldTable rows;
            for (const QJsonValue& value : it.value().toArray()) {
                DataMgr::TOldRow row;
                const QJsonObject o = value.toObject();
                for (auto column = o.begin(); column != o.end(); ++column)
                    row.insert(column.key().toUpper(), column.value().toString());
                rows.push_back(row);
            }
            return rows;
        }
        return std::nullopt;
    }

private:
    QJsonObject m_tables;
};

// Has the form the migration takes as its opener, so the tests run without an Access driver. It
// returns null and sets the error when the file cannot be opened. Content that is no JSON object
// still opens, as a database without any tables.
std::unique_ptr<DataMgr::IOldPortalDb> openOldGenFixture(const QString& file, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no fixture");
        return nullptr;
    }
    return std::make_unique<OldGenFixtureDb>(QJsonDocument::fromJson(f.readAll()).object());
}

// Appends the rows one by one, so that a single row in braces still becomes an array holding one
// object.
QJsonArray oldGenRows(std::initializer_list<QJsonObject> rows)
{
    QJsonArray array;
    for (const QJsonObject& row : rows)
        array.append(row);
    return array;
}

// The operators' passwords lie encrypted in the old database. If encryption fails the text is
// empty, and the digest comparison in the account checks then reports it.
QString oldGenCipher(const QString& plain)
{
    return EncryptStr(plain).value_or(QString());
}

// The form in which a migrated password is expected in the account store: MD5 over the UTF-8
// bytes, written as 32 lower-case hex digits.
QString oldGenDigest(const QString& plain)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The apostrophe is deliberate: a value pasted unescaped between SQL quotes would end the literal
// early. The name is checked in the portal table and inside the JSON text of the account store.
const QString oldGenQuotedName = QStringLiteral("甲'商贸公司");

// Two ordinary companies, two tax-agent entries (the second is never migrated) and the
// accounting firm's own entry; three operators, one with a password that does not decrypt.
QJsonObject oldGenTables()
{
    // The mixed case of table names, column names and the operator code ("ADMIN" here, "admin" in
    // its role row) is part of the test data; making it uniform would lose that coverage. Optional
    // values are left out on purpose, such as every field of company 102 beyond its type, id, name
    // and tax number.
    return {
        {"xt_qyxx",
         oldGenRows({{{"lbdm", "10"},
                      {"qyid", "101"},
                      {"qymc", oldGenQuotedName},
                      {"qysbh", "91A"},
                      {"XZQHDM", "3301"},
                      {"zsid", "Z1"}},
                     {{"lbdm", "10"}, {"qyid", "102"}, {"qymc", "乙"}, {"qysbh", "91B"}},
                     {{"lbdm", "19"}, {"qyid", "201"}, {"qymc", "代理"}, {"qysbh", "91C"}},
                     {{"lbdm", "19"}, {"qyid", "202"}, {"qymc", "代理二"}, {"qysbh", "91D"}},
                     {{"lbdm", "20"}, {"qyid", "301"}, {"qymc", "事务所"}, {"qysbh", "91E"}}})},
        {"QX_QYCPSQ", oldGenRows({{{"qyid", "101"}, {"ZONECODE", "13301000000"}}})},
        {"xt_qygsxx", oldGenRows({{{"qyid", "101"}, {"NSRSBH", "91A"}, {"QYLXMC", "一般"}}})},
        {"xt_qydsxx",
         oldGenRows({{{"QYID", "101"}, {"KJYWRMC", "甲"}, {"GXSJ", "2012-03-04 05:06:07"}}})},
        {"qx_czy",
         oldGenRows(
             {{{"czy_dm", "ADMIN"},
               {"czy_mc", "管理员"},
               {"pwd", oldGenCipher(QStringLiteral("admin1"))}},
              {{"czy_dm", "op1"}, {"czy_mc", "张三"}, {"pwd", oldGenCipher(QStringLiteral("p1"))}},
              {{"czy_dm", "op2"}, {"czy_mc", "李四"}, {"pwd", "not a cipher"}}})},
        {"qx_czyRRole", oldGenRows({{{"czy_dm", "admin"}, {"js_dm", "SYSTEM"}},
                                    {{"czy_dm", "op1"}, {"js_dm", "R1"}}})},
        {"qx_Roles", oldGenRows({{{"js_dm", "SYSTEM"}, {"js_mc", "系统"}},
                                 {{"js_dm", "R1"}, {"js_mc", "录入"}, {"bz", "x"}}})},
        {"qx_ROLEPRMS", oldGenRows({{{"js_dm", "R1"}, {"prms_dm", "5"}}})},
        {"QX_PRMSMAP", oldGenRows({{{"prms_dm", "5"},
                                    {"dydm", "A"},
                                    {"dymc", "申报"},
                                    {"parent_dm", "0"},
                                    {"prms_type", "1"},
                                    {"kzdm", "0"}}})},
    };
}

// A failed ASSERT leaves this helper only, not its caller, which is why it returns void and the
// caller runs on.
void writeOldGenDb(const QString& file, const QJsonObject& tables)
{
    ASSERT_TRUE(KVTest::writeFile(file, QJsonDocument(tables).toJson()));
}

// Makes the current databases below `data`: the portal database with its tables and the
// account store as the account library creates it.
void layCurrentDatabases(const QString& data)
{
    QString error;
    ASSERT_TRUE(
        KVRuntime::OpenSuiteDatabase(QStringLiteral("OldGenLay"), data + "/KVPortal.db", error))
        << error.toStdString();
    // The connection is closed by name right after the schema is made, so the file is free for the
    // code under test and for the byte copies some tests take.
    ASSERT_TRUE(KVRuntime::PortalSchema::EnsurePortalSchema(QStringLiteral("OldGenLay"), error));
    KVRuntime::CloseDBConnection(QStringLiteral("OldGenLay"));

    // RTLD_NOW resolves the library's symbols at once, so an unresolved one shows up at the
    // assertion below and not in the middle of a call; RTLD_LOCAL keeps its symbols from being
    // used by libraries loaded later.
    void* library = dlopen(QFile::encodeName(KVTest::buildTree() + "KvAccount.so").constData(),
                           RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto initDb = reinterpret_cast<KvAccountFormD>(dlsym(library, "InitDB"));
    auto closeDb = reinterpret_cast<KvAccountFormA>(dlsym(library, "CloseDB"));
    ASSERT_TRUE(initDb && closeDb);
    // One buffer serves both directions: it carries the DBFileDir parameter in, and its content is
    // printed as the message when InitDB does not return KvResultOk.
    QByteArray params =
        SetFuncParamsValue(QString(), QStringLiteral("DBFileDir"), data + "/Main/").toUtf8();
    params.resize(4096);
    // The pointer is taken after the resize, since growing a QByteArray may move its bytes. The
    // buffer must not be resized again while `text` is in use.
    KvOutsideText text{params.data(), uint32_t(params.size())};
    // EXPECT and not ASSERT, so that after a failed call the store is still closed and the library
    // unloaded.
    EXPECT_EQ(initDb("10", "", "", &text), KvResultOk) << text.data;
    EXPECT_EQ(closeDb("10", &text), KvResultOk);
    dlclose(library);
}

// Rows of a query on a database file opened with `key`; each row's columns joined by "|".
QStringList oldGenQuery(const QString& file, const QByteArray& key, const QString& sql)
{
    // Opens its own named connection for each query and closes it at the end, so no check keeps a
    // database open while the next migration or conversion works on it.
    QString error;
    QStringList rows;
    // ASSERT cannot be used in a function that returns a value, so a failed open is recorded with
    // ADD_FAILURE and an empty list goes back. Callers that index the result must allow for that,
    // as value(0) does.
    if (!KVRuntime::OpenDBConnection(QStringLiteral("OldGenCheck"), file, key, error)) {
        ADD_FAILURE() << error.toStdString();
        return rows;
    }
    auto query =
        KVRuntime::GetDBConnection(QStringLiteral("OldGenCheck"), error)->database()->newQuery();
    EXPECT_TRUE(query->open(sql)) << query->lastError().toStdString();
    for (; !query->eof(); query->next()) {
        // A column without a value becomes empty text but keeps its separator: company 102 without
        // a zone code reads "102|乙|".
        QStringList columns;
        for (int i = 0; i < query->fields()->count(); ++i)
            columns << query->fields()->field(i)->asString();
        rows << columns.join(u'|');
    }
    KVRuntime::CloseDBConnection(QStringLiteral("OldGenCheck"));
    return rows;
}

// An installation to fill and an older one to migrate from.
class OldGenerationMigration : public ::testing::Test
{
protected:
    // The older installation lies inside the temporary folder of the new one, so both go away
    // together. googletest builds a new fixture object for each test, which gives every test
    // fresh, empty databases.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(oldFolder() + "Data"));
        // A fatal failure inside this helper still counts for the running test, and googletest
        // then skips the test body.
        layCurrentDatabases(m_install.file("Data"));
    }

    // Ends with a slash; callers append "Data" directly.
    QString oldFolder() const { return m_install.file("old/"); }
    // The Main folder here must match the DBFileDir handed to the account library in
    // layCurrentDatabases.
    QString accountStore() const { return m_install.file("Data/Main/KvAccount.db"); }
    QString portalDb() const { return m_install.file("Data/KVPortal.db"); }

    // Writes the old database anew on each call, so a test can migrate twice with different
    // tables. The file has the Access name but holds JSON, which works because openOldGenFixture
    // is passed along as the opener.
    TTransmitResult migrate(const QJsonObject& tables, int softType, QString& error)
    {
        writeOldGenDb(oldFolder() + "Data/AppData.mdb", tables);
        return DataMgr::DoDataTransmit({oldFolder(), m_install.root(), softType, openOldGenFixture},
                                       error);
    }
    // The two databases are opened with different keys, hence one query helper for each.
    QStringList account(const QString& sql) const
    {
        return oldGenQuery(accountStore(), DataMgr::AccountStoreKey(), sql);
    }
    QStringList portal(const QString& sql) const
    {
        return oldGenQuery(portalDb(), KVRuntime::DatabaseKey(), sql);
    }

    KVTest::TempInstallation m_install;
};

// The parameter is the soft type; one test body covers the three values and derives its expected
// rows from it.
class OldGenerationSoftType : public OldGenerationMigration,
                              public ::testing::WithParamInterface<int>
{
};

TEST_P(OldGenerationSoftType, AttachesCompaniesAndOperatorsToTheirOwner)
{
    const int softType = GetParam();
    QString error;
    // ASSERT, because the checks below read rows that exist only after a successful migration.
    ASSERT_EQ(migrate(oldGenTables(), softType, error), TTransmitResult::Migrated)
        << error.toStdString();
    const QString admin = oldGenDigest(QStringLiteral("admin1"));
    const QString p1 = oldGenDigest(QStringLiteral("p1"));
    // The owner of operators: the tax agent's company for 100, the person for 50, else the
    // first ordinary company met.
    const QStringList persons = account("SELECT userID FROM persons");
    // Must stay fatal: for soft type 50 the next line takes persons.first(), which is not allowed
    // on an empty list. The person's ID is not known beforehand, so it is read back from the
    // store.
    ASSERT_EQ(persons.size(), softType == 50 ? 1 : 0);
    const QString owner = softType == 100 ? "201" : softType == 50 ? persons.first() : "101";
    // For 50 the administrator alone gets an account. Otherwise op1 and op2 follow with account
    // type 1 against the administrator's 0. The password of op2 does not decrypt, so "!" stands
    // where the digest would be, and the account is still made. "ADMIN" is stored in lower case.
    const QStringList accounts =
        softType == 50 ? QStringList{"admin|" + owner + "|" + admin + "|0"}
                       : QStringList{"admin|" + owner + "|" + admin + "|0",
                                     "op1|" + owner + "|" + p1 + "|1", "op2|" + owner + "|!|1"};
    EXPECT_EQ(account("SELECT account, mainID, password, accountType FROM accounts "
                      "ORDER BY account"),
              accounts);
    // The second tax-agent entry and the firm's own entry are no companies.
    const QString agent = softType == 100 ? "201" : "";
    // The tax agent's entry changes its type from 19 to 20 on the way. For soft type 100 the
    // companies 101 and 102 carry 201 as their agent, while 201 itself has none; for 10 and 50 the
    // column is empty throughout.
    EXPECT_EQ(account("SELECT qyid, qyType, nsrsbh, agentid FROM companies ORDER BY qyid"),
              QStringList({"101|10|91A|" + agent, "102|10|91B|" + agent, "201|20|91C|"}));
    // The data column holds the company as JSON, so the name has to survive both the JSON and the
    // SQL quoting.
    EXPECT_EQ(QJsonDocument::fromJson(
                  account("SELECT data FROM companies WHERE qyid=101").value(0).toUtf8())
                  .object()
                  .value("qymc")
                  .toString(),
              oldGenQuotedName);
    // Links between persons and companies arise for soft type 50 alone, and for the ordinary
    // companies only: 201 gets no link.
    EXPECT_EQ(account("SELECT userid || '>' || qyid FROM usergx ORDER BY qyid"),
              softType == 50 ? QStringList({owner + ">101", owner + ">102"}) : QStringList());

    // From here on the expectations do not depend on the soft type. SSSWJG comes from ZONECODE of
    // QX_QYCPSQ, where only company 101 has a row.
    EXPECT_EQ(portal("SELECT QYID, QYMC, SSSWJG FROM KV_QYKZXX ORDER BY QYID"),
              QStringList({"101|" + oldGenQuotedName + "|13301000000", "102|乙|", "201|代理|"}));
    EXPECT_EQ(portal("SELECT QYLXMC FROM KV_QYGSXX"), QStringList{"一般"});
    EXPECT_EQ(portal("SELECT GXSJ FROM KV_QYDSXX"), QStringList{"2012-03-04 05:06:07"});
    // Built-in roles and the administrator's role stay as the new installation has them.
    EXPECT_EQ(portal("SELECT JS_DM FROM KV_ROLES"), QStringList{"R1"});
    // Holds for soft type 50 too, although op1 gets no account there.
    EXPECT_EQ(portal("SELECT CZY_DM FROM KV_CZYROLE"), QStringList{"op1"});
    EXPECT_EQ(portal("SELECT JS_DM, PRMS_DM FROM KV_ROLEPRMS"), QStringList{"R1|5"});
    EXPECT_EQ(portal("SELECT PRMS_DM, DYMC FROM KV_PRMSMAP"), QStringList{"5|申报"});
}

INSTANTIATE_TEST_SUITE_P(Types, OldGenerationSoftType, ::testing::Values(10, 50, 100));

TEST_F(OldGenerationMigration, AFailureOnTheWayLeavesBothDatabasesEmpty)
{
    struct Case
    {
        const char* name;
        int softType;
        // Alters a fresh copy of the standard tables, so one case's change does not reach the
        // next.
        std::function<void(QJsonObject&)> change;
        // Empty when the wording is not fixed; the test then asks only for some message.
        QString error;
    };
    const Case cases[] = {
        {"tax agent without its own company", 100,
         [](QJsonObject& t) {
             // toArray() gives a copy, which is why the array is written back at the end. The
             // entries at 3 and 2 are the two of type 19; the higher index goes first, because
             // removing 2 first would move the other one down to 2.
             QJsonArray companies = t["xt_qyxx"].toArray();
             companies.removeAt(3);
             companies.removeAt(2);
             t["xt_qyxx"] = companies;
         },
         QStringLiteral("未找到代理机构企业，无法迁移代理关系。")},
        {"operators without an ordinary company", 10,
         [](QJsonObject& t) {
             // With the type 19 entry alone, soft type 10 finds no ordinary company that could own
             // the operators.
             t["xt_qyxx"] = oldGenRows({{{"lbdm", "19"}, {"qyid", "201"}, {"qysbh", "91C"}}});
         },
         QStringLiteral("门户数据迁移发生异常。")},
        {"a statement that fails", 10,
         [](QJsonObject& t) {
             // The same role code twice is what makes the statement fail.
             t["qx_Roles"] = oldGenRows({{{"js_dm", "R1"}}, {{"js_dm", "R1"}}});
         },
         QString()},
    };
    // The cases share one installation without a reset. That works only as long as each failure
    // leaves the databases empty: rows left behind by one case would spoil the ones after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject tables = oldGenTables();
        c.change(tables);
        QString error;
        EXPECT_EQ(migrate(tables, c.softType, error), TTransmitResult::Failed);
        if (c.error.isEmpty())
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(error, c.error);
        // The account store and the portal database are separate files, so both are counted:
        // undoing the changes in one of them would not be enough.
        EXPECT_EQ(account("SELECT count(*) FROM companies"), QStringList{"0"});
        EXPECT_EQ(account("SELECT count(*) FROM accounts"), QStringList{"0"});
        EXPECT_EQ(portal("SELECT count(*) FROM KV_QYKZXX"), QStringList{"0"});
        EXPECT_EQ(portal("SELECT count(*) FROM KV_ROLES"), QStringList{"0"});
    }
}

TEST_F(OldGenerationMigration, AnAlreadyFilledAccountStoreIsLeftAlone)
{
    QString error;
    ASSERT_EQ(migrate(oldGenTables(), 10, error), TTransmitResult::Migrated);
    QJsonObject tables = oldGenTables();
    // A role the first run did not have. If the second run wrote to the portal before noticing the
    // filled account store, R9 would show up in the last check.
    tables["qx_Roles"] = oldGenRows({{{"js_dm", "R9"}}});
    EXPECT_EQ(migrate(tables, 10, error), TTransmitResult::AlreadyMigrated);
    EXPECT_EQ(error, QStringLiteral("系统数据已迁移过，不需再迁移。"));
    EXPECT_EQ(portal("SELECT JS_DM FROM KV_ROLES"), QStringList{"R1"});
}

TEST_F(OldGenerationMigration, UnusableFoldersAndDatabasesAreReported)
{
    struct Case
    {
        const char* name;
        QString oldFolder;
        QString newFolder;
        // The cases use the fixture reader except one, which hands the JSON file to the real
        // Access opener to get a file it cannot read.
        DataMgr::TOldPortalDbOpener opener;
        QString error;
    };
    // A usable old database is in place, so the cases that name the old folder fail for their own
    // reason and not because the source is missing.
    writeOldGenDb(oldFolder() + "Data/AppData.mdb", oldGenTables());
    const QString empty = m_install.file("empty/");
    ASSERT_TRUE(QDir().mkpath(empty));
    const Case cases[] = {
        {"no old folder", QString(), m_install.root(), openOldGenFixture,
         QStringLiteral("迁移数据目录不能为空。")},
        {"old database missing", empty, m_install.root(), openOldGenFixture,
         QStringLiteral("原门户1.2 或 2.0 数据库链接创建失败。")},
        {"not an Access file", oldFolder(), m_install.root(), DataMgr::OpenAccessOldPortalDb,
         QStringLiteral("原门户1.2 或 2.0 数据库链接创建失败。")},
        {"no current databases", oldFolder(), empty, openOldGenFixture,
         QStringLiteral("装载门户3.0数据库发生错误。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(DataMgr::DoDataTransmit({c.oldFolder, c.newFolder, 10, c.opener}, error),
                  TTransmitResult::Failed);
        EXPECT_EQ(error, c.error);
    }
    // SQLite by default creates a missing file on opening it; a failed migration must not leave
    // such an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(empty + "Data/KVPortal.db"));
}

// ---- Conversion of a backup ----

class OldGenerationConversion : public OldGenerationMigration
{
protected:
    // Replaces the base SetUp without calling it: no older folder is laid out, since the old
    // database comes out of the backup archive here.
    void SetUp() override
    {
        // The empty set of the current portal: both databases, freshly made.
        const QString emptySet = m_install.file("emptyset");
        layCurrentDatabases(emptySet);
        QString error;
        ASSERT_TRUE(QDir().mkpath(m_install.file("EmptyDB")));
        ASSERT_TRUE(KVTest::zipFolder(emptySet, m_install.file("EmptyDB/Db_01.dat"), error))
            << error.toStdString();
        // Removed once packed, so that the conversion can get the empty set from the archive
        // alone.
        QDir(emptySet).removeRecursively();
        // The live installation with data of its own.
        layCurrentDatabases(m_install.file("Data"));
        // Stands for a file in the data folder that belongs to neither database; a conversion has
        // to leave it in place whether it succeeds or fails.
        ASSERT_TRUE(KVTest::writeFile(m_install.file("Data/own.txt"), "mine"));
        // The reference for portalUnchanged(). It is taken while the database is closed and has to
        // be renewed by a test that changes the portal on purpose.
        ASSERT_TRUE(QFile::copy(portalDb(), m_install.file("portal-before.db")));
        // The backup keeps the old database in a subfolder.
        const QString staged = m_install.file("backupstage/sub/AppData.mdb");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(staged).absolutePath()));
        writeOldGenDb(staged, oldGenTables());
        ASSERT_TRUE(KVTest::zipFolder(m_install.file("backupstage"), backupFile(), error));
        QDir(m_install.file("backupstage")).removeRecursively();
    }

    QString backupFile() const { return m_install.file("Backup_02_MainAppCon_1.bak"); }

    // An empty `backup` means the standard backup of the fixture. The opener and the soft type are
    // set before Execute(), and the error is handed back on success as well, replacing what an
    // earlier call left.
    bool convert(int softType, QString& error, const QString& backup = QString())
    {
        DataMgr::TRestoreKVPortal20 conversion(backup.isEmpty() ? backupFile() : backup,
                                               m_install.root());
        conversion.SetOldDbOpener(openOldGenFixture);
        conversion.SetSoftType(softType);
        const bool ok = conversion.Execute();
        error = conversion.lastError();
        return ok;
    }
    // Compares bytes and not rows, so a write that leaves the row counts alike is noticed too.
    bool portalUnchanged() const
    {
        return KVTest::readFile(portalDb()) == KVTest::readFile(m_install.file("portal-before.db"));
    }
    // Folders of the installation root that look like work folders (GUID names).
    QStringList workFolders() const
    {
        // A GUID without braces has 32 hex digits and 4 hyphens, 36 characters in all; "emptyset"
        // or "backupstage" do not match.
        QStringList found;
        for (const QString& name :
             QDir(m_install.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name.size() == 36 && name.count(u'-') == 4)
                found << name;
        return found;
    }
};

TEST_F(OldGenerationConversion, FillsTheInstallationFromTheBackupAndCleansUp)
{
    QString error;
    ASSERT_TRUE(convert(10, error)) << error.toStdString();
    // Three of the five company entries arrive (101, 102 and 201), and all three operators get
    // accounts under soft type 10.
    EXPECT_EQ(portal("SELECT count(*) FROM KV_QYKZXX"), QStringList{"3"});
    EXPECT_EQ(account("SELECT count(*) FROM accounts"), QStringList{"3"});
    EXPECT_EQ(KVTest::readFile(m_install.file("Data/own.txt")), QByteArray("mine"));
    EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(',').toStdString();
}

TEST_F(OldGenerationConversion, AFailureLeavesTheInstallationAsItWas)
{
    QString error;
    // A backup whose entry climbs out of the work folder.
    const QString unsafe = m_install.file("unsafe.bak");
    ASSERT_TRUE(KVTest::writeFile(m_install.file("x/AppData.mdb"), "{}"));
    ASSERT_TRUE(KVTest::zipFolder(m_install.file("x"), unsafe, error));
    QByteArray bytes = KVTest::readFile(unsafe);
    // Both names are 11 characters long, so the lengths and offsets recorded in the zip stay
    // right. The replacement changes every occurrence of the name, in the entry's own header and
    // in the central directory. A name of another length would make the archive unreadable, and
    // the case would fail for the wrong reason.
    bytes.replace("AppData.mdb", "../../a.mdb");
    ASSERT_TRUE(KVTest::writeFile(unsafe, bytes));
    // A backup whose migration fails: a tax agent's companies without the agent's own.
    const QString noAgent = m_install.file("noagent.bak");
    QJsonObject tables = oldGenTables();
    // Company 101 alone, run with soft type 100: there is no type 19 entry to act as the agent.
    tables["xt_qyxx"] = oldGenRows({{{"lbdm", "10"}, {"qyid", "101"}, {"qysbh", "91A"}}});
    writeOldGenDb(m_install.file("s/AppData.mdb"), tables);
    ASSERT_TRUE(KVTest::zipFolder(m_install.file("s"), noAgent, error));

    const QString emptySet = m_install.file("EmptyDB/Db_01.dat");
    struct Case
    {
        const char* name;
        int softType;
        QString backup;
        std::function<void()> prepare;
        // Some of the messages go on with a path that differs from run to run, so only their
        // beginning is compared.
        QString errorStart;
    };
    // The order matters: the last case moves the empty set away and nothing puts it back, so a
    // case added after it would not find the set either.
    const Case cases[] = {
        {"backup missing", 10, m_install.file("none.bak"), [] {},
         QStringLiteral("备份文件路径不存在[path:")},
        {"unsafe backup", 10, unsafe, [] {}, QStringLiteral("解压文件失败[KVPoral20Path:")},
        {"migration fails", 100, noAgent, [] {},
         QStringLiteral("未找到代理机构企业，无法迁移代理关系。")},
        {"empty set missing", 10, backupFile(),
         [emptySet] { QFile::rename(emptySet, emptySet + ".away"); },
         QStringLiteral("未找到原始门户空库[path:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_FALSE(convert(c.softType, error, c.backup));
        EXPECT_TRUE(error.startsWith(c.errorStart)) << error.toStdString();
        EXPECT_TRUE(portalUnchanged());
        EXPECT_EQ(account("SELECT count(*) FROM companies"), QStringList{"0"});
        EXPECT_EQ(KVTest::readFile(m_install.file("Data/own.txt")), QByteArray("mine"));
        // The climbing entry must not have been written into the installation root.
        EXPECT_FALSE(QFileInfo::exists(m_install.file("a.mdb")));
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(',').toStdString();
    }
}

TEST_F(OldGenerationConversion, AnAlreadyMigratedInstallationKeepsItsOwnDatabases)
{
    // The installation already holds its companies; the empty set brings a bare portal
    // database only, which must not replace the live one.
    QString error;
    // This first conversion fills the installation; the second one below then meets an account
    // store that already has companies.
    ASSERT_TRUE(convert(10, error)) << error.toStdString();
    // QFile::copy does not overwrite, so the old reference goes first. The new one holds the
    // portal with its three companies.
    ASSERT_TRUE(QFile::remove(m_install.file("portal-before.db")));
    ASSERT_TRUE(QFile::copy(portalDb(), m_install.file("portal-before.db")));
    const QString onlyPortal = m_install.file("onlyportal");
    layCurrentDatabases(onlyPortal);
    // Without Main the set has no account store to bring, leaving the bare portal database as the
    // one file that could replace a live one.
    QDir(onlyPortal + "/Main").removeRecursively();
    ASSERT_TRUE(QFile::remove(m_install.file("EmptyDB/Db_01.dat")));
    ASSERT_TRUE(KVTest::zipFolder(onlyPortal, m_install.file("EmptyDB/Db_01.dat"), error));

    // A conversion that finds the data already migrated counts as a success; the unchanged bytes
    // show that it replaced nothing.
    EXPECT_TRUE(convert(10, error)) << error.toStdString();
    EXPECT_TRUE(portalUnchanged());
    EXPECT_EQ(portal("SELECT count(*) FROM KV_QYKZXX"), QStringList{"3"});
}

TEST(OldGenerationUnzip, RunsOnAWorkerAndReportsAMissingArchive)
{
    KVTest::TempInstallation install;
    QString message;
    EXPECT_FALSE(DataMgr::RunUnzipThread(install.file("none.zip"), install.file("out"), message));
    EXPECT_EQ(message, QStringLiteral("压缩文件[%1不存在。").arg(install.file("none.zip")));
    Qt::HANDLE worker = nullptr;
    // The function passed in takes the place of the real unzip step, so "a" and "b" need not
    // exist. It writes to a local by reference, which relies on RunUnzipThread returning only
    // after the worker has run it.
    EXPECT_TRUE(DataMgr::RunUnzipThread("a", "b", message,
                                        [&worker](const QString&, const QString&, QString&) {
                                            worker = QThread::currentThreadId();
                                            return true;
                                        }));
    EXPECT_NE(worker, QThread::currentThreadId());
}

TEST(OldGenerationTool, AConversionRunThatFailsEndsWithItsCode)
{
    DataMgrTest::ToolInstallation install;
    for (const QString& db : install.databases())
        DataMgrTest::ToolInstallation::createDatabase(db, 3);
    // Points the tool at a backup that does not exist, so the run has to stop before it touches
    // the databases.
    install.writeToolSettings(QStringLiteral("Restore"), QStringLiteral("KVPortal20DBPath"),
                              install.file("missing.bak"));
    // The list is taken before the run, so a database the tool removed would still be looked for
    // afterwards.
    const QStringList before = install.databases();
    EXPECT_EQ(install.runTool({QStringLiteral("QuenzorDBRestoreKV20")}),
              DataMgr::ExitConversionFailed);
    EXPECT_TRUE(install.logText().contains(QStringLiteral("备份文件路径不存在")));
    for (const QString& db : before)
        EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(db), 3) << db.toStdString();
}

} // namespace

namespace {

TEST(ToolProcesses, EveryProcessOfAProgramNameEndsWhateverItsCase)
{
    KVTest::TempInstallation install;
    const QString program = install.file("OutsideProg");
    // A copy under a name of its own keeps the kill by name from reaching other sleep processes on
    // the machine.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess first;
    QProcess second;
    for (QProcess* each : {&first, &second}) {
        // Sleeps far longer than the 5 seconds waited below, so an end within that time comes from
        // the kill.
        each->start(program, {QStringLiteral("60")});
        ASSERT_TRUE(each->waitForStarted());
    }
    QString error;
    // The path is a Windows one, in a folder that does not exist here and in other letter case:
    // what has to match is the file name at its end.
    EXPECT_TRUE(
        DataMgr::KillAllProcessByFileNameLike(QStringLiteral("C:\\Apps\\outsideprog"), error))
        << error.toStdString();
    EXPECT_TRUE(first.waitForFinished(5000));
    EXPECT_TRUE(second.waitForFinished(5000));
    // Both processes are gone by now, and finding nothing to end still counts as success, for the
    // name as well as for the full path.
    EXPECT_TRUE(DataMgr::KillAllProcessByFileNameLike(QStringLiteral("outsideprog"), error));
    EXPECT_TRUE(DataMgr::KillAllProcessByFileName(program, error));
}

} // namespace

namespace {

TEST(ToolNetworkTime, OnlyTheConfiguredServerIsAskedThroughTheUserProxy)
{
    KVTest::TempInstallation install;
    // Without a configured server the local clock answers and nothing is asked.
    EXPECT_TRUE(DataMgr::ConfiguredTimeServers().isEmpty());
    // With no server configured the two clocks differ only by the time between the calls; a minute
    // leaves ample room.
    EXPECT_LT(qAbs(DataMgr::GetNetworkTime(QString()).secsTo(KVRuntime::ChinaNow())), 60);

    KVTest::LocalHttpServer server;
    // A date decades back cannot come from the local clock, so seeing it proves that the server
    // was asked.
    server.setDefaultReply({200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}}, {}});
    ASSERT_TRUE(KVTest::writeFile(install.file("AppComs/Main/KVCommon.ini"),
                                  "[SysCofig]\r\nTimeSvcURL=" + server.url().toUtf8() + "\r\n"));
    // No userconfig.ini has been written, and a missing file means that no proxy is used, as the
    // next test checks.
    const QDateTime now = DataMgr::GetNetworkTime(install.file("AppComs/Main/userconfig.ini"));
    // 08:49:37 GMT is 16:49:37 at the offset of eight hours, still the same day.
    EXPECT_EQ(now.toOffsetFromUtc(8 * 3600).date(), QDate(1994, 11, 6));
}

TEST(ToolNetworkTime, ProxySettingsDecryptTheMarkedPassword)
{
    KVTest::TempInstallation install;
    const QString file = install.file("userconfig.ini");
    // The file does not exist yet: the settings then say "0", no proxy, and do not fail.
    EXPECT_EQ(DataMgr::LoadProxySettings(file).UseProxy, QStringLiteral("0"));
    // Encoded by the suite's own routine, so the test follows its marking of encrypted passwords
    // without spelling it out.
    const QString marked =
        KVRuntime::ProxySettings::EncodeUserPassword(QStringLiteral("s3cret")).value();
    ASSERT_TRUE(KVTest::writeFile(file, ("[NetWork]\r\nProxyEnable=1\r\nProxyServer=127.0.0.1\r\n"
                                         "ProxyPort=3128\r\nProxyUser=u\r\nProxyPassword=" +
                                         marked + "\r\n")
                                            .toUtf8()));
    const TproxyInfo proxy = DataMgr::LoadProxySettings(file);
    EXPECT_EQ(proxy.UseProxy, QStringLiteral("1"));
    EXPECT_EQ(proxy.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(proxy.Port, QStringLiteral("3128"));
    EXPECT_EQ(proxy.Password, QStringLiteral("s3cret"));
}

} // namespace

namespace {

TEST(ToolProcesses, ARestoreEndsTheConfiguredOutsideProgramFirst)
{
    DataMgrTest::ToolInstallation install;
    for (const QString& db : install.databases())
        DataMgrTest::ToolInstallation::createDatabase(db, 3);
    // The program to close is named in the configuration, and its name must equal the file name of
    // the copy started below.
    ASSERT_TRUE(IniFile::write(install.file("AppComs/Main/KVCommon.ini"), QStringLiteral("DataMgr"),
                               QStringLiteral("RestoreClosesProgram"),
                               QStringLiteral("OutsideTool.exe")));
    const QString program = install.file("OutsideTool.exe");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess outside;
    outside.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(outside.waitForStarted());
    // The exit code is left unchecked: what counts here is that the outside program ends, whatever
    // becomes of the restore itself.
    install.runTool({QStringLiteral("QuenzorDBRestore")});
    EXPECT_TRUE(outside.waitForFinished(5000));
}

} // namespace
