// Menu actions, function points, the readying of sub-applications and the external sign-on.
#include "container/f_FuncExecution.h"

#include "container/deploy/f_Deployment.h"

#include "container/f_ExecutionParams.h"

#include "container/f_AppContainer.h"
#include "container/f_SubAppExports.h"
#include "container/f_WebShowSeam.h"
#include "core/CallBuffer.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QUrl>
#include <QWidget>
#include <dlfcn.h>

using KVRuntime::WriteDebugLog;

namespace {

// Module of the base application that callLogin3rdParty searches for the export
// "Login3rdPartSysEx".
const QString SignOnModuleCode = QStringLiteral("01014");

// The page a function placed under the parent: the newest embedded widget among the controls
// that came after the first `before`.
QWidget* newestPage(const QWidget& parent, qsizetype before)
{
    // Walks from the end down to index `before`: with five children and before = 3 it looks at 4,
    // then 3. Top-level windows such as dialogs are passed over, as they are no embedded page.
    const QObjectList& children = parent.children();
    for (qsizetype i = children.size() - 1; i >= before; --i)
        if (auto* widget = qobject_cast<QWidget*>(children.at(i)); widget && !widget->isWindow())
            return widget;
    return nullptr;
}

// The options behind the first "^" of a function code, read as a parameter string.
QString funcCodeOptions(const QString& funcCode)
{
    // "X^opts" gives "opts". Without a caret the result is empty, and so is each option read from
    // it.
    const qsizetype caret = funcCode.indexOf(u'^');
    return caret < 0 ? QString() : funcCode.mid(caret + 1);
}

// Every child of source, in order and with its subtree, as a new child of target one level
// below it.
void copyMenuNodes(TAppMenuNode* source, TAppMenuNode* target)
{
    for (int i = 0; i < source->GetChildCount(); ++i) {
        TAppMenuNode* from = source->GetChild(i);
        TAppMenuNode* copy = target->AddChild();
        copy->Assign(from);
        copy->SetAppCode(from->AppCode());
        // The level follows the place in the target tree, not the source. It must be set before
        // the recursion, which derives the next level from it.
        copy->SetLevel(target->Level() + 1);
        copyMenuNodes(from, copy);
    }
}

bool isNonFunction(const QString& funcCode)
{
    // A match anywhere in the code counts, not just the whole code.
    return funcCode.contains(QLatin1String(Const_NonFunctionMenu_Code), Qt::CaseInsensitive);
}

bool hasNoVisibleSubMenus(const f_MenuBar::TQzMenuItem* item)
{
    // A missing item counts as having none, and a submenu whose entries are all hidden does too.
    // hasNoSubMenus below counts hidden entries as well and needs a real item.
    return !item || !item->SubMenus() || !item->SubMenus()->HasVisibleItems();
}

bool hasNoSubMenus(const f_ListMenu::TQuenzorMenuItem* item)
{
    return !item->SubMenus() || item->SubMenus()->Count() == 0;
}

// The menu-bar caption a sub-application's [MainView] configures for its main view
// ("MenuBarCaptin");
// '' when it has no main view or no such caption.
QString mainViewMenuBarCaption(const QString& appCode)
{
    if (!SubApps::GetAppViewCfgHash(appCode))
        return {};
    return SubApps::GetSubAppSysConfigParam(appCode, QStringLiteral("MainView"),
                                            QStringLiteral("MenuBarCaptin"));
}

// Whether the item still lives in one of the host's menus (a remembered item may be gone).
bool containsItem(const f_MenuBar::TQzMenus* level, const f_MenuBar::TQzMenuItem* item)
{
    if (!level)
        return false;
    // The item sought is compared by address only and never dereferenced, so the pointer may
    // belong to an item that has been deleted.
    for (int i = 0; i < level->Count(); ++i) {
        const f_MenuBar::TQzMenuItem* candidate = level->Items(i);
        if (candidate == item || containsItem(candidate->SubMenus(), item))
            return true;
    }
    return false;
}

void* moduleHandle(const QString& appCode, const QString& moduleCode)
{
    QString error;
    // A function without a module code has no handle; the error text of a failed load is dropped
    // here.
    return moduleCode.isEmpty() ? nullptr : KVRuntime::LoadAppMoudle(appCode, moduleCode, error);
}

std::shared_ptr<IExecutionHost>& installedHost()
{
    // Starts with the base class as a host, so there is one to call even before SetExecutionHost.
    static std::shared_ptr<IExecutionHost> host = std::make_shared<IExecutionHost>();
    return host;
}

std::unique_ptr<TFuncExecution>& processExecution()
{
    // Empty until GetFuncExecution fills it; SetExecutionHost and FreeFuncExecution empty it
    // again.
    static std::unique_ptr<TFuncExecution> execution;
    return execution;
}

} // namespace

TBarVisibility BarVisibilityOf(const TAppViewEntity& entity, bool alwaysShowToolBar)
{
    // The navigation tool bar counts only together with the menu bar: with menuBarVisible false
    // and navToolBarVisible true the tool area stays hidden, unless the view's own tool bar or the
    // setting asks for it.
    const bool menuBar = entity.menuBarVisible;
    return {.listPanel = menuBar,
            .toolArea = (menuBar && entity.navToolBarVisible) || entity.toolBarVisible ||
                        alwaysShowToolBar};
}

bool AlwaysShowToolBar()
{
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    // Without a portal, or with a value other than "1", the tool bar follows the view's own
    // settings.
    return portal && SubApps::GetSubAppIndividuationParam(portal->shortCode,
                                                          QStringLiteral("AlwaysShowToolBar"),
                                                          QStringLiteral("0")) == u"1";
}

QString MergeResultParams(const QString& params, const QString& resultParams)
{
    // The result wins on a shared name and adds new ones: a=1, b=2 merged with b=3, c=4 gives a=1,
    // b=3, c=4. An empty result leaves params unchanged.
    QString merged = params;
    const int count = GetParamItemCount(resultParams);
    for (int i = 0; i < count; ++i) {
        const QString name = GetParamItemName(resultParams, i);
        merged = WriteParamValue(merged, name, ReadParamValue(resultParams, name));
    }
    return merged;
}

// State of one run, created on the stack by the ExecuteMenuAction overloads and passed through the
// steps of runAction. At most one of item and listItem is set, while model must be set before the
// run.
struct TFuncExecution::Action
{
    // The sender: a menu-bar or channel-bar item, or a list-menu item; neither for a direct
    // action.
    f_MenuBar::TQzMenuItem* item = nullptr;
    f_ListMenu::TQuenzorMenuItem* listItem = nullptr;
    TExecPropModel* model = nullptr;
    bool ownerIsMenuNode = false;
    bool canSelect = true;
    // Working copy of the model's parameters; the run changes this text and leaves the model's own
    // alone, except where loadSubAppMenu writes back.
    QString params;

    bool hasSender() const { return item || listItem; }
    // True for channel-bar items and for list-menu items, whose overload leaves ownerIsMenuNode
    // false. Such runs lock the channel bar.
    bool collectionOwner() const { return hasSender() && !ownerIsMenuNode; }
    // The sender's caption for the menu bar: its "MenuBarTitle", else its title.
    QString barTitle() const
    {
        const QString configured = ExecParams::value(model->Params, "MenuBarTitle");
        if (!configured.isEmpty())
            return configured;
        // Needs a sender: without an item, listItem is dereferenced. The callers ask
        // collectionOwner first, and the same holds for icon.
        return item ? item->Title() : listItem->Caption();
    }
    // The icon picture of the sender's normal look.
    QImage icon() const
    {
        if (item)
            return item->Styles()->NormalStyle()->Icon()->IconImage()->Picture()->Graphic();
        return listItem->Styles()
            ->ByState(f_ListMenu::isNormal)
            ->IconOptions()
            ->Picture()
            ->Graphic();
    }
    // A non-empty "CanSelect" of the run parameters decides.
    void applyCanSelect()
    {
        // An empty value keeps the verdict reached so far; a value other than "1" refuses the
        // selection.
        const QString value = ExecParams::value(params, "CanSelect");
        if (!value.isEmpty())
            canSelect = value == u"1";
    }
};

// A null host is replaced by the base class, so the methods use m_host without testing it.
TFuncExecution::TFuncExecution(std::shared_ptr<IExecutionHost> host)
    : m_host(host ? std::move(host) : std::make_shared<IExecutionHost>())
{
}

TFuncExecution::~TFuncExecution() = default;

void TFuncExecution::ExecuteMenuAction(f_MenuBar::TQzMenuItem* item, bool& canSelect,
                                       bool ownerIsMenuNode)
{
    canSelect = true;
    // Data must hold a TExecPropModel or null, as the cast checks nothing. An item without a model
    // runs nothing and stays selectable.
    auto* model = item ? static_cast<TExecPropModel*>(item->Data) : nullptr;
    if (!model)
        return;
    Action action;
    action.item = item;
    action.model = model;
    action.ownerIsMenuNode = ownerIsMenuNode;
    runAction(action);
    canSelect = action.canSelect;
}

void TFuncExecution::ExecuteMenuAction(f_ListMenu::TQuenzorMenuItem* item, bool& canSelect)
{
    canSelect = true;
    auto* model = item ? static_cast<TExecPropModel*>(item->Data) : nullptr;
    if (!model)
        return;
    Action action;
    action.listItem = item;
    action.model = model;
    runAction(action);
    canSelect = action.canSelect;
}

void TFuncExecution::ExecuteMenuAction(TExecPropModel& model, bool& canSelect)
{
    // With no sender there is no item to settle, so runAction marks the matching channel from the
    // model's parameters instead.
    Action action;
    action.model = &model;
    runAction(action);
    canSelect = action.canSelect;
}

// Common frame of the menu actions: claims the busy state, disables the window, dispatches on
// AppType and undoes all that in one place at the end. Once the claim is made there must be no
// early return, or window and busy state would stay locked.
void TFuncExecution::runAction(Action& action)
{
    // An action with "NoCTRLBusy" set to 1 runs even while another is busy, and then must not
    // release a claim it never made.
    const bool guarded = ExecParams::value(action.model->Params, "NoCTRLBusy") != u"1";
    if (guarded && !TryEnterAppBusy()) {
        // Nothing has been disabled yet, so leaving here needs no clean-up.
        action.canSelect = false;
        return;
    }
    action.params = action.model->Params;
    m_host->SetMainEnabled(false);
    if (action.collectionOwner())
        m_host->SetChannelBarEnabled(false);
    // Started only for channel items and list items. An unstarted timer is invalid, which later
    // tells that no channel switch is to be reported.
    QElapsedTimer timing;
    QString channelId, channelName;
    if (action.item && action.collectionOwner()) {
        timing.start();
        channelId = action.item->Name();
        channelName = action.item->Title().isEmpty() ? action.item->Hint() : action.item->Title();
    } else if (action.listItem) {
        timing.start();
        channelId = ExecParams::value(action.params, "PopMenuId");
        channelName = action.listItem->Caption();
    }
    // A std::exception from a step is logged and only refuses the selection, so the clean-up below
    // still runs.
    try {
        switch (action.model->AppType) {
        case 0:
            if (action.model->ExecMode == 0)
                runViewSwitch(action);
            else if (action.model->ExecMode == 1)
                runFunction(action);
            break;
        case 1:
            (void)Login3rdPartyAndOpen(action.model->AppCode, action.params);
            // The outcome of the sign-on is not looked at; "CanSelect" alone decides whether the
            // sender stays selected.
            action.applyCanSelect();
            break;
        case 2: {
            QString url = ExecParams::value(action.params, "url");
            url.replace(QStringLiteral("%KVPath%"), KVRuntime::GetAppPath());
            if (ExecParams::value(action.params, "UseDefaultBrowser") == u"1") {
                // fromUserInput completes a bare host name with http, so it passes the scheme
                // test. An address that fails the test is dropped without a message.
                const QUrl address = QUrl::fromUserInput(url);
                const QString scheme = address.scheme().toLower();
                // Only web pages, or pages of the program folder, go to the desktop's browser.
                if (scheme == u"http" || scheme == u"https" ||
                    (address.isLocalFile() &&
                     KVPaths::isInside(address.toLocalFile(), KVRuntime::GetAppPath())))
                    QDesktopServices::openUrl(address);
            } else {
                (void)ModuleWebShowProc(
                    {m_host->BrowserPanel(), url, QString(), nullptr, action.model->Params});
            }
            action.applyCanSelect();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("ExecuteMenuAction"),
                       QStringLiteral("原因：%1").arg(QString::fromLocal8Bit(e.what())));
        action.canSelect = false;
    }
    m_host->UpdateClientBorder();
    m_host->SetMainEnabled(true);
    if (!action.hasSender()) {
        // Only view and function actions name a sub-application here; for other types the channel
        // is looked up with an empty code.
        const QString appCode = action.model->AppType == 0 ? action.model->AppCode : QString();
        // Old marks go first, then the function's channel and the child view's channel are marked,
        // each only if the parameters name one.
        m_host->UnselectChannels(QString(), QString());
        if (const QString func = ExecParams::value(action.model->Params, "funccode");
            !func.isEmpty())
            m_host->SelectChannel(appCode, func);
        if (const QString child = ExecParams::value(action.model->Params, "childViewID");
            !child.isEmpty())
            m_host->SelectChannel(appCode, child);
    }
    if (action.collectionOwner())
        m_host->SetChannelBarEnabled(true);
    settleSelection(action);
    // The selection has moved to the list menu, so no channel may stay marked beside it.
    if (action.listItem && action.canSelect)
        if (f_MenuBar::TQzMenus* channels = m_host->ChannelBarItems())
            channels->ClearSelection();
    if (ExecParams::value(action.params, "istrackevent") == u"1")
        GetAppContainer()->TrackMenuEvent(action.params);
    if (timing.isValid())
        GetAppContainer()->TrackChannelSelect(channelId, channelName, timing.elapsed());
    // Last step, so the tracking above still counts as part of the busy action.
    if (guarded)
        LeaveAppBusy();
}

void TFuncExecution::keepListItemOnlyForItsTab(Action& action, const QString& funcCode)
{
    // A list-menu item stays selected only when its own function's tab is the one in front.
    if (action.canSelect && action.listItem && hasNoSubMenus(action.listItem) &&
        !m_host->ActiveTabKey().isEmpty())
        action.canSelect = m_host->ActiveTabKey() == ConvertToFuncCode(funcCode);
}

void TFuncExecution::settleSelection(Action& action)
{
    f_MenuBar::TQzMenuItem* item = action.item;
    // Menu-node items and items that cannot be selected take no part in the remembered selection.
    if (!item || !item->CanSelected() || !action.collectionOwner())
        return;
    if (action.canSelect) {
        m_selectedMenuItem = item;
        return;
    }
    // The remembered pointer may outlive its item, so it is first searched for in both menus and
    // only then used.
    f_MenuBar::TQzMenuItem* previous = m_selectedMenuItem;
    if (!previous || previous == item ||
        (!containsItem(m_host->ChannelBarItems(), previous) &&
         !containsItem(m_host->LeftMenuItems(), previous)))
        return;
    // The previous item becomes selected again without running its action once more.
    auto onSelected = std::move(previous->OnSelected);
    previous->OnSelected = nullptr;
    previous->SetSelected(true);
    previous->OnSelected = std::move(onSelected);
}

// Works in two parts: first the view or function is opened and gives the verdict, then captions,
// menu and tabs are adjusted, but only if that verdict is positive.
void TFuncExecution::runViewSwitch(Action& action)
{
    const QString appCode = action.model->AppCode;
    QString& p = action.params;
    const QString childViewId = ExecParams::value(p, "childViewID");
    m_host->ClearDelayMenuVisible();
    // Without a child view, "switchmode" 1 enters the sub-application, "isshowview" 1 shows its
    // main view, and otherwise the function is run. With a child view, "NeedShowChannelView" 0
    // skips the switch and leaves the selection allowed.
    if (childViewId.isEmpty() && ExecParams::value(p, "switchmode") == u"1") {
        action.canSelect = EnterSubApp(appCode, p);
    } else if (childViewId.isEmpty()) {
        if (ExecParams::value(p, "isshowview").toUpper() == u"1") {
            action.canSelect = ExecuteFuncPoint(appCode, QString(), p, true) == 0;
        } else {
            const QString funcCode = ExecParams::value(p, "funccode");
            action.canSelect = ExecuteFuncPoint(appCode, funcCode, p, false) == 0;
            keepListItemOnlyForItsTab(action, funcCode);
        }
    } else if (ExecParams::value(p, "NeedShowChannelView") != u"0") {
        action.canSelect = SwitchChildView(appCode, childViewId, p);
    }
    // After a refusal the old view remains, so its captions must remain too.
    if (!action.canSelect)
        return;

    if (action.collectionOwner()) {
        // The caption is the first non-empty one of the sub-application's own setting,
        // "MenuBarTitle" and the sender's title. Without a collection sender only "MenuBarTitle"
        // and then "Title" are tried.
        QString caption = mainViewMenuBarCaption(appCode);
        if (caption.isEmpty())
            caption = action.barTitle();
        m_host->SetMenuBarCaption(caption, ExecParams::captionLeft(p));
        m_host->SetMenuBarLogo(action.icon());
    } else {
        QString caption = ExecParams::value(p, "MenuBarTitle");
        if (caption.isEmpty())
            caption = ExecParams::value(p, "Title");
        m_host->SetMenuBarCaption(caption, ExecParams::captionLeft(p));
    }
    // Reads the caption back from the host, so tab and menu bar show the same text. The key is the
    // code alone or "code-childView".
    m_host->SetFuncTabCaption(childViewId.isEmpty() ? appCode : appCode + u'-' + childViewId,
                              m_host->MenuBarCaption());

    // Each of these conditions must hold before a submenu is loaded. If loading fails, the steps
    // below are skipped as well.
    if (ExecParams::value(p, "loadSubApp") != u"0" &&
        ExecParams::value(p, "include_appmenu") == u"1" && action.ownerIsMenuNode &&
        action.model->Owner && !loadSubAppMenu(action, childViewId))
        return;
    if (ExecParams::value(p, "ViewFrmVisible") == u"1" &&
        ExecParams::value(p, "include_appmenu") == u"1") {
        TSubAppView* view = FindSubAppView(appCode, childViewId);
        m_host->CloseOtherFuncTabs(QString());
        // The module behind the view may belong to another sub-application, hence ModuleAppCode
        // rather than appCode.
        if (view && view->Module()) {
            (void)ExecuteFuncPoint(view->ModuleAppCode(), QString(), p, false);
            // The view is displayed only after its initialisation reported success.
            if (view->CallInitView())
                (void)view->CallDisplayView(p);
        }
    }
    if (ExecParams::value(p, "NeedActiveHomePage") == u"1") {
        m_host->CloseOtherFuncTabs(QString());
        m_host->ReshowActiveTabForm();
    }
    m_host->SetHomeCaption(ExecParams::value(p, "HomeCaption"));
}

// Puts the sub-application's menu under the clicked node. A child view is created if needed, with
// the main view readied first; without a child id only an existing main view is used. False ends
// the view switch, but only a missing child view or module also refuses the selection.
bool TFuncExecution::loadSubAppMenu(Action& action, const QString& childViewId)
{
    const QString appCode = action.model->AppCode;
    TSubAppView* view = nullptr;
    if (childViewId.isEmpty()) {
        view = FindSubAppView(appCode, QString());
    } else {
        (void)ExecuteFuncPoint(appCode, QString(), action.params, false);
        view = GetOrCreateSubAppView(appCode, childViewId);
        if (!view || !view->Module()) {
            action.canSelect = false;
            return false;
        }
    }
    if (!view)
        return false;
    view->BuildMenuModel();
    // The cast relies on the caller having checked ownerIsMenuNode and a non-null Owner.
    copyMenuNodes(view->MenuRoot(), static_cast<TAppMenuNode*>(action.model->Owner));
    action.params =
        SetFuncParamsValue(action.params, QStringLiteral("loadSubApp"), QStringLiteral("0"));
    // Written to the model as well, because the next click starts from its parameters; otherwise
    // the same entries would be appended a second time.
    action.model->Params =
        SetFuncParamsValue(action.model->Params, QStringLiteral("loadSubApp"), QStringLiteral("0"));
    m_host->SetDelayMenuVisible(action.params);
    return true;
}

void TFuncExecution::runFunction(Action& action)
{
    QString& p = action.params;
    const QString funcCode = ExecParams::value(p, "funccode");
    // An unknown code goes on, since ExecuteFuncPoint can ready the sub-application that defines
    // it. A mere heading, or a function without a name, ends here and may still be selected.
    const TFuncNode* node = SubApps::GetFuncConfigHash(ConvertToFuncCode(funcCode));
    if (isNonFunction(funcCode) || (node && node->funcName.isEmpty()))
        return;
    if (action.ownerIsMenuNode && !GetAppContainer()->MultiTab() &&
        m_host->ActivePageRefusesReplace()) {
        action.canSelect = false;
        return;
    }
    // Remembered to see afterwards whether the run changed the tabs at all.
    const QString activeKey = m_host->ActiveTabKey();
    const int tabCount = m_host->TabCount();
    // Tells ExecuteFuncPoint to report the new page to the host as one that closes the old form.
    p = SetFuncParamsValue(p, QStringLiteral("CloseOldForm"), QStringLiteral("1"));
    action.canSelect = ExecuteFuncPoint(action.model->AppCode, funcCode, p, false) == 0;
    // Checked after the run, as the function may have answered with "CanSelect". Such a value
    // outranks the result, even that of a failed run.
    if (!ExecParams::value(p, "CanSelect").isEmpty()) {
        action.applyCanSelect();
    } else if (action.listItem) {
        keepListItemOnlyForItsTab(action, funcCode);
    } else if (action.canSelect && action.item && hasNoVisibleSubMenus(action.item) &&
               !m_host->ActiveTabKey().isEmpty()) {
        // An item stays selected only when its own function's tab is the one in front.
        const bool unchanged =
            m_host->ActiveTabKey() == activeKey && m_host->TabCount() == tabCount;
        // If the count went from 1 to 2, a new tab was opened and the selection stands. With
        // unchanged tabs, or a single tab behind a menu node, the front tab must carry this
        // function's code.
        if (unchanged || (m_host->TabCount() == 1 && action.ownerIsMenuNode))
            action.canSelect = m_host->ActiveTabKey() == ConvertToFuncCode(funcCode);
    }
    if (ExecParams::value(funcCodeOptions(funcCode), "disablePageClose") == u"1")
        m_host->DisablePageClose();
}

// Opens the sub-application's view and runs a function in it, or only activates the view when the
// code is empty. Returns 0 on success, also when there was nothing to run, and -1 on refusal or
// failure. params receives the function's answer.
int TFuncExecution::ExecuteFuncPoint(const QString& appCode, const QString& funcCode,
                                     QString& params, bool showView)
{
    const QString code = ConvertToFuncCode(funcCode);
    const TFuncNode* node = SubApps::GetFuncConfigHash(code);
    if (!code.isEmpty() && !node)
        KVRuntime::WriteLog(
            QStringLiteral("warning.. 未找到功能点[%1],对应的文件 ,请检查.").arg(code));
    const auto refused = [&code] {
        KVRuntime::InfoMsgBox(KVRuntime::NoPermitText(code));
        return -1;
    };
    // A code that no loaded table names yet may belong to the sub-application readied below;
    // one of a sub-application still to be deployed is deployed only for an operator it may
    // serve.
    if ((node || (!code.isEmpty() && AwaitsDeployment(appCode))) && !MayRunFunction(appCode, code))
        return refused();
    // Kept separately because node is looked up again below; this remembers that the code was
    // empty or unknown at the start.
    const bool unconfigured = !node;
    // A configured function names its own sub-application, which takes precedence over the
    // caller's.
    const QString app = node ? node->appCode : appCode;
    if (app.isEmpty() || isNonFunction(code))
        return 0;

    TSubAppView* view = FindSubAppView(app, QString());
    // A view that does not exist yet counts as a first open.
    bool firstOpen = !view || !view->Initialized();
    if (!view) {
        if (const TSubAppInfo* outside = SubApps::Getp3rdAppInfo(app)) {
            (void)Login3rdPartyAndOpen(outside->code, QString());
            // An external application has no view here: the sign-on takes the place of the run,
            // and -1 says that no function was executed.
            return -1;
        }
    }
    if (!view || unconfigured) {
        if (!PrepareSubApp(app))
            return -1;
        // Readying may have loaded the function tables, so the code is looked up again, and the
        // permission check is repeated against what is known now.
        node = SubApps::GetFuncConfigHash(code);
        if (!code.isEmpty() && !CheckFunctionCanUse(code))
            return refused();
        view = GetOrCreateSubAppView(app, QString());
    }
    if (!view)
        return -1;
    view->NeedInit = firstOpen;
    // Without showView nothing is displayed. With it, a first open is, and so is an initialised
    // but never displayed view when the code was empty or unknown.
    view->NeedDisplay = showView && (firstOpen || (!view->Displayed() && unconfigured));
    if (!activate(*view, params))
        return -1;
    if (!node || isNonFunction(code) || node->funcName.isEmpty())
        return 0;
    // A copy, so the steps after the run use the configuration as it was before the function ran.
    const TFuncNode func = *node;
    if (ExecParams::value(params, "HideMenu") == u"1")
        m_host->ShowBars(false, AlwaysShowToolBar());

    const bool modulePage = KVRuntime::FuncKindOf(func.stype) == KVRuntime::FuncKind::ModuleForm;
    // When the host can show a page already open for this code, the function is not run again.
    if (modulePage && m_host->ShowOpenPage(code))
        return 0;
    QWidget* parent = m_host->SubAppParentForm();
    // The child count before the run is how a page placed by the function is recognised
    // afterwards.
    const qsizetype controlsBefore = parent ? parent->children().size() : 0;
    // The run works on a copy of the parameters, so a failure leaves the caller's text without the
    // function's answer.
    QString url, plugIns, result = params;
    if (!KVRuntime::ExecuteFuncA(parent, code, url, plugIns, result)) {
        WriteDebugLog(QStringLiteral("执行功能点 FuncCode:[%1],Name:[%2],失败，err:%3 ")
                          .arg(code, func.display, KVRuntime::RedactParams(result)));
        if (const QString message = ExecParams::value(result, "ExecuteMsg"); !message.isEmpty())
            KVRuntime::InfoMsgBox(message);
        return -1;
    }
    url = url.trimmed();
    // Merged before the page is opened, so the function's answer can still choose "ctrType" or
    // "showmodal".
    params = MergeResultParams(params, result);
    if (func.stype.toUpper() == u"WEB" && !url.isEmpty()) {
        QWidget* host =
            ExecParams::value(params, "ctrType") == u"1" ? m_host->BrowserPanel() : parent;
        (void)ModuleWebShowProc(
            {host, url, plugIns, moduleHandle(func.appCode, func.moduleCode), params});
        // A modal page leaves the channel marks as they were, since the view behind it has not
        // changed.
        if (ExecParams::value(params, "showmodal") != u"1" && !m_host->IsToolPanelShown())
            m_host->UnselectChannels(appCode, funcCode);
    } else if (parent && parent->children().size() > controlsBefore) {
        // Only module forms are reported to the host as pages; another new child widget still
        // updates the channel marks below.
        if (QWidget* page = newestPage(*parent, controlsBefore); page && modulePage)
            m_host->NotePageOpened(code, parent, page, func.display,
                                   ExecParams::value(params, "CloseOldForm") == u"1");
        if (!m_host->IsToolPanelShown()) {
            m_host->UnselectChannels(appCode, funcCode);
            m_host->SelectChannel(appCode, funcCode);
        }
    }
    return 0;
}

// Runs a function without readying its sub-application or activating a view, so an unknown code
// fails at once. The caller's params go straight into the call and hold its answer even after a
// failure.
bool TFuncExecution::ExecuteFuncPointDirect(const QString& appCode, const QString& funcCode,
                                            QString& params)
{
    const QString code = ConvertToFuncCode(funcCode);
    const TFuncNode* node = SubApps::GetFuncConfigHash(code);
    if (!code.isEmpty() && !node) {
        KVRuntime::WriteLog(
            QStringLiteral("warning.. 未找到功能点[%1],对应的文件 ,请检查.").arg(code));
        return false;
    }
    if (!CheckFunctionCanUse(code)) {
        KVRuntime::InfoMsgBox(KVRuntime::NoPermitText(code));
        return false;
    }
    const QString name = node ? node->display : QString();
    QString url, plugIns;
    if (!KVRuntime::ExecuteFuncA(m_host->SubAppParentForm(), code, url, plugIns, params)) {
        WriteDebugLog(QStringLiteral("auth 执行功能点 FuncCode:[%1],Name:[%2],失败，err:[%3] ")
                          .arg(code, name, KVRuntime::RedactParams(params)));
        if (const QString message = ExecParams::value(params, "ExecuteMsg"); !message.isEmpty())
            KVRuntime::InfoMsgBox(message);
        return false;
    }
    WriteDebugLog(QStringLiteral("End 执行功能点 FuncCode:[%1],Name:[%2] Param:[%3] ")
                      .arg(code, name, KVRuntime::RedactParams(params)));
    url = url.trimmed();
    if (node && node->stype.toUpper() == u"WEB" && !url.isEmpty()) {
        QWidget* host = ExecParams::value(params, "ctrType") == u"1" ? m_host->BrowserPanel()
                                                                     : m_host->SubAppParentForm();
        (void)ModuleWebShowProc(
            {host, url, plugIns, moduleHandle(appCode, node->moduleCode), params});
    }
    return true;
}

bool AwaitsDeployment(const QString& appCode)
{
    // A blank code and an installed sub-application both give false; the installation list is
    // asked last.
    return !appCode.trimmed().isEmpty() && !SubApps::GetpSubAppInfo(appCode) &&
           NeedAppTobeInstalled(appCode);
}

bool MayRunFunction(const QString& appCode, const QString& funcCode)
{
    const QString code = ConvertToFuncCode(funcCode);
    // What may be used now is enough. The way below serves only a code absent from the function
    // tables, so a known function that was refused cannot pass through it.
    if (CheckFunctionCanUse(code))
        return true;
    return !code.isEmpty() && !SubApps::GetFuncConfigHash(code) && AwaitsDeployment(appCode) &&
           PermitTreeGrantsFunction(code);
}

bool TFuncExecution::ReadyFunction(const QString& appCode, const QString& funcCode)
{
    // Comes before any preparation, so a sub-application is not deployed for an operator who may
    // not run the function.
    if (!MayRunFunction(appCode, funcCode))
        return false;
    if (CheckFunctionCanUse(funcCode))
        return true;
    // The installed function's own configuration and the operator's filters decide then.
    return PrepareSubApp(appCode) && CheckFunctionCanUse(funcCode);
}

// The order matters: deploy, find the entry, open the database, sign on to the external system,
// compare versions. A failing step stops the rest.
bool TFuncExecution::PrepareSubApp(const QString& appCode)
{
    const bool named = !appCode.trimmed().isEmpty();
    // A listed sub-application that is not installed yet is deployed first.
    if (AwaitsDeployment(appCode) && !PerformDeployment(appCode))
        return false;
    // Looked up only after the deployment, which may have added the entry.
    const TSubAppInfo* info = named ? SubApps::GetpSubAppInfo(appCode) : nullptr;
    QString msg;
    if (!info) {
        msg = ContainerMsg(QStringLiteral("101036"), {QStringLiteral("70017034")});
    } else if (!SubApps::GetAppViewCfgHash(info->shortCode)) {
        msg = ContainerMsg(QStringLiteral("101036"), {QStringLiteral("70017035"), info->name});
    } else if (!GetAppContainer()->OpenSubAppDatabase(appCode, msg)) {
        // Clearing the entry leads a database failure into the common exit below, where the
        // message is shown.
        info = nullptr;
    }
    if (!info || !SubApps::GetAppViewCfgHash(info->shortCode)) {
        if (!msg.isEmpty())
            KVRuntime::InfoMsgBox(msg);
        return false;
    }
    if (SubApps::GetSubAppSysConfigParam(appCode, QStringLiteral("thirdinfo"),
                                         QStringLiteral("3rd")) == u"1" &&
        !Check3rdPartyLogin(appCode))
        return false;
    QString subAppVersion, required, current;
    if (!GetAppContainer()->CheckFrameVersion(appCode, subAppVersion, required, current)) {
        KVRuntime::InfoMsgBox(ContainerMsg(QStringLiteral("101042"), {QStringLiteral("70017036")}));
        const QString text = QStringLiteral("70017036\r\n子系统编号：[%1]版本：[%2] "
                                            "所需容器版本：[%3] 当前版本：[%4]")
                                 .arg(appCode, subAppVersion, required, current);
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("PrepareSubApp"), text);
        KVRuntime::WriteLog(text);
        return false;
    }
    return true;
}

bool TFuncExecution::IsExecutableFuncCode(const QString& funcCode) const
{
    const TFuncNode* node = SubApps::GetFuncConfigHash(ConvertToFuncCode(funcCode));
    // False for an unknown code, a heading and a function configured without a name; permissions
    // are not asked here.
    return node && !isNonFunction(funcCode) && !node->funcName.isEmpty();
}

QWidget* TFuncExecution::hostForm()
{
    if (!m_hostForm) {
        QWidget* panel = m_host->ClientPanel();
        m_hostForm = new QWidget(panel);
        // With a panel, the Qt parent deletes the form. Without one, m_ownHostForm takes it over,
        // so there is exactly one owner either way.
        if (!panel)
            m_ownHostForm.reset(m_hostForm);
        m_hostForm->setObjectName(QStringLiteral("KVFrmView"));
        m_hostForm->setWindowTitle(QStringLiteral("视图基类"));
    }
    return m_hostForm;
}

TSubAppView* TFuncExecution::FindSubAppView(const QString& appCode,
                                            const QString& childViewId) const
{
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(appCode);
    // Views are filed under the short code, so any code that finds the same entry leads to the
    // same view. With short code "ab" and child "v1" the key is "AB-V1".
    const QString code = info ? info->shortCode : appCode;
    const QString key = childViewId.isEmpty() ? code : code + u'-' + childViewId;
    const auto found = m_views.find(key.toUpper());
    return found == m_views.end() ? nullptr : found->second.get();
}

TSubAppView* TFuncExecution::GetOrCreateSubAppView(const QString& appCode,
                                                   const QString& childViewId)
{
    if (TSubAppView* view = FindSubAppView(appCode, childViewId))
        return view;
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(appCode);
    if (!info)
        return nullptr;
    const QString code = info->shortCode;
    const TAppViewEntity* entity =
        SubApps::GetAppViewCfgHash(childViewId.isEmpty() ? code : code + u'-' + childViewId);
    // Without a view configuration there is nothing to build, and callers must expect null.
    if (!entity)
        return nullptr;
    const QString name =
        childViewId.isEmpty()
            ? code
            : code + u'_' + QString::fromLatin1(childViewId.toUtf8().toHex().toUpper());
    auto view = std::make_unique<TSubAppView>(name, info, entity, hostForm(), m_companies);
    view->WebShow = [](QWidget* host, const QString& url, const QString& plugIns, void* module,
                       const QString& params) {
        return ModuleWebShowProc({host, url, plugIns, module, params});
    };
    // The lambda holds its own reference to the host, so the host lasts as long as the view does.
    view->TabRestore = [host = m_host](const QString& tabId, quintptr form) {
        return host->AddViewFormTab(tabId, form);
    };
    // "InitSubApp" of one library runs once, whichever of its views comes first.
    view->SiblingInitialised = [this](const TSubAppView& asking) {
        // Libraries are matched by application and module code, because two views may describe the
        // same one with separate records. A view without a module has no sibling.
        const TAppModuleInfo* module = asking.Module();
        for (const auto& [key, other] : m_views) {
            const TAppModuleInfo* otherModule = other->Module();
            if (other.get() != &asking && other->Initialized() && module && otherModule &&
                SameTextAscii(other->ModuleAppCode(), asking.ModuleAppCode()) &&
                SameTextAscii(otherModule->moduleCode, module->moduleCode))
                return true;
        }
        return false;
    };
    const QString key = childViewId.isEmpty() ? code : code + u'-' + entity->id;
    // Must be asked before registerView, or the new view would count as an earlier one and the use
    // would not be reported.
    const bool firstViewOfApp = !holdsViewOfApp(code);
    TSubAppView* created = registerView(key, std::move(view));
    // The base application's use is the portal's own, reported with the first report of all.
    if (firstViewOfApp && !SameTextAscii(code, SubApps::BaseAppCode()))
        m_host->ReportAppUsageStart(code);
    return created;
}

bool TFuncExecution::holdsViewOfApp(const QString& shortCode) const
{
    const QString main = shortCode.toUpper();
    // The dash keeps longer codes apart: "AB-" matches "AB-V1" but not "ABC" or "ABC-V1".
    const QString childPrefix = main + u'-';
    for (const auto& entry : m_views)
        if (entry.first == main || entry.first.startsWith(childPrefix))
            return true;
    return false;
}

TSubAppView* TFuncExecution::registerView(const QString& key, std::unique_ptr<TSubAppView> view)
{
    TSubAppView* raw = view.get();
    // The map owns the view and destroys a previous one under the same key. The returned pointer
    // is valid only while the entry stays.
    m_views[key.toUpper()] = std::move(view);
    return raw;
}

bool TFuncExecution::activate(TSubAppView& view, QString& params)
{
    if (!view.Activate(params))
        return false;
    // Set only on success, so menu paths keep coming from the last view that could be activated.
    m_currentView = &view;
    return true;
}

QString TFuncExecution::GetMenuPathText(const QString& menuId) const
{
    QString text = m_currentView ? m_currentView->GetMenuPathText(menuId) : QString();
    // Falls back to the base application's menu, so an id unknown to the current view can still be
    // resolved.
    if (text.isEmpty())
        if (const TSubAppView* base = FindSubAppView(SubApps::BaseAppCode(), QString()))
            text = base->GetMenuPathText(menuId);
    return text;
}

void TFuncExecution::showViewBars(TSubAppView& view)
{
    // The bars first: the menu bar shows with its rebuild only when its panel shows.
    const TBarVisibility bars = BarVisibilityOf(*view.Entity(), AlwaysShowToolBar());
    m_host->ShowBars(bars.listPanel, bars.toolArea);
    m_host->ShowViewMenu(view);
}

bool TFuncExecution::EnterSubApp(const QString& appCode, QString& params)
{
    if (!PrepareSubApp(appCode))
        return false;
    TSubAppView* view = GetOrCreateSubAppView(appCode, QString());
    if (!view)
        return false;
    // Asks for display on every entry, whereas ExecuteFuncPoint does so only for certain openings.
    // The bars are changed only after the activation succeeded.
    view->NeedInit = !view->Initialized();
    view->NeedDisplay = true;
    if (!activate(*view, params))
        return false;
    showViewBars(*view);
    return true;
}

bool TFuncExecution::SwitchChildView(const QString& appCode, const QString& childViewId,
                                     QString& params)
{
    if (!PrepareSubApp(appCode))
        return false;
    TSubAppView* view = GetOrCreateSubAppView(appCode, childViewId);
    if (!view)
        return false;
    view->NeedInit = !view->Initialized();
    view->NeedDisplay = true;
    if (!activate(*view, params))
        return false;
    showViewBars(*view);
    return true;
}

bool TFuncExecution::CloseAllSubAppViews()
{
    bool all = true;
    for (auto& [key, view] : m_views)
        all = view->FreeView() && all;
    return all;
}

bool TFuncExecution::callLogin3rdParty(const QString& request, QString& answer, bool& called)
{
    // Tells a sign-on that was never reached from one that ran and refused; both return false.
    called = false;
    void* module = moduleHandle(SubApps::BaseAppCode(), SignOnModuleCode);
    const auto signOn = reinterpret_cast<TLogin3rdPartSysExExport>(
        module ? dlsym(module, "Login3rdPartSysEx") : nullptr);
    if (!signOn)
        return false;
    // One buffer serves both ways: the request goes in, and the library's answer is read from the
    // same place.
    CallBuffer buffer(ParamBufferSize);
    QString error;
    if (!buffer || !buffer.write(request, error)) {
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("Login3rdPartSysEx"), error);
        return false;
    }
    called = true;
    const bool ok =
        signOn(quintptr(KVRuntime::GetAppHandle()), m_host->ClientPanel(), buffer.address());
    // Read also after a refusal, because the answer then carries the message for the user.
    answer = buffer.read();
    return ok;
}

bool TFuncExecution::Check3rdPartyLogin(const QString& appCode)
{
    QString answer;
    bool called = false;
    (void)callLogin3rdParty(SetFuncParamsValue(QString(), QStringLiteral("AppCode"), appCode),
                            answer, called);
    // The export's own return value is not used here; the sub-application goes on only with an
    // explicit "continue" of 1.
    return called && ExecParams::value(answer, "continue") == u"1";
}

bool TFuncExecution::Login3rdPartyAndOpen(const QString& appCode, const QString& params)
{
    // Set in advance, so a sign-on that could not be called leaves a reason for RunApplication. A
    // refusal replaces it with the answer's own text.
    m_login3rdMsg = QStringLiteral("系统错误：[70017037]登录第三方软件发生异常：。");
    QString answer;
    bool called = false;
    const bool ok = callLogin3rdParty(
        SetFuncParamsValue(params, QStringLiteral("AppCode"), appCode), answer, called);
    if (!called)
        return false;
    if (!ok) {
        m_login3rdMsg = ExecParams::value(answer, "ResultMsgStr");
        return false;
    }
    // The answer may carry a sign-on script and other secrets: it is never written to a log.
    const int webMode = ExecParams::value(answer, "webmode").toInt();
    QString open;
    for (const char* key : {"script", "language"}) {
        if (const QString value = ExecParams::value(answer, key); !value.isEmpty())
            open = SetFuncParamsValue(open, QString::fromLatin1(key), value);
    }
    const QString silent = ExecParams::value(params, "silent");
    // Silent is the default; the caller's value is used only when it is not empty.
    open = SetFuncParamsValue(open, QStringLiteral("silent"),
                              silent.isEmpty() ? QStringLiteral("1") : silent);
    // The sign-on itself has succeeded, so a page that fails to open does not change the result.
    if (webMode != 0)
        (void)Open3rdPartyWeb(ExecParams::value(answer, "url"),
                              ExecParams::value(answer, "appcaption"), open, webMode);
    return true;
}

int TFuncExecution::RunApplication(const QString& appCode, QString& params)
{
    // An application that is not external opens its main view through ExecuteFuncPoint with an
    // empty function code.
    if (!SubApps::Getp3rdAppInfo(appCode))
        return ExecuteFuncPoint(appCode, QString(), params, true);
    if (Login3rdPartyAndOpen(appCode, params))
        return 0;
    if (!m_login3rdMsg.isEmpty()) {
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("RunApplication"),
                       QStringLiteral("[%1] %2").arg(appCode, m_login3rdMsg));
        // Hands the reason back to the caller in params, beside the log entry.
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"), m_login3rdMsg);
    }
    return -1;
}

bool TFuncExecution::Open3rdPartyWeb(const QString& url, const QString& caption, QString params,
                                     int webMode)
{
    QString multiTab = QStringLiteral("0"), ctrType = QStringLiteral("1"),
            openMode = QStringLiteral("ie"), showModal;
    // Mode 10 allows several tabs, 20 opens a modal window instead of the browser panel, and 30
    // switches to "webkit". Other modes keep the defaults: one tab, the panel and "ie".
    if (webMode == 10) {
        multiTab = QStringLiteral("1");
    } else if (webMode == 20) {
        showModal = QStringLiteral("1");
        ctrType = QStringLiteral("0");
    } else if (webMode == 30) {
        openMode = QStringLiteral("webkit");
    }
    params = SetFuncParamsValue(params, QStringLiteral("modalCaption"), caption);
    params = SetFuncParamsValue(params, QStringLiteral("ctrType"), ctrType);
    params = SetFuncParamsValue(params, QStringLiteral("MuliTab"), multiTab);
    params = SetFuncParamsValue(params, QStringLiteral("showmodal"), showModal);
    params = SetFuncParamsValue(params, QStringLiteral("openMode"), openMode);
    if (showModal == u"1")
        return IncMultiProcWebBrowser(
            {url, openMode == u"ie", QStringLiteral("OpenMode=2;HideToolBar=1"), params});
    return ModuleWebShowProc({m_host->BrowserPanel(), url, QString(), nullptr, params});
}

TFuncExecution* GetFuncExecution()
{
    auto& execution = processExecution();
    if (!execution) {
        execution = std::make_unique<TFuncExecution>(installedHost());
        // Runs by code from pages and other modules ready their functions here.
        KVRuntime::SetFuncPreparer([](const QString& appCode, const QString& funcCode) {
            return GetFuncExecution()->ReadyFunction(appCode, funcCode);
        });
        KVRuntime::SetAppRunner([](const QString& appCode, QString& params) {
            return GetFuncExecution()->RunApplication(appCode, params);
        });
    }
    return execution.get();
}

void SetExecutionHost(std::shared_ptr<IExecutionHost> host)
{
    installedHost() = host ? std::move(host) : std::make_shared<IExecutionHost>();
    // The old execution holds the former host, so it is dropped with its views and the next
    // GetFuncExecution builds one on the new host. Pointers obtained before must not be used
    // afterwards.
    processExecution().reset();
}

void FreeFuncExecution()
{
    // The host stays installed, so a later GetFuncExecution starts again with an empty set of
    // views.
    processExecution().reset();
}
