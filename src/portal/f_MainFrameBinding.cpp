/*
 * Builds the portal's main window and joins it to the rest of the program through callbacks. The
 * constructor fills in the service callbacks its caller left empty, moves them into the at-work
 * object and registers an execution host for function execution. Choices in the navigation bar and
 * the menus go to GetFuncExecution, and the host is the way back by which it changes tabs,
 * channels and captions. InitMainFrame then loads the view models and shows the window,
 * StartLoadDefault begins the work after the login, and LoadDefaultSubApp opens the first
 * application. The navigation dispatcher and the execution host registration are shared with the
 * program, so the destructor detaches from both before the window goes.
 */
#include "portal/f_MainFrameBinding.h"

#include "company/f_AgencyMgr.h"
#include "company/f_ClearOtherCA.h"
#include "container/deploy/f_Deployment.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "container/f_WebShowSeam.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "mainwindow/f_AppBannerIntf.h"
#include "mainwindow/f_AppMenuBarPresenter.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_BrowserPanel.h"
#include "mainwindow/f_DevicePanel.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_KVPolymer.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalShutdown.h"
#include "mainwindow/f_UpgradePrompt.h"
#include "platform/KVMessageBox.h"
#include "portal/f_CloudBackupJoin.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_DesktopAssistantJoin.h"
#include "portal/f_PostLoginJoin.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_AppUniqInitStatus.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_InstancePresence.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_UsageRecords.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_OutsideText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QTabBar>

namespace {

// Points to the window built last and does not own it. It is set at the very end of the
// constructor, so code that runs while the first window is being built still finds null.
TPortalMainFrame* g_current = nullptr;

// The main window as function execution sees it.
class TMainFrameExecutionHost final : public IExecutionHost
{
public:
    // The at-work object is passed as a function because it does not exist yet when the host is
    // made, and is gone again late in the window's destructor. That is why the methods below test
    // the tabs and the at-work pointer each time and do nothing, or return an empty answer,
    // without them.
    TMainFrameExecutionHost(Tfrm_MainFrame& form, std::function<TMainFrameAtWork*()> atWork,
                            std::function<void(TSubAppView&)> showViewMenu)
        : m_form(form), m_atWork(std::move(atWork)), m_showViewMenu(std::move(showViewMenu)),
          m_tabs([this]() -> TFuncTabs* { return m_atWork() ? &m_atWork()->Tabs() : nullptr; })
    {
    }

    QWidget* ClientPanel() override { return m_form.pnl_Client(); }
    QWidget* BrowserPanel() override { return m_form.pnlBroswer(); }
    QWidget* SubAppParentForm() override { return m_form.pnl_Client(); }
    // Input is held back instead of the widget being disabled, so the flag is inverted: enabled =
    // false calls HoldInput(true).
    void SetMainEnabled(bool enabled) override { m_form.HoldInput(!enabled); }
    void SetChannelBarEnabled(bool enabled) override
    {
        if (IAppBannerIntf* banner = m_form.CurrentBanner())
            if (QWidget* bar = banner->GetPnlChannel())
                bar->setEnabled(enabled);
    }
    void CloseOtherFuncTabs(const QString& key) override
    {
        if (TFuncTabs* tabs = m_tabs())
            tabs->CloseOtherFuncTabs(key);
    }
    void ReshowActiveTabForm() override
    {
        TFuncTabs* tabs = m_tabs();
        const TFuncTabRecord* record = tabs ? tabs->ActiveRecord() : nullptr;
        if (!record || !record->form)
            return;
        // Showing a widget that is already visible does nothing in Qt, so it is hidden first to
        // get a real show.
        record->form->hide();
        record->form->show();
    }
    void SetFuncTabCaption(const QString& key, const QString& caption) override
    {
        if (TFuncTabs* tabs = m_tabs())
            tabs->SetFuncTabCaption(key, caption);
    }
    void SetHomeCaption(const QString& caption) override { m_form.SetHomeCaption(caption); }
    void SetMenuBarCaption(const QString& caption, int left) override
    {
        m_form.SetMenuCaption(caption);
        QLabel* label = m_form.lblMenuCaption();
        // A negative left means the label keeps its place; otherwise only the horizontal position
        // changes.
        if (left >= 0)
            label->move(left, label->y());
    }
    QString MenuBarCaption() override { return m_form.lblMenuCaption()->text(); }
    void SetMenuBarLogo(const QImage& picture) override
    {
        m_form.SetMenuLogo(QPixmap::fromImage(picture));
    }
    QString ActiveTabKey() override
    {
        TFuncTabs* tabs = m_tabs();
        const TFuncTabRecord* record = tabs ? tabs->ActiveRecord() : nullptr;
        return record ? record->key : QString();
    }
    int TabCount() override
    {
        TFuncTabs* tabs = m_tabs();
        return tabs ? tabs->Count() : 0;
    }
    bool ActivePageRefusesReplace() override
    {
        TFuncTabs* tabs = m_tabs();
        // 999 is the one answer treated as a refusal. Without tabs there is nothing that could
        // refuse.
        return tabs && tabs->QueryActiveFuncForm() == 999;
    }
    bool IsToolPanelShown() override { return m_form.IsToolPanelShown(); }
    void ShowBars(bool listPanel, bool toolArea) override
    {
        m_form.SetListPanelShown(listPanel);
        m_form.SetToolAreaShown(toolArea);
    }
    bool AddViewFormTab(const QString& tabId, quintptr form) override
    {
        TFuncTabs* tabs = m_tabs();
        return tabs && tabs->AddViewFormTab(tabId, HWND(form));
    }
    // Returns true only when a living page was brought to the front; on false the page is not open
    // and the caller may open it anew.
    bool ShowOpenPage(const QString& funcCode) override
    {
        TFuncTabs* tabs = m_tabs();
        TFuncTabRecord* record = tabs ? tabs->FindByKey(funcCode, Qt::CaseInsensitive) : nullptr;
        if (!record)
            return false;
        // A tab can outlive its form. Such a leftover is removed here, because activating it would
        // show nothing and it would be found again at the next request.
        if (!tabs->IsLiveTabForm(record->formAddress)) {
            tabs->RemoveFuncTab(record);
            return false;
        }
        // The search ignored case, so the record's own key is used: a request for abc01 may have
        // found a tab stored as ABC01.
        return tabs->ActivateTabByKey(record->key);
    }
    void NotePageOpened(const QString& funcCode, QWidget* parent, QWidget* page,
                        const QString& caption, bool closeOthers) override
    {
        if (TFuncTabs* tabs = m_tabs())
            (void)tabs->ShowFormInTab(parent, funcCode, false, closeOthers, QStringLiteral("F"),
                                      quintptr(page), caption, false, QString());
    }
    // Null is returned when there is no banner as well as when the banner has no channel bar, so
    // callers have one case to test.
    f_MenuBar::TQzMenus* ChannelBarItems() override
    {
        IAppBannerIntf* banner = m_form.CurrentBanner();
        f_MenuBar::TMenuBar* bar = banner ? banner->GetNavigatorChannelBar() : nullptr;
        return bar ? bar->Menus() : nullptr;
    }
    f_MenuBar::TQzMenus* LeftMenuItems() override
    {
        return m_form.mnbrLeftMenu() ? m_form.mnbrLeftMenu()->Menus() : nullptr;
    }
    // Runs waiting events in the middle of the caller's work. Handlers may therefore close tabs or
    // start other functions before this returns, and pointers fetched earlier should be looked up
    // again.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void UnselectChannels(const QString& appCode, const QString& id) override
    {
        if (IAppBannerIntf* banner = m_form.CurrentBanner())
            banner->ClearChannelSelection(appCode, id);
    }
    void SelectChannel(const QString& appCode, const QString& id) override
    {
        if (IAppBannerIntf* banner = m_form.CurrentBanner())
            banner->SelectChannel(appCode, id);
    }
    void ReportAppUsageStart(const QString& appCode) override
    {
        if (TMainFrameAtWork* atWork = m_atWork())
            atWork->Periphery().Usage().ReportFuncUsage(appCode, false, true);
    }
    void ClearDelayMenuVisible() override
    {
        if (TMainFrameAtWork* atWork = m_atWork())
            atWork->MenuVisibility().ClearDelayMenuVisible();
    }
    void SetDelayMenuVisible(const QString& params) override
    {
        if (TMainFrameAtWork* atWork = m_atWork())
            atWork->MenuVisibility().SetDelayMenuVisible(params);
    }
    void RebuildMoreChannels(INavigatorViewModel* model) override
    {
        // Needs both the at-work object and a model; the popup's choices go through the same
        // static handler that LoadAppNavBarView installs.
        if (TMainFrameAtWork* atWork = m_atWork(); atWork && model)
            atWork->SetPopMenuMore(model->GetChannelPanel(), SelectMoreChannel);
    }

    void ShowViewMenu(TSubAppView& view) override
    {
        if (m_showViewMenu)
            m_showViewMenu(view);
    }

    // A channel chosen in the "more" popup runs like one chosen on the bar.
    static void SelectMoreChannel(f_ListMenu::TQuenzorMenuItem* item, bool& allow)
    {
        GetFuncExecution()->ExecuteMenuAction(item, allow);
    }

private:
    // Held by reference although the host itself is shared. The window's destructor withdraws the
    // host from function execution while the form still exists.
    Tfrm_MainFrame& m_form;
    std::function<TMainFrameAtWork*()> m_atWork;
    std::function<void(TSubAppView&)> m_showViewMenu;
    // The lambda stored here captures this, so the host has to stay where it was created; a copy
    // would still ask the original object for its tabs.
    std::function<TFuncTabs*()> m_tabs;
};

// The first view entity with the given configuration: the micro portal's, the default micro
// portal's, the run posture's portal, then any.
const TAppViewEntity* findViewEntity(QString TAppViewEntity::*config)
{
    // config is a pointer to a member, so one search serves both the navigation bar and the menu
    // bar. An entity whose chosen text is empty is passed over, even when it belongs to a
    // preferred portal.
    QStringList codes;
    for (const TSubAppInfo* info :
         {SubApps::GetMicroPortalInfo(), SubApps::GetDefaultMicroPortalInfo()})
        if (info)
            codes << info->shortCode;
    for (const QString& code : codes)
        if (const TAppViewEntity* entity = SubApps::GetAppViewCfgHash(code);
            entity && !(entity->*config).isEmpty())
            return entity;
    // Reached only when the preferred portals have no usable entity; the first key with a
    // configuration then wins, so the order of the keys decides.
    for (const QString& key : SubApps::ViewEntityKeys())
        if (const TAppViewEntity* entity = SubApps::GetAppViewCfgHash(key);
            entity && !(entity->*config).isEmpty())
            return entity;
    return nullptr;
}

bool onFlag(const QString& value)
{
    // Anything but an exact "0" counts as on, including an empty text.
    return value.compare(u"0") != 0;
}

// What the upgrade prompt needs beside the request: the rule file, the edition and where the
// program runs, today, the micro portal's tips and the service page of the settings.
TUpgradeFacts UpgradeFacts()
{
    TUpgradeFacts facts;
    facts.ruleFile = GetRuleFilePath(
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                     QStringLiteral("PriorityRuleRulSubApp")),
        [](const QString& appCode) { return SubApps::GetSubAppPath(appCode); },
        KVRuntime::GetAppPath());
    facts.areaCode = KVRuntime::GetKVStaticParam(QStringLiteral("AreaCode"));
    facts.frameCode = KVRuntime::gsFrameAppCode();
    facts.innerVerType = KVRuntime::GetKVStaticParam(QStringLiteral("InnerVerType"));
    facts.today = KVRuntime::ChinaNow().date();
    facts.dxWtTips = GetMicroPortalIndividuation(QStringLiteral("upgradDxWtTips"));
    facts.normalTips = GetMicroPortalIndividuation(QStringLiteral("upgradNormalTips"));
    facts.servicePage = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                     QStringLiteral("UpgradeServicePage"));
    return facts;
}

} // namespace

// ---- Texts ----

QString CompanyCaptionText(const TCompanyCaption& company)
{
    // An empty credit code falls back to the taxpayer number, so the name N with number 123 still
    // reads N（123）. Both texts go into one arg call, which fills the places in a single pass; a %2
    // inside a company name is then left as it is.
    if (company.showCreditCode)
        return QStringLiteral("%1（%2）")
            .arg(company.name,
                 company.creditCode.isEmpty() ? company.taxpayerId : company.creditCode);
    // Without a name the bare number is shown; otherwise N and 123 give N[123].
    if (company.name.isEmpty())
        return company.taxpayerId;
    return company.name + u'[' + company.taxpayerId + u']';
}

// A result that is not empty ends with " | ", whichever parts it has. RefreshStatusBar relies on
// this when it appends the company or cuts the last three characters.
QString StatusBarPrefix(const QString& netStatus, bool agencyLogin, const QString& agencyInfo)
{
    QString text = netStatus;
    if (!text.isEmpty())
        text += QStringLiteral(" | ");
    if (agencyLogin)
        text += QStringLiteral("当前登录代理机构：") + agencyInfo + QStringLiteral(" | ");
    return text;
}

// Frame A01 puts a label before the company and the operator; the other frames use the short form,
// where company N[123] and operator op give "N[123]  用户[op]". An empty operator name drops its
// whole part, so no empty brackets remain.
QString BottomCompanyText(const QString& frameCode, const QString& company,
                          const QString& operatorName)
{
    if (frameCode == u"A01") {
        if (operatorName.isEmpty())
            return QStringLiteral("%1：%2").arg(QStringLiteral("当前操作企业"), company);
        return QStringLiteral("%1：%2，%3：%4")
            .arg(QStringLiteral("当前操作企业"), company, QStringLiteral("操作员"), operatorName);
    }
    if (operatorName.isEmpty())
        return company;
    return QStringLiteral("%1  %2[%3]").arg(company, QStringLiteral("用户"), operatorName);
}

// Splits at the first #: "A#v" gives A and v, "v" alone gives an empty application and v, and
// "A#b#c" gives A and "b#c". The return value tells whether a view id is left, so "A#" is refused
// although appCode has been set by then.
bool SplitViewId(const QString& text, QString& appCode, QString& viewId)
{
    const qsizetype hash = text.indexOf(u'#');
    appCode = hash < 0 ? QString() : text.left(hash).trimmed();
    viewId = (hash < 0 ? text : text.mid(hash + 1)).trimmed();
    return !viewId.isEmpty();
}

TFunctionOpener ExecutionOpener()
{
    TFunctionOpener opener;
    // The parameter text is passed by reference the whole way, so what the function writes into it
    // gets back to the caller.
    opener.executeFuncPoint = [](const QString& appCode, const QString& funcCode, QString& params) {
        return GetFuncExecution()->ExecuteFuncPoint(appCode, funcCode, params, true);
    };
    // The application and function codes are ignored here; the menu path alone finds the function.
    opener.runByMenuPath = [](const QString&, const QString&, QString& params,
                              const QString& menuPath) {
        return GetFuncExecution()->RunDiffAppFuncByMenuPath(menuPath, params);
    };
    opener.executeMenuAction = [](const TOpenAction& action) {
        // Builds the model that a menu click would have delivered, so the action takes the
        // ordinary route. Whether the item may stay selected is a question for a menu, and the
        // answer is dropped.
        TExecPropModel model;
        model.AppCode = action.appCode;
        model.EventType = TKVByte(action.eventType);
        model.AppType = TKVByte(action.appType);
        model.ExecMode = TKVByte(action.execMode);
        model.Params = action.params;
        bool canSelect = true;
        GetFuncExecution()->ExecuteMenuAction(model, canSelect);
    };
    opener.switchChannelView = [](const QString& appCode, QString& params) {
        return GetFuncExecution()->SwitchChannelView(appCode, params);
    };
    opener.canUseFunction = [](const QString& appCode, const QString& funcCode) {
        return MayRunFunction(appCode, funcCode);
    };
    opener.storeMenuParams = [](const QString& appCode, const QString& params) {
        // An unknown application, or one without a parameter object, is passed over silently.
        if (TSubAppInfo* info = SubApps::EditSubAppInfo(appCode); info && info->params)
            info->params->setStringParameter(QStringLiteral("MenuParams"), params);
    };
    return opener;
}

// ---- Locate requests ----

TLocateHooks PortalLocateHooks(std::function<bool(QString& params)> changeCompany)
{
    // Reads the company when it is called, not when the hooks are made. Both hook sets share it,
    // so each sees the new taxpayer once a change of company has gone through.
    const auto taxId = [] {
        return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    };
    TLocateHooks hooks;
    hooks.currentCompanyTaxId = taxId;
    hooks.companyKnown = [](const QString& id) { return !CompanyIdOfTaxpayer(id).isEmpty(); };
    hooks.storeCmdLineParams = [](const QString& params) { StoreCmdLineParams(params); };
    hooks.showSplash = [](const QString& text) { ShowSplashStatus(text); };
    hooks.closeSplash = [] { CloseSplashStatus(); };
    hooks.addCompany = [](QString& result) {
        return GetAppCompentMgr()->LoadInitProc(result, QStringLiteral("SimpleInit=1"));
    };
    hooks.showInfo = [](const QString& text) { (void)KVMessageBox::information(text); };
    // The lambda keeps its own copies of taxId and changeCompany, because the hooks are used long
    // after this function has returned. A fresh set of change hooks is put together for each
    // request, and AppChangeCompany decides when each of them runs.
    hooks.changeCompany = [taxId, changeCompany](const QString& params) {
        TCompanyChangeHooks change;
        change.tryEnterBusy = [] { return TryEnterAppBusy(); };
        change.leaveBusy = [] { LeaveAppBusy(); };
        change.currentCompanyTaxId = taxId;
        change.notifyOtherProcessEnabled = [] {
            // The notification is on by default and goes out only while the setting reads "1".
            return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                QStringLiteral("NotifyOtherProcess"),
                                                QStringLiteral("1")) == u"1";
        };
        change.notifyOtherProcess = [] {
            KVRuntime::Services::OtherProcess().NotifyCompanyChange(QString());
        };
        change.reLoginOrChangeCompany = changeCompany;
        // Closing the pages leaves the panel itself in place, where it would cover the client
        // area, so it is hidden too. No window may exist yet, hence the test.
        change.closeBrowserPages = [] {
            CloseBrowserPages();
            if (g_current)
                g_current->Form().pnlBroswer()->hide();
        };
        // The window handle is given to the message centre before the states are posted, so that
        // it knows the receiver by the time it handles them.
        change.tellMessageCentre = [] {
            KVRuntime::IKVMessageCenter& centre = KVRuntime::Services::MessageCenter();
            centre.SetMainWnd(
                QStringLiteral("mainWnd=%1;").arg(quintptr(KVRuntime::GetMainFrameHandle())));
            centre.PostStates(QStringLiteral("[{ID:-1,BizCode:0,State:0,StateType:0}]"));
        };
        change.syncCompanyToCommon = [] {
            (void)GetAsyncExecProcess()->SyncCurCompanyToQZCommon();
        };
        change.gatherSwitch = [](int ms) { GatherKVPortalSwtichCompany(ms); };
        return AppChangeCompany(change, params);
    };
    return hooks;
}

// ---- The window ----

TPortalMainFrame::TPortalMainFrame(TMainFrameServices services)
    : m_form(std::make_unique<Tfrm_MainFrame>())
{
    m_form->setObjectName(QStringLiteral("frm_MainFrame"));
    // Made before the default callbacks because some of them capture it. The first lambda returns
    // null until m_atWork is assigned further down.
    m_host = std::make_shared<TMainFrameExecutionHost>(
        *m_form, [this] { return m_atWork.get(); },
        [this](TSubAppView& view) { ShowViewMenu(view); });
    SetExecutionHost(m_host);

    // executeFuncPoint stands for the whole opener: if it is missing, the complete default
    // replaces the struct, along with other members the caller may have set. The default has no
    // selectChannel, which is why that one is filled separately afterwards.
    if (!services.opener.executeFuncPoint)
        services.opener = ExecutionOpener();
    if (!services.opener.selectChannel)
        services.opener.selectChannel = [host = m_host](const QString& appCode,
                                                        const QString& funcCode) {
            host->SelectChannel(appCode, funcCode);
        };
    // This callback and the next use m_menuView, which is created only near the end of the
    // constructor. They must not be run before that.
    if (!services.tabs.deselectMenuItem)
        services.tabs.deselectMenuItem = [this](const QString& key, bool clearWhenMissing) {
            m_menuView->DeselectMenuItemByKey(key, clearWhenMissing);
        };
    if (!services.tabs.clickedMenuItemKey)
        services.tabs.clickedMenuItemKey = [this] { return m_menuView->ClickedItemKey(); };
    if (!services.terminate)
        services.terminate = TerminatePortalProcess;
    if (!services.upgradeFacts)
        services.upgradeFacts = UpgradeFacts;
    if (!services.postLogin.loadDefaultSubApp)
        services.postLogin.loadDefaultSubApp = [this] {
            // The portal whose main view is a view module or a child view comes first; without
            // one, the container's default where there is more than the base application.
            TAppContainer* container = GetAppContainer();
            if (const TSubAppInfo* portal = container->GetMainViewPortalInfo())
                LoadDefaultSubApp(portal->shortCode);
            else if (SubApps::SubAppList().size() > 1)
                LoadDefaultSubApp(container->GetDefaultSubAppCode());
        };
    if (!services.postLogin.enableWindow)
        services.postLogin.enableWindow = [this](bool enabled) { m_form->setEnabled(enabled); };
    if (!services.postLogin.enableLeftMenu)
        services.postLogin.enableLeftMenu = [this](bool enabled) {
            if (m_form->mnbrLeftMenu())
                m_form->mnbrLeftMenu()->setEnabled(enabled);
        };
    if (!services.postLogin.showUserInfo)
        services.postLogin.showUserInfo = [this] {
            // The user is shown only where the setting reads "1". A user without a name appears
            // under a fixed text for the main account.
            if (GetMicroPortalIndividuation(QStringLiteral("ShowUserAndTime"),
                                            QStringLiteral("0")) != u"1")
                return;
            const QString name =
                KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("GD_YHM_XM"));
            m_form->ShowUserInfo(name.isEmpty() ? QStringLiteral("主账户") : name);
        };
    if (!services.shutdown.closeAllSubAppViews)
        services.shutdown.closeAllSubAppViews = [] {
            (void)GetFuncExecution()->CloseAllSubAppViews();
        };
    // Ten seconds after the window started its background work, once per run, the certificate
    // folders of other taxpayers are cleaned up.
    if (!services.postLogin.startReminderThread)
        services.postLogin.startReminderThread = [this] {
            // The reminder thread is requested on each call, while m_caCleanup doubles as the mark
            // that the clean-up was already started. The window keeps the thread object, so the
            // mark lasts as long as the window.
            m_atWork->Periphery().StartReminderThread();
            if (!m_caCleanup) {
                m_caCleanup = std::make_unique<TClearOtherCAThread>(TakeCaCleanupPlan());
                m_caCleanup->start();
            }
        };
    if (!services.shutdown.keepOldTaxpayerList)
        services.shutdown.keepOldTaxpayerList = [] { SaveOldNsrsbhListToQdk(DeviceTaxpayerIds); };
    // Another portal of the installation may still use the temporary folders.
    if (!services.shutdown.clearTempDirs)
        services.shutdown.clearTempDirs = [] {
            (void)ClearAppTempDirsWhenAlone(GetInstancePresence());
        };
    if (!services.showCompanyName)
        services.showCompanyName = [this](const QString& text) { ShowCompanyName(text); };
    if (!services.sysMenuRoot)
        services.sysMenuRoot = []() -> TAppMenuNode* {
            // The view is created if it does not exist yet, so the system menu can be asked for
            // before the base application was opened.
            TSubAppView* base =
                GetFuncExecution()->GetOrCreateSubAppView(SubApps::BaseAppCode(), QString());
            if (!base)
                return nullptr;
            // The start sequence builds it after the login; before that it is built here.
            if (base->MenuRoot()->GetChildCount() == 0)
                base->BuildMenuModel();
            return base->MenuRoot();
        };
    // Menu-visibility requests apply to the menu of the view activated last.
    TMenuVisibilityHooks& visibility = services.menuVisibility;
    // The current view is looked up in each callback and not remembered, since it changes as the
    // user moves about. Without a view the answers are a null root and empty texts.
    visibility.currentRoot = []() -> TAppMenuNode* {
        const TSubAppView* view = GetFuncExecution()->CurrentView();
        return view ? view->MenuRoot() : nullptr;
    };
    visibility.appPath = [] {
        const TSubAppView* view = GetFuncExecution()->CurrentView();
        return view ? SubApps::GetSubAppPath(view->AppCode()) : QString();
    };
    visibility.currentAppCode = [] {
        const TSubAppView* view = GetFuncExecution()->CurrentView();
        return view ? view->AppCode() : QString();
    };
    visibility.runFuncPoint = [](const QString& funcCode) {
        QString params;
        (void)GetFuncExecution()->ExecuteFuncPoint(QString(), funcCode, params, true);
    };
    // The joins come after the defaults, so they find the callbacks already filled, and before the
    // services are moved away; a change to services made after that move would have no effect.
    JoinPostLoginSteps(services.postLogin);
    JoinFuncTabSteps(services.tabs);
    JoinAssistantAndDeployment(services);
    // The daemon hears of the close; the page plug-ins are finalised and the browsers the portal
    // started end with it.
    services.shutdown.destroyWindowParts = [destroyParts = services.shutdown.destroyWindowParts] {
        if (destroyParts)
            destroyParts();
        // An exception from the daemon must not keep the plug-ins from being released, so it is
        // caught and logged right here.
        try {
            KVRuntime::Services::OtherProcess().NotifyShutdown(QString());
        } catch (const std::exception& e) {
            KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_MainFrame.DoMyDestory]") +
                                     QString::fromUtf8(e.what()));
        }
        FreeBrowserPlugins();
        (void)KillSuiteBrowserProcesses();
    };
    JoinCloudBackup(services);
    // From here on services has been moved from and must not be read. The presenters below are
    // still missing, so the constructor of the at-work object must not use the menu callbacks.
    m_atWork = std::make_unique<TMainFrameAtWork>(*m_form, std::move(services));
    // The flag picks the parent of the page: the browser panel when true, the client panel when
    // false. The host is captured by shared pointer, so the callback keeps it alive.
    m_atWork->Periphery().SetWebPageShow([host = m_host](const TWebPageRequest& page, bool panel) {
        return ModuleWebShowProc({panel ? host->BrowserPanel() : host->SubAppParentForm(), page.url,
                                  page.funcList, nullptr, page.webParams});
    });

    // The status text sits at the right of the status bar, left of its links.
    QWidget* statusBar = m_form->lbl_qymc_bottom()->parentWidget();
    m_statusLabel = OutsideText::NewLabel(statusBar);
    m_statusLabel->setObjectName(QStringLiteral("lbl_Status"));
    // Two is added to the place of the company label: with that label at index 0, the status label
    // goes in at index 2, behind the item that follows it. A status bar without a box layout
    // leaves the label unplaced.
    if (auto* row = qobject_cast<QBoxLayout*>(statusBar->layout()))
        row->insertWidget(row->indexOf(m_form->lbl_qymc_bottom()) + 2, m_statusLabel);
    m_dispatch = GetNavigateDispatch();
    m_dispatch->SetHost(m_form.get());
    m_dispatch->SetOnListItemSelect([](f_ListMenu::TQuenzorMenuItem* item, bool& allow) {
        GetFuncExecution()->ExecuteMenuAction(item, allow);
    });
    m_menuBar = std::make_unique<TAppMenuBarPresenter>(m_form.get());
    m_menuView = std::make_unique<TMenuViewPresenter>(m_form.get());
    // The menu view passes true as a third argument, which the handlers of the navigation bar and
    // the list menus leave at its default.
    m_menuView->OnExecute = [](f_MenuBar::TQzMenuItem* item, bool& allow) {
        GetFuncExecution()->ExecuteMenuAction(item, allow, true);
    };
    m_menuView->OnSelect = [this](f_MenuBar::TQzMenuItem* item) {
        bool allow = true;
        GetFuncExecution()->ExecuteMenuAction(item, allow, true);
        // The menu is drawn again after the action, so it reflects whatever the action changed.
        m_menuView->ShowMenuView();
    };
    // A command that is not in the table is only logged: the window works without it, but a reload
    // request then has no handler.
    if (!m_atWork->Commands().OnMessage(MainFrameCmd::ReloadNavBarAndMenus, [this](WPARAM, LPARAM) {
            ReloadNavBarAndMenus();
            return LRESULT(0);
        }))
        KVRuntime::WriteDebugLog(QStringLiteral("no message 1362 in the table"));
    InstallCloudSetupCommand(m_atWork->Commands());
    // Handed the window itself, so it comes after the at-work object, the dispatcher and the
    // presenters have been made.
    InstallAssistantAndDeploymentHooks(*this);
    g_current = this;
}

TPortalMainFrame::~TPortalMainFrame()
{
    // A window built later may have taken the place already, and its pointer must then stay.
    if (g_current == this)
        g_current = nullptr;
    UninstallAssistantAndDeploymentHooks();
    LeaveCloudBackup();
    // The dispatcher outlives this window and its view model.
    m_dispatch->SetViewModel(nullptr);
    m_dispatch->SetOnItemSelect({});
    m_dispatch->SetOnItemClick({});
    m_dispatch->SetOnListItemSelect({});
    // Function execution loses its way to the form here, before the form and the other members are
    // destroyed.
    SetExecutionHost(nullptr);
    // The at-work object was built on the form, and its callbacks use the presenters. It is
    // released explicitly while those still exist, and not left to the order in which the members
    // are declared.
    m_atWork.reset();
}

TPortalMainFrame* TPortalMainFrame::Current()
{
    return g_current;
}

// Works from the data towards the display: new applications, outside programs, navigation bar,
// then the menu shown. Failure to take in new applications or to load the bar is logged and the
// rest goes on, but without the outside programs' configuration the reload stops and leaves bar
// and menu as they were.
void TPortalMainFrame::ReloadNavBarAndMenus()
{
    // Applications a setup program installed meanwhile come in first, so that the menus offer
    // their entries.
    if (!TakeInNewSubApps())
        KVRuntime::WriteDebugLog(
            QStringLiteral("ReloadNavBarAndMenus: new applications not taken in"));
    QString error;
    if (!GetAppContainer()->Load3rdAppConfigs(error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("ReloadNavBarAndMenus: ") + error);
        return;
    }
    // The navigation bar's load restyles the message badge as well.
    if (!LoadAppNavBarView())
        KVRuntime::WriteDebugLog(QStringLiteral("ReloadNavBarAndMenus: LoadAppNavBarView failed"));
    // The menu shown lists the outside programs and the new applications' entries as read now.
    ShowCurrentViewMenu();
}

// The view is found by the codes kept from the last ShowViewMenu and not by a stored pointer. If
// it was closed meanwhile, the search finds nothing and the menu is left alone.
void TPortalMainFrame::ShowCurrentViewMenu()
{
    if (TSubAppView* view = GetFuncExecution()->FindSubAppView(m_menuViewApp, m_menuViewChild))
        ShowViewMenu(*view);
}

// Finds the configuration, has a view model built from it, connects the model to the dispatcher
// and then to the banner. False means that no entity has a configuration, that no model came back
// or that something threw; only the last of these is logged here.
bool TPortalMainFrame::LoadAppNavBarView()
{
    try {
        const TAppViewEntity* entity = findViewEntity(&TAppViewEntity::navBarConfig);
        if (!entity)
            return false;
        // Whether outside programs may be loaded has to be told to the polymer before it is asked
        // for the navigation bar's model.
        TKVPolymer& polymer = GetPolymer();
        (void)polymer.InitParams(QStringLiteral("canLoad3rd=") + GetCanLoad3rd());
        const QString folder = SubApps::GetSubAppPath(entity->appCode);
        // Folder and file name are joined without a separator, so the sub-application path has to
        // end with one.
        KVIntfPtr<INavigatorViewModel> model = polymer.GetNavbarView(folder + entity->navBarConfig);
        if (!model)
            return false;
        m_dispatch->SetImageFolder(folder);
        m_dispatch->SetViewModel(model.get());
        m_dispatch->SetOnItemSelect([](f_MenuBar::TQzMenuItem* item, bool& allow) {
            GetFuncExecution()->ExecuteMenuAction(item, allow);
        });
        // A click runs the item's action as well; whether it stays selected is not asked.
        m_dispatch->SetOnItemClick([](f_MenuBar::TQzMenuItem* item) {
            bool allow = true;
            GetFuncExecution()->ExecuteMenuAction(item, allow);
        });
        IAppBannerIntf* banner = nullptr;
        // The banner class comes from the model, so the form can settle on its banner only now. It
        // may leave the pointer null, and the model is then used by the dispatcher and the popup
        // alone.
        m_form->GetAppBanner(model->GetBannerClass(), banner);
        if (banner && banner->AcceptsViewModel()) {
            banner->SetBannerDeal(m_dispatch);
            banner->SetViewModel(model.get());
            // Fills the banner's controls from the view model as well.
            (void)m_dispatch->ApplySysBarOptions();
        }
        // A banner that declined the view model lays itself out now as well.
        if (banner)
            (void)banner->AfterViewModelLoaded();
        m_atWork->SetPopMenuMore(model->GetChannelPanel(),
                                 TMainFrameExecutionHost::SelectMoreChannel);
        m_atWork->Periphery().ApplyMessageBadgeStyle(model.get());
        // Dispatcher and banner were handed model.get(), so the window keeps the model for as long
        // as they may use it. The previous model is let go only here, when the dispatcher already
        // points to the new one.
        m_navModel = std::move(model);
        return true;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("LoadAppNavBarView Err:") +
                                 QString::fromUtf8(e.what()));
        return false;
    }
}

// Follows the navigation bar's pattern with its own configuration and presenter, but reports
// nothing: a missing entity, a missing model and an exception all end in false.
bool TPortalMainFrame::LoadAppMenuBarView()
{
    try {
        const TAppViewEntity* entity = findViewEntity(&TAppViewEntity::menuBarConfig);
        if (!entity)
            return false;
        const QString folder = SubApps::GetSubAppPath(entity->appCode);
        KVIntfPtr<IMenuBarViewModel> model =
            GetPolymer().GetMenuBarView(folder + entity->menuBarConfig);
        if (!model)
            return false;
        m_menuBar->SetImageFolder(folder);
        m_menuBar->SetModel(model.get());
        m_menuBar->Refresh();
        // Assigned after the presenter has received the new model, so the old one is not released
        // while the presenter still shows it.
        m_menuBarModel = std::move(model);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Missing bars do not keep the window from opening; both load results are dropped and the method
// returns true. The navigation bar goes before the status bar, because the company name may have
// to be written into the banner it brings.
bool TPortalMainFrame::InitMainFrame(bool /*first*/, QString& error)
{
    error.clear();
    (void)LoadAppNavBarView();
    (void)LoadAppMenuBarView();
    // The handle published as the main frame's is the one of the commands object, not one taken
    // from m_form.
    KVRuntime::SetMainFrameHandle(m_atWork->Commands().Handle());
    // The window was made before the login: now the operator's own state applies.
    m_form->ApplySavedWindowState();
    RefreshStatusBar();
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
    return true;
}

void TPortalMainFrame::ShowViewMenu(TSubAppView& view)
{
    // The view shows in the client area, which the browser panel would cover.
    m_form->pnlBroswer()->hide();
    // Remembered for ShowCurrentViewMenu, which redraws this menu after a reload.
    m_menuViewApp = view.AppCode();
    m_menuViewChild = view.GetChildViewId();
    // The model is built anew on each call, and before its root is handed over, so the presenter
    // gets the current entries.
    view.BuildMenuModel();
    m_menuView->SetAppPath(SubApps::GetSubAppPath(view.AppCode()));
    m_menuView->SetRootNode(view.MenuRoot());
    m_menuView->ShowMenuView();
}

void TPortalMainFrame::RefreshStatusBar()
{
    QString text = StatusBarPrefix(KVRuntime::GetSysConfigParam(QStringLiteral("StatusBar"),
                                                                QStringLiteral("NetStatusPromt2")),
                                   KVRuntime::CheckAgencyExist(), KVRuntime::gsAgencyInfo());
    const QString companyText = CompanyCaptionText(
        {KVRuntime::CompanyInfoValue("QYMC"), KVRuntime::CompanyInfoValue("QYSBH"),
         KVRuntime::CompanyInfoValue("SHXYDM"),
         KVRuntime::GetIndividuationValue(QStringLiteral("isShowSHXYDM"), QStringLiteral("0")) !=
             u"0"});
    // Has to run before the label is tested below, since it is this call that fills or empties it.
    ShowCompanyName(companyText);
    // The status bar names the company once: not again beside its company label.
    if (m_form->lbl_qymc_bottom()->text().isEmpty())
        text += KVRuntime::GetSysConfigParam(QStringLiteral("StatusBar"),
                                             QStringLiteral("CompanyStatusPromt")) +
                companyText;
    else if (text.endsWith(QStringLiteral(" | ")))
        text.chop(3);
    // With the network text OK and no agency, the prefix is "OK | ". If the label shows the
    // company, the last three characters go and OK remains; if the label is empty, the configured
    // prompt and the company follow, as in "OK | N[123]" with an empty prompt.
    m_statusLabel->setText(text);
}

void TPortalMainFrame::ShowCompanyName(const QString& text)
{
    const QString operatorName =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("AuthLoginCZY"));
    QLabel* bottom = m_form->lbl_qymc_bottom();
    // Label and banner title are both emptied before one of them is filled, so the name does not
    // stay behind in its former place.
    bottom->clear();
    IAppBannerIntf* banner = m_form->CurrentBanner();
    if (banner)
        banner->SetCompanyTitle(QString());
    const QString position = KVRuntime::GetSysSkinConfigParam(
        QStringLiteral("StatusBar"), QStringLiteral("CompanyNamePos"), QStringLiteral("bottom"));
    // Any value other than "bottom" sends the name to the banner. The label then stays empty, and
    // RefreshStatusBar takes that as the sign to put the company into the status text.
    if (position != u"bottom") {
        m_form->imgCaptionBottom()->hide();
        if (banner)
            banner->SetCompanyTitle(text);
    } else {
        m_form->imgCaptionBottom()->show();
        // Only the label carries the operator as well; the banner gets the company text as it
        // came.
        bottom->setText(BottomCompanyText(KVRuntime::gsFrameAppCode(), text, operatorName));
    }
    // Title and industry name have both changed by now, so one layout pass at the end covers them.
    if (banner) {
        banner->SetIndustryName(KVRuntime::CompanyInfoValue("HYMC"));
        banner->RefreshLayout();
    }
}

// caption goes both ways: it comes in as the proposed text and leaves as what the label really
// shows. An empty application code changes neither.
void TPortalMainFrame::UpdateMenuCaption(const QString& appCode, QString& caption)
{
    if (appCode.isEmpty())
        return;
    const TAppViewEntity* entity = SubApps::GetAppViewCfgHash(appCode);
    const QString configured = SubApps::GetSubAppSysConfigParam(appCode, QStringLiteral("MainView"),
                                                                QStringLiteral("MenuBarCaptin"));
    // A configured caption wins over the proposed one. An application with a view entity but no
    // configured caption gets the proposed text, even an empty one; with neither, the label keeps
    // what it had.
    if (!configured.isEmpty() || entity)
        m_form->SetMenuCaption(configured.isEmpty() ? caption : configured);
    caption = m_form->lblMenuCaption()->text();
}

void TPortalMainFrame::applyMainViewOverrides(const QString& appCode, TAppViewEntity& entity)
{
    auto setting = [&](const char* key, const char* fallback) {
        return SubApps::GetSubAppSysConfigParam(appCode, QStringLiteral("MainView"),
                                                QLatin1String(key), QLatin1String(fallback));
    };
    // ShowIntfName is the switch for the whole group: while it is empty, the visibility and
    // display settings below are not looked at.
    if (setting("ShowIntfName", "").isEmpty())
        return;
    entity.exportShow = setting("ShowIntfName", "");
    // Each setting can push its flag in one direction only: the menu bar and the tool bar can be
    // switched on, the navigation tool bar can be switched off. A menu bar that is already visible
    // stays so even if the setting reads "0". The entity is changed in place, so later users of it
    // see the result.
    if (!entity.menuBarVisible)
        entity.menuBarVisible = onFlag(setting("MenubarVisible", "0"));
    if (entity.navToolBarVisible)
        entity.navToolBarVisible = onFlag(setting("NavToolBarVisible", "1"));
    if (!entity.toolBarVisible)
        entity.toolBarVisible = onFlag(setting("ToolBarVisible", "0"));
    const QString displayType = setting("DisplayType", "");
    // WEB in any case selects the web display and any other text the form display; an empty
    // setting leaves the entity's own type.
    if (!displayType.isEmpty())
        entity.displayType = displayType.compare(u"WEB", Qt::CaseInsensitive) == 0
                                 ? TAppViewEntity::Web
                                 : TAppViewEntity::Form;
}

void TPortalMainFrame::openDefaultChildView(const QString& viewText, const QString& ownAppCode)
{
    QString appCode, viewId;
    if (!SplitViewId(viewText, appCode, viewId))
        return;
    QString params;
    // A view id that is itself the code of a sub-application is entered as one, and the part
    // before the # is then ignored. Otherwise it is a child view of the named application, or of
    // ownAppCode when none was named: "v" from application A opens v in A.
    if (SubApps::GetpSubAppInfo(viewId)) {
        if (GetFuncExecution()->EnterSubApp(viewId, params)) {
            // There is no text to propose, so the caption starts empty and the value written back
            // is not used.
            QString caption;
            UpdateMenuCaption(viewId, caption);
        }
        return;
    }
    (void)GetFuncExecution()->SwitchChildView(appCode.isEmpty() ? ownAppCode : appCode, viewId,
                                              params);
}

void TPortalMainFrame::LoadDefaultSubApp(const QString& requested)
{
    TAppUniqInitStatus* splash = GetAppUniqInitStatus();
    splash->ShowStatus(QStringLiteral("正在加载页面，请稍候 ..."));
    // An empty request stands for the base application.
    const QString appCode = requested.isEmpty() ? SubApps::BaseAppCode() : requested;
    // The window must not be closed while an application is being opened. It is allowed again
    // after the try block, which swallows exceptions of every type so that this point is reached.
    m_atWork->Shutdown().SetCloseEnabled(false);
    try {
        TAppViewEntity* entity = SubApps::EditViewEntity(appCode);
        // An entity that names a default child view opens it directly, without entering the
        // application's main view first.
        if (entity && !entity->defaultChildView.isEmpty()) {
            openDefaultChildView(entity->defaultChildView, entity->appCode);
        } else {
            // The overrides must be in the entity before EnterSubApp opens the main view.
            if (entity)
                applyMainViewOverrides(appCode, *entity);
            QString params;
            if (!GetFuncExecution()->EnterSubApp(appCode, params)) {
                // No application was opened, so the current function is cleared. The reason comes
                // back in the parameter text; when that has none, the failure passes without a
                // message.
                KVRuntime::SetCurFunc(QString(), QString());
                const QString error = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
                if (!error.isEmpty()) {
                    KVRuntime::ErrorMsgBox(error);
                    KVRuntime::Log(
                        KVRuntime::LogLevel::Error, QStringLiteral("0"),
                        QStringLiteral("[70017014]容器启动过程中启动默子系统时出错，返回：[%1]！")
                            .arg(error));
                }
            } else {
                // The default child view: the micro portal's, the default micro portal's, the
                // run posture's portal's (a view id alone opens in the application whose setting
                // named it), then the main view's own.
                QString viewText;
                QString viewAppCode = appCode;
                for (const TSubAppInfo* info :
                     {SubApps::GetMicroPortalInfo(), SubApps::GetDefaultMicroPortalInfo(),
                      TAppContainer::GetPortalInfoByRTPosture(1)}) {
                    // The first portal with a DefaultViewID wins and the later ones are skipped.
                    // The application code is taken over together with the text, so that a bare
                    // view id opens in the application that named it.
                    if (!info || !viewText.isEmpty())
                        continue;
                    viewText = SubApps::GetSubAppIndividuationParam(
                        info->shortCode, QStringLiteral("DefaultViewID"));
                    viewAppCode = info->shortCode;
                }
                if (viewText.isEmpty() && entity) {
                    viewText = entity->defaultChildView;
                    viewAppCode = appCode;
                }
                if (!viewText.isEmpty())
                    openDefaultChildView(viewText, viewAppCode);
            }
        }
    } catch (...) {
    }
    m_atWork->Shutdown().SetCloseEnabled(true);
    // Placed after the try block too, so the splash goes away after a failed load as well.
    splash->CloseStatus();
}

void TPortalMainFrame::StartLoadDefault(const QString& locateRequest)
{
    // The request is stored before Start, so that the steps it runs can find it. The start of the
    // program passes an empty one.
    m_atWork->PostLogin().SetPendingLocateRequest(locateRequest);
    m_atWork->PostLogin().Start();
}
