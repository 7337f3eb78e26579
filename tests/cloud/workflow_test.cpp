// The cloud workflow at login, exit and upload, over fake registry entries and a fake user:
// the remembered registration state against the answers of the cloud service and the user.
#include "KVTestSupport.h"
#include "cloud/CloudDataAccess.h"
#include "cloud/CloudSupport.h"
#include "cloud/PortalCloudWorkflow.h"
#include "runtime/KVConfig.h"

#include <gtest/gtest.h>

namespace workflow_test {

using namespace Cloud;

namespace {

// An entry whose answers the test sets; operations the workflow must not use raise.
class FakeEntry final : public IQuenzorCloudInf
{
public:
    // The defaults describe a taxpayer the service knows but whose cloud is not enabled yet.
    // registered answers isRegister, enabled answers both isCloudEnabled and QueryUserStatus, and
    // a successful UpdateUserStatus writes both back, so a test can follow a change of state
    // through later calls.
    bool active = true, registered = true, enabled = false, updateSucceeds = true;
    // Handed out only while updateSucceeds is false. The bracketed code in front matters: the
    // messages the tests expect for the user differ by it.
    QString failure = QStringLiteral("[88880099]服务暂不可用");
    // Calls in the order they came, refused ones included; tests compare them to prove what the
    // workflow did and did not ask of the service.
    QStringList updates, locks;
    int uploads = 0;
    bool heldByOther = false;

    void Initialize() override {}
    bool isRegister() override { return registered; }
    bool isCloudEnabled() override { return enabled; }
    bool SetCloudUserStatus(bool) override { return unused(); }
    // The attempt is recorded before the answer is chosen, so a refused lock still shows in locks,
    // and "lock" against "force" tells whether the workflow tried to take the data over. Success
    // empties the message.
    bool LockCloudData(bool force, QString& message) override
    {
        locks << (force ? QStringLiteral("force") : QStringLiteral("lock"));
        message = heldByOther ? QStringLiteral("目标已被其他设备[B-pc]锁定，无法锁定") : QString();
        return !heldByOther;
    }
    bool UnlockCloudData(bool, QString&) override
    {
        locks << QStringLiteral("unlock");
        return true;
    }
    // Returns the running number of uploads, 1 for the first, so a caller's result shows that the
    // value came through unchanged.
    int uploadData(const ConflictCallback&) override { return ++uploads; }
    bool CheckHaveNewData(const QStringList&, QStringList&, QStringList&) override
    {
        return unused();
    }
    int RestoreDatas(const QStringList&, const ConflictCallback&) override { return unused(); }
    bool SetConverData(const QStringList&, const QStringList&) override { return unused(); }
    bool SaveComputerName(const QString&) override { return unused(); }
    QString GetComputerName() override
    {
        unused();
        return {};
    }
    bool GetDataBusinessMonths(int, QStringList&) override { return unused(); }
    int MakeDataByBusinessMonth(const QStringList&) override { return unused(); }
    void SetOperationProgress(CloudDataMgnt::ProgressEvent) override { unused(); }
    void AppendModifyRecord(const QString&, const QString&, bool, const QString&, const QString&,
                            const QString&, const QString&, const QString&) override
    {
        unused();
    }
    void StartTransaction() override { unused(); }
    void CommitTransaction() override { unused(); }
    void RollbackTransaction() override { unused(); }
    bool GetActive() override { return active; }
    void GetAllAccountList(QStringList&) override { unused(); }
    bool GetModifiedMonths(int, QStringList&) override { return unused(); }
    bool QueryUserStatus() override { return enabled; }
    bool UpdateUserStatus(bool on, const QString& mobile, const QString& account,
                          const QString& password, QString& message) override
    {
        // A compact record such as 1|13800000000|001|typed: on or off, mobile, account, password.
        // The three texts are filled in by one arg call, so a percent sign in a password is not
        // taken for a placeholder.
        updates << QStringLiteral("%1|%2|%3|%4").arg(on ? 1 : 0).arg(mobile, account, password);
        // A refusal leaves enabled and registered as they were, so the next try meets the same
        // service state.
        if (!updateSucceeds) {
            message = failure;
            return false;
        }
        enabled = on;
        registered = true;
        return true;
    }
    int GetLocalFileInfo(const QStringList&, QStringList*) override { return unused(); }
    int DownloadDatas(const QStringList&, const ConflictCallback&) override { return unused(); }
    int UploadDatas(const QStringList&, const ConflictCallback&) override { return unused(); }
    int ObtainMobile(const QString&, QString&, QString&) override { return unused(); }
    bool GetValidCode(const QString&, QString&) override { return unused(); }
    bool GetValidCodeTo(const QString&, const QString&, QString&) override { return unused(); }
    bool ResetPwd(const QString&, const QString&, const QString&, QString&) override
    {
        return unused();
    }
    bool UpdatePwd(const QString&, const QString&, const QString&, QString&) override
    {
        return unused();
    }
    bool UpdateMobile(const QString&, const QString&, const QString&, const QString&,
                      QString&) override
    {
        return unused();
    }
    bool GetMobile(QString&) override { return unused(); }
    int UnionOtherSubSys(IQuenzorCloudInf*) override { return unused(); }
    void ClearUnionSubSys() override { unused(); }
    void* GetImplObject() override { return this; }
    bool SendCloudLog(int, const QString&) override { return unused(); }

private:
    // Raise leaves by exception, so no value is returned; the bool type lets the stubs write
    // return unused(), and the int ones convert it.
    static bool unused() { Raise(QStringLiteral("unexpected call")); }
};

class FakeEntries final : public ICloudEntries
{
public:
    FakeEntry entry;
    bool allowed = true;
    // The failure text of the entry's initialisation; empty when it succeeds.
    QString initFailure;
    // False: a failed initialisation leaves no entry, as a login refused while the entry is
    // first made does.
    bool failureKeepsEntry = true;
    // Whether firstValid hands out the entry. interfaceFor sets it and resetValid clears it; the
    // settings page tests set it by hand to start as if a login had already made the entry.
    bool valid = false;
    int interfaceRequests = 0;

    bool cloudAllowed() override { return allowed; }
    QStringList subAppCodes() override { return {QStringLiteral("99")}; }
    void resetValid() override { valid = false; }
    bool anyValid() override { return valid; }
    // A failed initialisation returns null but, with failureKeepsEntry, still leaves the entry
    // valid, so the caller can reach it through firstValid. With the failure [88880006] the
    // workflow gets null here and yet can send its UpdateUserStatus to the kept entry.
    IQuenzorCloudInf* interfaceFor(const QString&, const QString&, const QString&,
                                   QString& message) override
    {
        ++interfaceRequests;
        valid = initFailure.isEmpty() || failureKeepsEntry;
        message = initFailure;
        return initFailure.isEmpty() ? &entry : nullptr;
    }
    IQuenzorCloudInf* firstValid() override { return valid ? &entry : nullptr; }
    // Reads the failure text at the moment of the call, so a test that changes initFailure changes
    // the kind at once.
    int lastInitFailure(IQuenzorCloudInf*) override
    {
        return FileVerMgnt::GetErrorKind(initFailure);
    }
};

class FakeUser final : public ICloudWorkflowUi
{
public:
    // The one answer given at each showing; enableModes tells how often and in which mode the
    // window was asked for.
    EnableAnswer answer;
    QList<int> enableModes;

    EnableAnswer askEnable(int mode) override
    {
        enableModes << mode;
        return answer;
    }
    // The passwords typed into the validation window, one a showing; cancelled once none is
    // left. Each showing's mode.
    QStringList typedPasswords;
    QList<int> passwordModes;
    QStringList passwordHints;
    bool askPassword(const PasswordRequest& request, QString&, QString& password) override
    {
        // Mode and hint are recorded before the list is checked, so the cancelled showing counts
        // as well. One typed password therefore gives two showings when the first is refused: the
        // password, then the cancel.
        passwordModes << request.mode;
        passwordHints << request.hint;
        if (typedPasswords.isEmpty())
            return false;
        password = typedPasswords.takeFirst();
        return true;
    }
    // What the register window is filled with; cancelled when empty.
    QStringList registration;
    int registerWindows = 0;
    bool askRegister(QString& mobile, QString& account, QString& password) override
    {
        ++registerWindows;
        if (registration.isEmpty())
            return false;
        mobile = registration.value(0);
        account = registration.value(1);
        password = registration.value(2);
        return true;
    }
    // No password is ever offered from memory, so the workflow has to ask through askPassword.
    bool rememberedPassword(QString&, QString&) override { return false; }
    void saveRememberedPassword(const QString&, const QString&, bool) override {}
    void showSplash(const QString&) override {}
    void closeSplash() override {}
    QList<QColor> pieColours;
    void setPieColours(const QColor& first, const QColor& second, const QColor& third) override
    {
        pieColours = {first, second, third};
    }
};

struct Workflow
{
    // access is built over the other members and the callbacks capture this, so a Workflow has to
    // stay where it was made. The company is read through a function, which lets a test change its
    // numbers or frame code halfway and have the next call see it.
    explicit Workflow(const KVTest::TempInstallation& installation)
        : store(installation.file("AppComs/Main/UserConfig.ini")),
          access(entries, user, store, [this] { return company; })
    {
        // The two numbers must differ: a registration number equal to the taxpayer number counts
        // as none.
        company.nsrsbh = QStringLiteral("N1");
        company.djxh = QStringLiteral("D1");
        // The comma counts the call and then answers true, so the callback reports success unless
        // a test replaces it.
        access.firstBackup = [this](bool) { return ++firstBackups, true; };
        access.restoreAtLogin = [this] { return ++restores, true; };
        access.cloudDataChanged = [this] { return changed; };
        access.uploadChanged = [this] { return entries.entry.uploadData(nullptr); };
        access.sendEvent = [this](const QString& name, const EventFacts& facts) {
            events.append({name, facts});
        };
        // Fixed figures that must turn up again in the kv_CloudPerformance event: 120, 3 and
        // timings.
        access.lastRunFacts = [] { return CloudDataAccess::RunFacts{120, 3, "timings"}; };
    }
    // The events of one name, each as its facts.
    QList<EventFacts> sent(const QString& name) const
    {
        QList<EventFacts> found;
        for (const auto& [event, facts] : events)
            if (event == name)
                found.append(facts);
        return found;
    }
    int state()
    {
        // Only the state is wanted; the texts are needed as outputs. The lookup uses the taxpayer
        // number, so it asks the store for the current company's record, not access for what it
        // holds.
        QString mobile, account, password;
        return store.load(company.nsrsbh, mobile, account, password);
    }

    FakeEntries entries;
    FakeUser user;
    // Members are built in this order and destroyed in reverse: entries, user and store have to
    // stand before access, which is given them in its constructor.
    CloudRegStateStore store;
    CloudCompany company;
    CloudDataAccess access;
    int firstBackups = 0, restores = 0;
    bool changed = true;
    QList<QPair<QString, EventFacts>> events;
};

using Answer = ICloudWorkflowUi::EnableAnswer;

TEST(CloudWorkflow, LoginSettlesTheRememberedStateWithTheServer)
{
    const struct
    {
        const char* name;
        int state;          // remembered before the login
        bool notRegistered; // the service does not know the taxpayer
        bool updateOk;
        Answer::Result answer;
        // How often the window was shown, how many updates reached the service, and the state left
        // in the store. Where windows is 0 the answer is not used; the pending row, for example,
        // sends its one update without it.
        int windows, updates, stateAfter;
        bool recheck;
    } rows[] = {
        {"new user enables", 0, true, true, Answer::Ok, 1, 1, RegSettled, false},
        {"new user enables, service fails", 0, true, false, Answer::Ok, 1, 1, RegEnablePending,
         true},
        {"new user says not now", 0, true, true, Answer::NotNow, 1, 0, RegDisablePending, false},
        {"new user closes the window", 0, true, true, Answer::Closed, 1, 0, RegNeverAsked, false},
        {"pending enable retried without asking", 1, false, true, Answer::Closed, 0, 1, RegSettled,
         false},
        {"not now but registered after all", 2, false, true, Answer::Closed, 0, 0, RegSettled,
         false},
        {"settled", RegSettled, false, true, Answer::Closed, 0, 0, RegSettled, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        // State 0 saves nothing, so those rows start without a record for the taxpayer.
        if (row.state != 0)
            flow.store.save("N1", "13900000000", "001", "pw", row.state);
        // An unknown taxpayer makes interfaceFor fail with null while the entry stays valid, which
        // is how the first row can still send its one update.
        flow.entries.initFailure =
            row.notRegistered ? QStringLiteral("[88880006]用户不存在") : QString();
        flow.entries.entry.registered = !row.notRegistered;
        flow.entries.entry.updateSucceeds = row.updateOk;
        flow.user.answer.result = row.answer;
        flow.user.answer.mobile = "13800000000";
        flow.user.answer.account = "001";
        flow.user.answer.password = "typed";

        flow.access.checkCloudRegister(false);
        EXPECT_EQ(flow.user.enableModes.size(), row.windows);
        EXPECT_EQ(flow.entries.entry.updates.size(), row.updates);
        EXPECT_EQ(flow.state(), row.stateAfter);
        // Only the refused update asks for another check at exit. "Not now" from an unknown
        // taxpayer also stays pending, yet it sets no recheck.
        EXPECT_EQ(flow.access.needReCheckRegister(), row.recheck);
    }
}

// A remembered choice still pending and no entry to act on: only a taxpayer the service does
// not know yet is tried again at exit; a refused password is not.
TEST(CloudWorkflow, APendingChoiceWithoutAnEntryIsRetriedAtExitOnlyForAnUnknownTaxpayer)
{
    const struct
    {
        const char* failure;
        bool recheck;
    } rows[] = {{"[88880006]用户不存在", true}, {"[88880041]密码或用户名错误", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failure);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "13900000000", "001", "pw", RegEnablePending);
        flow.entries.initFailure = QString::fromUtf8(row.failure);
        // Leaves firstValid without an entry too, so there is nothing to send an update to and the
        // recorded choice has to survive unchanged.
        flow.entries.failureKeepsEntry = false;
        EXPECT_FALSE(flow.access.checkCloudRegister(false));
        EXPECT_EQ(flow.access.needReCheckRegister(), row.recheck);
        EXPECT_EQ(flow.state(), RegEnablePending);
        EXPECT_TRUE(flow.entries.entry.updates.isEmpty());
    }
}

// A taxpayer the service knows without an open account, asked at login, answers "not now": the
// service is told at once; when it refuses, the exit tries again.
TEST(CloudWorkflow, NotNowForAKnownTaxpayerIsToldToTheService)
{
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        // No initFailure here: interfaceFor hands out an entry, and it is the entry's isRegister
        // that says no. An unknown taxpayer would fail earlier, in interfaceFor.
        flow.entries.entry.registered = false;
        flow.entries.entry.updateSucceeds = accepted;
        flow.user.answer.result = Answer::NotNow;
        flow.access.checkCloudRegister(false);
        EXPECT_EQ(flow.user.enableModes.size(), 1);
        ASSERT_EQ(flow.entries.entry.updates.size(), 1);
        // The leading 0 is the off flag, so the update switches the cloud off instead of on.
        EXPECT_TRUE(flow.entries.entry.updates[0].startsWith(u'0'));
        EXPECT_EQ(flow.state(), accepted ? RegSettled : RegDisablePending);
        EXPECT_EQ(flow.access.needReCheckRegister(), !accepted);
        EXPECT_EQ(flow.sent(QStringLiteral("kv_ColudException")).size(), accepted ? 0 : 1);
    }
}

// A failure of the login's restore is sent as the login's, unless the file errors behind it
// were sent already.
TEST(CloudWorkflow, ALoginFailureIsSentOnceWithItsFileErrorsOrAsTheLogins)
{
    const struct
    {
        const char* name;
        // Null leaves the callback unset, which has to count the same as a report that sent
        // nothing; a true result says that the errors went out and holds the login's event back.
        std::function<bool()> reportFileErrors;
        bool loginEvent;
    } rows[] = {{"no file error report", nullptr, true},
                {"no file errors", [] { return false; }, true},
                {"file errors sent", [] { return true; }, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "", "", "", RegSettled);
        // A settled state, an enabled account and the fixture's changed data take the login as far
        // as the restore, which then raises.
        flow.entries.entry.enabled = true;
        flow.access.restoreAtLogin = []() -> bool { Raise(QStringLiteral("下载失败")); };
        flow.access.reportFileErrors = row.reportFileErrors;
        flow.access.checkCloudRegister(false);
        const QList<EventFacts> sent = flow.sent(QStringLiteral("kv_ColudException"));
        EXPECT_EQ(sent.size(), row.loginEvent ? 1 : 0);
        if (row.loginEvent && !sent.isEmpty())
            EXPECT_EQ(sent[0], EventFacts({{"OptType", "登录时"}, {"ErrMsg", "下载失败"}}));
    }
}

TEST(CloudWorkflow, AFailedEnableStaysPendingAndTheExitRetriesIt)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    // As for a taxpayer the service has never seen: the lookup fails, the entry is kept, and the
    // update is sent to it and refused.
    flow.entries.initFailure = QStringLiteral("[88880006]用户不存在");
    flow.entries.entry.registered = false;
    flow.entries.entry.updateSucceeds = false;
    flow.user.answer = {Answer::Ok, "13800000000", "001", "typed", true};
    EXPECT_FALSE(flow.access.checkCloudRegister(false));
    EXPECT_EQ(flow.state(), RegEnablePending);
    const QList<EventFacts> failures = flow.sent(QStringLiteral("kv_ColudException"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].value(0), (QPair<QString, QString>{"OptType", "首次开通失败"}));
    EXPECT_EQ(failures[0].value(1).first, QStringLiteral("ErrMsg"));
    // The typed password is kept sealed, never in the clear.
    EXPECT_FALSE(
        KVTest::readFile(installation.file("AppComs/Main/UserConfig.ini")).contains("typed"));
    // Loading opens the sealed password again: the exit's retry depends on getting back the text
    // as typed.
    QString mobile, account, password;
    EXPECT_EQ(flow.store.load("N1", mobile, account, password), RegEnablePending);
    EXPECT_EQ(password, "typed");

    // The service now accepts, though initFailure still stands. The retry must use the stored
    // credentials, since no further window may open: enableModes keeps the one showing from the
    // login.
    flow.entries.entry.updateSucceeds = true;
    flow.access.checkAndAutoEnableCloud();
    EXPECT_EQ(flow.entries.entry.updates.last(), "1|13800000000|001|typed");
    EXPECT_EQ(flow.state(), RegSettled);
    EXPECT_FALSE(flow.access.needReCheckRegister());
    EXPECT_EQ(flow.user.enableModes, QList<int>({1}));
}

TEST(CloudWorkflow, TheExitCheckAsksTheServiceAgainOnlyForANewRegistrationNumber)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    flow.store.save("N1", "", "", "", RegSettled);
    flow.access.checkCloudRegister(false);
    // The login's own lookups are the baseline. It must be above 0, or the equal count after the
    // exit check would prove nothing.
    const int asked = flow.entries.interfaceRequests;
    ASSERT_GT(asked, 0);
    flow.access.checkAndAutoEnableCloud();
    EXPECT_EQ(flow.entries.interfaceRequests, asked);
    // D1 was dealt with at login; the new number makes exactly one more lookup.
    flow.company.djxh = QStringLiteral("D2");
    flow.access.checkAndAutoEnableCloud();
    EXPECT_EQ(flow.entries.interfaceRequests, asked + 1);
}

TEST(CloudWorkflow, ALaterLoginLocksWithoutForceOnlyWhenTheDataChanged)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    flow.store.save("N1", "", "", "", RegSettled);
    flow.entries.entry.enabled = true;
    // Nothing changed: the login succeeds without taking a lock, restoring or sending a cost
    // event.
    flow.changed = false;
    EXPECT_TRUE(flow.access.checkCloudRegister(false));
    EXPECT_TRUE(flow.entries.entry.locks.isEmpty());
    EXPECT_EQ(flow.restores, 0);
    EXPECT_TRUE(flow.sent(QStringLiteral("kv_CloudPerformance")).isEmpty());

    flow.changed = true;
    // The lock is refused, yet the login goes on and restores. locks holds the single entry
    // "lock", so there was neither a forced second try nor an unlock of what was never held.
    flow.entries.entry.heldByOther = true;
    EXPECT_TRUE(flow.access.checkCloudRegister(false));
    EXPECT_EQ(flow.entries.entry.locks, QStringList({"lock"})); // never taken over
    EXPECT_EQ(flow.restores, 1);
    // The restore reports its cost, with the lock held by the other machine as a conflict.
    const QList<EventFacts> performance = flow.sent(QStringLiteral("kv_CloudPerformance"));
    ASSERT_EQ(performance.size(), 1);
    QStringList keys;
    for (const auto& fact : performance[0])
        keys << fact.first;
    // The order of the facts is part of the check, as the lines below read them by position: 1 is
    // the 120 and 2 the 3 from lastRunFacts, 3 is the lock conflict, 5 is the timings. CostTime
    // and LockErrMsg have only their names checked.
    EXPECT_EQ(keys, QStringList({"CostTime", "GetFileInfoTime", "MonthCount", "LockConflict",
                                 "LockErrMsg", "OptTimeCost"}));
    EXPECT_EQ(performance[0][1].second, "120");
    EXPECT_EQ(performance[0][2].second, "3");
    EXPECT_EQ(performance[0][3].second, "1");
    EXPECT_EQ(performance[0][5].second, "timings");
    EXPECT_EQ(flow.access.uploadModifiyData(), 1);
}

TEST(CloudWorkflow, OnlyFrameA01PaintsThePieInItsOwnColours)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    bool notRegistered = false;
    QString message;
    // A02 has to come first: the fake keeps the last colours, so after A01 the list would no
    // longer be empty.
    flow.company.frameCode = "A02";
    (void)flow.access.cloudIsActive(notRegistered, message, false, 0);
    EXPECT_TRUE(flow.user.pieColours.isEmpty());
    flow.company.frameCode = "A01";
    (void)flow.access.cloudIsActive(notRegistered, message, false, 0);
    EXPECT_EQ(flow.user.pieColours,
              (QList<QColor>{QColor(62, 119, 186), QColor(80, 154, 211), QColor(118, 194, 252)}));
}

TEST(CloudWorkflow, FrameA03AndANoDjxhCompany)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    flow.company.frameCode = "A03";
    // Enabled on purpose: frame A03 must keep out the check and the upload even then.
    flow.entries.entry.enabled = true;
    EXPECT_FALSE(flow.access.checkCloudRegister(false));
    EXPECT_EQ(flow.access.uploadModifiyData(), 0);
    EXPECT_EQ(flow.entries.entry.uploads, 0);

    // A registration number equal to the taxpayer number is none: mode 0, no first backup.
    flow.company.frameCode = "A01";
    flow.company.djxh = flow.company.nsrsbh;
    flow.entries.initFailure = QStringLiteral("[88880006]用户不存在");
    flow.entries.entry.registered = false;
    flow.entries.entry.enabled = false;
    flow.user.answer = {Answer::Ok, "13800000000", "001", "typed", false};
    flow.access.checkCloudRegister(false);
    EXPECT_EQ(flow.user.enableModes, QList<int>({0}));
    EXPECT_EQ(flow.firstBackups, 0);
}

TEST(CloudWorkflow, UploadDataToCloudUploadsOrAsksToEnable)
{
    KVTest::TempInstallation installation;
    Workflow flow(installation);
    flow.entries.entry.enabled = true;
    QString message;
    EXPECT_TRUE(flow.access.uploadDataToCloud(message));
    EXPECT_EQ(flow.entries.entry.uploads, 1);
    EXPECT_TRUE(message.startsWith(QStringLiteral("{\"SoftType \":")));

    // Not enabled and the user cancels the window: false with an empty message.
    flow.entries.entry.enabled = false;
    flow.user.answer.result = Answer::Closed;
    // message still holds the text of the upload above, so the empty result proves that it was
    // cleared.
    EXPECT_FALSE(flow.access.uploadDataToCloud(message));
    EXPECT_EQ(message, QString());

    // A failed enable is pending, not success.
    flow.entries.entry.updateSucceeds = false;
    flow.user.answer = {Answer::Ok, "13800000000", "001", "typed", false};
    EXPECT_FALSE(flow.access.uploadDataToCloud(message));
    // A failure is told by text that starts with sRetMsg=, a success by the JSON start checked
    // above, and a cancel by an empty message, so the three can be told apart.
    EXPECT_TRUE(message.startsWith(QStringLiteral("sRetMsg=开通云备份失败！")));
    EXPECT_EQ(flow.state(), RegEnablePending);

    flow.entries.allowed = false;
    EXPECT_FALSE(flow.access.uploadDataToCloud(message));
    EXPECT_EQ(message, QStringLiteral("sRetMsg=当前版本的业务系统暂不支持云功能！"));
}

} // namespace

namespace {

TEST(CloudWorkflow, TheSettingsPageEnableThatTheServiceRefusesStaysPendingNotDone)
{
    const struct
    {
        const char* name;
        // What was recorded before the page's action. With a recorded wish to enable, a service
        // failure promises to go on at the next login; with RegSettled the same failure is final.
        // A wrong password gets its own text. In each row the stored state stays as it was.
        int state;
        bool updateOk;
        QString failure;
        bool result;
        const char* message;
        int stateAfter;
    } rows[] = {
        {"enabled", RegSettled, true, "", true, "", RegSettled},
        {"service down, nothing recorded", RegSettled, false, "[88880099]服务暂不可用", false,
         "无法连接云服务器，开通失败。", RegSettled},
        {"service down, wish recorded", RegEnablePending, false, "[88880099]服务暂不可用", false,
         "暂时无法连接云服务器，开通将在下次登录时继续。", RegEnablePending},
        {"wrong password", RegEnablePending, false, "[88880041]密码或用户名错误", false,
         "用户名或密码错误！开通失败！", RegEnablePending},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "", "001", "pw", row.state);
        // Starts with an entry in place and a lookup that succeeds, so the refusal comes from
        // UpdateUserStatus with its failure text.
        flow.entries.valid = true;
        flow.entries.entry.updateSucceeds = row.updateOk;
        flow.entries.entry.failure = row.failure;
        QString message;
        // The action numbers in these tests: 0 backup, 1 restore, 2 enable, 3 disable. Then come
        // mobile, message, password and account.
        EXPECT_EQ(flow.access.onCloudSetupAction(2, "13800000000", message, "pw", "001"),
                  row.result);
        EXPECT_EQ(message, QString::fromUtf8(row.message));
        EXPECT_EQ(flow.state(), row.stateAfter);
    }
}

TEST(CloudWorkflow, TheSettingsPageEnableWithoutRegistrationNumberOpensTheRegisterWindow)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "registered" : "cancelled");
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.company.djxh.clear();
        // The record is keyed by the taxpayer number, which the company still has when its
        // registration number is empty.
        flow.store.save("N1", "", "", "", RegNeverAsked);
        if (typed)
            flow.user.registration = QStringList{"13800000000", "001", "New pw1"};
        QString message;
        EXPECT_EQ(flow.access.onCloudSetupAction(2, "", message, "", "001"), typed);
        EXPECT_EQ(flow.user.registerWindows, 1);
        EXPECT_EQ(message, typed ? QString() : QStringLiteral("取消"));
        // The wish waits for the registration number; the service is not asked yet.
        QString mobile, account, password;
        EXPECT_EQ(flow.store.load("N1", mobile, account, password),
                  typed ? RegEnablePending : RegNeverAsked);
        if (typed) {
            EXPECT_EQ(QStringList({mobile, account, password}), flow.user.registration);
        }
        EXPECT_TRUE(flow.entries.entry.updates.isEmpty());
    }
}

TEST(CloudWorkflow, AnEntryTheServiceDoesNotKnowRegistersBeforeTheAction)
{
    const struct
    {
        const char* name;
        QStringList typed;
        bool updateOk;
        bool result;
        const char* message;
        // The first update registers with the mobile typed in the window; the second is the action
        // the page asked for, with the page's own mobile 13900000000 but the password just typed.
        // A refused registration ends the action after the first one, and its raw service text
        // becomes the message.
        QStringList updates;
    } rows[] = {
        {"registered, then enabled",
         {"13800000000", "001", "New pw1"},
         true,
         true,
         "",
         {"1|13800000000|001|New pw1", "1|13900000000|001|New pw1"}},
        {"cancelled", {}, true, false, "取消", {}},
        {"refused",
         {"13800000000", "001", "New pw1"},
         false,
         false,
         "[88880099]服务暂不可用",
         {"1|13800000000|001|New pw1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "", "", "", RegSettled);
        // Older credentials that only a completed registration may replace; the last check of the
        // loop reads the account back.
        flow.access.setCloudAccount("old", "old pw");
        flow.entries.valid = true;
        flow.entries.initFailure = QStringLiteral("[88880006]用户不存在");
        flow.entries.entry.updateSucceeds = row.updateOk;
        flow.user.registration = row.typed;
        QString message;
        EXPECT_EQ(flow.access.onCloudSetupAction(2, "13900000000", message, "", "001"), row.result);
        EXPECT_EQ(message, QString::fromUtf8(row.message));
        EXPECT_EQ(flow.entries.entry.updates, row.updates);
        // A registration that did not end active leaves the credentials as they were.
        EXPECT_EQ(flow.access.cloudAccount(), row.result ? "001" : "old");
    }
}

TEST(CloudWorkflow, TheSettingsPageAsksThePasswordBeforeEnablingOrDisabling)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "cancelled");
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "", "", "", RegSettled);
        // A password is already set here, yet the one typed in the window is what has to reach the
        // service.
        flow.access.setCloudAccount("001", "old pw");
        flow.entries.valid = true;
        if (typed)
            flow.user.typedPasswords = QStringList{"typed pw"};
        QString message;
        // The page hands over the hidden account and no password.
        EXPECT_EQ(flow.access.onCloudSetupAction(2, "13800000000", message, "", "001"), typed);
        // Mode 0 is the first showing; a showing after a failed check comes with 2.
        EXPECT_EQ(flow.user.passwordModes, QList<int>({0}));
        EXPECT_EQ(message, typed ? QString() : QStringLiteral("取消"));
        EXPECT_EQ(flow.entries.entry.updates,
                  typed ? QStringList{"1|13800000000|001|typed pw"} : QStringList{});
    }
}

// A password the service could not check is asked again with the service's reason; a password
// it refused is asked again with the window's own words.
TEST(CloudWorkflow, APasswordAskedAgainShowsTheReasonUnlessThePasswordWasWrong)
{
    const struct
    {
        const char* failure;
        const char* hint;
    } rows[] = {{"[88880099]服务暂不可用", "验证失败：[88880099]服务暂不可用"},
                {"[88880041]密码或用户名错误", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failure);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.entries.initFailure = QString::fromUtf8(row.failure);
        // One password only: it fails, the window opens again, and the empty list then cancels,
        // which ends the asking.
        flow.user.typedPasswords = QStringList{"typed pw"};
        QString message;
        EXPECT_FALSE(flow.access.loginCloudWithPassword(message, true, false, false));
        EXPECT_EQ(message, QStringLiteral("取消"));
        EXPECT_EQ(flow.user.passwordModes, QList<int>({0, 2}));
        EXPECT_EQ(flow.user.passwordHints, QStringList({QString(), QString::fromUtf8(row.hint)}));
    }
}

TEST(CloudWorkflow, TheSettingsPageSendsTheFailuresOfEnableAndDisable)
{
    const struct
    {
        const char* name;
        int action;
        QString failure;
        const char* event; // empty: none sent
        const char* message;
    } rows[] = {
        {"enable, service down", 2, "[88880099]服务暂不可用", "手动开通失败",
         "无法连接云服务器，开通失败。"},
        {"enable, wrong password", 2, "[88880041]密码或用户名错误", "手动开通失败",
         "用户名或密码错误！开通失败！"},
        {"disable, service down", 3, "[88880099]服务暂不可用", "手动关闭失败",
         "无法连接云服务器，关闭失败。"},
        {"disable, wrong password", 3, "[88880041]密码或用户名错误", "",
         "用户名或密码错误！关闭失败！"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::TempInstallation installation;
        Workflow flow(installation);
        flow.store.save("N1", "", "", "", RegSettled);
        flow.entries.valid = true;
        flow.entries.entry.updateSucceeds = false;
        flow.entries.entry.failure = row.failure;
        QString message;
        EXPECT_FALSE(flow.access.onCloudSetupAction(row.action, "", message, "pw", "001"));
        EXPECT_EQ(message, QString::fromUtf8(row.message));
        const QList<EventFacts> sent = flow.sent(QStringLiteral("kv_ColudException"));
        // Only disabling with a wrong password expects no event; the same mistake while enabling
        // is sent.
        if (*row.event == 0) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        // The event carries the service's raw failure text, while message holds the sentence meant
        // for the user.
        EXPECT_EQ(sent[0],
                  EventFacts({{"OptType", QString::fromUtf8(row.event)}, {"ErrMsg", row.failure}}));
    }
}

TEST(CloudWorkflow, TheSettingsPageManualActionsOpenThePeriodWindowOrSayWhyNot)
{
    KVTest::TempInstallation installation;
    KVTest::MessageBoxRecorder boxes;
    Workflow flow(installation);
    QList<bool> windows;
    flow.access.showBackupOrRestore = [&](bool backup) { windows << backup; };
    flow.store.save("N1", "", "", "", RegSettled);
    flow.entries.valid = true;
    QString message;
    EXPECT_TRUE(flow.access.onCloudSetupAction(0, "", message, "", "001"));
    EXPECT_TRUE(flow.access.onCloudSetupAction(1, "", message, "", "001"));
    EXPECT_EQ(windows, QList<bool>({true, false}));
    EXPECT_TRUE(boxes.requests().empty());

    // A password the service refused is asked for first: cancelled, no window opens.
    flow.entries.initFailure = QStringLiteral("[88880041]密码或用户名错误");
    EXPECT_FALSE(flow.access.onCloudSetupAction(0, "", message, "", "001"));
    EXPECT_EQ(message, QStringLiteral("取消"));
    EXPECT_EQ(flow.user.passwordModes.size(), 1);
    EXPECT_EQ(windows.size(), 2);
    // Cleared so that the next refusal can only come from the company's own state.
    flow.entries.initFailure.clear();

    // No registration number and nothing settled: only the hint.
    flow.company.djxh.clear();
    flow.store.save("N1", "", "", "", RegNeverAsked);
    // Restore is refused with a message box instead of the period window, so windows stays at the
    // two entries from the start.
    EXPECT_FALSE(flow.access.onCloudSetupAction(1, "", message, "", "001"));
    EXPECT_EQ(windows.size(), 2);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text,
              QStringLiteral("当前企业还没有备份数据到云端，无数据可恢复。"));
}

// The validation window's remembered password: read back only while "Reb" says so, in any
// letter case and in the "1" that earlier versions wrote, and kept per taxpayer.
TEST(CloudRememberedPassword, ReadBackOnlyWhileRememberedPerTaxpayer)
{
    KVTest::TempInstallation installation;
    const QString file = installation.file("AppComs/Main/UserConfig.ini");
    // Two taxpayers over one file: what one saves must stay invisible to the other.
    const RememberedCloudPassword first(file, "N1"), second(file, "N2");
    QString account, password;
    EXPECT_FALSE(first.read(account, password));

    first.save("001", "secret", true);
    ASSERT_TRUE(first.read(account, password));
    EXPECT_EQ(account, QStringLiteral("001"));
    EXPECT_EQ(password, QStringLiteral("secret"));
    EXPECT_FALSE(second.read(account, password));

    first.save("001", "secret", false);
    EXPECT_FALSE(first.read(account, password));

    const struct
    {
        const char* flag;
        bool remembered;
    } flags[] = {{"True", true}, {"TRUE", true}, {"1", true},   {"False", false},
                 {"0", false},   {"", false},    {"yes", false}};
    for (const auto& row : flags) {
        SCOPED_TRACE(row.flag);
        // Writes just the flag, straight into the taxpayer's section, and leaves the other values
        // from the save above, so the result depends on the flag alone. An empty flag and an
        // unknown word such as yes count as not remembered.
        ASSERT_TRUE(KVRuntime::WriteIniValueString(file, "Act_N1", "Reb", row.flag));
        EXPECT_EQ(first.read(account, password), row.remembered);
    }
}

} // namespace

} // namespace workflow_test
