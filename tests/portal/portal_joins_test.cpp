// What the portal's main window joins on a default installation: the clean-up of other
// taxpayers' certificate folders starts with the window's background work, once per run; a
// locate request that changes the company closes the browser pages; the reload of the outside
// programs rebuilds the current view's menu; the close finalises the page plug-ins.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "company/f_ClearOtherCA.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_WebShowSeam.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QDir>
#include <gtest/gtest.h>

namespace portal_joins_test {
namespace {

using PortalJoins = DefaultMainWindowFixture;

const QString kTaxpayer = QStringLiteral("91330100MA2CA0001X");

TEST_F(PortalJoins, TheCertificateCleanUpStartsWithTheBackgroundWorkOncePerRun)
{
    // A portal whose user data lie in a folder of their own.
    ASSERT_TRUE(SubApps::GetMainFrameInfo());
    TSubAppInfo portal = *SubApps::GetMainFrameInfo();
    portal.userPath = install.file(QStringLiteral("users/operator/"));
    SubApps::SetMainFrameInfo(portal);
    const QString userCa = portal.userPath + QStringLiteral("CA/");
    for (const QString& folder : {kTaxpayer, QStringLiteral("91330100MA2OTHER0")})
        ASSERT_TRUE(KVTest::writeFile(userCa + QStringLiteral("SM2/") + folder + "/c.pfx", "x"));
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("ClearExcludeCA"), QStringLiteral("1")));
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), kTaxpayer);

    EXPECT_EQ(frame->CaCleanup(), nullptr);
    frame->AtWork().PostLogin().tm_LoadDefaultTimer();
    TClearOtherCAThread* cleanup = frame->CaCleanup();
    ASSERT_NE(cleanup, nullptr) << "the background work started the clean-up";
    EXPECT_TRUE(QDir(userCa + QStringLiteral("SM2/91330100MA2OTHER0")).exists())
        << "the clean-up waits before it runs";

    // A company change starts the background work again, not a second clean-up.
    frame->AtWork().PostLogin().tm_LoadDefaultTimer();
    EXPECT_EQ(frame->CaCleanup(), cleanup);

    cleanup->RequestStop(); // the wait is cut short
    ASSERT_TRUE(cleanup->wait(20000));
    EXPECT_FALSE(QDir(userCa + QStringLiteral("SM2/91330100MA2OTHER0")).exists());
    EXPECT_TRUE(QDir(userCa + QStringLiteral("SM2/") + kTaxpayer).exists());
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
}

TEST_F(PortalJoins, ALocateRequestsCompanyChangeClosesTheBrowserPages)
{
    int closed = 0;
    SetBrowserPagesClose([&closed] { ++closed; });
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), kTaxpayer);
    bool changes = false;
    const TLocateHooks hooks = PortalLocateHooks([&changes](QString&) { return changes; });

    EXPECT_FALSE(hooks.changeCompany(QStringLiteral("pamQysbh=91330100MA2CA0002Y;")));
    EXPECT_EQ(closed, 0) << "the change failed: the pages stay";
    EXPECT_TRUE(hooks.changeCompany(QStringLiteral("pamQysbh=") + kTaxpayer));
    EXPECT_EQ(closed, 0) << "the company stays: the pages stay";
    changes = true;
    EXPECT_TRUE(hooks.changeCompany(QStringLiteral("pamQysbh=91330100MA2CA0002Y;")));
    EXPECT_EQ(closed, 1);

    SetBrowserPagesClose(nullptr);
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
}

TEST_F(PortalJoins, ReloadingTheOutsideProgramsRebuildsTheCurrentViewsMenu)
{
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    f_MenuBar::TQzMenus* left = frame->Form().mnbrLeftMenu()->Menus();
    const int entries = left->Count();
    ASSERT_GT(entries, 0);
    left->Clear();
    ASSERT_EQ(left->Count(), 0);

    KVWin::sendMessage(frame->AtWork().Commands().Handle(), MainFrameCmd::ReloadNavBarAndMenus, 0,
                       0);
    EXPECT_EQ(frame->Form().mnbrLeftMenu()->Menus()->Count(), entries);
}

TEST(PortalBusy, AClickWhileTheStartSequenceRunsIsRefusedButTheSequencesOwnOpeningRuns)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    QStringList shown;
    SetModuleWebShow([&shown](const TWebShowRequest& page) {
        shown << page.url;
        return true;
    });
    // A person's click on a channel that shows a page.
    const auto click = [] {
        TExecPropModel model;
        model.AppType = 2;
        model.Params = QStringLiteral("url=https://127.0.0.1:9/click;");
        bool allow = true;
        GetFuncExecution()->ExecuteMenuAction(model, allow);
    };
    TMainFrameServices services;
    services.postLogin.loadAgent = click; // comes while the sequence runs
    services.postLogin.firstCommandLineParam = [] {
        return QStringLiteral("OpenInKVMode=2;AppType=2;url=https://127.0.0.1:9/own;");
    };
    TPortalMainFrame frame(std::move(services));
    frame.AtWork().PostLogin().tm_LoadDefaultTimer();
    EXPECT_EQ(shown, QStringList{QStringLiteral("https://127.0.0.1:9/own")});
    click();
    EXPECT_EQ(shown.value(1), QStringLiteral("https://127.0.0.1:9/click"))
        << "the sequence let go of the flag";
    SetModuleWebShow(nullptr);
}

TEST(PortalClose, TheCloseFinalisesThePagePluginsAndEndsTheProcessWithCodeZero)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    int freed = 0;
    SetBrowserPluginsFree([&freed] { ++freed; });
    int exitCode = -1;
    TMainFrameServices services;
    services.terminate = [&exitCode](int code) { exitCode = code; };
    services.shutdown.releaseInstanceLock = [] {};
    TPortalMainFrame frame(std::move(services));

    frame.AtWork().Shutdown().SetCloseEnabled(true);
    EXPECT_TRUE(frame.AtWork().Shutdown().FormCloseQuery());
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(exitCode, 0);
    SetBrowserPluginsFree(nullptr);
}

} // namespace
} // namespace portal_joins_test
