// The portable device on the main window, against the device library stand-in (its calls are
// read back from WNBCalls.log): the pull-out, the pulled-out watch, the data tool and the device
// panel's tour; then the web pages modules ask for by id and the left menu's selection by
// function code.
#include "../company/device_standin.h"
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_DevicePanel.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_LocateRequests.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_WebPageRequests.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomForm.h"
#include "uikit/f_MenuBar.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The installation with the stand-in as the process's device library.
struct DevicePanelInstall
{
    // Members are built in declaration order: the temporary root first, then the library copied
    // under it, and the device last, so the library file is already in place when the interface is
    // created with that root. Destruction runs backwards, which ends the device before its folder
    // is removed.
    KVTest::TempInstallation install;
    DeviceTest::Drives drives;
    QString folder = install.file(QStringLiteral("Wanderbook/"));
    // A member initializer cannot hold an ASSERT, so the result is kept and each test using this
    // struct asserts it before anything else.
    bool placed = DeviceTest::placeLibrary(folder, QStringLiteral("WNBAppSafeguard.so"));
    DeviceTest::ProcessDevice device{std::make_unique<TWNBExtInterface>(
        TWNBLibraryPlaces{QString(), install.root()}, drives.provider(), nullptr)};

    // Reads the log again on each call, so a later call sees newer lines. The pattern ends in a
    // space, which keeps an entry from matching a longer name that starts the same way. The name
    // goes in unescaped and must be free of pattern characters.
    QStringList calls(const char* entry) const
    {
        return KVTest::readLines(folder + QStringLiteral("WNBCalls.log"))
            .filter(QRegularExpression(QStringLiteral("^%1 ").arg(QLatin1String(entry))));
    }
};

bool writeDevicePanelSetting(const QString& file, const char* section, const char* key,
                             const QString& value)
{
    return KVRuntime::WriteIniValueString(file, QLatin1String(section), QLatin1String(key), value);
}

// The panel obtains its tour from the factory, so a test has no tour object to look at. The calls
// go to a list owned by the test instead, held by reference, and that list must outlive each tour.
class DeviceTourRecorder final : public IFunctionNavInterface
{
public:
    explicit DeviceTourRecorder(QStringList& calls) : m_calls(calls) {}
    bool IsRunning() override { return false; }
    void SetTarget(QWidget*) override { m_calls << QStringLiteral("target"); }
    bool parseConfig(const QString& folder, const QString& file) override
    {
        // Folder and file are joined without a separator, so the recorded text also shows whether
        // the folder arrives with its trailing slash.
        m_calls << QStringLiteral("parse ") + folder + file;
        return true;
    }
    void StartOn(QWidget*) override { m_calls << QStringLiteral("start"); }
    void SetOnCheckParams(std::function<bool(const QString&)>) override {}

private:
    QStringList& m_calls;
};

} // namespace

// Each case asks twice with the same panel, first refused and then confirmed, so anything in steps
// comes from the confirmed run.
TEST(DevicePanel, PullOutBacksUpWhereDataLivesOnTheDeviceThenEndsBrowsersFirst)
{
    DevicePanelInstall device;
    ASSERT_TRUE(device.placed);
    ASSERT_TRUE(writeDevicePanelSetting(KVRuntime::GetSysConfigFile(), "SysCofig", "ShowQdkPanel",
                                        QStringLiteral("1")));
    struct Case
    {
        const char* frame;
        bool device5;
        bool backup;
        bool backupWorks;
    };
    // A02 and A03 back up although the device is not a fifth-generation one; A01 backs up only
    // when it is. The last case expects no backup, so its backupWorks value plays no part.
    for (const Case& c : {Case{"A02", false, true, false}, Case{"A03", false, true, true},
                          Case{"A01", true, true, false}, Case{"A01", false, false, false}}) {
        SCOPED_TRACE(std::string(c.frame) + (c.device5 ? " on a fifth-generation device" : ""));
        QStringList steps;
        TDeviceFacts facts;
        facts.frameCode = [&] { return QString::fromLatin1(c.frame); };
        facts.runsOnDevice5 = [&] { return c.device5; };
        facts.backupData = [&](const QString& params) {
            steps << QStringLiteral("backup ") + params;
            return c.backupWorks; // a failed backup does not keep the device in
        };
        facts.killBrowsers = [&] {
            // Logging how many pull-outs the library has seen so far pins the order across two
            // separate logs. If the device were pulled out first, the number would be one higher
            // than before.
            steps << QStringLiteral("browsers, pulled out before: %1")
                         .arg(device.calls("WNBPullOut").size());
            return 0;
        };
        QWidget window;
        TDevicePanel panel(window, nullptr, facts);
        // The cases share one installation and one call log, so counts are compared with this
        // starting value. In the third case, for instance, it is 2 and must end at 3.
        const qsizetype before = device.calls("WNBPullOut").size();
        {
            // The block ends the refusing recorder before the one that answers Yes is created, so
            // the two do not overlap.
            KVTest::MessageBoxRecorder refuse(KVMessageBox::No);
            panel.PullOut();
            EXPECT_EQ(refuse.requests().at(0).text, QStringLiteral("您确定要拔出U盘吗？"));
        }
        EXPECT_TRUE(steps.isEmpty()) << "a refusal keeps everything";
        // Counts matching lines in the whole debug log, which may already hold lines from earlier
        // cases; the difference of two calls gives what one pull-out added.
        const auto failedBackups = [] {
            return KVTest::readLines(KVRuntime::DebugLogFile())
                .filter(QStringLiteral("拔出U盘: data backup failed"))
                .size();
        };
        const qsizetype failedBefore = failedBackups();
        KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
        panel.PullOut();
        // The first and third cases add one line because their backup fails. The second succeeds
        // and the fourth makes no backup, so both add none.
        EXPECT_EQ(failedBackups() - failedBefore, c.backup && !c.backupWorks ? 1 : 0);
        // The backup, when due, has to come before the browsers are ended, and the browser step
        // must still see the old pull-out count.
        QStringList expected;
        if (c.backup)
            expected << QStringLiteral("backup NeedWait=1;ShowBackUpProgress=True");
        expected << QStringLiteral("browsers, pulled out before: %1").arg(before);
        EXPECT_EQ(steps.join(u'|').toStdString(), expected.join(u'|').toStdString());
        const QStringList pulled = device.calls("WNBPullOut");
        // Exactly one pull-out follows, even after a failed backup. This is an ASSERT because
        // last() below needs a list that is not empty.
        ASSERT_EQ(pulled.size(), before + 1);
        EXPECT_EQ(pulled.last(), QStringLiteral("WNBPullOut ProcessName=") +
                                     QCoreApplication::applicationFilePath() + u';');
    }
}

TEST(DevicePanel, TheWatchIsRegisteredOnceAndAPullOutEndsTheProcessFromAnyThread)
{
    DevicePanelInstall device;
    ASSERT_TRUE(device.placed);
    // The lambda below captures this by reference, so changing it later moves the same panel from
    // off the device to on it.
    bool onDevice = false;
    QStringList steps;
    TDeviceFacts facts;
    facts.runsOnDevice = [&] { return onDevice; };
    facts.killBrowsers = [&] {
        steps << QStringLiteral("browsers");
        return 1;
    };
    facts.endProcess = [&](int code) {
        // The pull-out is reported from a worker further down, so this proves that the end of the
        // process is handed over to the application's main thread.
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        steps << QStringLiteral("end %1").arg(code);
    };
    QWidget window;
    TDevicePanel panel(window, nullptr, facts);
    EXPECT_FALSE(panel.StartQdkMonitor()) << "not on the device";
    const QString out = KVRuntime::GetAppPath() + QStringLiteral("KVOut.ini");
    // A show off the device must not use up the registration, because the show further down still
    // has to make it. Hiding in between turns that next show() into a real change of visibility.
    window.show();
    window.hide();
    EXPECT_FALSE(QFile::exists(out)) << "off the device nothing is written";
    onDevice = true;
    window.show(); // the window's first show registers the watch
    EXPECT_EQ(device.calls("WNBUDiskMonit").size(), 1);
    // The device's tools learn that the portal runs.
    EXPECT_EQ(KVRuntime::ReadIniValueStr(out, QStringLiteral("Info"), QStringLiteral("KVExit")),
              QStringLiteral("0"));
    // False is also the answer off the device, so the unchanged call count below is what shows
    // that no second watch was registered.
    EXPECT_FALSE(panel.StartQdkMonitor()) << "once per process";
    EXPECT_EQ(device.calls("WNBUDiskMonit").size(), 1);

    KVTest::MessageBoxRecorder boxes;
    // The callback is static and gets only the text, so it has to find the living panel by itself.
    // The checks follow directly, which requires the message, the browsers and the end to be
    // finished when the worker run returns.
    KVTest::runOnWorker([] { TDevicePanel::DevicePulledOut("设备已拔出"); });
    // Browsers go first, then the process ends with -1, unlike the 0 of a normal close.
    EXPECT_EQ(steps, (QStringList{"browsers", "end -1"}));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("设备已拔出"));
}

TEST(DevicePanel, TheDataToolGetsTheManagerParametersAndTheToolPath)
{
    DevicePanelInstall device;
    ASSERT_TRUE(device.placed);
    QWidget window;
    TDevicePanel panel(window, nullptr);
    panel.ShowQdkDataTool();
    const QStringList shown = device.calls("WNBControlShow");
    ASSERT_EQ(shown.size(), 1);
    // Cuts the entry name and its space, leaving the plain parameter string that
    // GetFuncParamsValue can search.
    const QString params = shown[0].mid(QStringLiteral("WNBControlShow ").size());
    // Only the beginning of the path is pinned, so whatever follows KVDataMgrTools may change
    // without breaking this test.
    EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("DefendToolPath"))
                    .startsWith(device.install.root() + QStringLiteral("KVDataMgrTools")));
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("IsOneDb")), QStringLiteral("True"));
}

TEST(DevicePanel, TheTourRunsOnlyForTheMainFrameOfADeviceBuildWithThePanelOn)
{
    KVTest::TempInstallation install;
    QStringList calls;
    // The factory is process-wide and captures the local list by reference, so it must be cleared
    // before this test returns.
    SetFunNavigationFactory([&] { return std::make_unique<DeviceTourRecorder>(calls); });
    struct Case
    {
        const char* marker;
        const char* panelSwitch; // nullptr: not configured (on by default)
        const char* frame;
        bool starts;
    };
    // The first case meets each condition, with the marker in lower case to show that case is
    // ignored. Each of the others breaks just one: the switch, the frame code, then the marker.
    for (const Case& c :
         {Case{"qdk-exec-dev", nullptr, "A01", true}, Case{"QDK-EXEC-DEV", "0", "A01", false},
          Case{"QDK-EXEC-DEV", nullptr, "A02", false}, Case{"OTHER", "1", "A01", false}}) {
        SCOPED_TRACE(std::string(c.marker) + ' ' + c.frame);
        ASSERT_TRUE(writeDevicePanelSetting(KVRuntime::GetKVStaticFile(), "StaticInfo",
                                            "EXECDEVICETYPE", QString::fromLatin1(c.marker)));
        // A null switch is written as 1. The cases share one installation, so this also replaces
        // the 0 left behind by the second case.
        ASSERT_TRUE(writeDevicePanelSetting(
            KVRuntime::GetSysConfigFile(), "SysCofig", "ShowQdkPanel",
            c.panelSwitch ? QString::fromLatin1(c.panelSwitch) : QStringLiteral("1")));
        calls.clear();
        QWidget window;
        TDeviceFacts facts;
        facts.frameCode = [&] { return QString::fromLatin1(c.frame); };
        TDevicePanel panel(window, nullptr, facts);
        panel.ShowDevicePanel();
        // The target is set twice before the guide is parsed, and the start comes last. When a
        // condition fails the tour must not be touched at all, so even a lone target call would
        // fail the case.
        if (c.starts)
            EXPECT_EQ(calls,
                      (QStringList{"target", "target",
                                   "parse " + install.root() + "Guide/QDKMainGuid.xml", "start"}));
        else
            EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
    }
    SetFunNavigationFactory({});
}

TEST(DevicePanel, TheMainWindowShowsThePanelAfterTheLoginAndHostsThePullOutLink)
{
    KVTest::TempInstallation install;
    // No TDeviceFacts are passed in this test, so the marker and frame code have to be in the
    // configuration and runtime before the window is asked for the panel.
    ASSERT_TRUE(writeDevicePanelSetting(KVRuntime::GetKVStaticFile(), "StaticInfo",
                                        "EXECDEVICETYPE", QLatin1String(QdkExecDeviceMarker)));
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    QStringList calls;
    SetFunNavigationFactory([&] { return std::make_unique<DeviceTourRecorder>(calls); });
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameServices services;
    TMainFrameAtWork atWork(frame, services);
    // The command travels as a message to the commands' handle, the way the running portal would
    // get it, and is handled before the call returns.
    KVWin::sendMessage(atWork.Commands().Handle(), MainFrameCmd::ShowDevicePanel, 0, 0);
    EXPECT_TRUE(calls.contains(QStringLiteral("start")));
    ASSERT_TRUE(atWork.Periphery().Device().lblPopQdk());
    EXPECT_EQ(atWork.Periphery().Device().lblPopQdk()->text(), QStringLiteral("拔出U盘"));
    SetFunNavigationFactory({});
}

TEST(WebPageRequests, ARequestIsShownOnceByItsIdWhereItsOptionsAsk)
{
    struct Shown
    {
        QString url;
        bool panel = false;
    };
    QList<Shown> shown;
    const TWebPageShow show = [&](const TWebPageRequest& page, bool inPanel) {
        shown.append({page.url, inPanel});
        return true;
    };
    struct Case
    {
        const char* options;
        bool panel;
    };
    // The panel is chosen by an entry of the semicolon list whose value is 1 and whose name is
    // absent or empty. In "a=2;1;" the second entry does it; "a=1" has a name and "11" is another
    // value, so both stay with the form.
    for (const Case& c : {Case{"1", true}, Case{"a=2;1;", true}, Case{"=1", true},
                          Case{"a=1", false}, Case{"", false}, Case{"11", false}}) {
        SCOPED_TRACE(c.options);
        shown.clear();
        const QString id = PostWebPageRequest(
            {QStringLiteral("https://example.invalid/p"), {}, {}, QString::fromLatin1(c.options)});
        EXPECT_TRUE(ShowWebPageRequest(id, show));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].panel, c.panel);
        EXPECT_FALSE(ShowWebPageRequest(id, show)) << "taken once";
    }
    shown.clear();
    // A number that was not handed out here, a negative one, plain text and an empty id are all
    // refused without calling show.
    for (const char* forged : {"140737488355328", "-1", "abc", ""})
        EXPECT_FALSE(ShowWebPageRequest(QString::fromLatin1(forged), show));
    EXPECT_TRUE(shown.isEmpty());
}

TEST(LeftMenu, SelectsTheFirstVisibleFunctionItemDepthFirst)
{
    f_MenuBar::TMenuBar bar;
    // The items keep only raw pointers to these models. Holding them by unique_ptr keeps each
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<TExecPropModel>> models;
    // A mode below 0 makes an item without a model, which serves as a plain group.
    const auto add = [&](f_MenuBar::TQzMenus* level, const QString& title, int mode,
                         const QString& funcCode) {
        f_MenuBar::TQzMenuItem* item = level->Add();
        item->SetTitle(title);
        if (mode >= 0) {
            models.push_back(std::make_unique<TExecPropModel>());
            models.back()->SetExecMode(TKVByte(mode));
            models.back()->SetParams(QStringLiteral("funccode=%1;").arg(funcCode));
            item->Data = models.back().get();
        }
        return item;
    };
    f_MenuBar::TQzMenus* top = bar.Menus();
    f_MenuBar::TQzMenuItem* hidden = add(top, QStringLiteral("hidden"), -1, QString());
    add(hidden->SubMenus(), QStringLiteral("under hidden"), 1, QStringLiteral("F1"));
    // The child below has the right mode and code and comes first in the tree, so skipping it
    // proves that a hidden item also hides its children from the search.
    hidden->SetVisible(false);
    // The code matches but the mode is 2, so the search has to pass over it; the items it may
    // select have mode 1.
    add(top, QStringLiteral("other mode"), 2, QStringLiteral("F1"));
    f_MenuBar::TQzMenuItem* group = add(top, QStringLiteral("group"), -1, QString());
    // Stored as f1 and searched as F1, so codes must compare without case.
    f_MenuBar::TQzMenuItem* wanted =
        add(group->SubMenus(), QStringLiteral("wanted"), 1, QStringLiteral("f1"));
    // This also matches and sits on the top level. A search level by level would find it before
    // the nested item; depth first reaches the nested one earlier.
    add(top, QStringLiteral("later"), 1, QStringLiteral("F1"));

    EXPECT_EQ(SelectLeftMenuByFuncCode(&bar, QStringLiteral("F1")), wanted);
    EXPECT_TRUE(wanted->Selected());
    EXPECT_EQ(SelectLeftMenuByFuncCode(&bar, QStringLiteral("F9")), nullptr);
    EXPECT_EQ(SelectLeftMenuByFuncCode(nullptr, QStringLiteral("F1")), nullptr);
}

namespace {

class WindowUsageRecorder final : public KVRuntime::IKVEnvUpdate
{
public:
    void Init(const QString&) override { calls << QStringLiteral("Init"); }
    // Finish, SendRecord and SetProxy leave no trace in the list, so the exact counts in the test
    // cover only the start, end and Init calls.
    void Finish() override {}
    void AppStart(const QString&, const QString& product, const QString&) override
    {
        calls << QStringLiteral("AppStart ") + product;
    }
    void AppEnd(const QString&, const QString& product, const QString&) override
    {
        calls << QStringLiteral("AppEnd ") + product;
    }
    void FuncStart(const QString&, const QString&, const QString&, const QString& f) override
    {
        calls << QStringLiteral("FuncStart ") + f;
    }
    void FuncEnd(const QString&, const QString&, const QString&, const QString& f) override
    {
        calls << QStringLiteral("FuncEnd ") + f;
    }
    void SendRecord(const QString&, const QString&, const QString&, const QString&) override {}
    void SetProxy(const KVRuntime::TEnvUpdateProxy&) override {}
    QStringList calls;
};

} // namespace

TEST(WindowUsage, TabsReportTheirUseAndTheEndOfWorkClosesEveryRecord)
{
    KVTest::TempInstallation install;
    auto recorder = std::make_shared<WindowUsageRecorder>();
    KVRuntime::Services::SetEnvUpdate(recorder);
    SubApps::SetBaseApp(QStringLiteral("01"), QStringLiteral("BASE"));
    {
        // The inner block destroys the window while the recorder is still installed; the service
        // is taken away only afterwards.
        Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
        TMainFrameServices services;
        TMainFrameAtWork atWork(frame, services);
        ASSERT_TRUE(atWork.Periphery().Usage().Enabled());
        // Creating the window reports Init and nothing else; AppStart must not appear this early.
        EXPECT_EQ(recorder->calls, QStringList{QStringLiteral("Init")});
        frame.show();
        auto* page = new Tfrm_Custom(frame.pnl_Client());
        // The text is GBK with the page's handle as its last field, which ties the new tab to this
        // form. The closing zero is appended by hand so that it counts as part of the data sent.
        QByteArray open = Gbk::encode(QStringLiteral("!00!|F|0101|申报|%1").arg(page->Handle()));
        open.append('\0');
        KVWin::sendCopyData(atWork.Commands().Handle(), MainFrameCmd::OpenModuleForm, open);
        ASSERT_EQ(atWork.Tabs().Count(), 1);
        EXPECT_TRUE(recorder->calls.contains(QStringLiteral("AppStart BASE")));
        EXPECT_EQ(recorder->calls.filter(QStringLiteral("FuncStart")).size(), 1);

        // Cleared so that the next checks see only what the end of work reports.
        recorder->calls.clear();
        atWork.Periphery().EndUsageReporting(atWork.Tabs());
        // Two calls for one open tab: the function's record is closed first and the application's
        // after it.
        ASSERT_EQ(recorder->calls.size(), 2);
        EXPECT_TRUE(recorder->calls[0].startsWith(QStringLiteral("FuncEnd")));
        EXPECT_EQ(recorder->calls[1], QStringLiteral("AppEnd BASE"));
        EXPECT_TRUE(atWork.Periphery().Usage().OpenRecords().isEmpty());
    }
    // The service is process-wide, so it is removed before another test can report to this
    // recorder.
    KVRuntime::Services::SetEnvUpdate(nullptr);
}
