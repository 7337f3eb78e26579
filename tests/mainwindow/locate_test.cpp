// Locate requests from other programs, the company change behind them, the settings channel's
// sub-application, and ending the suite's browser processes (real processes).
#include "KVTestSupport.h"
#include "mainwindow/f_DevicePanel.h"
#include "mainwindow/f_LocateRequests.h"
#include "platform/f_ProcessUtils.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVStartedBrowsers.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Records what the request did.
struct Recorder
{
    // Filled by the hooks in the order they fire. The tests compare the whole list, so a step that
    // is missing, extra or out of order fails them.
    QStringList calls;
    // The company a request is measured against: an id equal to it needs no change, another id
    // listed in known is changed to, and an id outside known goes through addCompany first.
    QString current = QStringLiteral("91330100A");
    QStringList known{QStringLiteral("91330100A"), QStringLiteral("91330100B")};
    bool canUse = true;
    bool addSucceeds = false;
    QString addResult = QStringLiteral("添加企业失败");

    // The lambdas capture this, so the recorder has to outlive the TLocateRequests built from it
    // and must stay at its address. The tests declare the recorder first, which makes it the last
    // of the two to be destroyed.
    TLocateHooks hooks()
    {
        TLocateHooks h;
        h.currentCompanyTaxId = [this] { return current; };
        h.companyKnown = [this](const QString& id) { return known.contains(id); };
        h.storeCmdLineParams = [this](const QString&) { calls << QStringLiteral("store"); };
        h.showSplash = [this](const QString& text) { calls << "splash " + text; };
        h.closeSplash = [this] { calls << QStringLiteral("closeSplash"); };
        // The text goes back through the reference and the return value says whether it worked. On
        // false the caller is expected to pass that text on to showInfo, as the row with QYSBH=999
        // checks.
        h.addCompany = [this](QString& result) {
            result = addResult;
            return addSucceeds;
        };
        h.closeOtherTabs = [this] { calls << QStringLiteral("closeTabs"); };
        // Keeps the full parameter string, because the table checks how the original request is
        // packed into it.
        h.changeCompany = [this](const QString& params) {
            calls << "change " + params;
            return true;
        };
        h.showInfo = [this](const QString& text) { calls << "info " + text; };
        return h;
    }
    TFunctionOpener opener()
    {
        TFunctionOpener o;
        o.executeFuncPoint = [this](const QString& app, const QString& func, QString&) {
            calls << QStringLiteral("run %1 %2").arg(app, func);
            return 0;
        };
        o.runByMenuPath = [this](const QString& app, const QString& func, QString&,
                                 const QString& path) {
            calls << QStringLiteral("path %1 %2 %3").arg(app, func, path);
            return 0;
        };
        o.canUseFunction = [this](const QString&, const QString&) { return canUse; };
        o.storeMenuParams = [this](const QString& app, const QString&) {
            calls << "menuParams " + app;
        };
        return o;
    }
};

TEST(LocateRequests, ARequestDuringAModalDialogRunsAfterItClosesKeepingTheInput)
{
    Recorder record;
    TLocateRequests locate(record.hooks(), record.opener());
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    bool dialogOpenWhenAsked = false;
    // A zero timer set before exec() fires inside the dialog's own event loop, so the request
    // arrives while the dialog is really modal. With the dialog as context object the callback
    // cannot run after it is gone.
    QTimer::singleShot(0, &dialog, [&] {
        edit->setText(QStringLiteral("operator's input"));
        locate.LocateOperatorAction(QStringLiteral("Appcode=10001;funcode=10001-01-01;"));
        dialogOpenWhenAsked = dialog.isVisible();
        EXPECT_TRUE(record.calls.isEmpty()) << "nothing runs while the dialog is open";
        EXPECT_EQ(locate.PendingCount(), 1);
        // Closing is left to a further turn of the event loop: the request has returned and stays
        // queued while the dialog's loop is still running.
        QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "the dialog is not cancelled";
    EXPECT_TRUE(dialogOpenWhenAsked);
    EXPECT_EQ(edit->text(), QStringLiteral("operator's input"));
    // The queued request needs the event loop to run again after exec() has returned, so the test
    // waits for the first call instead of expecting it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !record.calls.isEmpty(); }));
    EXPECT_EQ(record.calls, (QStringList{"closeTabs", "run 10001 10001-01-01"}));
    EXPECT_EQ(locate.PendingCount(), 0);
}

// Each row is one request string with the exact calls it must cause. The flags at the end of a row
// change what the hooks answer; left out, the function is allowed and adding a company fails.
TEST(LocateRequests, DecisionTable)
{
    struct Row
    {
        const char* params;
        QStringList expected;
        bool canUse = true;
        bool addSucceeds = false;
    };
    // In the rows with a company change the request travels inside inParam, with "=" written as
    // "&eq%" and ";" as "&lim%". So "QYSBH=91330100B;funccode=F1;" becomes
    // "QYSBH&eq%91330100B&lim%funccode&eq%F1&lim%", and its own separators cannot be mistaken for
    // those of the outer string.
    const Row rows[] = {
        // The current company: no change, the function opens.
        {"QYSBH=91330100A;Appcode=10001;funcode=10001-01-01;",
         {"closeTabs", "run 10001 10001-01-01"}},
        // Another known company: changed, the request rides along.
        {"QYSBH=91330100B;funccode=F1;",
         {"closeTabs",
          "change pamQysbh=91330100B;inParam=QYSBH&eq%91330100B&lim%funccode&eq%F1&lim%"}},
        // An unknown company that cannot be added: its text, nothing else.
        {"QYSBH=999;funccode=F1;",
         {"store", "splash 正在添加企业，请稍候。", "closeSplash", "info 添加企业失败"}},
        // "funccode" stands in for an empty "funcode".
        {"Appcode=A;funcode=;funccode=F2;", {"closeTabs", "run A F2"}},
        // "lookForPath" other than "1" with a menu path opens nothing.
        {"Appcode=A;funccode=F2;lookForPath=0;menuPath=a|b;", {"closeTabs"}},
        {"Appcode=A;funccode=F2;lookForPath=1;menuPath=a|b;",
         {"closeTabs", "menuParams A", "path A F2 a|b"}},
        {"Appcode=A;lookForPath=1;menuPath=top;",
         {"closeTabs", "menuParams A", "closeTabs", "path A  top"}},
        // No right to the function: refused on every branch, the open pages left alone.
        {"Appcode=A;funccode=F3;", {"info 您没有该功能点[F3]的使用权限."}, false},
        {"Appcode=A;funccode=F3;lookForPath=1;menuPath=a|b;",
         {"info 您没有该功能点[F3]的使用权限."},
         false},
        {"QYSBH=91330100A;Appcode=A;funccode=F3;", {"info 您没有该功能点[F3]的使用权限."}, false},
        // Another company's rights are checked once changed to it.
        {"QYSBH=91330100B;funccode=F3;",
         {"closeTabs",
          "change pamQysbh=91330100B;inParam=QYSBH&eq%91330100B&lim%funccode&eq%F3&lim%"},
         false},
        {"QYSBH=;", {"closeTabs"}},
    };
    for (const Row& row : rows) {
        // A fresh recorder for every row, or the calls of the rows before would still be in the
        // list.
        Recorder record;
        record.canUse = row.canUse;
        record.addSucceeds = row.addSucceeds;
        TLocateRequests locate(record.hooks(), record.opener());
        locate.LocateOperatorAction(QLatin1String(row.params));
        EXPECT_EQ(record.calls, row.expected) << row.params;
    }
}

TEST(LocateRequests, CompanyChangeBusyNotifyAndFailure)
{
    QStringList calls;
    bool busy = false;
    TCompanyChangeHooks hooks;
    // Answers from the flag without setting it, so one call does not block the next; the test
    // raises busy itself to play a change already under way.
    hooks.tryEnterBusy = [&] { return !busy; };
    hooks.leaveBusy = [&] { calls << QStringLiteral("leave"); };
    hooks.currentCompanyTaxId = [] { return QStringLiteral("A"); };
    hooks.notifyOtherProcessEnabled = [] { return true; };
    hooks.notifyOtherProcess = [&] { calls << QStringLiteral("notify"); };
    // The parameters come by reference and the hook adds to them. The 1234 written here must turn
    // up again as the argument of gatherSwitch, which proves that AppChangeCompany reads the
    // string after the change and not before.
    hooks.reLoginOrChangeCompany = [&](QString& params) {
        params += QStringLiteral("LogOutSystemTime=1234;");
        calls << QStringLiteral("change");
        return true;
    };
    hooks.closeBrowserPages = [&] { calls << QStringLiteral("pages"); };
    hooks.tellMessageCentre = [&] { calls << QStringLiteral("centre"); };
    hooks.syncCompanyToCommon = [&] { calls << QStringLiteral("sync"); };
    hooks.gatherSwitch = [&](int ms) { calls << QStringLiteral("gather %1").arg(ms); };

    EXPECT_TRUE(AppChangeCompany(hooks, QStringLiteral("pamQysbh=A;")));
    EXPECT_EQ(calls, (QStringList{"notify", "leave"})) << "the same company stays";
    calls.clear();
    EXPECT_TRUE(AppChangeCompany(hooks, QStringLiteral("pamQysbh=B;")));
    // The order matters: other processes, browser pages and the message centre hear of the change
    // once it has succeeded, and gathering starts after the busy state has been left.
    EXPECT_EQ(calls,
              (QStringList{"change", "notify", "pages", "centre", "sync", "leave", "gather 1234"}));
    calls.clear();
    busy = true;
    EXPECT_FALSE(AppChangeCompany(hooks, QStringLiteral("pamQysbh=B;")));
    EXPECT_TRUE(calls.isEmpty()) << "refused at once, nothing to leave";
    busy = false;
    // The exception must not reach the caller: AppChangeCompany turns it into false, and none of
    // the later steps runs.
    hooks.reLoginOrChangeCompany = [](QString&) -> bool { throw std::runtime_error("db"); };
    EXPECT_FALSE(AppChangeCompany(hooks, QStringLiteral("pamQysbh=B;")));
    EXPECT_EQ(calls, (QStringList{"leave"})) << "the busy state is left also after a failure";
}

// The cases give this precedence: a filled fourth argument wins even over the first, then comes
// the first, then the second unless it is empty or the base itself, then the third, and at last
// the base. For example ("", "01", "30001", "") gives 30001, since 01 is the base.
TEST(SettingsChannel, SubApplicationRule)
{
    const QString base = QStringLiteral("01");
    EXPECT_EQ(SettingsSubApp("10001", "20001", "", "", base), QStringLiteral("10001"));
    EXPECT_EQ(SettingsSubApp("", "20001", "", "", base), QStringLiteral("20001"));
    EXPECT_EQ(SettingsSubApp("", "01", "30001", "", base), QStringLiteral("30001"))
        << "the base app gives way to the last settings run";
    EXPECT_EQ(SettingsSubApp("", "01", "", "", base), base);
    EXPECT_EQ(SettingsSubApp("", "", "", "", base), base);
    EXPECT_EQ(SettingsSubApp("10001", "", "", "40001", base), QStringLiteral("40001"));
}

TEST(BrowserProcesses, OnlyTheClassRoomOfThisFrameAndOurOwnChildrenEnd)
{
    KVTest::TempInstallation install;
    const QString folder = install.file(QStringLiteral("CefLib/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString image = folder + QStringLiteral("ZIVuredov");
    // The copy has a path of its own in the temporary installation, so looking up processes by
    // image path finds what this test started and no other tail on the machine.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/tail"), image));
    // The first folder does not exist, so the path has to come from CefLib under the root given
    // second.
    EXPECT_EQ(BrowserImagePath(install.file(QStringLiteral("nowhere/")), install.root()), image);

    // tail -F waits for its (missing) file: a long-running process with our command line.
    const auto detached = [&](const QString& line) {
        // EXPECT and not ASSERT: the fatal form returns without a value, which a lambda returning
        // the process id does not allow.
        qint64 pid = 0;
        EXPECT_TRUE(QProcess::startDetached(image, {QStringLiteral("-F"), line}, folder, &pid));
        return pid;
    };
    const QString mutex =
        QStringLiteral("QuenzorClassRoomMutex=B20E8C57-4467-1F5E-AF9E-D66357F44CB3_");
    const qint64 classRoom = detached(QStringLiteral("group=QuenzorClassRoom;framecode=A01"));
    const qint64 kept = detached(QStringLiteral("group=QuenzorClassRoom;framecode=A01;") + mutex);
    const qint64 otherFrame = detached(QStringLiteral("group=QuenzorClassRoom;framecode=A02"));
    QProcess child;
    child.start(image, {QStringLiteral("-F"), QStringLiteral("page")});
    ASSERT_TRUE(child.waitForStarted());
    // Signal 0 delivers nothing; kill() merely reports whether the process exists.
    const auto alive = [](qint64 pid) { return ::kill(pid_t(pid), 0) == 0; };
    // Four are the three detached processes and the child. Waiting for the full number keeps the
    // kill below from missing one that is slow to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).size() == 4; }));

    // Two end here: the class room of frame A01 without the mutex text, and the child. The child
    // names no group at all and ends because this process started it.
    EXPECT_EQ(KillBrowserProcesses(image, QStringLiteral("A01"), true), 2);
    EXPECT_TRUE(child.waitForFinished(5000)) << "our own child ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).size() == 2; }));
    EXPECT_TRUE(alive(kept)) << "the class room the exclusion names stays";
    EXPECT_TRUE(alive(otherFrame)) << "another frame's class room stays";
    EXPECT_FALSE(FindProcessesByImagePath(image).contains(classRoom));
    // Detached processes outlive the test, so the two survivors are ended by hand; the next part
    // also counts processes of the same image and has to start from none.
    for (const qint64 pid : {kept, otherFrame})
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).isEmpty(); }));

    // A browser started detached is no child of ours: it ends because it was remembered, once.
    const qint64 started = detached(QStringLiteral("page"));
    KVRuntime::NoteStartedBrowser(started);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).size() == 1; }));
    EXPECT_EQ(KillBrowserProcesses(image, QStringLiteral("A01"), true), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).isEmpty(); }));
    EXPECT_EQ(KillBrowserProcesses(image, QStringLiteral("A01"), true), 0);

    // When the portal closes, "CloseOnlineHelp" ends the class room the exclusion names too.
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    const qint64 named = detached(QStringLiteral("group=QuenzorClassRoom;framecode=A01;") + mutex);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).size() == 1; }));
    EXPECT_EQ(KillSuiteBrowserProcesses(), 0);
    EXPECT_TRUE(alive(named));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
        QStringLiteral("CloseOnlineHelp"), QStringLiteral("1")));
    EXPECT_EQ(KillSuiteBrowserProcesses(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FindProcessesByImagePath(image).isEmpty(); }));
    KVRuntime::SetFrameAppCode(QString());
}

TEST(DevicePulledOut, TheDatabasesCloseBeforeTheProcessEnds)
{
    // Has to exist before the call, so that the message is recorded instead of waiting for
    // somebody to close it.
    KVTest::MessageBoxRecorder boxes;
    QStringList steps;
    int code = 0;
    // Ending the browsers and ending the process are both passed in. The test can thus read the
    // exit code, here -1, without being ended itself.
    EndAfterDevicePulledOut(
        QString(), [&] { steps << QStringLiteral("browsers"); },
        [&](int exitCode) { code = exitCode; });
    EXPECT_EQ(steps, QStringList{QStringLiteral("browsers")});
    EXPECT_EQ(code, -1);
    // Fatal on purpose: the next line indexes the first request and must not run on an empty list.
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("您的岚芯匣已被拔出，程序即将关闭！"));
}

} // namespace
