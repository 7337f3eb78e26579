// The portal's main window joined to the start-up and the application container: the window
// with its working parts, function execution hosted by it, the navigation and menu-bar views of
// the micro portal, the status text with the current company and agency, the company and
// industry captions, and the default view after a login or a change of company.
#pragma once

#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_MainFrameAtWork.h"

#include <QString>
#include <memory>

class QLabel;
class Tfrm_MainFrame;
class TNavigateDispatch;
class TAppMenuBarPresenter;
class TMenuViewPresenter;
class IExecutionHost;
class TSubAppView;
class TClearOtherCAThread;
struct TAppViewEntity;

// ---- Texts (pure) ----

struct TCompanyCaption
{
    QString name;        // "QYMC"
    QString taxpayerId;  // "QYSBH"
    QString creditCode;  // "SHXYDM"
    bool showCreditCode; // individuation "isShowSHXYDM" not "0"
};
// "name（credit code or taxpayer id）", or "name[taxpayer id]", or the taxpayer id alone.
QString CompanyCaptionText(const TCompanyCaption& company);
// "NetStatusPromt2 | " (when set), then "当前登录代理机构：<agency> | " for an agency login.
QString StatusBarPrefix(const QString& netStatus, bool agencyLogin, const QString& agencyInfo);
// The bottom label: frame "A01" names the company and the operator, other frames the user.
QString BottomCompanyText(const QString& frameCode, const QString& company,
                          const QString& operatorName);
// "app#view" → both; "view" → the view alone; false when the view id is missing.
[[nodiscard]] bool SplitViewId(const QString& text, QString& appCode, QString& viewId);

// Every function request of the main window goes to the container's function execution.
TFunctionOpener ExecutionOpener();
// A locate request's company lookups, adding and messages; the company change is the
// start-up's (`changeCompany` runs it inside the main window's company change).
TLocateHooks PortalLocateHooks(std::function<bool(QString& params)> changeCompany);

// ---- The window ----

class TPortalMainFrame
{
public:
    // `services`: what the start-up adds (log out, company change, shutdown hooks); the
    // function opener and the post-login hooks of the window's own parts are filled here.
    explicit TPortalMainFrame(TMainFrameServices services);
    ~TPortalMainFrame();
    TPortalMainFrame(const TPortalMainFrame&) = delete;
    TPortalMainFrame& operator=(const TPortalMainFrame&) = delete;

    Tfrm_MainFrame& Form() { return *m_form; }
    TMainFrameAtWork& AtWork() { return *m_atWork; }
    QLabel* StatusLabel() const { return m_statusLabel; }

    // Binds the window to the container (navigation and menu-bar views), publishes it,
    // refreshes the status bar and shows it. Always true.
    bool InitMainFrame(bool first, QString& error);
    void RefreshStatusBar();
    void ShowCompanyName(const QString& text);
    void UpdateMenuCaption(const QString& appCode, QString& caption);
    // The load timer's work: enters the application (the base application when empty) and
    // opens its default child view.
    void LoadDefaultSubApp(const QString& appCode);

    [[nodiscard]] bool LoadAppNavBarView();
    // After a setup program installed applications or the outside programs' configurations
    // were read again: those taken in, the navigation bar and the current menu anew.
    void ReloadNavBarAndMenus();
    // The left menu of the view shown, built anew from the functions as loaded now.
    void ShowCurrentViewMenu();
    [[nodiscard]] bool LoadAppMenuBarView();
    // The left menu of an entered view: its menu model, built anew, and the list panel as the
    // view's entity asks.
    void ShowViewMenu(TSubAppView& view);
    TMenuViewPresenter& MenuView() { return *m_menuView; }

    // The window's first-load flag and the load timer (100 ms) with a locate request.
    bool FirstLoad = false;
    void StartLoadDefault(const QString& locateRequest);

    // The process's window (nullptr before the start-up created it).
    static TPortalMainFrame* Current();

    // The clean-up of other taxpayers' certificates, started with the window's background work
    // (once per run); nullptr before.
    TClearOtherCAThread* CaCleanup() const { return m_caCleanup.get(); }

private:
    void openDefaultChildView(const QString& viewText, const QString& ownAppCode);
    void applyMainViewOverrides(const QString& appCode, TAppViewEntity& entity);

    std::unique_ptr<Tfrm_MainFrame> m_form;
    std::shared_ptr<IExecutionHost> m_host;
    std::unique_ptr<TMainFrameAtWork> m_atWork;
    // The process's dispatcher: the modules library reaches the same one through GetNavDispatch.
    TNavigateDispatch* m_dispatch = nullptr;
    std::unique_ptr<TAppMenuBarPresenter> m_menuBar;
    std::unique_ptr<TMenuViewPresenter> m_menuView;
    // The view whose menu the menu panel shows (its sub-application and child view).
    QString m_menuViewApp;
    QString m_menuViewChild;
    KVIntfPtr<INavigatorViewModel> m_navModel;
    KVIntfPtr<IMenuBarViewModel> m_menuBarModel;
    QLabel* m_statusLabel = nullptr;
    std::unique_ptr<TClearOtherCAThread> m_caCleanup;
};
