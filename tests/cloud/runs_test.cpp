// The backup and restore runs: their period texts and lists, the period window's rows and the
// cloud buffer as tables, and the runs themselves between two installations sharing the
// stand-in cloud store, with the user's answers scripted.
#include "CloudStoreFixture.h"
#include "cloud/CloudRunWindows.h"
#include "cloud/CloudRuns.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace runs_test {

using namespace Cloud;
using CloudTest::CompanyOnMachine;

namespace {

TEST(CloudRunTexts, FormatPeriodList)
{
    const struct
    {
        QStringList periods;
        bool summarise;
        QString text;
    } cases[] = {
        {{"2023", "202401", "20240215", "full"}, false, "2023年报、2024年01月、2024年02月15日"},
        {{"full"}, false, "办税"},
        {{"full", "季报", "12345"}, false, "季报、12345"},
        {{"202401", "202402", "202403", "202404", "202405", "202406"}, true, "有6个税款所属期"},
        {{"202401", "202402", "202403", "202404", "202405"},
         true,
         "2024年01月、2024年02月、2024年03月、2024年04月、2024年05月"},
        {{}, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPeriodList(c.periods, c.summarise), c.text) << c.text.toStdString();
}

TEST(CloudRunTexts, LoginCheckPeriodsWalkBackOverJanuary)
{
    QList<int> years;
    // January, not first: 14 months back, each January passed adds the year before it.
    EXPECT_EQ(LoginCheckPeriods(QDate(2025, 1, 20), false, years),
              QStringList({"2025", "full", "202501", "2024", "202412", "202411", "202410", "202409",
                           "202408", "202407", "202406", "202405", "202404", "202403", "202402",
                           "202401", "2023", "202312"}));
    EXPECT_EQ(years, QList<int>({2025, 2024, 2023}));
    // February: the list ends with the previous January and the year before it, no month.
    const QStringList february = LoginCheckPeriods(QDate(2025, 2, 3), false, years);
    EXPECT_EQ(february.mid(february.size() - 3), QStringList({"202402", "202401", "2023"}));
    EXPECT_EQ(february.size(), 2 + 14 + 2);
    EXPECT_EQ(years, QList<int>({2025, 2024, 2023}));
    // First check: this year back to January, then the whole previous year.
    const QStringList first = LoginCheckPeriods(QDate(2025, 3, 1), true, years);
    EXPECT_EQ(first.mid(0, 6), QStringList({"2025", "full", "202503", "202502", "202501", "2024"}));
    EXPECT_EQ(first.last(), QStringLiteral("202401"));
    EXPECT_EQ(first.size(), 2 + 3 + 1 + 12);
    EXPECT_EQ(years, QList<int>({2025, 2024}));
}

TEST(CloudRunTexts, RestoreRangeAndLatestCloudTimes)
{
    EXPECT_EQ(RestoreRange({"2024", "full", "202403", "202401"}),
              std::make_pair(QStringLiteral("202403"), QStringLiteral("202401")));
    EXPECT_EQ(RestoreRange({"2023", "2024"}),
              std::make_pair(QStringLiteral("2023"), QStringLiteral("2024")));
    EXPECT_EQ(RestoreRange({"full"}), std::make_pair(QString(), QString()));

    const auto times = LatestCloudTimes({"202401|2024-02-01 10:00|3|", "202401|2024-03-01 09:00|4|",
                                         "202401|2024-01-01 08:00|2|", "full|2024-01-05|1|",
                                         "|2024-04-01 08:00|1|", "202405", ""});
    EXPECT_EQ(times.value("202401"), QStringLiteral("2024-03-01 09:00"));
    // Lines without a period or without a time name nothing.
    EXPECT_EQ(times.keys(), QStringList({"202401", "full"}));
}

TEST(CloudRunTexts, PeriodRowsOfBothViews)
{
    const QMap<QString, QString> cloud{
        {"202401", "t1"}, {"202402", "t2"}, {"202404", "t4"}, {"full", "t0"}};
    const QStringList local{"202401", "202402", "202403", "full"};
    auto summary = [](const RestoreInfoList& rows) {
        QStringList out;
        for (const RestoreInfo& row : rows)
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(row.period, row.time)
                       .arg(row.state)
                       .arg(row.checked ? 1 : 0);
        return out;
    };
    EXPECT_EQ(summary(PeriodRows(true, local, {"202402"}, cloud)),
              QStringList({"202401:t1:3:0", "202402:t2:4:0", "202403::5:1"}));
    EXPECT_EQ(summary(PeriodRows(false, local, {"202402"}, cloud)),
              QStringList({"202401:t1:0:0", "202402:t2:1:1", "202404:t4:2:1"}));
    EXPECT_EQ(RestoreStateText(4), QStringLiteral("与云端不一致"));
}

// The lines of today's cloud log.
QStringList cloudLog()
{
    return KVTest::readLines(KVRuntime::GetLogFolder() + CloudLogFileName(QDate::currentDate()));
}

// The machines' company, named with the characters RTF gives a meaning.
const QString kCompanyName = QStringLiteral("云测试{公司}\\b\\par");

// The user's answers, scripted, and what was asked and shown.
class ScriptedRunUi final : public ICloudRunUi
{
public:
    bool allData = false;
    QList<bool> conflictAnswers; // taken in order; true when empty
    bool restoreAnswer = true;
    bool runEveryPeriod = false; // the period window ticks every row and runs them
    QList<int> conflictKinds, rangeAsks;
    QStringList conflictTexts, messages, events, restoreRanges;
    QList<QList<QPair<QString, QString>>> eventFields;
    QList<QPair<int, QString>> progress;

    bool chooseAllData() override
    {
        rangeAsks << 1;
        return allData;
    }
    bool askConflict(int kind, const QString& richText) override
    {
        conflictKinds << kind;
        conflictTexts << richText;
        return conflictAnswers.isEmpty() || conflictAnswers.takeFirst();
    }
    bool askFirstRestore(const QString& first, const QString& last) override
    {
        restoreRanges << first + u'-' + last;
        return restoreAnswer;
    }
    void showPeriodWindow(bool backup, const QString&, const RestoreInfoList& rows,
                          std::function<bool(bool, const RestoreInfoList&)> runAction,
                          std::function<bool(bool, int, RestoreInfoList&)>) override
    {
        if (!runEveryPeriod)
            return;
        RestoreInfoList ticked = rows;
        for (RestoreInfo& row : ticked)
            row.checked = true;
        runAction(backup, ticked);
    }
    void showMessage(const QString& text) override { messages << text; }
    void showSplash(const QString&) override {}
    void closeSplash() override {}
    void setPieOption(bool) override {}
    void showProgress(int position, const QString& text) override
    {
        progress << qMakePair(position, text);
    }
    void hideProgress() override {}
    void pumpEvents() override {}
    void sendEvent(const QString& name, const QList<QPair<QString, QString>>& fields) override
    {
        events << name;
        eventFields << fields;
    }
};

// A machine's company with the stand-in data library reporting the months of
// $KV_CLOUD_STUB_MONTHS, and the runs over it.
struct RunMachine
{
    RunMachine(const KVTest::TempInstallation& installation, const QString& name,
               const CloudTest::CloudStoreFolder& store, const QDate& today)
        : company(installation, name, store)
    {
        const QString sub = company.machine->root() + QStringLiteral("sub/");
        QByteArray config = CloudTest::SchemaConfig();
        config.replace("MonthAmount=\"0\"",
                       "MonthAmount=\"0\" MakeDataDll=\"lib/ZwData.dll\" "
                       "MakeDataFun=\"StubMake\" GetDataInfoFun=\"StubMonths\"");
        EXPECT_TRUE(KVTest::writeFile(sub + QStringLiteral("CloudConfig.xml"), config));
        EXPECT_TRUE(QDir().mkpath(sub + QStringLiteral("lib")));
        EXPECT_TRUE(
            QFile::copy(QStringLiteral(KV_CLOUD_STUB), sub + QStringLiteral("lib/ZwData.so")));
        company.mgnt->setSubSysPath(QString()); // the configuration is read again below
        company.mgnt->setSubSysPath(sub);
        runs = std::make_unique<CloudRuns>(
            ui, CloudRunHost{[this](QString&) { return QList<FileVerMgnt*>{company.mgnt.get()}; },
                             [] { return CloudTest::kTaxpayerId; }, [] { return kCompanyName; },
                             [] { return true; }, [] { return true; },
                             [this] { return useDefault; }, [today] { return today; },
                             company.machine->root() + QStringLiteral("QZCloudBuffer.ini"),
                             QStringLiteral("00-11-22-33-44-55")});
    }
    QStringList vouchers()
    {
        return CloudTest::VoucherTree(*company.database, CloudTest::kTaxpayerId);
    }
    // A voucher of 202401, its modification recorded for `recordedMonth`.
    void change(int voucher, const QString& summary,
                const QString& recordedMonth = QStringLiteral("202401"))
    {
        CloudTest::AddVoucher(*company.database, voucher, CloudTest::kTaxpayerId,
                              QStringLiteral("202401"), summary);
        company.mgnt->dataMgnt().appendModifyRecord(QStringLiteral("pz"), QStringLiteral("D1"),
                                                    true, QString(), QString(), QString(),
                                                    QString(), recordedMonth, QString());
    }

    CompanyOnMachine company;
    ScriptedRunUi ui;
    bool useDefault = false;
    std::unique_ptr<CloudRuns> runs;
};

class CloudRunsTwoMachines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KV_CLOUD_STUB_MONTHS", "202401,full");
        ASSERT_TRUE(QDir().mkpath(KVRuntime::GetLogFolder())); // the portal's, made at its start
        PubDataStore::instance().clear();
        a = std::make_unique<RunMachine>(installation, QStringLiteral("machineA"), store, today);
        b = std::make_unique<RunMachine>(installation, QStringLiteral("machineB"), store, today);
        ASSERT_TRUE(CloudTest::EnableCloud(*a->company.mgnt));
    }
    void TearDown() override
    {
        PubDataStore::instance().clear();
        qunsetenv("KV_CLOUD_STUB_MONTHS");
    }

    const QDate today{2024, 2, 10};
    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    std::unique_ptr<RunMachine> a, b;
};

TEST_F(CloudRunsTwoMachines, FirstBackupThenTheOtherRestoresAtLogin)
{
    a->change(11, QStringLiteral("收到货款"));
    // A company with local data but no version record is asked for the range.
    EXPECT_TRUE(a->runs->cloudBackupDatas(true));
    EXPECT_EQ(a->ui.rangeAsks.size(), 1);
    EXPECT_TRUE(a->ui.messages.isEmpty()) << a->ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(a->runs->runPeriodsText(), QStringLiteral("202401,full"));
    EXPECT_EQ(a->runs->runSubSysText(), QStringLiteral("99"));

    // The other machine has no version record: its first login check finds the month and asks
    // before restoring it over its (empty) local month.
    EXPECT_TRUE(b->runs->checkAndRestoreCloudData());
    EXPECT_EQ(b->ui.restoreRanges, QStringList({"202401-202401"}));
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({0})); // its local month is overwritten
    EXPECT_TRUE(b->ui.messages.isEmpty()) << b->ui.messages.join(u'\n').toStdString();
    EXPECT_FALSE(b->vouchers().isEmpty());
    EXPECT_EQ(b->vouchers(), a->vouchers());

    // Saved after the transfer: unchanged until a version moves.
    const QList<FileVerMgnt*> managers{b->company.mgnt.get()};
    qint64 maxId = 0;
    CloudBuffer::ModifyInfo(managers, maxId);
    if (maxId > 0) {
        EXPECT_FALSE(b->runs->buffer().isChanged(CloudTest::kTaxpayerId, managers));
        EXPECT_TRUE(KVRuntime::WriteIniValueString(b->company.machine->root() + "QZCloudBuffer.ini",
                                                   "SH_" + CloudTest::kTaxpayerId, "VERS",
                                                   "99=0|"));
        EXPECT_TRUE(b->runs->buffer().isChanged(CloudTest::kTaxpayerId, managers));
    }
}

// The other machine's user declines to overwrite the local month at login: nothing is restored
// and the check says so.
TEST_F(CloudRunsTwoMachines, ALoginRestoreDeclinedRestoresNothing)
{
    a->change(11, QStringLiteral("收到货款"));
    ASSERT_TRUE(a->runs->cloudBackupDatas(true));
    b->ui.conflictAnswers = {false};
    EXPECT_FALSE(b->runs->checkAndRestoreCloudData());
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({0}));
    EXPECT_TRUE(b->vouchers().isEmpty());
}

TEST_F(CloudRunsTwoMachines, ConflictsAskCancelKeepsBothSidesAndContinueOverwrites)
{
    a->change(11, QStringLiteral("收到货款"));
    ASSERT_TRUE(a->runs->cloudBackupDatas(true));
    ASSERT_TRUE(b->runs->checkAndRestoreCloudData());
    b->ui.conflictKinds.clear();
    a->change(12, QStringLiteral("支付房租"));
    const qsizetype logged = cloudLog().size();
    EXPECT_EQ(a->runs->uploadModifiyData(), 1);
    // Its own lock went back without a word in the log.
    EXPECT_TRUE(cloudLog().mid(logged).filter(QStringLiteral("UnLock 返回")).isEmpty());
    b->change(13, QStringLiteral("购入设备"));

    // B's manual backup of the month the cloud has newer: asked once, cancel uploads nothing.
    RestoreInfoList rows;
    ASSERT_TRUE(b->runs->getMonthsListByYear(true, 2024, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].period, QStringLiteral("202401"));
    EXPECT_EQ(rows[0].state, 4);
    rows[0].checked = true;
    b->ui.conflictAnswers = {false};
    const QStringList localBefore = b->vouchers();
    EXPECT_FALSE(b->runs->onBackupOrRestore(true, rows));
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({1}));
    EXPECT_EQ(b->vouchers(), localBefore);
    // The question, as its window shows it, names the company as it stands.
    ASSERT_FALSE(b->ui.conflictTexts.isEmpty());
    const CloudConflictDialog question(1, b->ui.conflictTexts.last());
    const auto* content = question.findChild<QTextBrowser*>(QStringLiteral("rchContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->toPlainText().contains(u'[' + kCompanyName + u']'))
        << content->toPlainText().toStdString();
    QStringList newer, details;
    EXPECT_FALSE(a->company.mgnt->checkNewVersions({}, newer, details, nullptr, false));

    // Continue: one question for the whole run, and the cloud then holds B's month.
    b->ui.conflictAnswers = {true};
    b->ui.conflictKinds.clear();
    EXPECT_TRUE(b->runs->onBackupOrRestore(true, rows));
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({1}));
    EXPECT_TRUE(a->company.mgnt->checkNewVersions({}, newer, details, nullptr, false));
    EXPECT_EQ(a->company.mgnt->restoreDatas({}, 1, nullptr), 1);
    EXPECT_EQ(a->vouchers(), b->vouchers());
    // The service was told both answers, once: a later run without a question tells it nothing.
    const auto serviceLog = [this] { return KVTest::readLines(store.path() + "cloud.log"); };
    const QStringList told = serviceLog();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last().contains(QStringLiteral("\"CancelBackup\"")));
    EXPECT_TRUE(told.last().contains(QStringLiteral("\"Backup\"")));
    b->change(14, QStringLiteral("退货"));
    EXPECT_EQ(b->runs->uploadModifiyData(), 1);
    EXPECT_EQ(serviceLog(), told);

    // Nothing checked: the hint and no run.
    rows[0].checked = false;
    EXPECT_FALSE(b->runs->onBackupOrRestore(false, rows));
    EXPECT_EQ(b->ui.messages.last(), QStringLiteral("请选择需要恢复的数据。"));
}

TEST_F(CloudRunsTwoMachines, AFailedUploadOffersRetryAndLeavesTheOthersLock)
{
    a->change(11, QStringLiteral("收到货款"));
    ASSERT_TRUE(a->runs->cloudBackupDatas(true));
    QString message;
    ASSERT_EQ(a->company.mgnt->lock(false, message), 1) << message.toStdString();

    ASSERT_TRUE(b->runs->checkAndRestoreCloudData());
    b->ui.conflictKinds.clear();
    b->change(12, QStringLiteral("支付房租"));
    store.failNext(QStringLiteral("upload"), 3, 88880099); // every try of one file
    b->ui.conflictAnswers = {true};
    EXPECT_EQ(b->runs->uploadModifiyData(), 1);
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({2})); // the retry question, answered "retry"
    EXPECT_TRUE(b->ui.events.contains(QStringLiteral("kv_ColudException")));
    // B's unlock at the end of its upload leaves A's lock held, and says so in the log.
    EXPECT_EQ(b->company.mgnt->lock(false, message), 2);
    EXPECT_EQ(cloudLog().filter(QStringLiteral("UnLock 返回")).size(), 1);

    // Declining the retry ends the run with nothing uploaded.
    b->change(14, QStringLiteral("退货"));
    store.failNext(QStringLiteral("upload"), 3, 88880099); // every try of one file
    b->ui.conflictAnswers = {false};
    EXPECT_EQ(b->runs->uploadModifiyData(), 0);
}

// The progress of a first backup names what it is backing up: the year, the month or the basic
// data; a later backup names none.
TEST_F(CloudRunsTwoMachines, ABackupsProgressNamesThePeriodItIsBackingUp)
{
    a->change(11, QStringLiteral("收到货款"));
    auto shownStatuses = [this] {
        QStringList statuses;
        for (const auto& [position, text] : a->ui.progress) {
            QString status = text;
            while (status.endsWith(QChar(0x25C6)) || status.endsWith(QChar(0x25C7)))
                status.chop(1);
            if (!statuses.contains(status))
                statuses << status;
        }
        a->ui.progress.clear();
        return statuses;
    };
    EXPECT_TRUE(a->runs->innerBackup(true, {"2023", "202401", "FULL"}));
    EXPECT_EQ(shownStatuses(),
              QStringList({"正在备份2023年的数据，请稍候…", "正在备份2024年01月的数据，请稍候…",
                           "正在备份基础数据，请稍候…"}));
    EXPECT_TRUE(a->runs->innerBackup(false, {"202401", "full"}));
    EXPECT_EQ(shownStatuses(), QStringList({"正在进行云备份 "}));
}

// The period window's run is reported once, with its periods: a window closed without a run
// reports nothing, whatever ran before it.
TEST_F(CloudRunsTwoMachines, AManualRunIsReportedByTheWindowThatRanIt)
{
    a->change(11, QStringLiteral("收到货款"));
    auto manualReports = [this] {
        QStringList reports;
        for (qsizetype i = 0; i < a->ui.events.size(); ++i)
            if (a->ui.events[i] == QLatin1String("kv_CloudManualBRInfo"))
                for (const auto& [name, value] : a->ui.eventFields[i])
                    if (name != QLatin1String("OptTimeCost"))
                        reports << name + u'=' + value;
        a->ui.events.clear();
        a->ui.eventFields.clear();
        return reports;
    };
    a->ui.runEveryPeriod = true;
    a->runs->showCloudDataBackupOrRestore(true);
    EXPECT_EQ(manualReports(),
              QStringList({"OptType=手工备份", "Periods=202401,full", "SubSys=99"}));
    a->ui.runEveryPeriod = false;
    a->runs->showCloudDataBackupOrRestore(true);
    EXPECT_EQ(manualReports(), QStringList());
}

// The buffer that spares a login check keeps the cloud's modification id: before the cloud has
// given one there is nothing to keep and nothing counts as changed.
TEST_F(CloudRunsTwoMachines, TheBufferKeepsOnlyAModificationIdTheCloudGave)
{
    const QString file = a->company.machine->root() + QStringLiteral("QZCloudBuffer.ini");
    const QList<FileVerMgnt*> managers{a->company.mgnt.get()};
    ASSERT_EQ(a->company.mgnt->modifyFlag(), 0);
    EXPECT_TRUE(a->runs->buffer().save(CloudTest::kTaxpayerId, managers));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(a->runs->buffer().isChanged(CloudTest::kTaxpayerId, managers));

    a->change(11, QStringLiteral("收到货款"));
    ASSERT_TRUE(a->runs->cloudBackupDatas(true));
    ASSERT_GT(a->company.mgnt->modifyFlag(), 0);
    EXPECT_EQ(KVRuntime::ReadIniValueStr(file, "SH_" + CloudTest::kTaxpayerId, "MAXID"),
              QString::number(a->company.mgnt->modifyFlag()));
    EXPECT_FALSE(a->runs->buffer().isChanged(CloudTest::kTaxpayerId, managers));
}

// A local change whose record names no month shows only while restoring: the question comes then,
// and a cancel there keeps the local data and ends the login check without an error; continuing
// takes the cloud's month.
TEST_F(CloudRunsTwoMachines, AQuestionWhileRestoringAtLoginCanBeCancelled)
{
    a->change(11, QStringLiteral("收到货款"));
    ASSERT_TRUE(a->runs->cloudBackupDatas(true));
    ASSERT_TRUE(b->runs->checkAndRestoreCloudData());
    a->change(12, QStringLiteral("支付房租"));
    ASSERT_EQ(a->runs->uploadModifiyData(), 1);
    b->change(13, QStringLiteral("本机改动"), QString());
    const QStringList local = b->vouchers();
    b->ui.conflictKinds.clear();
    b->ui.conflictAnswers = {false};
    EXPECT_FALSE(b->runs->checkAndRestoreCloudData());
    EXPECT_EQ(b->ui.conflictKinds, QList<int>({0}));
    EXPECT_TRUE(b->ui.messages.isEmpty()) << b->ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(b->vouchers(), local);
    EXPECT_TRUE(cloudLog().last().endsWith(QStringLiteral("RestoreDatas异常：用户取消操作！")))
        << cloudLog().last().toStdString();

    b->ui.conflictAnswers = {true};
    EXPECT_TRUE(b->runs->checkAndRestoreCloudData());
    EXPECT_EQ(b->vouchers(), a->vouchers());
}

TEST_F(CloudRunsTwoMachines, TheRangeWindowOpensOnlyWhenItMatters)
{
    // The configuration keeps the default range: no window.
    a->useDefault = true;
    EXPECT_EQ(a->runs->chooseFirstBackupRange(true), 13);
    EXPECT_TRUE(a->ui.rangeAsks.isEmpty());
    a->useDefault = false;
    // All data: the months since 2008.
    a->ui.allData = true;
    bool first = true;
    EXPECT_EQ(a->runs->chooseBackupRange({a->company.mgnt.get()}, first), 17 * 12);
    EXPECT_TRUE(first);
    // The recent year: this month and the twelve before it.
    a->ui.allData = false;
    EXPECT_EQ(a->runs->chooseBackupRange({a->company.mgnt.get()}, first), 13);
    EXPECT_EQ(a->ui.rangeAsks.size(), 2);
    // No local data and no versions: range 13 without asking.
    qputenv("KV_CLOUD_STUB_MONTHS", "");
    a->ui.rangeAsks.clear();
    EXPECT_EQ(a->runs->chooseBackupRange({a->company.mgnt.get()}, first), 13);
    EXPECT_TRUE(a->ui.rangeAsks.isEmpty());
}

CloudRunHost InactiveHost()
{
    return CloudRunHost{[](QString&) { return QList<FileVerMgnt*>(); },
                        [] { return QString(); },
                        [] { return QString(); },
                        [] { return false; },
                        [] { return false; },
                        [] { return false; },
                        [] { return QDate(2024, 1, 1); },
                        QString(),
                        QString()};
}

TEST(CloudRunProgress, MapsOntoItsRangeWithTheAnimation)
{
    ScriptedRunUi ui;
    CloudRuns runs(ui, InactiveHost());
    runs.setProgressRange(QStringLiteral("正在备份 "), 40, 20, 0.5);
    runs.onOperationProgress(100, 50); // half of the span of 10
    runs.onOperationProgress(100, 50); // same position within 100 ms: not painted again
    runs.onOperationProgress(0, 7);    // no total: the base
    ASSERT_EQ(ui.progress.size(), 2);
    EXPECT_EQ(ui.progress[0], qMakePair(45, QStringLiteral("正在备份 ◆◇◇")));
    EXPECT_EQ(ui.progress[1], qMakePair(40, QStringLiteral("正在备份 ◆◆◇")));
}

TEST(CloudRunError, ConnectionFailuresReadAsSuchOthersAsExceptions)
{
    ScriptedRunUi ui;
    CloudRuns runs(ui, InactiveHost());
    runs.showCloudError("t", "[998]timeout");
    runs.showCloudError("t", "bad pack");
    EXPECT_TRUE(ui.messages.value(0).startsWith(QStringLiteral("无法连接云备份服务器")));
    EXPECT_EQ(ui.messages.value(1),
              QStringLiteral("云功能出现异常：请联系软件服务商。\r\nbad pack"));
    EXPECT_EQ(runs.uploadModifiyData(), 0); // not active: nothing asked
    EXPECT_TRUE(ui.conflictKinds.isEmpty());
}

} // namespace

} // namespace runs_test
