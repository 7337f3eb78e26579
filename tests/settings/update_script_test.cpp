// The portal database's update script on a real keyed database: versions in order, each in
// one transaction, marked in KV_PARAMS; a failing statement rolls its version back and stops.
#include "KVTestSupport.h"
#include "SettingsFixtures.h"
#include "core/CallBuffer.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSharedServices.h"
#include "settings/f_DBUpdateScript.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The fixture gives each test its own installation and opens the database under
// KVRuntime::MainAppCon in SetUp, because RunUpdateScript receives only a connection name and not
// a file.
class UpdateScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(KVRuntime::OpenDBConnection(QString::fromLatin1(KVRuntime::MainAppCon),
                                                dbFile(), KVRuntime::DatabaseKey(), error))
            << error.toStdString();
    }
    // TearDown runs before the fixture's members are destroyed, so the connections are closed
    // while install still exists.
    void TearDown() override { KVRuntime::CloseAllDBConn(); }

    QString dbFile() const { return install.file(QStringLiteral("Portal.db")); }
    // The script is stored in GBK, not UTF-8. An ASSERT in this helper leaves only the helper, so
    // the calling test goes on after a failed write.
    void writeScript(const QString& text)
    {
        ASSERT_TRUE(KVTest::writeFile(DBUpdate::MainDBUpScriptPath(), Gbk::encode(text)));
    }
    // The default "-" stands for a version without a marker, which keeps a missing row apart from
    // a stored "1".
    QString marker(const QString& version)
    {
        return KVRuntime::KVParamsGet(QStringLiteral("KVUPDATE"), version, QStringLiteral("-"));
    }
    // The query runs on a connection of its own between closing and reopening the application's
    // connections, so it shows what reached the file. A connection pointer fetched before this
    // call must not be used after it.
    QString scalar(const QString& sql)
    {
        KVRuntime::CloseAllDBConn(); // read the file as another connection sees it
        const QString value = SettingsTest::queryKeyed(dbFile(), sql);
        QString error;
        EXPECT_TRUE(KVRuntime::OpenDBConnection(QString::fromLatin1(KVRuntime::MainAppCon),
                                                dbFile(), KVRuntime::DatabaseKey(), error));
        return value;
    }
    // A database without this schema counts as older than the update scheme and loses its version
    // markers during a run, so tests that rely on markers call this first.
    void useCurrentSchema()
    {
        QString error;
        ASSERT_TRUE(KVRuntime::PortalSchema::EnsurePortalSchema(
            QString::fromLatin1(KVRuntime::MainAppCon), error))
            << error.toStdString();
    }

    KVTest::TempInstallation install;
};

TEST_F(UpdateScriptTest, AppliesPendingVersionsInIndexOrderOnce)
{
    useCurrentSchema();
    // The index order puts V2 before V1, although [V1] stands first in the file. Index 3 repeats
    // V1 and index 4 is empty, and neither adds a run. Section [v2] is found for V2 despite its
    // case. In V2, statement c fails but cOR=true lets the version go on, while d fails and its
    // replacement dor inserts 5.
    writeScript(
        QStringLiteral("; update script\n"
                       "[SQLITE]\n1 = V2\n2=V1\n3=V1\n4=\n"
                       "[V1]\na=INSERT INTO T VALUES(2)\n"
                       "[v2]\na = CREATE TABLE T(x INTEGER)\nb=INSERT INTO T VALUES(1)\n"
                       "c=INSERT INTO NoSuchTable VALUES(1)\ncOR=true\n"
                       "d=INSERT INTO NoSuchTable VALUES(1)\ndor=INSERT INTO T VALUES(5)\n"));

    const DBUpdate::UpdateOutcome first = DBUpdate::RunUpdateScript(QStringLiteral("MainAppCon"));
    EXPECT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.applied, (QStringList{QStringLiteral("V2"), QStringLiteral("V1")}));
    EXPECT_EQ(marker(QStringLiteral("V1")), u"1");
    EXPECT_EQ(marker(QStringLiteral("V2")), u"1");

    // Both markers are set now, so nothing runs. A second run of V2 would add its rows to T again.
    const DBUpdate::UpdateOutcome second = DBUpdate::RunUpdateScript(QStringLiteral("MainAppCon"));
    EXPECT_TRUE(second.ok);
    EXPECT_TRUE(second.applied.isEmpty());
    // Rows 1 (V2), 5 (the replacement statement) and 2 (V1), each written once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(x) FROM T")), u"1,5,2");
}

TEST_F(UpdateScriptTest, FailingStatementRollsBackItsVersionAndStops)
{
    useCurrentSchema();
    // In V2, a succeeds, b fails and its replacement bor fails too, so the version as a whole
    // fails after one row was already inserted.
    writeScript(QStringLiteral("[SQLITE]\n1=V1\n2=V2\n3=V3\n"
                               "[V1]\na=CREATE TABLE T(x INTEGER)\n"
                               "[V2]\na=INSERT INTO T VALUES(1)\nb=INSERT INTO Missing VALUES(1)\n"
                               "bor=INSERT INTO AlsoMissing VALUES(1)\n"
                               "[V3]\na=CREATE TABLE T3(x INTEGER)\n"));

    const DBUpdate::UpdateOutcome outcome = DBUpdate::RunUpdateScript(QStringLiteral("MainAppCon"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failedVersion, u"V2");
    // The reported error is that of the replacement statement, the last one tried, not that of b.
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("AlsoMissing")))
        << outcome.error.toStdString();
    EXPECT_EQ(outcome.applied, QStringList{QStringLiteral("V1")});
    EXPECT_EQ(marker(QStringLiteral("V1")), u"1");
    EXPECT_EQ(marker(QStringLiteral("V2")), u"-");
    // T itself remains because V1 was committed on its own. The count of 0 shows that the row
    // inserted by V2 was taken back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM T")), u"0");
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'T3'")), u"0");
    EXPECT_EQ(ReadParamValue(DBUpdate::ResultText(outcome), QStringLiteral("ResultMsgStr")),
              outcome.error);
}

TEST_F(UpdateScriptTest, OlderDatabaseResetsOnlyTheVersionMarkers)
{
    // No KV_QYGSXX.SWDJRQ: the database predates the update scheme.
    QString error;
    // V1 is marked as done, yet it must run below: the schema step is left out here, so the
    // markers are cleared first. The SYS entry shows that other parameters survive.
    ASSERT_TRUE(KVRuntime::KVParamsSet(QStringLiteral("KVUPDATE"), QStringLiteral("V1"),
                                       QStringLiteral("1"), error));
    ASSERT_TRUE(KVRuntime::KVParamsSet(QStringLiteral("SYS"), QStringLiteral("Region"),
                                       QStringLiteral("4400"), error));
    writeScript(QStringLiteral("[SQLITE]\n1=V1\n[V1]\na=CREATE TABLE T(x INTEGER)\n"));

    const DBUpdate::UpdateOutcome outcome = DBUpdate::RunUpdateScript(QStringLiteral("MainAppCon"));
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.applied, QStringList{QStringLiteral("V1")});
    EXPECT_EQ(KVRuntime::KVParamsGet(QStringLiteral("SYS"), QStringLiteral("Region"), QString()),
              u"4400");
}

// No script is written, and a missing file counts as success with an empty error, not as a
// failure.
TEST_F(UpdateScriptTest, AnInstallationWithoutAScriptHasNothingToUpdate)
{
    useCurrentSchema();
    const DBUpdate::UpdateOutcome outcome = DBUpdate::RunUpdateScript(QStringLiteral("MainAppCon"));
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.applied.isEmpty());
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST_F(UpdateScriptTest, ExportWritesTheFailureIntoTheCallersBuffer)
{
    useCurrentSchema();
    writeScript(QStringLiteral("[SQLITE]\n1=V1\n[V1]\na=DROP TABLE Missing\n"));
    // RTLD_NOW resolves the library's functions at load time, so an unresolved one shows up here
    // and not in the middle of the call.
    void* modules =
        dlopen((KVTest::buildTree() + QStringLiteral("Modules/KVModules.so")).toUtf8().constData(),
               RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(modules, nullptr) << dlerror();
    using Export = TBusinessExport;
    auto update = reinterpret_cast<Export>(dlsym(modules, "UpdateKVData"));
    ASSERT_NE(update, nullptr);

    // The caller owns the buffer and passes its address through a second pointer. It starts
    // zeroed, so it reads as an empty string until the export writes to it.
    char text[ParamBufferSize] = {};
    char* buffer = text;
    EXPECT_FALSE(update(0, &buffer));
    EXPECT_TRUE(ReadParamValue(QString::fromUtf8(text), QStringLiteral("ResultMsgStr"))
                    .contains(QStringLiteral("Missing")));
    // The function pointer is invalid after this, but the answer was copied into text and does not
    // depend on the library.
    dlclose(modules);
}

} // namespace
