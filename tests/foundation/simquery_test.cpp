/*
 * Runs ExecSimQuery against a database file in a temporary installation and checks the rows,
 * errors and log lines it leaves. The fixture opens the main connection and creates KV_T; the
 * tests then run statements and walk the results with Eof, FieldByName and Next. The last argument
 * of ExecSimQuery is true where rows are expected and false for commands. Failures are judged both
 * by the returned error and by the database log.
 */
#include "foundation/f_SimAdoQuery.h"

#include "KVTestSupport.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"

#include <gtest/gtest.h>

namespace {

const QString Alias = QString::fromLatin1(KVRuntime::MainAppCon);

class SimQueryTest : public ::testing::Test
{
protected:
    // A new fixture object serves each test, so KV_T starts empty. The installation member
    // outlives TearDown, which means the connection is closed while its folder still exists.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(
            KVRuntime::OpenDBConnection(Alias, install.file("Data/KVPortal.db"), "unit-key", error))
            << error.toStdString();
        run("CREATE TABLE KV_T (ID INTEGER, MC TEXT, JE REAL, SJ TEXT)");
    }
    void TearDown() override { KVRuntime::CloseDBConnection(Alias); }

    // A failed ASSERT_TRUE returns only from this helper; the calling test goes on with the
    // failure recorded.
    void run(const QString& sql, const QVariantList& params = {})
    {
        TSimAdoQuery query;
        QString error;
        ASSERT_TRUE(ExecSimQuery(Alias, sql, params, query, error, false)) << error.toStdString();
    }

    int failedStatementLines() const
    {
        return static_cast<int>(
            KVTest::readLines(KVRuntime::DBLogFile()).filter(QStringLiteral("[eror]SQL:")).size());
    }

    KVTest::TempInstallation install{false};
};

} // namespace

TEST_F(SimQueryTest, ReadsTypedFieldsRowByRowAndKeepsQuotedValuesUnchanged)
{
    // Spliced into the SQL text, the quote would end the literal and the rest would run as a
    // statement. Bound as a parameter, it must come back character for character.
    const QString quoted = QStringLiteral("O'Brien'); DROP TABLE KV_T;--");
    const QString insert = QStringLiteral("INSERT INTO KV_T VALUES (?, ?, ?, ?)");
    run(insert, {1, quoted, 12.34, QStringLiteral("2024-03-05 08:09:10")});
    run(insert, {2, QStringLiteral("第二"), 0.5, QStringLiteral("2023-12-31 23:59:59")});

    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(Alias, QStringLiteral("SELECT * FROM KV_T ORDER BY ID"), query, error, true));
    EXPECT_EQ(query.RecordCount(), 2);
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("MC"))->AsString(), quoted);
    EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("JE"))->AsCurrency(), 12.34);
    EXPECT_EQ(query.FieldByIndex(3)->AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));

    // One accessor per query: the value follows the last request.
    TSimField* id = query.FieldByName(QStringLiteral("ID"));
    TSimField* name = query.FieldByIndex(1);
    EXPECT_EQ(id, name);
    // id was requested for ID, but FieldByIndex(1) moved the shared accessor to MC, so id now
    // reads the quoted text.
    EXPECT_EQ(id->AsString(), quoted);

    query.Next();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("MC"))->AsString(), QStringLiteral("第二"));
    query.Next();
    EXPECT_TRUE(query.Eof());
    // Past the last row even an existing column gives null, just as an unknown name does.
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID")), nullptr);
    EXPECT_EQ(query.FieldByName(QStringLiteral("NOSUCH")), nullptr);
}

TEST_F(SimQueryTest, AfterACommandTheCursorIsAtItsEnd)
{
    run(QStringLiteral("INSERT INTO KV_T (ID) VALUES (?)"), {7});
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(ExecSimQuery(Alias, QStringLiteral("SELECT ID FROM KV_T"), query, error, true));
    ASSERT_FALSE(query.Eof());

    // The query still stands on the SELECT's row here. The command must drop that result, or the
    // loop below would count a row.
    ASSERT_TRUE(
        ExecSimQuery(Alias, QStringLiteral("UPDATE KV_T SET ID = ?"), {8}, query, error, false));
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_EQ(query.FieldByIndex(0), nullptr);
    int rows = 0;
    // The bound of 10 ends the loop even if Eof never turned true.
    for (; !query.Eof() && rows < 10; query.Next())
        ++rows;
    EXPECT_EQ(rows, 0);
}

TEST_F(SimQueryTest, OnlyAFailedCommandIsLoggedOnceAndWithoutItsValues)
{
    TSimAdoQuery query;
    QString error;
    const QString failing = QStringLiteral("INSERT INTO KV_MISSING (PWD) VALUES (?)");
    EXPECT_FALSE(
        ExecSimQuery(Alias, failing, {QStringLiteral("secret-value")}, query, error, false));
    EXPECT_FALSE(error.isEmpty());
    const QStringList lines = KVTest::readLines(KVRuntime::DBLogFile());
    EXPECT_EQ(failedStatementLines(), 1);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("[eror]SQL:") + failing));
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("原因：") + error));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("secret-value")));

    error.clear();
    EXPECT_FALSE(
        ExecSimQuery(Alias, QStringLiteral("SELECT * FROM KV_MISSING"), query, error, true));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(ExecSimQuery(QStringLiteral("NoSuchCon"), QStringLiteral("DELETE FROM KV_T"),
                              query, error, false));
    EXPECT_EQ(error, QStringLiteral("[NoSuchCon]数据库连接未初始化！"));
    // Still 1: neither the failed SELECT nor the command on an unknown connection added a
    // statement line.
    EXPECT_EQ(failedStatementLines(), 1);
}
