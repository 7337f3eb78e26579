// What the portal's main window joins on a default installation: the user data folder follows the
// portable device, where the clean-up of other taxpayers' certificate folders starts with the
// window's background work, once per run; a
// locate request that changes the company closes the browser pages; the reload of the outside
// programs rebuilds the current view's menu; the close finalises the page plug-ins. The function
// tabs let go of the left menu's item, show the help page the runtime names and hide the browser
// panel; the container's host marks channels and shows pages in that panel, and a banner that
// declines a view model is handed none. After the login the window opens the portal whose main
// view is a view, else the default application beside the base, and the search for outside
// programs runs until it has run once.
#include "../company/device_standin.h"
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "SubAppFiles.h"
#include "TracedSubAppView.h"
#include "company/f_ClearOtherCA.h"
#include "company/f_CommonSettings.h"
#include "company/f_KvAccountInterface.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "container/f_WebShowSeam.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppBannerIntf.h"
#include "mainwindow/f_AppMenuBarPresenter.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_BrowserPanel.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_HelpPane.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_QYJSAppBanner.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_CustomForm.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_MenuBar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace portal_joins_test {
namespace {

using PortalJoins = DefaultMainWindowFixture;

const QString kTaxpayer = QStringLiteral("91330100MA2CA0001X");

// A value of the portal's individuation, in a settings file of its own.
void SetPortalIndividuation(TSubAppInfo* portal, const QString& key, const QString& value)
{
    portal->sysConfigFile = portal->path + QStringLiteral("SysConfig.ini");
    ASSERT_TRUE(IniFile::write(portal->sysConfigFile, QStringLiteral("individuation"), key, value));
}

// User data lie in the program folder off the portable device, where the account database and
// the frame's user configuration always were; on the device every record names the device's
// folder, and the clean-up of other taxpayers' certificate folders, started with the window's
// background work once per run, works there.
TEST(UserDataFolder, FollowsTheDeviceAndTheCertificateCleanUpWorksThere)
{
    // The folders asked for here are the main frame's: no function of an earlier test is open.
    KVRuntime::SetCurFunc(QString(), QString());
    for (const TDriveInfo::Kind drive : {TDriveInfo::Kind::Fixed, TDriveInfo::Kind::Removable}) {
        const bool onDevice = drive == TDriveInfo::Kind::Removable;
        SCOPED_TRACE(onDevice ? "on the device" : "on a fixed drive");
        KVTest::TempInstallation install;
        const DeviceTest::InstallationOnDrive device(install.root(), drive);
        ASSERT_TRUE(device.placed());
        DefaultContainerScope container;
        ASSERT_TRUE(container.Load(install.root()));
        const QString userFolder = onDevice ? install.file(QStringLiteral("Wanderbook/WNBDevice/"))
                                            : KVRuntime::GetAppPath();
        ASSERT_FALSE(SubApps::SubAppList().empty());
        for (const TSubAppInfo* app : SubApps::SubAppList()) {
            EXPECT_EQ(app->userPath, userFolder) << app->code.toStdString();
            EXPECT_EQ(SubApps::GetSubAppUserPath(app->code),
                      KVPaths::withTrailingSlash(KVPaths::fromConfig(app->rootPath, userFolder)))
                << "a sub-application's data lie in its own folder below";
        }
        EXPECT_EQ(GetAccountDBDir(), userFolder);
        if (!onDevice) {
            EXPECT_EQ(GetFrameUserConfigFile(),
                      KVRuntime::GetAppPath() + QStringLiteral("AppComs/Main/UserConfig.ini"));
            continue;
        }

        const QString userCa = userFolder + QStringLiteral("CA/SM2/");
        for (const QString& folder : {kTaxpayer, QStringLiteral("91330100MA2OTHER0")})
            ASSERT_TRUE(KVTest::writeFile(userCa + folder + "/c.pfx", "x"));
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("ClearExcludeCA"), QStringLiteral("1")));
        KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), kTaxpayer);
        TPortalMainFrame frame{TMainFrameServices{}};
        ASSERT_TRUE(frame.LoadAppNavBarView());

        EXPECT_EQ(frame.CaCleanup(), nullptr);
        frame.AtWork().PostLogin().tm_LoadDefaultTimer();
        TClearOtherCAThread* cleanup = frame.CaCleanup();
        ASSERT_NE(cleanup, nullptr) << "the background work started the clean-up";
        EXPECT_TRUE(QDir(userCa + QStringLiteral("91330100MA2OTHER0")).exists())
            << "the clean-up waits before it runs";
        // A company change starts the background work again, not a second clean-up.
        frame.AtWork().PostLogin().tm_LoadDefaultTimer();
        EXPECT_EQ(frame.CaCleanup(), cleanup);

        cleanup->RequestStop(); // the wait is cut short
        ASSERT_TRUE(cleanup->wait(20000));
        EXPECT_FALSE(QDir(userCa + QStringLiteral("91330100MA2OTHER0")).exists());
        EXPECT_TRUE(QDir(userCa + kTaxpayer).exists());
        KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
    }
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

// The reload of the outside programs rebuilds the current view's menu; where their files cannot
// be read, the menus stay as they are, while a navigation bar that cannot be read stops nothing.
TEST_F(PortalJoins, ReloadingTheOutsideProgramsRebuildsTheCurrentViewsMenu)
{
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    f_MenuBar::TQzMenus* left = frame->Form().mnbrLeftMenu()->Menus();
    const int entries = left->Count();
    ASSERT_GT(entries, 0);
    left->Clear();
    ASSERT_EQ(left->Count(), 0);
    const auto reload = [this] {
        KVWin::sendMessage(frame->AtWork().Commands().Handle(), MainFrameCmd::ReloadNavBarAndMenus,
                           0, 0);
    };

    const QString broken = install.file(QStringLiteral("AppComs/Main/Broken.trd"));
    ASSERT_TRUE(KVTest::writeFile(broken, "not a description"));
    reload();
    EXPECT_EQ(frame->Form().mnbrLeftMenu()->Menus()->Count(), 0);

    ASSERT_TRUE(QFile::remove(broken));
    reload();
    EXPECT_EQ(frame->Form().mnbrLeftMenu()->Menus()->Count(), entries);

    // A navigation bar that cannot be read is logged; the menu is rebuilt all the same.
    left->Clear();
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Apps/Home/NavBar.xml")), "x"));
    reload();
    EXPECT_EQ(frame->Form().mnbrLeftMenu()->Menus()->Count(), entries);
    EXPECT_EQ(KVTest::readLines(KVRuntime::DebugLogFile())
                  .filter(QStringLiteral("ReloadNavBarAndMenus: LoadAppNavBarView failed"))
                  .size(),
              1);
}

// A module page under the client area, shown in a tab the way a module asks for one (1282).
Tfrm_Custom* openPageInTab(TPortalMainFrame& frame, const QString& key, bool help)
{
    auto* page = new Tfrm_Custom(frame.Form().pnl_Client());
    QString columns = QStringLiteral("!00!|F|%1|%1|%2").arg(key).arg(page->Handle());
    if (help)
        columns += QStringLiteral("|1");
    QByteArray bytes = Gbk::encode(columns);
    bytes.append('\0');
    KVWin::sendCopyData(frame.AtWork().Commands().Handle(), MainFrameCmd::OpenModuleForm, bytes);
    return page;
}

// The menu bar selects an item before its click runs; here without the selection check.
void selectQuietly(f_MenuBar::TQzMenuItem* item)
{
    const auto handler = std::exchange(item->OnSelected, {});
    item->SetSelected(true);
    item->OnSelected = handler;
}

TEST_F(PortalJoins, ClosingATabLetsItsLeftMenuItemGo)
{
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    f_MenuBar::TQzMenus* left = frame->Form().mnbrLeftMenu()->Menus();
    ASSERT_GT(left->Count(), 1);
    f_MenuBar::TQzMenuItem* item = left->Items(1);
    const QString key = item->Name().section(u'|', 0, 0);
    ASSERT_FALSE(key.isEmpty());
    selectQuietly(item);
    openPageInTab(*frame, key, false);
    TFuncTabs& tabs = frame->AtWork().Tabs();
    ASSERT_EQ(tabs.Count(), 2) << "the welcome page holds the first sheet, the page a second";
    EXPECT_TRUE(item->Selected()) << "opening the page leaves its item selected";

    tabs.CloseFuncTab(tabs.FindByKey(key, Qt::CaseSensitive));
    EXPECT_FALSE(item->Selected());
}

// A page that opens in a new tab takes the selection from the left menu's item clicked before
// it; a menu built again remembers no click.
TEST_F(PortalJoins, ANewTabLetsTheItemClickedBeforeGo)
{
    KVTest::MessageBoxRecorder boxes;
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    const auto operators = [this] {
        return LeftMenuItem(frame->Form().mnbrLeftMenu()->Menus(), QStringLiteral("操作员管理"));
    };
    f_MenuBar::TQzMenuItem* clicked = operators();
    ASSERT_TRUE(clicked && clicked->OnClick);
    selectQuietly(clicked);
    clicked->OnClick(clicked);
    TFuncTabs& tabs = frame->AtWork().Tabs();
    ASSERT_EQ(tabs.Count(), 2) << "the click opened its page in a tab beside the welcome page";
    EXPECT_TRUE(clicked->Selected()) << "its own page leaves the item selected";

    openPageInTab(*frame, QStringLiteral("0101"), false);
    ASSERT_EQ(tabs.Count(), 3);
    EXPECT_FALSE(clicked->Selected());

    frame->MenuView().ShowMenuView();
    EXPECT_FALSE(frame->MenuView().ClickedItemKey()) << "the rebuild freed the clicked item";
    f_MenuBar::TQzMenuItem* rebuilt = operators();
    ASSERT_TRUE(rebuilt);
    selectQuietly(rebuilt);
    openPageInTab(*frame, QStringLiteral("0102"), false);
    ASSERT_EQ(tabs.Count(), 4);
    EXPECT_TRUE(rebuilt->Selected());
    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message: " << box.text.toStdString();
}

// Where the keys are once a page opens from the left menu: where the page's show put them, else
// in the page's first field; never left on the page close button that closed the page before.
TEST_F(PortalJoins, APageOpenedFromTheMenuTakesTheTyping)
{
    KVTest::MessageBoxRecorder boxes;
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    Tfrm_MainFrame& form = frame->Form();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    f_MenuBar::TQzMenus* left = form.mnbrLeftMenu()->Menus();
    // A click on the entry's place in the window, its group opened first.
    const auto open = [&](const QString& title) {
        for (int i = 0; i < left->Count(); ++i) {
            f_MenuBar::TQzMenuItem* group = left->Items(i);
            f_MenuBar::TQzMenuItem* entry = LeftMenuItem(group->SubMenus(), title);
            if (!entry)
                continue;
            for (f_MenuBar::TQzMenuItem* item : {group, entry}) {
                if (item == group && group->Expanded())
                    continue;
                QApplication::processEvents();
                const QRect place = item->ItemRect().toQRect();
                ASSERT_FALSE(place.isEmpty()) << title.toStdString();
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  form.mnbrLeftMenu()->mapTo(&form, place.center()));
            }
            QApplication::processEvents();
            return;
        }
        FAIL() << "no entry " << title.toStdString();
    };
    const auto typed = [&](const char* text) {
        for (const char* key = text; *key; ++key)
            QTest::keyClick(window, *key);
    };

    // The page's show puts the keys in the old password.
    open(QStringLiteral("修改密码"));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "the keys are nowhere";
    EXPECT_EQ(focus->objectName(), QStringLiteral("edtOldPwd"));
    typed("123456");
    auto* old = qobject_cast<QLineEdit*>(focus);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text(), QStringLiteral("123456"));

    // Enter on the page close button closes the page; the next page takes the keys from it.
    QWidget* close = form.pngbtnPageClose();
    close->setFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(frame->AtWork().Tabs().Count(), 1);
    open(QStringLiteral("企业信息"));
    ASSERT_EQ(frame->AtWork().Tabs().Count(), 2);
    const TFuncTabRecord* page = frame->AtWork().Tabs().ActiveRecord();
    ASSERT_TRUE(page && page->form);
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "the keys are nowhere";
    EXPECT_TRUE(page->form->isAncestorOf(focus))
        << "the keys are on " << focus->objectName().toStdString();
    EXPECT_TRUE(DialogKeys::IsField(focus)) << focus->objectName().toStdString();
    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message: " << box.text.toStdString();
}

TEST_F(PortalJoins, APageThatAsksForHelpShowsTheHelpPageTheRuntimeNames)
{
    const QString page = QDir(KVRuntime::GetAppPath()).filePath(QStringLiteral("help/help_sb.htm"));
    ASSERT_TRUE(KVTest::writeFile(page, QByteArray("<html><body>help</body></html>")));
    frame->Form().show();
    KVRuntime::SetCurHelpName(QStringLiteral("sb.htm"));
    Tfrm_Custom* withHelp = openPageInTab(*frame, QStringLiteral("0101"), true);
    KVRuntime::SetCurHelpName(QString());
    openPageInTab(*frame, QStringLiteral("0102"), false);
    THelpPane* pane = frame->Form().HelpPane();
    EXPECT_FALSE(pane->isVisible());

    ASSERT_TRUE(frame->AtWork().Tabs().ActivateTabByForm(quintptr(withHelp)));
    ASSERT_TRUE(pane->isVisible()) << "the tab kept the name it was opened with";
    EXPECT_EQ(pane->PageFile(), page);
    KVRuntime::SetCurHelpName(QStringLiteral("other.htm"));
    KVWin::sendMessage(frame->AtWork().Commands().Handle(), MainFrameCmd::HelpPage, 0, 0);
    EXPECT_TRUE(pane->PageFile().isEmpty()) << "1284 shows the runtime's name of now";
    KVRuntime::SetCurHelpName(QString());
}

TEST_F(PortalJoins, TheBrowserPanelCoversTheBodyWhileAPageShowsThereAndGoesForATab)
{
    // The browser's control fills the host, as the browser places it; a browser that cannot load
    // makes none.
    QWidget* shownIn = nullptr;
    bool browserLoads = false;
    SetModuleWebShow([&](const TWebShowRequest& page) {
        shownIn = page.host;
        if (!browserLoads)
            return false;
        auto* control = new QLabel(QStringLiteral("浏览器页面"), page.host);
        control->setAlignment(Qt::AlignCenter);
        control->setStyleSheet(QStringLiteral("background:#ffffff;font-size:40px"));
        if (!page.host->layout())
            new QVBoxLayout(page.host);
        page.host->layout()->addWidget(control);
        control->show();
        return true;
    });
    Tfrm_MainFrame& form = frame->Form();
    form.show();
    QWidget* body = form.findChild<QWidget*>(QStringLiteral("pnl_Body"));
    ASSERT_TRUE(body);
    TBrowserPanel* panel = form.pnlBroswer();
    EXPECT_FALSE(panel->isVisible());

    // A channel whose page goes to the browser panel.
    TExecPropModel model;
    model.AppType = 2;
    model.Params = QStringLiteral("url=https://127.0.0.1:9/page;");
    bool allow = true;
    GetFuncExecution()->ExecuteMenuAction(model, allow);
    EXPECT_EQ(shownIn, panel);
    EXPECT_FALSE(panel->isVisible()) << "no page, no panel over the body";
    browserLoads = true;
    GetFuncExecution()->ExecuteMenuAction(model, allow);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), body->geometry());
    QApplication::processEvents();
    ASSERT_TRUE(form.grab().save(KVTest::outputFolder() + QStringLiteral("browser_panel.png")));
    form.resize(form.width() + 40, form.height() + 30);
    QApplication::processEvents();
    EXPECT_EQ(panel->geometry(), body->geometry()) << "the panel follows the body";

    openPageInTab(*frame, QStringLiteral("0101"), false);
    EXPECT_FALSE(panel->isVisible()) << "a module page in a tab hides the panel";

    // A sub-application's view hides it as well.
    GetFuncExecution()->ExecuteMenuAction(model, allow);
    ASSERT_TRUE(panel->isVisible());
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    EXPECT_FALSE(panel->isVisible());

    // So does a locate request's company change.
    GetFuncExecution()->ExecuteMenuAction(model, allow);
    ASSERT_TRUE(panel->isVisible());
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), kTaxpayer);
    const TLocateHooks hooks = PortalLocateHooks([](QString&) { return true; });
    EXPECT_TRUE(hooks.changeCompany(QStringLiteral("pamQysbh=91330100MA2CA0002Y;")));
    EXPECT_FALSE(panel->isVisible());
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
    SetModuleWebShow(nullptr);
}

// The installation's navigation bar text, changed by `edit`, written back.
void EditNavBar(const KVTest::TempInstallation& install, const std::function<void(QString&)>& edit)
{
    const QString navBar = install.file(QStringLiteral("Apps/Home/NavBar.xml"));
    QString xml, error;
    ASSERT_EQ(LoadEncryptConfig(navBar, xml, error), 1) << error.toStdString();
    ASSERT_TRUE(xml.contains(QStringLiteral("TAppStandardBanner")));
    edit(xml);
    ASSERT_TRUE(KVTest::writeEncryptedXml(navBar, Gbk::encode(xml)));
}

// A banner unit's banner that takes no view model.
class DecliningBanner final : public TbaseAppBanner
{
public:
    static constexpr const char* ClassName = "TDecliningBanner";
    using TbaseAppBanner::TbaseAppBanner;
    QString BannerClassName() const override { return QLatin1String(ClassName); }
    bool AcceptsViewModel() override { return false; }
    bool AfterViewModelLoaded() override
    {
        ++loadsEnded;
        return true;
    }
    int loadsEnded = 0;
};

// A banner that declines a view model is handed none and no dispatcher, yet hears that the
// navigation bar's load ended; the bar loads all the same.
TEST_F(PortalJoins, ABannerThatDeclinesAViewModelIsHandedNone)
{
    (void)RegisterBannerClass(
        TBannerClass{QLatin1String(DecliningBanner::ClassName),
                     [](QWidget* parent) -> QObject* { return new DecliningBanner(parent); }});
    ASSERT_NO_FATAL_FAILURE(EditNavBar(install, [](QString& xml) {
        xml.replace(QStringLiteral("TAppStandardBanner"),
                    QLatin1String(DecliningBanner::ClassName));
    }));
    ASSERT_TRUE(frame->LoadAppNavBarView());
    auto* banner = dynamic_cast<DecliningBanner*>(frame->Form().Banner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->GetViewModel(), nullptr);
    EXPECT_EQ(banner->GetBannerDeal(), nullptr);
    EXPECT_EQ(banner->loadsEnded, 1);
}

TEST_F(PortalJoins, TheContainersHostMarksAndClearsTheBannersChannels)
{
    // The installation's banner made of the kind that marks its channels.
    (void)RegisterBannerVariants();
    ASSERT_NO_FATAL_FAILURE(EditNavBar(install, [](QString& xml) {
        xml.replace(QStringLiteral("TAppStandardBanner"), QStringLiteral("TQYJSAppBanner"));
        // Channels that are chosen by a click, and so can be marked.
        const qsizetype from = xml.indexOf(QStringLiteral("<channel_panel>"));
        const qsizetype to = xml.indexOf(QStringLiteral("</channel_panel>"));
        ASSERT_TRUE(from >= 0 && to > from);
        xml.replace(from, to - from,
                    xml.mid(from, to - from)
                        .replace(QStringLiteral("<eventtype>0</eventtype>"),
                                 QStringLiteral("<eventtype>1</eventtype>")));
    }));
    ASSERT_TRUE(frame->LoadAppNavBarView());
    IAppBannerIntf* banner = frame->Form().CurrentBanner();
    ASSERT_TRUE(banner);
    f_MenuBar::TQzMenus* channels = banner->GetNavigatorChannelBar()->Menus();
    // The channels that can be marked, with the application and the function or child view
    // that name them.
    QList<QPair<f_MenuBar::TQzMenuItem*, QPair<QString, QString>>> functions;
    for (int i = 0; i < channels->Count(); ++i) {
        f_MenuBar::TQzMenuItem* item = channels->Items(i);
        IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item);
        if (!exec || !item->CanSelected())
            continue;
        const QString func = GetFuncParamsValue(exec->GetParams(), QStringLiteral("funccode"));
        functions.append({item,
                          {exec->GetAppCode(),
                           !func.isEmpty() ? func
                                           : GetFuncParamsValue(exec->GetParams(),
                                                                QStringLiteral("childViewID"))}});
    }
    ASSERT_GE(functions.size(), 2);
    IExecutionHost& host = GetFuncExecution()->Host();
    for (const auto& [item, codes] : functions) {
        host.UnselectChannels(QString(), QString());
        host.SelectChannel(codes.first, codes.second);
        for (const auto& other : functions)
            EXPECT_EQ(other.first->Selected(), other.first == item) << codes.second.toStdString();
    }
    host.UnselectChannels(QString(), QString());
    for (const auto& entry : functions)
        EXPECT_FALSE(entry.first->Selected());
}

// A channel's menu-bar caption goes where its left margin says; without one it stays in place.
TEST_F(PortalJoins, TheMenuBarCaptionTakesTheLeftMarginItIsGiven)
{
    IExecutionHost& host = GetFuncExecution()->Host();
    QLabel* caption = frame->Form().lblMenuCaption();
    host.SetMenuBarCaption(QStringLiteral("申报中心"), 40);
    EXPECT_EQ(caption->text(), u"申报中心");
    EXPECT_EQ(caption->x(), 40);
    host.SetMenuBarCaption(QStringLiteral("发票"), -1);
    EXPECT_EQ(caption->text(), u"发票");
    EXPECT_EQ(caption->x(), 40);
    host.SetMenuBarCaption(QStringLiteral("首页"), 0);
    EXPECT_EQ(caption->x(), 0);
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
    // Clicks come while the sequence runs: before its own opening and after it.
    services.postLogin.loadAgent = click;
    services.postLogin.trackMessageData = click;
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

// A busy flag the caller gives is kept: the portal adds its own pair only where neither is given.
TEST(PortalBusy, TheCallersOwnBusyFlagIsKept)
{
    KVTest::TempInstallation install;
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(install.root()));
    QList<bool> flags;
    TMainFrameServices services;
    services.postLogin.setBusy = [&flags](bool on) { flags << on; };
    TPortalMainFrame frame(std::move(services));
    frame.AtWork().PostLogin().tm_LoadDefaultTimer();
    EXPECT_EQ(flags, (QList<bool>{true, false}));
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

// After the login the main window opens the portal whose main view is a view of its own (the
// home page), also where the container's default application would be another one: here an
// ordinary application, while the home portal is not listed among the channels.
TEST_F(PortalJoins, TheStartOpensThePortalWhoseMainViewIsAView)
{
    const TSubAppInfo* home = GetAppContainer()->GetMainViewPortalInfo();
    ASSERT_NE(home, nullptr);
    const QString homeCode = home->shortCode;
    TSubAppInfo other;
    other.code = QStringLiteral("12345678900003");
    other.shortCode = QStringLiteral("03");
    other.enabled = true;
    other.visible = true;
    SubApps::RegisterSubApp(other);
    TSubAppInfo* listed = SubApps::EditSubAppInfo(homeCode);
    listed->microPortal = false;
    listed->visible = false;
    ASSERT_EQ(GetAppContainer()->GetDefaultSubAppCode(), u"03");

    frame->AtWork().PostLogin().tm_LoadDefaultTimer();
    const TSubAppView* view = GetFuncExecution()->CurrentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->AppCode(), homeCode);
}

// The installation's portal beside a sub-application "88" whose view module traces the exports
// it runs.
class PortalWithTracedSubApp : public PortalJoins
{
protected:
    void SetUp() override
    {
        PortalJoins::SetUp();
        qputenv("KV_SUBAPP_TRACE", QFile::encodeName(traceDir.filePath(QStringLiteral("t"))));
        TSubAppInfo info;
        info.shortCode = QStringLiteral("88");
        info.code = QStringLiteral("88000000000000");
        info.path = install.file(QStringLiteral("Apps/88/"));
        info.enabled = info.visible = true;
        ASSERT_TRUE(AddTracedViewModule(info, info.path));
        SubApps::RegisterSubApp(std::move(info));
    }
    void TearDown() override { qunsetenv("KV_SUBAPP_TRACE"); }

    // How often the module showed its view.
    int viewsShown() const
    {
        return int(KVTest::readLines(traceDir.filePath(QStringLiteral("t")))
                       .filter(QRegularExpression(QStringLiteral("^ShowView\\|")))
                       .size());
    }
    // Names the sub-application a portal opens after its own view.
    static void setDefaultView(TSubAppInfo* portal, const QString& viewId)
    {
        SetPortalIndividuation(portal, QStringLiteral("DefaultViewID"), viewId);
    }

    QTemporaryDir traceDir;
};

// The micro portal's default view wins over those of the portals asked after it, also over one
// that names none: here the run posture's portal, the first portal listed.
TEST_F(PortalWithTracedSubApp, TheStartOpensTheMicroPortalsDefaultViewAfterItsOwn)
{
    const TSubAppInfo* home = SubApps::GetMicroPortalInfo();
    ASSERT_NE(home, nullptr);
    setDefaultView(SubApps::EditSubAppInfo(home->shortCode), QStringLiteral("88"));
    TSubAppInfo other;
    other.shortCode = QStringLiteral("89");
    other.code = QStringLiteral("89000000000000");
    other.enabled = other.visible = true;
    other.kind = TSubAppInfo::kindMicroPortal;
    SubApps::InsertSubApp(other, 0);
    ASSERT_EQ(TAppContainer::GetPortalInfoByRTPosture(1)->shortCode, u"89");

    frame->AtWork().PostLogin().tm_LoadDefaultTimer();
    const TSubAppView* view = GetFuncExecution()->CurrentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->AppCode(), u"88");
    EXPECT_EQ(viewsShown(), 1);
}

// A view keeps its form while its tab is open; once the tab is closed, entering the
// sub-application has the module show the view anew.
TEST_F(PortalWithTracedSubApp, AViewWhoseTabWasClosedIsShownAnew)
{
    frame->AtWork().PostLogin().tm_LoadDefaultTimer(); // the home view holds the first tab
    QString params;
    ASSERT_TRUE(GetFuncExecution()->EnterSubApp(QStringLiteral("88"), params));
    TFuncTabs& tabs = frame->AtWork().Tabs();
    TFuncTabRecord* tab = tabs.FindByKey(QStringLiteral("88"), Qt::CaseInsensitive);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->view);
    ASSERT_TRUE(GetFuncExecution()->EnterSubApp(QStringLiteral("88"), params));
    EXPECT_EQ(viewsShown(), 1) << "the open tab is brought back";

    // Its page closed, as a module's page tells the window.
    QByteArray closed = Gbk::encode(QStringLiteral("88|0"));
    closed.append('\0');
    KVWin::sendCopyData(frame->AtWork().Commands().Handle(), MainFrameCmd::PageClosed, closed);
    ASSERT_EQ(tabs.FindByKey(QStringLiteral("88"), Qt::CaseInsensitive), nullptr);
    ASSERT_TRUE(GetFuncExecution()->EnterSubApp(QStringLiteral("88"), params));
    EXPECT_EQ(viewsShown(), 2);
    EXPECT_NE(tabs.FindByKey(QStringLiteral("88"), Qt::CaseInsensitive), nullptr);
}

// The search for outside programs, switched on for the base application, runs after the login
// until it has run once: a search that ran ends the sequence there; one that could not run is
// noted as done and the sequence goes on.
TEST_F(PortalJoins, TheOutsideProgramSearchEndsTheStartOnlyWhereItRan)
{
    // The base application's settings are the installation's.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                               QStringLiteral("EnableAutoSearch3rd"), QStringLiteral("1")));
    const QString search = QStringLiteral("01014-01-03");
    const auto unregister = qScopeGuard([&search] { KVRuntime::UnregisterFunc(search); });
    for (const bool ran : {true, false}) {
        SCOPED_TRACE(ran ? "the search ran" : "the search could not run");
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("AppInfo"),
                                                  QStringLiteral("IsRunAutoSearch3rdProgram"),
                                                  QStringLiteral("0")));
        KVRuntime::RegisterFunc(search, [ran](void*, QString&) { return ran; });
        frame->AtWork().PostLogin().tm_LoadDefaultTimer();
        EXPECT_EQ(frame->AtWork().PostLogin().Loaded(), !ran);
        EXPECT_EQ(KVRuntime::GetUserConfigParam(QStringLiteral("AppInfo"),
                                                QStringLiteral("IsRunAutoSearch3rdProgram")),
                  ran ? u"0" : u"1");
    }
}

// Without a portal whose main view is a view, the start enters the container's default
// application where one is listed beside the base application, and none where the base is alone.
TEST_F(PortalWithTracedSubApp, WithoutAPortalTheStartEntersTheDefaultApplicationBesideTheBase)
{
    const TSubAppInfo* home = SubApps::GetMicroPortalInfo();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(SubApps::RemoveSubApp(home->code));
    ASSERT_EQ(GetAppContainer()->GetMainViewPortalInfo(), nullptr);
    const TSubAppInfo traced = *SubApps::GetpSubAppInfo(QStringLiteral("88"));
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "the base alone" : "beside the base");
        if (alone)
            ASSERT_TRUE(SubApps::RemoveSubApp(traced.code));
        else
            SubApps::RegisterSubApp(traced);
        frame->AtWork().PostLogin().tm_LoadDefaultTimer();
        const TSubAppView* view = GetFuncExecution()->CurrentView();
        EXPECT_EQ(view ? view->AppCode() : QString(), alone ? QString() : traced.shortCode);
    }
}

// The operator's name and the time show after the login only where the micro portal asks for
// them; an operator without a name is the main account.
TEST_F(PortalJoins, TheOperatorShowsOnlyWhereThePortalAsksForIt)
{
    const TSubAppInfo* home = SubApps::GetMicroPortalInfo();
    ASSERT_NE(home, nullptr);
    const auto* user = frame->Form().findChild<QLabel*>(QStringLiteral("lblUsr"));
    ASSERT_NE(user, nullptr);
    const struct
    {
        const char* asked;
        const char* name;
        const char* shown;
    } rows[] = {
        {"0", "张三", ""},
        {"1", "", "欢迎您，主账户"},
        {"1", "张三", "欢迎您，张三"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.asked) + " " + row.name);
        ASSERT_NO_FATAL_FAILURE(SetPortalIndividuation(SubApps::EditSubAppInfo(home->shortCode),
                                                       QStringLiteral("ShowUserAndTime"),
                                                       QLatin1String(row.asked)));
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("GD_YHM_XM"),
                                                       QString::fromUtf8(row.name));
        frame->AtWork().PostLogin().tm_LoadDefaultTimer();
        EXPECT_EQ(user->text(), QString::fromUtf8(row.shown));
    }
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("GD_YHM_XM"));
}

// After the login the base application's view is made for its menus without its module's
// initialisation or display: here the traced sub-application is the base.
TEST_F(PortalWithTracedSubApp, TheBaseApplicationsViewIsReadiedWithoutItsModulesInit)
{
    SubApps::SetBaseApp(QStringLiteral("88"), QString());
    frame->AtWork().PostLogin().tm_LoadDefaultTimer();
    const QStringList trace = KVTest::readLines(traceDir.filePath(QStringLiteral("t")));
    EXPECT_TRUE(
        trace.filter(QRegularExpression(QStringLiteral("^(InitSubApp|ShowView)"))).isEmpty())
        << trace.join(u'\n').toStdString();
    EXPECT_NE(GetFuncExecution()->FindSubAppView(QStringLiteral("88"), QString()), nullptr);
}

} // namespace
} // namespace portal_joins_test
