/*
 * Exercises the runtime's database layer end to end against a throwaway installation. Each test
 * first creates a KVTest::TempInstallation, then calls InitADOCon, which takes the portal
 * database's path and key from the settings. After that, connections are looked up by name, and
 * commands and queries made from a connection's database do the SQL work. Failures come back as
 * false or null with a text in the error string or lastError.
 */
#include "KVTestSupport.h"

#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"

#include <QFile>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace database_test {

using namespace KVRuntime;

namespace {

// Whether the raw file can be read as a database without any key.
bool readableWithoutKey(const QString& file)
{
    // SQLite opens files lazily, so the open call says nothing about the content. The first read
    // of sqlite_master is what fails on an encrypted file.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
    // The handle is closed whatever the outcome, because SQLite usually hands one out even when
    // opening fails.
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

TEST(Database, MainDatabaseIsKeyedAndNeedsItsKey)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(InitADOCon("01099", error)) << error.toStdString();
    const auto con = GetDBConnection("mainappcon", error);
    ASSERT_NE(con, nullptr);
    auto cmd = con->database()->newCommand();
    ASSERT_TRUE(cmd->execute("CREATE TABLE KV_TEST(ID INTEGER, NAME TEXT)"));
    ASSERT_TRUE(cmd->execute("INSERT INTO KV_TEST VALUES(?, ?)", {1, QStringLiteral("测试")}));
    // The path is copied while the connection is open, as con is not used after CloseAllDBConn.
    const QString file = con->filePath();
    EXPECT_EQ(file, install.file("Data/KVPortal.db"));
    CloseAllDBConn();

    EXPECT_FALSE(readableWithoutKey(file));
    EXPECT_FALSE(OpenDBConnection("Other", file, "wrong key", error));
    EXPECT_FALSE(error.isEmpty());
    // A failed open leaves no connection registered under its name, and this lookup replaces the
    // error text with its own.
    EXPECT_EQ(GetDBConnection("Other", error), nullptr);
    EXPECT_EQ(error, "[Other]数据库连接未初始化！");

    // The key is a setting: changing it locks the existing file out.
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), "DataBase", "DBKey", "another"));
    // InitADOCon reads the key anew, so the file written under the earlier key no longer opens.
    EXPECT_FALSE(InitADOCon("01099", error));
}

TEST(Database, APortalDatabaseThatCannotBeMadeIsNamedInTheError)
{
    KVTest::TempInstallation install;
    // A folder of that name cannot be made where a file stands.
    ASSERT_TRUE(KVTest::writeFile(install.file("Data/plain"), "a file"));
    const QString file = install.file("Data/plain/KVPortal.db");
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), "DataBase", "MainDB", file));
    QString error;
    EXPECT_FALSE(InitADOCon("01099", error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
}

TEST(Database, BoundValuesAreStoredAsGivenAndRowsAreTyped)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(InitADOCon("01099", error)) << error.toStdString();
    KVDB::IDBDatabase* db = GetDBConnection(MainAppCon, error)->database();
    auto cmd = db->newCommand();
    ASSERT_TRUE(cmd->execute("CREATE TABLE T(ID INTEGER, NAME TEXT, AMOUNT REAL, WHEN_AT TEXT)"));
    // Pasted into the SQL, the quote would end the literal and the rest would run as a statement.
    // Bound, it is plain text, and T still answers below.
    const QString hostile = "O'Brien'); DROP TABLE T; --";
    ASSERT_TRUE(cmd->execute("INSERT INTO T VALUES(?, ?, ?, ?)",
                             {7, hostile, 12.5, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))}));
    EXPECT_EQ(cmd->rowsAffected(), 1);
    // One value for four columns is rejected when the statement is prepared.
    EXPECT_FALSE(cmd->execute("INSERT INTO T VALUES(?)", {1}));
    EXPECT_FALSE(cmd->lastError().isEmpty());

    auto query = db->newQuery();
    ASSERT_TRUE(query->open("SELECT * FROM T WHERE NAME = ?", {hostile}));
    ASSERT_EQ(query->recordCount(), 1);
    // Field names match regardless of case, while field(1) below counts from zero and so is NAME.
    EXPECT_EQ(query->fields()->fieldByName("id")->asInteger(), 7);
    EXPECT_EQ(query->fields()->field(1)->asString(), hostile);
    EXPECT_DOUBLE_EQ(query->fields()->fieldByName("AMOUNT")->asCurrency(), 12.5);
    EXPECT_EQ(query->fields()->fieldByName("WHEN_AT")->asDateTime(),
              QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    query->next();
    EXPECT_TRUE(query->eof());
    // Past the last row there is no current record, so field access gives null.
    EXPECT_EQ(query->fields()->field(0), nullptr);
    EXPECT_FALSE(query->open("SELECT * FROM NO_SUCH_TABLE"));
    // A statement that prepares but fails while it runs: an error, never an empty answer.
    const char* const overflow = "SELECT abs(ID * 0 - 9223372036854775807 - 1) FROM T";
    // For the stored row, 7 * 0 - 9223372036854775807 - 1 is the smallest 64-bit integer, which
    // has no positive counterpart, so abs fails. Using ID ties the failure to reading a row, so T
    // must not be empty.
    EXPECT_FALSE(query->open(overflow));
    EXPECT_TRUE(query->lastError().contains("overflow")) << query->lastError().toStdString();
    EXPECT_FALSE(cmd->execute(QStringLiteral("INSERT INTO T(ID) ") + overflow));
    EXPECT_TRUE(cmd->lastError().contains("overflow")) << cmd->lastError().toStdString();
}

TEST(Database, TransactionsRollBack)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(InitADOCon("01099", error));
    auto cmd = GetDBConnection(MainAppCon, error)->database()->newCommand();
    ASSERT_TRUE(cmd->execute("CREATE TABLE T(ID INTEGER)"));
    ASSERT_TRUE(DBBeginTrans(MainAppCon, error));
    // The command was created before the transaction began, yet its insert belongs to it because
    // both use the same connection.
    ASSERT_TRUE(cmd->execute("INSERT INTO T VALUES(1)"));
    ASSERT_TRUE(DBRollbackTrans(MainAppCon, error));
    auto query = GetDBConnection(MainAppCon, error)->database()->newQuery();
    ASSERT_TRUE(query->open("SELECT count(*) AS N FROM T"));
    // The table was created before the transaction and survives the rollback, so the count runs
    // and finds no row.
    EXPECT_EQ(query->fields()->fieldByName("N")->asInteger(), 0);
    EXPECT_FALSE(DBCommitTrans("Nope", error));
}

} // namespace database_test
