// The portal database's tables: created once, versioned, and written only through bound values.
#include "KVTestSupport.h"

#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"

#include <gtest/gtest.h>

namespace portal_schema_test {

using namespace KVRuntime;

namespace {

const QString kAlias = QLatin1String(MainAppCon);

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
    return OpenSuiteDatabase(kAlias, PortalDatabaseFile(), error);
}

} // namespace

TEST(PortalSchema, TablesAreCreatedOnceAndVersioned)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    EXPECT_EQ(PortalSchema::SchemaVersion(kAlias), PortalSchema::CurrentVersion());
    for (const QString& table : PortalSchema::TableNames())
        EXPECT_TRUE(tableExists(table)) << table.toStdString();

    // Opening again keeps the rows.
    TSimAdoQuery query;
    ASSERT_TRUE(ExecSimQuery(kAlias, "INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES(?, ?)",
                             {"GW00001", "出纳"}, query, error, false));
    CloseAllDBConn();
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT JS_MC FROM KV_ROLES", query, error, true));
    EXPECT_EQ(query.RecordCount(), 1);

    // Permission keys are assigned by the database and not reused after a deletion.
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE) VALUES(?, ?, ?)",
                             {"1", "1", "10"}, query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias, "DELETE FROM KV_PRMSMAP", query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE) VALUES(?, ?, ?)",
                             {"1", "1", "10"}, query, error, false));
    ASSERT_TRUE(ExecSimQuery(kAlias, "SELECT PRMS_DM, PARENT_DM, KZDM FROM KV_PRMSMAP", query,
                             error, true));
    EXPECT_EQ(query.FieldByName("PRMS_DM")->AsInteger(), 2);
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
    EXPECT_FALSE(tableExists("KV_ROLES"));
    EXPECT_EQ(PortalSchema::SchemaVersion(kAlias), 0);
}

TEST(PortalSchema, ANewerDatabaseIsRefused)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(openAsItLies(error));
    TSimAdoQuery query;
    ASSERT_TRUE(ExecSimQuery(kAlias, "PRAGMA user_version = 99", query, error, false));
    EXPECT_FALSE(PortalSchema::EnsurePortalSchema(kAlias, error));
    EXPECT_TRUE(error.contains("99")) << error.toStdString();
    EXPECT_FALSE(tableExists("KV_ROLES"));

    // The program's opening refuses it and leaves no connection to work on.
    CloseAllDBConn();
    error.clear();
    EXPECT_FALSE(InitADOCon(QString(), error));
    EXPECT_TRUE(error.contains("99")) << error.toStdString();
    EXPECT_EQ(GetDBConnection(kAlias, error), nullptr);
}

TEST(PortalSchema, QuotesAndGbkTextInEveryValueStayAsGiven)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(PortalSchema::OpenPortalDatabase(error));
    const QStringList columns = {"QYSBH", "QYMC",   "XZQHDM", "SSSWJG", "FDDBRMC", "CWFZR", "ZCDZ",
                                 "YYDZ",  "YZBM",   "EMAIL",  "QYDHHM", "QYCZHM",  "HYDM",  "HYMC",
                                 "ZSID",  "SHXYDM", "CZY_DM", "BZ",     "BSYBGDH"};
    QVariantList values{7};
    QStringList placeholders{"?"};
    for (int i = 0; i < columns.size(); ++i) {
        values << QStringLiteral("%1 王'五\"；'); DELETE FROM KV_QYKZXX;-- 〇").arg(i);
        placeholders << "?";
    }
    TSimAdoQuery query;
    ASSERT_TRUE(ExecSimQuery(kAlias,
                             "INSERT INTO KV_QYKZXX(QYID, " + columns.join(", ") + ") VALUES(" +
                                 placeholders.join(", ") + ")",
                             values, query, error, false))
        << error.toStdString();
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

} // namespace portal_schema_test
