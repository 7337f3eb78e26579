// The road from a click to a running function: a menu action is read from its execute
// properties and either switches to a sub-application or one of its child views, runs a
// function point (readying the sub-application and activating its view first), signs on to an
// external application or opens an address. Channel requests and menu paths from other parts
// of the portal come through here as well. Every function run is checked against the
// operator's privileges first, whichever way it came. Main thread only.
#pragma once

#include "container/f_SubAppView.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctions.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class TExecPropModel;
class INavigatorViewModel;
class IActionList;
namespace f_MenuBar {
class TQzMenus;
class TQzMenuItem;
} // namespace f_MenuBar
namespace f_ListMenu {
class TQuenzorMenuItem;
} // namespace f_ListMenu

// What function execution asks of the main window. Every operation has a harmless default so
// a host implements only what it has.
class IExecutionHost
{
public:
    virtual ~IExecutionHost() = default;
    // pnl_Client: parent of the views' host form.
    virtual QWidget* ClientPanel() { return nullptr; }
    // pnlBroswer: the browser panel.
    virtual QWidget* BrowserPanel() { return nullptr; }
    // The current sub-application's parent form of module forms (may be nullptr).
    virtual QWidget* SubAppParentForm() { return nullptr; }
    virtual void SetMainEnabled(bool) {}
    virtual void SetChannelBarEnabled(bool) {}
    virtual void UpdateClientBorder() {}
    virtual void ClearDelayMenuVisible() {}
    // Applies the queued menu-visibility requests, then runs "RefreshMenuFunccode" of params.
    virtual void SetDelayMenuVisible(const QString& /*params*/) {}
    virtual void CloseOtherFuncTabs(const QString& /*key*/) {}
    // Hides and shows again the form of the active function tab, so that it refreshes.
    virtual void ReshowActiveTabForm() {}
    virtual void SetFuncTabCaption(const QString& /*key*/, const QString& /*caption*/) {}
    virtual void SetHomeCaption(const QString&) {}
    // left < 0 keeps the caption where it is.
    virtual void SetMenuBarCaption(const QString& /*caption*/, int /*left*/) {}
    virtual QString MenuBarCaption() { return {}; }
    // The left menu bar's logo picture (a null picture clears it).
    virtual void SetMenuBarLogo(const QImage& /*picture*/) {}
    // The key of the active function tab ('' when none) and the number of tabs.
    virtual QString ActiveTabKey() { return {}; }
    virtual int TabCount() { return 0; }
    // Private message 1330: the active page refuses to be replaced (answer 999).
    virtual bool ActivePageRefusesReplace() { return false; }
    virtual void DisablePageClose() {}
    virtual bool IsToolPanelShown() { return false; }
    // Shows or hides the list panel with the left menu bar and the tool area (function tabs or
    // navigation bar).
    virtual void ShowBars(bool /*listPanel*/, bool /*toolArea*/) {}
    virtual bool AddViewFormTab(const QString& /*tabId*/, quintptr /*form*/) { return false; }
    // A function's page that is still open comes to the front instead of a second one: true
    // when there was one.
    virtual bool ShowOpenPage(const QString& /*funcCode*/) { return false; }
    // A function's page arrived under the parent: the host keeps it as that function's page
    // (closing the other pages when asked).
    virtual void NotePageOpened(const QString& /*funcCode*/, QWidget* /*parent*/, QWidget* /*page*/,
                                const QString& /*caption*/, bool /*closeOthers*/)
    {
    }
    virtual void UnselectChannels(const QString& /*appCode*/, const QString& /*id*/) {}
    virtual void SelectChannel(const QString& /*appCode*/, const QString& /*id*/) {}
    // The channel execute parameters of (app, child view) for captions; '' when none.
    virtual QString ChannelParams(const QString& /*appCode*/, const QString& /*childViewId*/)
    {
        return {};
    }
    // The navigator channel bar's items (its last item is "more") and the left menu bar's.
    virtual f_MenuBar::TQzMenus* ChannelBarItems() { return nullptr; }
    virtual f_MenuBar::TQzMenus* LeftMenuItems() { return nullptr; }
    // Lets queued events run between the steps of a menu-path walk.
    virtual void ProcessMessages() {}
    // The use of a sub-application (not the base application) started: its first view was
    // created.
    virtual void ReportAppUsageStart(const QString& /*appCode*/) {}
    // After the channels' visibility was refreshed: rebuilds the banner's "more" menu from the
    // model's channel list and fits the channel bar to the room it has.
    virtual void RebuildMoreChannels(INavigatorViewModel* /*model*/) {}
    // A sub-application or one of its child views was entered: the left menu shows the view's
    // menu model (built anew) and the bars the view asks for.
    virtual void ShowViewMenu(TSubAppView& /*view*/) {}
};

// WM_COPYDATA command to the main window after a menu-path run that names an "EmuId": the
// run parameters (UTF-8, at most MenuPathNotifyLimit bytes).
inline constexpr quintptr MenuPathNotifyCommand = 3035;
inline constexpr qsizetype MenuPathNotifyLimit = 512000;

// The operator's permit check of every function run (the runtime's, so that runs by code from
// other processes and modules pass the same check).
using KVRuntime::CheckFunctionCanUse;
// Whether the sub-application is named, listed for deployment and not installed yet.
bool AwaitsDeployment(const QString& appCode);
// Whether the operator may run the function: its configuration enables it, or no function table
// describes it yet, its sub-application awaits deployment and the operator's permits name it.
bool MayRunFunction(const QString& appCode, const QString& funcCode);

// "canLoad3rd" for the view models: the value of the micro portal that configures it in its
// individuation settings, else the portal's own ("0" when none).
QString GetCanLoad3rd();
// The JSON array of the visible channels: channelId, displayName, childViewID, AppCode,
// execmode and FuncCode, each a string.
QString BuildNavChannelsJson(IActionList* channels);

// The bars of the main window a view asks for: the list panel when the view has a menu bar;
// the tool area when it has a menu bar and a navigation tool bar, or a tool bar of its own, or
// when the micro portal always shows the tool bar.
struct TBarVisibility
{
    bool listPanel = false;
    bool toolArea = false;
};
TBarVisibility BarVisibilityOf(const TAppViewEntity& entity, bool alwaysShowToolBar);
// The micro portal's individuation "AlwaysShowToolBar" is "1" (default "0").
bool AlwaysShowToolBar();

// The result parameters merged into params, item by item in their order.
QString MergeResultParams(const QString& params, const QString& resultParams);

class TFuncExecution
{
public:
    explicit TFuncExecution(std::shared_ptr<IExecutionHost> host);
    ~TFuncExecution();
    TFuncExecution(const TFuncExecution&) = delete;
    TFuncExecution& operator=(const TFuncExecution&) = delete;

    // A click on a menu-bar or channel-bar item whose Data is its TExecPropModel. canSelect
    // tells the menu whether the item stays selected. ownerIsMenuNode: the model belongs to a
    // node of a sub-application's menu model (the left menu) rather than to the item itself.
    void ExecuteMenuAction(f_MenuBar::TQzMenuItem* item, bool& canSelect,
                           bool ownerIsMenuNode = false);
    // A click on a list-menu item whose Data is its TExecPropModel.
    void ExecuteMenuAction(f_ListMenu::TQuenzorMenuItem* item, bool& canSelect);
    // A bare model (a function opened from a parameter string): a direct action.
    void ExecuteMenuAction(TExecPropModel& model, bool& canSelect);

    // 0 when the function ran or nothing had to run, -1 on any failure or refusal; params come
    // back merged with the function's result parameters.
    [[nodiscard]] int ExecuteFuncPoint(const QString& appCode, const QString& funcCode,
                                       QString& params, bool showView);
    // Runs in the current sub-application without readying it; params come back as the whole
    // result.
    [[nodiscard]] bool ExecuteFuncPointDirect(const QString& appCode, const QString& funcCode,
                                              QString& params);
    // Readies a sub-application: deployed, described, its database open, the external sign-on
    // passed and the portal new enough.
    [[nodiscard]] bool PrepareSubApp(const QString& appCode);
    // Readies a function a request names by code: the operator's permit first, then, when its
    // sub-application awaits deployment, the deployment (which asks the person) and the permit of
    // the installed function. True when it may run now. The runtime's preparer of functions.
    [[nodiscard]] bool ReadyFunction(const QString& appCode, const QString& funcCode);
    [[nodiscard]] bool IsExecutableFuncCode(const QString& funcCode) const;

    // The view of (app, child view), created from its view entity; nullptr when there is none.
    TSubAppView* GetOrCreateSubAppView(const QString& appCode, const QString& childViewId);
    TSubAppView* FindSubAppView(const QString& appCode, const QString& childViewId) const;
    // Enters the sub-application (its main view) or switches to one of its child views.
    [[nodiscard]] bool EnterSubApp(const QString& appCode, QString& params);
    [[nodiscard]] bool SwitchChildView(const QString& appCode, const QString& childViewId,
                                       QString& params);
    // Frees every view; true only when every one was freed.
    [[nodiscard]] bool CloseAllSubAppViews();

    // External sign-on hand-off through module "01014" of the base application.
    [[nodiscard]] bool Check3rdPartyLogin(const QString& appCode);
    [[nodiscard]] bool Login3rdPartyAndOpen(const QString& appCode, const QString& params);
    [[nodiscard]] bool Open3rdPartyWeb(const QString& url, const QString& caption, QString params,
                                       int webMode);
    // The failure text of the last sign-on hand-off.
    const QString& Login3rdPartyMsg() const { return m_login3rdMsg; }
    // Opens an application by its code alone (the runtime's app runner): an outside program
    // through its sign-on, a sub-application by entering it. 0 when it opened; otherwise a
    // failure text the caller shows is left as "ResultMsgStr" in params.
    [[nodiscard]] int RunApplication(const QString& appCode, QString& params);

    // Channel requests and menu paths: 0 done, -1 otherwise.
    [[nodiscard]] int SwitchChannelView(const QString& appCode, QString& params);
    [[nodiscard]] int RunDiffAppFuncByMenuPath(const QString& menuPath, QString& params);
    // The channel visibility of the banner's channel bar rebuilt from the navigation-bar
    // configuration (after a deployment added an application); false when none was found.
    [[nodiscard]] bool FastRefreshAppNavBar();
    // The channels of the first main view with a navigation bar; false when there is none.
    [[nodiscard]] bool GetNavChannelsJson(QString& json);
    // The menu path text (" >> name=id >> ...") of a menu id in the menus of the
    // sub-application entered now, else in the base application's; '' when neither knows it.
    QString GetMenuPathText(const QString& menuId) const;

    TSubAppCompanyCache& Companies() { return m_companies; }
    // The view activated last; nullptr before any.
    TSubAppView* CurrentView() const { return m_currentView; }
    IExecutionHost& Host() { return *m_host; }

private:
    struct Action;
    // The left menu and the bars the view asks for.
    void showViewBars(TSubAppView& view);
    void runAction(Action& action);
    void runViewSwitch(Action& action);
    void runFunction(Action& action);
    // Copies the view's menu under the clicked menu node, once per model ("loadSubApp").
    [[nodiscard]] bool loadSubAppMenu(Action& action, const QString& childViewId);
    void settleSelection(Action& action);
    void keepListItemOnlyForItsTab(Action& action, const QString& funcCode);
    QWidget* hostForm();
    TSubAppView* registerView(const QString& key, std::unique_ptr<TSubAppView> view);
    // Whether the table holds the main view or a child view of the sub-application.
    bool holdsViewOfApp(const QString& shortCode) const;
    [[nodiscard]] bool activate(TSubAppView& view, QString& params);
    [[nodiscard]] bool callLogin3rdParty(const QString& request, QString& answer, bool& called);
    void clickWithParams(f_MenuBar::TQzMenuItem* item, const QString& segment,
                         const QString& params);

    std::shared_ptr<IExecutionHost> m_host;
    std::map<QString, std::unique_ptr<TSubAppView>> m_views; // by key, upper-cased
    TSubAppCompanyCache m_companies;
    // The views' host form: a child of the client panel, or ours while there is none.
    QPointer<QWidget> m_hostForm;
    std::unique_ptr<QWidget> m_ownHostForm;
    f_MenuBar::TQzMenuItem* m_selectedMenuItem = nullptr;
    // The view activated last (views live as long as this object).
    TSubAppView* m_currentView = nullptr;
    QString m_login3rdMsg;
};

// The process's function execution, created on first use with the host installed last (a
// default host until the main window installs its own).
TFuncExecution* GetFuncExecution();
void SetExecutionHost(std::shared_ptr<IExecutionHost> host);
void FreeFuncExecution();
