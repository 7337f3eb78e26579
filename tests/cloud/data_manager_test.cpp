// The cloud data manager: its configuration, transactions over linked sub-systems and the
// version tables.
#include "CloudFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace data_manager_test {

using namespace Cloud;

namespace {

// Builds a small configuration: `root` is pasted in as attributes of the root element and `body`
// as the content of ExportConfig, both unescaped. The union list is fixed: 67 without a pack name,
// 56 with one, and an entry without a code.
QByteArray configWith(const QByteArray& root, const QByteArray& body)
{
    return "<CloudConfig " + root + "><ExportConfig PackFileName=\"P\">" + body +
           "</ExportConfig><UnionConfig><SubSys SubCode=\"67\"/><SubSys SubCode=\"56\" "
           "PackFileName=\"Other\"/><SubSys PackFileName=\"x\"/></UnionConfig></CloudConfig>";
}

} // namespace

TEST(CloudDataManager, LoadsTheConfigurationTree)
{
    CloudDataMgnt manager;
    manager.loadConfig(CloudTest::SchemaConfig());
    EXPECT_EQ(manager.monthAmount(), 10); // "0" means 10
    EXPECT_TRUE(manager.backupEnabled());
    EXPECT_EQ(manager.packFileName(), QStringLiteral("zwdata"));
    EXPECT_TRUE(manager.needsSeqTable());
    ASSERT_EQ(manager.tableCount(), 1);
    TableItem& root = manager.tableByIdx(0);
    EXPECT_EQ(root.name, QStringLiteral("pz"));
    EXPECT_EQ(root.keyFieldText(), QStringLiteral("id"));
    ASSERT_NE(root.subTable(QStringLiteral("pzmx")), nullptr);
    // Sub-tables nest: `mxfz` is found through `pzmx`, not directly under the root table, and
    // tableCount counts only the top level.
    TableItem* notes = root.subTable(QStringLiteral("pzmx"))->subTable(QStringLiteral("mxfz"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->linkFieldText(), QStringLiteral("id=mxid"));
    EXPECT_NE(root.rule(QStringLiteral("zwdata"), QStringLiteral("kjny"), QStringLiteral("-")),
              nullptr);
    // With one table, index 1 is the first one out of range; it fails with a text instead of
    // returning a reference to nothing.
    EXPECT_EQ(CloudTest::FailureOf([&] { manager.tableByIdx(1); }),
              QStringLiteral("GetTableByIdx异常！"));

    // The same manager loads a second configuration, whose values have to replace the first ones:
    // the month amount goes from 10 to 3.
    manager.loadConfig(configWith("BackupEnable=\"0\" MonthAmount=\"3\"", ""));
    EXPECT_FALSE(manager.backupEnabled());
    EXPECT_EQ(manager.monthAmount(), 3);
    // The configuration names 67 before 56, but the codes come back in ascending order.
    EXPECT_EQ(manager.unionCodes(), QStringList({"56", "67"})); // the entry without code skipped
}

TEST(CloudDataManager, ConfigurationErrorsAreRefused)
{
    // Each body breaks one rule of the configuration. In the first, the two rules differ only in
    // their filter, which shows that pack name and sub-group together identify a rule within a
    // table.
    const struct
    {
        QByteArray body;
        const char* failure;
    } cases[] = {
        {"<Table TableName=\"t\"><DataExpRule><Rule PackName=\"p\" subGroupName=\"g\" "
         "BusinessMonth=\"kjny\"/><Rule PackName=\"p\" subGroupName=\"g\" BusinessMonth=\"kjny\" "
         "Filter=\"1=1\"/></DataExpRule></Table>",
         "规则配置中出现重复：sPackName=p;sSubGroupName=g"},
        {"<Table/>", "XML配置有误，未找到TableName!"},
        {"<Table TableName=\"t\"><Fields><Field/></Fields></Table>",
         "XML配置有误，未找到FieldName!"},
        // Names of the configuration become SQL text: only identifiers are taken.
        {"<Table TableName=\"t;drop table x\"/>", "不合法的名称"},
    };
    for (const auto& c : cases) {
        // A new manager for each case, so that a load that failed halfway cannot influence the
        // next.
        CloudDataMgnt manager;
        EXPECT_TRUE(CloudTest::FailureOf([&] {
                        manager.loadConfig(configWith("", c.body));
                    }).contains(QString::fromUtf8(c.failure)))
            << c.body.constData();
    }
    CloudDataMgnt manager;
    // Written out by hand because configWith always supplies a PackFileName.
    EXPECT_EQ(CloudTest::FailureOf(
                  [&] { manager.loadConfig("<CloudConfig><ExportConfig/></CloudConfig>"); }),
              QStringLiteral("PackFileName未配置，不能为空！"));
    EXPECT_TRUE(CloudTest::FailureOf([&] {
                    manager.loadConfigFile(QStringLiteral("/nonexistent.xml"));
                }).startsWith(QStringLiteral("TCloudDataMgnt,读配置异常：文件")));
}

TEST(CloudDataManager, UnionTranslationDependsOnCodesAndArea)
{
    // Starting from 99 linked with 67 in area 4403, which needs the translation, the rows change
    // one value at a time. Linked code 56 needs it as well; areas 6501 and 6201, own code 98 and
    // linked code 55 each turn it off.
    const struct
    {
        const char* own;
        const char* linked;
        const char* area;
        bool needs;
    } cases[] = {{"99", "67", "4403", true},  {"99", "56", "4403", true},
                 {"99", "67", "6501", false}, {"99", "67", "6201", false},
                 {"98", "67", "4403", false}, {"99", "55", "4403", false}};
    for (const auto& c : cases) {
        CloudDataMgnt own;
        CloudDataMgnt linked;
        own.setSubSysCode(QString::fromLatin1(c.own));
        // Only the own manager gets an area, so the answer depends on that side's area alone.
        own.setAreaCode(QString::fromLatin1(c.area));
        linked.setSubSysCode(QString::fromLatin1(c.linked));
        EXPECT_EQ(CloudDataMgnt::needsTranKJNY(own, linked), c.needs)
            << c.own << " " << c.linked << " " << c.area;
    }
    CloudDataMgnt own;
    CloudDataMgnt linked;
    own.loadConfig(configWith("", ""));
    // The result is 1 when the code is in the union list and a manager is given. An unlisted code
    // or a null manager gives 0 and is not an error.
    EXPECT_EQ(own.linkUnionSubSys(QStringLiteral("67"), &linked), 1);
    EXPECT_EQ(own.linkUnionSubSys(QStringLiteral("12"), &linked), 0);
    EXPECT_EQ(own.linkUnionSubSys(QStringLiteral("56"), nullptr), 0);
    // The very same object comes back: the link is a pointer to the caller's manager, not a copy,
    // so `linked` has to outlive the link or be unlinked first.
    EXPECT_EQ(own.findUnionManager(QStringLiteral("67")), &linked);
    own.unlinkUnionSubSystems();
    EXPECT_EQ(own.findUnionManager(QStringLiteral("67")), nullptr);
}

TEST(CloudDataManager, FailedCommitRollsBackEverySubSystemAndIsReported)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudDatabase main(installation, QStringLiteral("main"), false);
    CloudTest::CloudDatabase other(installation, QStringLiteral("other"), false);
    main.exec({"PRAGMA foreign_keys = ON", "CREATE TABLE parent (id integer primary key)",
               "CREATE TABLE child (pid integer REFERENCES parent(id) DEFERRABLE INITIALLY "
               "DEFERRED)"});
    other.exec({"CREATE TABLE t (v integer)"});

    CloudDataMgnt own;
    CloudDataMgnt linked;
    own.loadConfig(configWith("", ""));
    own.setDBConnection(main.connection());
    linked.setDBConnection(other.connection());
    linked.setSubSysCode(QStringLiteral("67"));
    ASSERT_EQ(own.linkUnionSubSys(QStringLiteral("67"), &linked), 1);

    // Started on the own manager alone; the linked one takes part through the link made above.
    own.startTransaction();
    own.execSql(QStringLiteral("insert into parent values (1)"), {}, QStringLiteral("t"));
    // No parent 5 exists. The row is accepted for now and breaks the commit below.
    own.execSql(QStringLiteral("insert into child values (5)"), {}, QStringLiteral("t"));
    linked.execSql(QStringLiteral("insert into t values (1)"), {}, QStringLiteral("t"));
    const QString failure = CloudTest::FailureOf([&] { own.commitTransaction(); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("提交"))) << failure.toStdString();
    // A failed commit also ends the manager's own transaction state; otherwise the
    // startTransaction further down would not begin from a clean state.
    EXPECT_FALSE(own.inTransaction());
    // Parent 1 was a valid row, but it goes with the rollback because it shared the transaction
    // with the bad child.
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from parent")), QStringLiteral("0"));
    // The linked sub-system committed first; its work stays, and nothing is left open.
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    main.exec({"insert into parent values (2)"}); // no transaction left open

    // The same manager works again after the failure. Parent 2 from the direct insert and parent 3
    // from this transaction make the count of 2.
    own.startTransaction();
    own.execSql(QStringLiteral("insert into parent values (3)"), {}, QStringLiteral("t"));
    own.commitTransaction();
    EXPECT_EQ(main.scalar(QStringLiteral("select count(*) from parent")), QStringLiteral("2"));
}

TEST(CloudVersionTables, MadeOnFirstUseAndKeepRealVersions)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudDatabase database(installation, QStringLiteral("ver"));
    auto manager = CloudTest::MakeManager(database, installation.root(), QStringLiteral("N1"));

    CloudFileInfo file;
    file.spaceName = QStringLiteral("def");
    file.areaCode = QStringLiteral("4403");
    file.businessMonth = QStringLiteral("202401");
    file.packName = QStringLiteral("zwdata");
    file.fileName = QStringLiteral("[99][pz][all][202401].exp");
    file.subGroupName = QStringLiteral("all");
    file.tableName = QStringLiteral("pz");
    // Both start with old text, so the empty check shows that a lookup without a result clears
    // them.
    QString guid = QStringLiteral("stale");
    QString modifyGuid = QStringLiteral("stale");
    // A file without a recorded version gives -1, while the maximum over no versions at all gives
    // -100. Callers can tell the two answers apart.
    EXPECT_EQ(manager->getPackFileVer(file, 0, guid, modifyGuid, false), -1);
    EXPECT_TRUE(guid.isEmpty() && modifyGuid.isEmpty());
    EXPECT_EQ(manager->getMaxVer(), -100);

    EXPECT_TRUE(manager->setPackFileVer(file, 7, guid, QStringLiteral("{M1}")));
    EXPECT_EQ(manager->getPackFileVer(file, 0, guid, modifyGuid, false), 7);
    EXPECT_EQ(modifyGuid, QStringLiteral("{M1}"));
    // `guid` was filled by the lookup just above and is the key that leads to the file's detail
    // record.
    EXPECT_EQ(manager->getDetailModifyGuid(guid, file.fileName), QStringLiteral("{M1}"));

    // A month with real files is not turned into a month without files.
    manager->addBaseVersion(QStringLiteral("202401"));
    EXPECT_EQ(manager->getPackFileVer(file, 0, guid, modifyGuid, false), 7);
    EXPECT_EQ(modifyGuid, QStringLiteral("{M1}"));
    // A month without files gets 2147483647, the largest 32-bit signed value, as its version, so
    // it ranks above any real version such as 7.
    manager->addBaseVersion(QStringLiteral("202402"));
    QStringList list;
    // An empty month filter selects every month. The list is sorted afterwards so that the test
    // does not depend on the order of the rows.
    manager->getVersionList({}, list);
    list.sort();
    EXPECT_EQ(list, QStringList({"202401||7|", "202402||2147483647|"}));
    // The list still holds two entries from the call before; the single one expected shows that it
    // is replaced, not appended to.
    manager->getVersionList({"202402"}, list);
    EXPECT_EQ(list, QStringList({"202402||2147483647|"}));
    // The maximum takes in months without files: it is the marker of 202402, not the 7 of 202401.
    EXPECT_EQ(manager->getMaxVer(), 2147483647);
    QStringList months;
    EXPECT_TRUE(manager->getVerBusinessMonths(months, false));
    EXPECT_EQ(months.size(), 2);
}

TEST(CloudVersionTables, ModificationRecordsAreKeptOnceAndSelectedByMonth)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudDatabase database(installation, QStringLiteral("mod"));
    auto manager = CloudTest::MakeManager(database, installation.root(), QStringLiteral("N1"));
    // The same change recorded twice leaves one row. The table name is given as "PZ" and stored as
    // "pz", the spelling of the configuration.
    for (int twice = 0; twice < 2; ++twice)
        manager->appendModifyRecord(QStringLiteral("PZ"), QStringLiteral("D1"), true, QString(),
                                    QString(), QString(), QStringLiteral("kjny='202401'"),
                                    QStringLiteral("202401"), QString());
    // The month "-" makes a record of its own beside the one for 202401, although table and
    // taxpayer are the same.
    manager->appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"), true, QString(),
                                QString(), QString(), QString(), QStringLiteral("-"), QString());
    // A table the configuration does not know is passed over without a failure and without a row.
    manager->appendModifyRecord(QStringLiteral("unknown"), QStringLiteral("D1"), true, QString(),
                                QString(), QString(), QString(), QStringLiteral("202401"),
                                QString());
    // The call passed only D1 and empty texts: N1 is the number the manager was made with, and the
    // pack name is filled in as well.
    EXPECT_EQ(database.rows(QStringLiteral("select TableName, Nsrsbh, PackName, subGroupName "
                                           "from QZDataRecord where BusinessMonth='202401'")),
              QStringList({"pz|N1|zwdata|-"}));
    // Four calls leave two rows, one for 202401 and one for "-".
    EXPECT_EQ(database.scalar(QStringLiteral("select count(*) from QZDataRecord")),
              QStringLiteral("2"));
    // Seven digits are neither a month like 202401 nor "-", so the record is refused with a
    // failure.
    EXPECT_TRUE(CloudTest::FailureOf([&] {
                    manager->appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"), true,
                                                QString(), QString(), QString(), QString(),
                                                QStringLiteral("2024011"), QString());
                }).startsWith(QStringLiteral("不被支持的BusinessMonth=")));

    QStringList months;
    EXPECT_TRUE(manager->getModifiedMonths(0, months));
    months.sort();
    // The record stored under "-" is reported as "full".
    EXPECT_EQ(months, QStringList({"202401", "full"}));
    QStringList taxpayers;
    manager->getModifiedTaxpayers(taxpayers);
    // Two records of one taxpayer give a single entry.
    EXPECT_EQ(taxpayers, QStringList({"D1=N1"}));

    manager->deleteModifyRecords({"202401"}, QString());
    // Only the named month is deleted; the "-" record stays.
    EXPECT_EQ(database.rows(QStringLiteral("select BusinessMonth from QZDataRecord")),
              QStringList({"-"}));
}

TEST(CloudDataManager, AsksTheSubApplicationsDataLibrary)
{
    KVTest::TempInstallation installation;
    const QString base = installation.file("zw/");
    QDir().mkpath(base + "lib");
    // The stub library stands in under the name ZwData.so, while the configuration below says
    // ZwData.dll: the manager has to turn the configured name into the platform's own.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_CLOUD_STUB), base + "lib/ZwData.so"));
    const QString log = installation.file("stub.log");
    // The stub writes its calls to the file named here, so the variable is set before the library
    // is first asked.
    qputenv("KV_CLOUD_STUB_LOG", QFile::encodeName(log));

    const QByteArray root = "MakeDataDll=\"lib/ZwData.dll\" MakeDataFun=\"StubMake\" "
                            "GetDataInfoFun=\"StubMonths\" MonthAmount=\"6\"";
    CloudDataMgnt manager;
    manager.setBaseFolder(base);
    manager.setDjxh(QStringLiteral("D1"));
    manager.setNsrsbh(QStringLiteral("N1"));
    manager.loadConfig(configWith(root, ""));
    QList<int> positions;
    // Positions are whole percentages of the entries, rounded down: with three of them, 33, 66 and
    // 100.
    manager.setProgressEvent([&](const QString&, int, int position) { positions << position; });

    QStringList months;
    EXPECT_TRUE(manager.getDataBusinessMonths(0, months));
    EXPECT_EQ(months, QStringList({"202401", "202402", "full"}));
    // One failed month makes the whole result false, yet the progress still runs to 100. The log
    // shows a make call for each of the two months and none for "full".
    EXPECT_FALSE(manager.makeDataByBusinessMonth(months)); // "202402" fails
    EXPECT_EQ(positions, QList<int>({33, 66, 100}));
    // The configuration names no OnDealEvent, but the event reaches the library, so the manager
    // falls back on a function name of its own.
    EXPECT_TRUE(manager.doDealEvent(3, {"a", "b"}, QStringLiteral("done")));
    EXPECT_EQ(KVTest::readLines(log), QStringList({"months D1 N1 6", "make 202401 202401",
                                                   "make 202402 202402", "event 3 a b done"}));

    // An answer longer than the 10 KiB the library is given ends where the buffer does.
    const QByteArray longList = QByteArray("202401,").repeated(1500);
    qputenv("KV_CLOUD_STUB_MONTHS", longList);
    EXPECT_TRUE(manager.getDataBusinessMonths(0, months));
    qunsetenv("KV_CLOUD_STUB_MONTHS");
    // One byte of the buffer goes to the terminating zero, which leaves 10239 characters: 1462
    // whole entries with their commas (10234) and the five characters "20240" of the next. A cut
    // answer still counts as success, and its last month is incomplete.
    EXPECT_EQ(months.join(u','), QString::fromLatin1(longList.left(10239)));

    // Disabled backup asks nothing; a missing function is an error for the preparation and
    // only a logged failure for an event.
    CloudDataMgnt disabled;
    disabled.setBaseFolder(base);
    disabled.loadConfig(configWith(root + " BackupEnable=\"0\"", ""));
    EXPECT_FALSE(disabled.getDataBusinessMonths(0, months));
    EXPECT_FALSE(disabled.makeDataByBusinessMonth({"202401"}));
    CloudDataMgnt missing;
    missing.setBaseFolder(base);
    // The library itself exists and loads; only the function name is wrong, for both the
    // preparation and the event.
    missing.loadConfig(configWith("MakeDataDll=\"lib/ZwData.dll\" MakeDataFun=\"Nothing\" "
                                  "OnDealEvent=\"Nothing\"",
                                  ""));
    EXPECT_TRUE(CloudTest::FailureOf([&] {
                    missing.makeDataByBusinessMonth({"202401"});
                }).contains(QStringLiteral("中未找到函数：Nothing")));
    EXPECT_FALSE(missing.doDealEvent(1, {}, QString()));
    // Four lines from the first part and one from the long month query. The disabled and the
    // misconfigured manager added none, so neither got as far as a call into the library.
    EXPECT_EQ(KVTest::readLines(log).size(), 5);
    qunsetenv("KV_CLOUD_STUB_LOG");
}

} // namespace data_manager_test
