#include "mainwindow/f_MainFrameAtWork.h"

#include "core/Gbk.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVDatabase.h"
#include "startup/f_AppInitFrame.h"
#include "uikit/f_MainFrameMsg.h"

#include <QTabBar>

namespace Cmd = MainFrameCmd;

namespace {

template <typename Work> TMainFrameCommands::CopyDataHandler copyData(Work work)
{
    return [work](const QString& text) {
        work(text);
        return LRESULT(0);
    };
}

template <typename Work> TMainFrameCommands::MessageHandler message(Work work)
{
    return [work](WPARAM, LPARAM) {
        work();
        return LRESULT(0);
    };
}

// Every code routed here is one of the tables.
void route(bool installed)
{
    Q_ASSERT(installed);
    Q_UNUSED(installed);
}

} // namespace

TMainFrameAtWork::TMainFrameAtWork(Tfrm_MainFrame& frame, TMainFrameServices services)
    : m_frame(frame), m_services(std::move(services))
{
    m_commands = std::make_unique<TMainFrameCommands>(&frame);
    if (!m_services.tabs.currentParentForm)
        m_services.tabs.currentParentForm = [&frame] { return frame.pnl_Client(); };
    m_tabs = std::make_unique<TFuncTabs>(frame.pcWindows(), frame.pnl_Client(),
                                         frame.pnlNavFuncMenusArea(), m_services.tabs);
    TPeripheryServices periphery{m_services.locate, m_services.opener, m_services.upgradeFacts};
    if (!periphery.locate.closeOtherTabs)
        periphery.locate.closeOtherTabs = [this] { m_tabs->CloseOtherFuncTabs(QString()); };
    m_periphery = std::make_unique<TMainFramePeriphery>(frame, *m_commands, std::move(periphery));
    TPostLoginHooks& hooks = m_services.postLogin;
    if (!hooks.startReminderThread)
        hooks.startReminderThread = [this] { m_periphery->StartReminderThread(); };
    if (!hooks.runDeferredEvents)
        hooks.runDeferredEvents = [this] { m_periphery->DeferredEvents().RunEvents(); };
    if (!hooks.trackMessageData)
        hooks.trackMessageData = [this] { m_periphery->TrackMessageData(); };
    if (!hooks.doLocateOperation)
        hooks.doLocateOperation = [this](const QString& request) {
            m_periphery->Locate().DoLocateOperation(request);
        };
    m_postLogin = std::make_unique<TPostLoginStart>(m_services.postLogin, m_services.opener);

    TShutdownHooks shutdown = m_services.shutdown;
    if (!shutdown.releaseInstanceLock)
        shutdown.releaseInstanceLock = [] { GetAppInitFrame()->CloseMutex(); };
    const auto setClosing = shutdown.setClosing;
    shutdown.setClosing = [this, setClosing] {
        m_commands->SetClosing(true);
        if (setClosing)
            setClosing();
    };
    m_shutdown = std::make_unique<TPortalShutdown>(
        StandardShutdownSteps(shutdown), shutdown.releaseInstanceLock, m_services.terminate);
    frame.SetCloseQuery([this] { return m_shutdown->FormCloseQuery(); });

    routeTabCommands();
    routeOtherCommands();
}

TMainFrameAtWork::~TMainFrameAtWork()
{
    m_frame.SetCloseQuery({});
}

void TMainFrameAtWork::routeTabCommands()
{
    TFuncTabs& tabs = *m_tabs;
    TMainFrameCommands& commands = *m_commands;
    route(commands.OnCopyData(Cmd::OpenModuleForm,
                              copyData([&tabs](const QString& t) { tabs.OpenModuleForm(t); })));
    route(commands.OnCopyData(Cmd::TabCaption,
                              copyData([&tabs](const QString& t) { tabs.SetTabCaptionByRef(t); })));
    route(commands.OnCopyData(Cmd::ActivateTab,
                              copyData([&tabs](const QString& t) { tabs.ActivateTabByRef(t); })));
    route(commands.OnCopyData(Cmd::PageClosed,
                              copyData([&tabs](const QString& t) { tabs.OnFuncPageClosed(t); })));
    route(commands.OnCopyData(Cmd::CloseTab,
                              copyData([&tabs](const QString& t) { tabs.CloseTabByRef(t); })));
    route(commands.OnCopyData(Cmd::CloseOtherTabs,
                              copyData([&tabs](const QString& t) { tabs.CloseOtherFuncTabs(t); })));
    route(commands.OnMessage(Cmd::QueryActiveForm,
                             [&tabs](WPARAM, LPARAM) { return tabs.QueryActiveFuncForm(); }));
    route(commands.OnMessage(Cmd::CloseAllTabsSingle,
                             message([&tabs] { tabs.CloseTabsSingleMode(true, false); })));
    route(commands.OnMessage(Cmd::CloseTabsSingle, [&tabs](WPARAM quiet, LPARAM all) {
        tabs.CloseTabsSingleMode(all == 1, quiet == 1);
        return LRESULT(0);
    }));
}

void TMainFrameAtWork::routeOtherCommands()
{
    TMainFrameCommands& commands = *m_commands;
    const TFunctionOpener& opener = m_services.opener;
    route(commands.OnCopyData(Cmd::ExecAppsFunc, [&opener](const QString& text) {
        return LRESULT(DoExecuteFuncEx(opener, text));
    }));
    // In-process only: the router never lets another process send an address.
    route(commands.OnMessage(Cmd::OpenFuncByParams, [&opener](WPARAM text, LPARAM) {
        if (text != 0)
            OpenFuncByParams(opener, Gbk::decode(QByteArray(reinterpret_cast<const char*>(text))));
        return LRESULT(0);
    }));
    route(commands.OnMessage(Cmd::CloseWindow, message([this] { m_frame.close(); })));
    route(commands.OnMessage(Cmd::SysExit,
                             message([this] { DoSysMenuCommand(QStringLiteral("AppExit")); })));
    route(commands.OnMessage(Cmd::SysLogout,
                             message([this] { DoSysMenuCommand(QStringLiteral("AppLogout")); })));
    route(commands.OnMessage(Cmd::SysChangeCompany, message([this] {
                                 DoSysMenuCommand(QStringLiteral("AppChangeCompany"));
                             })));
    route(commands.OnMessage(Cmd::MaximizeToWorkArea, message([this] {
                                 if (m_frame.IsMaximized())
                                     m_frame.MaximizeToWorkArea();
                             })));
    route(commands.OnCopyData(Cmd::ListPanel, copyData([this](const QString& text) {
                                  const QString shown = text.trimmed();
                                  m_frame.SetListPanelShown(
                                      shown == u"1" ||
                                      shown.compare(u"True", Qt::CaseInsensitive) == 0);
                              })));
    route(commands.OnCopyData(Cmd::MenuBadge, copyData([this](const QString& text) {
                                  TbaseAppBanner* banner = m_frame.Banner();
                                  if (banner)
                                      SetMenuBadge(text, banner->GetNavigatorChannelBar(),
                                                   banner->GetNavigatorToolBar());
                              })));
    route(commands.OnCopyData(Cmd::QueryClientExit, copyData([](const QString&) {
                                  ShowSplashStatus(
                                      QStringLiteral("正在关闭数据库，请勿强制终止软件 ..."));
                                  KVRuntime::CloseAllDBConn();
                                  CloseSplashStatus();
                              })));
}

void TMainFrameAtWork::DoSysMenuCommand(const QString& name)
{
    switch (SysCommandOf(name)) {
    case TSysCommand::Exit:
        m_frame.close();
        break;
    case TSysCommand::Logout:
        if (m_services.logout)
            m_services.logout();
        break;
    case TSysCommand::ChangeCompany:
        if (m_services.changeCompany)
            m_services.changeCompany();
        break;
    case TSysCommand::None:
        break;
    }
}
