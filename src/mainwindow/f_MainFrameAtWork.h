// The main window at work: its command interface, function tabs, post-login start and
// shutdown put together on the window, with every code of the command tables that the window
// itself answers routed to them. The rest of the portal comes in through the services.
#pragma once

#include "mainwindow/f_ChannelOverflow.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_MainFramePeriphery.h"
#include "mainwindow/f_MenuVisibility.h"
#include "mainwindow/f_PortalShutdown.h"
#include "mainwindow/f_PostLoginStart.h"

#include <memory>

class QAction;
class QMenu;
class QObject;
class IActionList;
class TAppMenuNode;
class Tfrm_MainFrame;
class TMainAppViewMenuLayout;

struct TMainFrameServices
{
    TPostLoginHooks postLogin;
    TFunctionOpener opener;
    TFuncTabHooks tabs;
    // The instance lock defaults to the start-up frame's; the device check and the device's
    // certificate back-up to the device library's.
    TShutdownHooks shutdown;
    // Log out with confirmation (private 1312) and the company change (private 1313).
    std::function<void()> logout;
    std::function<void()> changeCompany;
    // Status panel 1 of a module's status text also names the company.
    std::function<void(const QString& text)> showCompanyName;
    // The system menu's tree: the base application's menu (asked for on first use).
    std::function<TAppMenuNode*()> sysMenuRoot;
    // Ends the process (tests); default: at once.
    std::function<void(int)> terminate;
    // Locate requests (closing the other tabs defaults to the window's own) and the facts of
    // the upgrade prompt.
    TLocateHooks locate;
    std::function<TUpgradeFacts()> upgradeFacts;
    // The menu-visibility requests of modules (the left menu bar defaults to the window's).
    TMenuVisibilityHooks menuVisibility;
};

class QKeyEvent;

class TMainFrameAtWork
{
public:
    TMainFrameAtWork(Tfrm_MainFrame& frame, TMainFrameServices services);
    ~TMainFrameAtWork();

    // The services as the window completed them with its own parts.
    const TMainFrameServices& Services() const { return m_services; }
    TMainFrameCommands& Commands() { return *m_commands; }
    TFuncTabs& Tabs() { return *m_tabs; }
    TPostLoginStart& PostLogin() { return *m_postLogin; }
    TPortalShutdown& Shutdown() { return *m_shutdown; }
    TMainFramePeriphery& Periphery() { return *m_periphery; }

    // "AppExit", "AppLogout", "AppChangeCompany"; other names do nothing.
    void DoSysMenuCommand(const QString& name);
    // Builds the system menu `pm_system` from the current base menu tree and pops it up under
    // a channel item (nullptr: built only).
    void ShowSysMenu(f_MenuBar::TQzMenuItem* item);
    QMenu* SystemMenu() const { return m_systemMenu.get(); }

    TMenuVisibility& MenuVisibility() { return *m_menuVisibility; }
    TChannelOverflow& ChannelOverflow() { return *m_overflow; }
    // Fills the "more" popup from the banner's channel list and fits the channel bar anew.
    void SetPopMenuMore(IActionList* channels, TChannelOverflow::TItemSelect onSelect);
    // Fits the banner's channel bar to its panel (also on every resize of the window).
    void ArrangeChannelOverflow();
    // The "more" popup under the channel bar, when the banner allows it.
    void ShowNavMorePopup();
    // Private 1303: the window, its device link, the bulletin window and the form of every tab
    // apply the skin anew.
    void ReapplySkin();
    // F1 and private 1296: the application's help function (system configuration
    // NameConfig/FuncAppHelpCode), its failure shown.
    void ShowAppHelp();
    // The About link: the application's About function (NameConfig/FuncAppAboutCode).
    void ShowAppAbout();
    // A key the window got (none of its controls took it) goes to the active tab's form: true
    // when an enabled action of the form has it as its shortcut and ran.
    bool FormShortCut(const QKeyEvent& event);

private:
    void routeTabCommands();
    void routeOtherCommands();
    void routeStatusCommands();
    // The channel items the window's working parts answer.
    void routeChannelCommands();
    void sysMenuItemClick(QAction* item);
    // Runs the function the system configuration names under NameConfig/`key`; its failure shown.
    void runNamedFunction(const QString& key);

    Tfrm_MainFrame& m_frame;
    TMainFrameServices m_services;
    std::unique_ptr<TMainFrameCommands> m_commands;
    std::unique_ptr<TFuncTabs> m_tabs;
    std::unique_ptr<TMainFramePeriphery> m_periphery;
    std::unique_ptr<TPostLoginStart> m_postLogin;
    std::unique_ptr<TPortalShutdown> m_shutdown;
    std::unique_ptr<QMenu> m_systemMenu;
    std::unique_ptr<TMainAppViewMenuLayout> m_sysMenuLayout;
    std::unique_ptr<TMenuVisibility> m_menuVisibility;
    std::unique_ptr<TChannelOverflow> m_overflow;
    std::unique_ptr<QObject> m_resizeWatch;
};
