// Two installations of one company share the stand-in cloud store: one backs up, the other
// sees and restores it; conflicting changes are asked about, a cancel rolls back, and a lock
// held by one machine stays held for the other.
#include "CloudStoreFixture.h"
#include "cloud/FileVerMgnt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace two_machines_test {

using namespace Cloud;
using CloudTest::CompanyOnMachine;

namespace {

// Makes a local change as the backup sees it: the voucher in the database and, beside it, a
// modification record for the month 202401. Both are needed, since the record is what marks the
// month as waiting for upload and the voucher is what the trees compare.
void Change(CompanyOnMachine& company, int voucher, const QString& summary)
{
    CloudTest::AddVoucher(*company.database, voucher, CloudTest::kTaxpayerId,
                          QStringLiteral("202401"), summary);
    company.mgnt->dataMgnt().appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"), true,
                                                QString(), QString(), QString(), QString(),
                                                QStringLiteral("202401"), QString());
}

// Gives the number of waiting modification records as text, so callers compare with "0" after a
// finished backup and with "1" while a change is still waiting.
QString Records(CompanyOnMachine& company)
{
    return company.database->scalar(QStringLiteral("select count(*) from QZDataRecord"));
}

// Sets up one company on two machines over one store. Only the first machine turns the cloud on;
// the second later works with the same company without enabling anything itself.
class CloudTwoMachines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PubDataStore is one instance for the whole process, so what an earlier test left there
        // would reach this one. It is cleared before and after each test.
        PubDataStore::instance().clear();
        a = std::make_unique<CompanyOnMachine>(installation, QStringLiteral("machineA"), store);
        b = std::make_unique<CompanyOnMachine>(installation, QStringLiteral("machineB"), store);
        // These names identify the machines to each other; the lock test finds "A-pc" in the
        // message shown to the other side.
        ASSERT_TRUE(a->mgnt->saveComputerName(QStringLiteral("A-pc")));
        ASSERT_TRUE(b->mgnt->saveComputerName(QStringLiteral("B-pc")));
        ASSERT_TRUE(CloudTest::EnableCloud(*a->mgnt));
    }
    void TearDown() override { PubDataStore::instance().clear(); }

    // Members are destroyed in reverse order, so the folder and the store declared here outlive
    // the two companies that use them.
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    std::unique_ptr<CompanyOnMachine> a, b;
};

TEST_F(CloudTwoMachines, OneBacksUpTheOtherSeesAndRestoresIt)
{
    EXPECT_TRUE(a->mgnt->queryUserStatus());
    // The switch is also kept under the machine's own root. A missing value counts as off here, so
    // the check fails if nothing was stored.
    EXPECT_TRUE(CloudSwitchOf(a->machine->root(), CloudTest::kTaxpayerId).value_or(false));
    Change(*a, 11, QStringLiteral("收到货款"));
    QList<QPair<int, int>> reports;
    a->mgnt->setProgress([&](const QString&, int total, int position) {
        reports.append({total, position});
    });
    // The result 1 stands for a run that uploaded; the conflict test below gets 0 from runs that
    // upload nothing.
    EXPECT_EQ(a->mgnt->syncDatas(nullptr), 1);
    // A successful backup uses up the modification records, so the same month is not waiting any
    // more.
    EXPECT_EQ(Records(*a), QStringLiteral("0"));
    // The run reports its steps in hundredths up to the whole.
    ASSERT_FALSE(reports.isEmpty());
    for (const auto& [total, position] : reports)
        EXPECT_EQ(total, 100) << position;
    EXPECT_EQ(reports.last(), qMakePair(100, 100));

    QStringList newer, details, missing;
    // The second machine has no copy of the month at all, so 202401 appears both among the newer
    // months and among the missing ones.
    EXPECT_TRUE(b->mgnt->checkNewVersions({}, newer, details, &missing, false));
    EXPECT_EQ(newer, QStringList({"202401"}));
    EXPECT_EQ(missing, QStringList({"202401"}));
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details[0].startsWith(QStringLiteral("202401|"))) << details[0].toStdString();

    // The 1 asks for a restore that takes the cloud's copy; the two-way run, which weighs the
    // local month against it, is asked for with 0.
    EXPECT_EQ(b->mgnt->restoreDatas({}, 1, nullptr), 1);
    EXPECT_EQ(CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId),
              CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId));
    // Two empty trees would be equal as well, so the comparison above proves something only if
    // this one is not empty.
    EXPECT_FALSE(CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId).isEmpty());
    // The restore also brought the local version up to the cloud's, so the same question now finds
    // nothing newer.
    EXPECT_FALSE(b->mgnt->checkNewVersions({}, newer, details, &missing, false));

    // A second change travels the same way and replaces the month.
    Change(*a, 12, QStringLiteral("支付房租"));
    EXPECT_EQ(a->mgnt->syncDatas(nullptr), 1);
    // The second machine already holds the month with voucher 11. The cloud's copy, now with 11
    // and 12, has to replace it and not be added to it.
    EXPECT_EQ(b->mgnt->restoreDatas({}, 1, nullptr), 1);
    EXPECT_EQ(CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId),
              CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId));
    EXPECT_FALSE(b->mgnt->getStatsText().isEmpty());
}

TEST_F(CloudTwoMachines, AConflictIsAskedAndACancelRollsBack)
{
    Change(*a, 11, QStringLiteral("收到货款"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    // Both change the same month; the first one backs up.
    Change(*b, 13, QStringLiteral("本机改动"));
    Change(*a, 12, QStringLiteral("支付房租"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    // Taken before the conflict, as the state a cancelled run has to leave behind.
    const QStringList localTree = CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId);

    QStringList asked;
    // The cancel leaves syncDatas as an exception, whose text FailureOf hands back. The two
    // cancelled runs come before the "No" run because they change nothing, which lets one conflict
    // serve all three cases.
    const QString failure = CloudTest::FailureOf([&] {
        b->mgnt->syncDatas([&](const QString& code, const QStringList& kinds, bool& cancel) {
            asked << code << kinds;
            // The answer goes back through the reference; the callback itself returns nothing.
            cancel = true;
        });
    });
    EXPECT_EQ(failure, QStringLiteral("SyncDatas异常：用户取消操作！"));
    // The question is put once, with one code and one kind of data, so the list holds exactly
    // these two entries.
    EXPECT_EQ(asked, QStringList({"99", "zwdata"}));
    EXPECT_EQ(Records(*b), QStringLiteral("1")); // the modification record is back
    EXPECT_EQ(CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId), localTree);

    // Cancel in the question box ends the backup without an upload or a change.
    {
        KVTest::MessageBoxRecorder boxes(KVMessageBox::Cancel);
        // Without a callback the question goes to a message box. Cancelling there is an ordinary
        // result of 0, not an exception as with the callback.
        EXPECT_EQ(b->mgnt->syncDatas(nullptr), 0);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("数据与云端数据冲突")));
        EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("注意"));
    }
    // The record is still waiting, so the next run meets the same conflict and asks again.
    EXPECT_EQ(Records(*b), QStringLiteral("1"));

    // "No" keeps the cloud's copy: the local month is replaced and nothing is uploaded.
    {
        KVTest::MessageBoxRecorder boxes(KVMessageBox::No);
        EXPECT_EQ(b->mgnt->syncDatas(nullptr), 0);
        EXPECT_EQ(boxes.requests().size(), 1u);
    }
    EXPECT_EQ(CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId),
              CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId));
    QStringList newer, details;
    // Having taken the cloud's copy, the second machine also counts as being at the cloud's
    // version.
    EXPECT_FALSE(b->mgnt->checkNewVersions({}, newer, details, nullptr, false));
}

TEST_F(CloudTwoMachines, ARecordedAnswerToCoverTheCloudUploadsTheLocalData)
{
    Change(*a, 11, QStringLiteral("收到货款"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    Change(*a, 12, QStringLiteral("支付房租"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    Change(*b, 13, QStringLiteral("本机改动"));
    KVTest::MessageBoxRecorder boxes;
    // The callback leaves the cancel flag alone and records its answer through setConverData for
    // the kinds it was asked about. The run reads that answer, lets the local data cover the
    // cloud's and uploads, hence the 1.
    EXPECT_EQ(b->mgnt->syncDatas([&](const QString&, const QStringList& kinds, bool&) {
        b->mgnt->setConverData(kinds, {});
    }),
              1);
    // An answer already recorded must not be asked for a second time in a box.
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_EQ(a->mgnt->restoreDatas({}, 1, nullptr), 1);
    // The first machine loses its own voucher 12 here: the cloud now holds the month as the second
    // machine uploaded it, and the restore takes that copy.
    EXPECT_EQ(CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId),
              CloudTest::VoucherTree(*b->database, CloudTest::kTaxpayerId));
}

// The store went back to an older copy (restored from its own backup): a two-way run keeps the
// newer local month; a restore from the cloud takes the cloud's copy, as asked.
TEST_F(CloudTwoMachines, ATwoWayRunKeepsALocalMonthNewerThanTheCloudsCopy)
{
    namespace fs = std::filesystem;
    const fs::path storeFolder = store.path().toStdString();
    QTemporaryDir olderStore;
    Change(*a, 11, QStringLiteral("收到货款"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    // The snapshot is taken between the two backups, so it holds the month with voucher 11 only.
    fs::copy(storeFolder, olderStore.path().toStdString(), fs::copy_options::recursive);
    Change(*a, 12, QStringLiteral("支付房租"));
    ASSERT_EQ(a->mgnt->syncDatas(nullptr), 1);
    const QStringList newer = CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId);
    // Only the contents are removed. The folder itself belongs to the store object and the machine
    // keeps working with its path.
    for (const fs::directory_entry& entry : fs::directory_iterator(storeFolder))
        fs::remove_all(entry.path());
    fs::copy(olderStore.path().toStdString(), storeFolder, fs::copy_options::recursive);

    // Only a forced check names the month whose cloud copy is older.
    QStringList months, details;
    // The last argument forces the check. Without it an older cloud copy is no news; with it the
    // month is named because the versions differ.
    EXPECT_FALSE(a->mgnt->checkNewVersions({}, months, details, nullptr, false));
    EXPECT_TRUE(a->mgnt->checkNewVersions({}, months, details, nullptr, true));
    EXPECT_EQ(months, QStringList{QStringLiteral("202401")});
    // The two-way run finds the local month newer and restores nothing, so it returns 0 and leaves
    // vouchers 11 and 12 in place.
    EXPECT_EQ(a->mgnt->restoreDatas({}, 0, nullptr), 0);
    EXPECT_EQ(CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId), newer);
    EXPECT_EQ(a->mgnt->restoreDatas({}, 1, nullptr), 1);
    // The plain restore went back to the older copy, so voucher 12 is gone from the local month.
    EXPECT_NE(CloudTest::VoucherTree(*a->database, CloudTest::kTaxpayerId), newer);
}

TEST_F(CloudTwoMachines, ALockHeldByTheOtherMachineStaysHeld)
{
    QString message;
    // The results used here are 1 for done and 2 for held by another machine; with 2 the message
    // names the holder.
    EXPECT_EQ(a->mgnt->lock(false, message), 1);
    EXPECT_EQ(b->mgnt->lock(false, message), 2);
    EXPECT_EQ(message, QStringLiteral("目标已被其他设备[A-pc]锁定，无法锁定"));
    // Neither a second try nor an unlock takes it over.
    EXPECT_EQ(b->mgnt->lock(false, message), 2);
    // An unlock by a machine that does not hold the lock changes nothing and reports 2 as well.
    EXPECT_EQ(b->mgnt->unlock(false, message), 2);
    EXPECT_EQ(b->mgnt->lock(false, message), 2);
    // Only the holder's unlock, or the user's explicit choice to force, frees it.
    EXPECT_EQ(a->mgnt->unlock(false, message), 1);
    EXPECT_EQ(b->mgnt->lock(false, message), 1);
    EXPECT_EQ(a->mgnt->lock(false, message), 2);
    // Forcing takes the lock away from its present holder without that machine's unlock, and the
    // former holder is then refused like any other.
    EXPECT_EQ(a->mgnt->lock(true, message), 1);
    EXPECT_EQ(b->mgnt->lock(false, message), 2);
}

// Each row empties one part of an otherwise complete manager and expects the message that names
// this part, so a check that is dropped or swapped with another shows up in its own row.
TEST(CloudVersionManager, InitialisingRefusesAManagerMissingOneOfItsParts)
{
    const struct
    {
        std::function<void(FileVerMgnt&)> blank;
        const char* failure;
    } rows[] = {
        {[](FileVerMgnt& m) { m.setAreaCode(QString()); }, "Initialize中AreaCode不能为空！"},
        {[](FileVerMgnt& m) { m.setSoftType(QString()); }, "Initialize中SoftType不能为空！"},
        {[](FileVerMgnt& m) { m.setNsrsbh(QString()); }, "Initialize中nsrsbh不能为空！"},
        {[](FileVerMgnt& m) { m.setSubSysCode(QString()); }, "Initialize中subSysCode不能为空！"},
        {[](FileVerMgnt& m) { m.setSubSysPath(QString()); }, "Initialize中subSysPath不能为空！"},
        {[](FileVerMgnt& m) { m.setMainPath(QString()); }, "Initialize中FMainSysPath不能为空！"},
    };
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    int machine = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failure);
        // Each row gets a machine folder of its own, machine1 to machine6, so nothing a former row
        // left on disk can influence the next one.
        CompanyOnMachine company(installation, QStringLiteral("machine%1").arg(++machine), store);
        row.blank(*company.mgnt);
        EXPECT_EQ(CloudTest::FailureOf([&] { company.mgnt->initialize(); }),
                  QString::fromUtf8(row.failure));
        // The failed start must leave the manager inactive, not half set up.
        EXPECT_FALSE(company.mgnt->active());
    }
}

// A refused login names the store's reason and its kind (a wrong password asks for the password
// again), on a company's first connection and on a reconnection with a changed password.
TEST(CloudVersionManager, ARefusedLoginKeepsTheStoresReason)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    PubDataStore::instance().clear();
    CompanyOnMachine connected(installation, QStringLiteral("machineA"), store);
    // This also creates the company's account in the store, so the wrong password below is judged
    // against an existing account. The other company stays unconnected and takes the path of a
    // first connection.
    ASSERT_TRUE(CloudTest::EnableCloud(*connected.mgnt));
    CompanyOnMachine fresh(installation, QStringLiteral("machineB"), store);
    for (CompanyOnMachine* company : {&connected, &fresh}) {
        SCOPED_TRACE(company->machine->root().toStdString());
        company->mgnt->setPassword(QStringLiteral("wrong"));
        const QString failure = CloudTest::FailureOf([&] { company->mgnt->initialize(); });
        EXPECT_TRUE(failure.startsWith(QStringLiteral("[88880041]"))) << failure.toStdString();
        // State 4 is the kind GetErrorKind gives for the code "[88880041]" and for the texts about
        // a wrong password.
        EXPECT_EQ(company->mgnt->initState(), 4);
        // For the company that was connected before, the earlier connection must not survive the
        // refusal.
        EXPECT_EQ(company->mgnt->cloudConn(), nullptr);
    }
    PubDataStore::instance().clear();
}

// A djxh given to a company that had none keeps its connection; a changed djxh or taxpayer
// drops it, so that the next call connects as that company.
TEST(CloudVersionManager, AFirstDjxhKeepsTheConnectionAChangedCompanyDropsIt)
{
    // The rows set a starting djxh, make one change and say whether the connection survives.
    // Filling an empty djxh with "D1" or setting the same value again keeps it; going from "D1" to
    // "D2" or to another taxpayer number drops it.
    const struct
    {
        const char* registered;
        std::function<void(FileVerMgnt&)> change;
        bool kept;
    } rows[] = {
        {"", [](FileVerMgnt& m) { m.setDjxh(QStringLiteral("D1")); }, true},
        {"", [](FileVerMgnt& m) { m.setDjxh(QString()); }, true},
        {"D1", [](FileVerMgnt& m) { m.setDjxh(QStringLiteral("D1")); }, true},
        {"D1", [](FileVerMgnt& m) { m.setDjxh(QStringLiteral("D2")); }, false},
        {"D1", [](FileVerMgnt& m) { m.setNsrsbh(CloudTest::kTaxpayerId); }, true},
        {"D1", [](FileVerMgnt& m) { m.setNsrsbh(QStringLiteral("91440300OTHER")); }, false},
    };
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    PubDataStore::instance().clear();
    int machine = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(++machine);
        CompanyOnMachine company(installation, QStringLiteral("machine%1").arg(machine), store);
        // Set before the cloud is enabled, so the connection is made with this djxh and the later
        // change is measured against it.
        company.mgnt->setDjxh(QString::fromLatin1(row.registered));
        ASSERT_TRUE(CloudTest::EnableCloud(*company.mgnt));
        // Without a connection at this point, a row that expects it to be dropped would pass
        // without testing anything.
        ASSERT_NE(company.mgnt->cloudConn(), nullptr);
        ASSERT_EQ(company.mgnt->djxh(), QString::fromLatin1(row.registered));
        row.change(*company.mgnt);
        EXPECT_EQ(company.mgnt->cloudConn() != nullptr, row.kept);
    }
    PubDataStore::instance().clear();
}

// Turning the cloud backup off reaches the service for a company it knows; a company whose login
// found no account has nothing to turn off.
TEST(CloudVersionManager, TurningOffReachesTheServiceOnlyForAKnownCompany)
{
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    PubDataStore::instance().clear();
    CompanyOnMachine known(installation, QStringLiteral("machineA"), store);
    ASSERT_TRUE(CloudTest::EnableCloud(*known.mgnt));
    QString message;
    EXPECT_TRUE(known.mgnt->updateUserStatus(false, QString(), QString(), QString(), message))
        << message.toStdString();
    // The status is asked for again, so the test does not rest on the update's own result.
    EXPECT_FALSE(known.mgnt->queryUserStatus());

    CompanyOnMachine unknown(installation, QStringLiteral("machineB"), store);
    // The store is the same one as above; the taxpayer number alone makes this company unknown to
    // it.
    unknown.mgnt->setNsrsbh(QStringLiteral("91440300UNKNOWN"));
    EXPECT_FALSE(CloudTest::FailureOf([&] { unknown.mgnt->initialize(); }).isEmpty());
    // State 3 is the kind for a user that does not exist. It has to be told apart from a wrong
    // password, state 4, because here there is no account to switch off.
    ASSERT_EQ(unknown.mgnt->initState(), 3);
    EXPECT_FALSE(unknown.mgnt->updateUserStatus(false, QString(), QString(), QString(), message));
    PubDataStore::instance().clear();
}

TEST(CloudMachineIdentity, TheMachineIdIsMadeOnceAndANamelessComputerGetsAName)
{
    KVTest::TempInstallation installation;
    const MachineIdentity identity(installation.root());
    const QString guid = identity.guid();
    // The length of a GUID in braces: 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(guid.size(), 38);
    // A second object over the same root has to find the stored id and not make a new one.
    EXPECT_EQ(MachineIdentity(installation.root()).guid(), guid);
    FileVerMgnt mgnt;
    mgnt.setMainPath(installation.root());
    // The id is joined with the main path, so two installations with different paths do not share
    // a machine id even if their guid were the same.
    EXPECT_EQ(mgnt.machineId(), guid + u'_' + installation.root());

    EXPECT_EQ(DefaultComputerName("", ""), QStringLiteral("电脑名称未设置"));
    // Blanks around the computer name are cut off. Of computer and user name the ones present are
    // joined with "_", and only when both are missing does the fixed text step in.
    EXPECT_EQ(DefaultComputerName(" pc ", ""), "pc");
    EXPECT_EQ(DefaultComputerName("pc", "ann"), "pc_ann");
    EXPECT_EQ(DefaultComputerName("", "ann"), "ann");

    // The account "001" and an empty account share the space "def"; another account such as "acc2"
    // is its own space.
    mgnt.setAccount("001");
    EXPECT_EQ(mgnt.space(), "def");
    mgnt.setAccount("");
    EXPECT_EQ(mgnt.space(), "def");
    mgnt.setAccount("acc2");
    EXPECT_EQ(mgnt.space(), "acc2");

    // A failure is sorted by the code in brackets or by its wording, since either may be all the
    // text contains. A text that matches neither, such as the one about the network, falls to kind
    // 2 here.
    const struct
    {
        const char* text;
        int kind;
    } kinds[] = {{"[88880006]x", 3}, {"纳税人识别号对应的用户ID不存在", 3},
                 {"[88880041]", 4},  {"密码或用户名错误", 4},
                 {"[88880042]", 5},  {"网络不通", 2}};
    for (const auto& k : kinds)
        EXPECT_EQ(FileVerMgnt::GetErrorKind(QString::fromUtf8(k.text)), k.kind) << k.text;
}

} // namespace

} // namespace two_machines_test
