/*
 * Builds the working parts of the main window on an existing frame and wires them to each other.
 * The constructor fills the service hooks that the caller left empty with lambdas over these
 * parts, builds each part once its hooks are complete, and at the end registers the command
 * handlers. From then on a command code arrives at m_commands, or a channel command at the frame,
 * and its handler passes it to the tabs, the periphery, the function opener or the frame. Handlers
 * hold references to the parts and to m_services, so these must stay in place for as long as a
 * handler can run.
 */
#include "mainwindow/f_MainFrameAtWork.h"

#include "mainwindow/f_HelpPane.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_BrowserPanel.h"
#include "mainwindow/f_BulletinSeam.h"
#include "mainwindow/f_HelpPane.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameExports.h"
#include "mainwindow/f_SystemMenu.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_StartupHelpers.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_MenuBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>

namespace Cmd = MainFrameCmd;

namespace {

// Adapts work that has no answer to the copy-data handler type, so the sender gets 0 whatever the
// work did. A command whose result matters, such as ExecAppsFunc, registers its own lambda
// instead.
template <typename Work> TMainFrameCommands::CopyDataHandler copyData(Work work)
{
    return [work](const QString& text) {
        work(text);
        return LRESULT(0);
    };
}

// The counterpart of copyData for plain messages. It drops both message parameters, so a command
// that reads them, such as CloseTabsSingle, needs its own lambda.
template <typename Work> TMainFrameCommands::MessageHandler message(Work work)
{
    return [work](WPARAM, LPARAM) {
        work();
        return LRESULT(0);
    };
}

// Runs `work` after every move or resize of the watched window.
class TFrameResizeWatch final : public QObject
{
public:
    // The frame does not own the filter. Qt drops an event filter when the filter object is
    // destroyed, so the lifetime of this object decides how long the work runs.
    TFrameResizeWatch(QWidget* frame, std::function<void()> work) : m_work(std::move(work))
    {
        frame->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            m_work();
        // The base class returns false, so the event still reaches the window. Returning true here
        // would stop the window from handling its own moves and resizes.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
};

// Every code routed here is one of the tables.
void route(bool installed)
{
    // The registration is the argument of route, so it takes place in release builds too, where
    // Q_ASSERT compiles to nothing. Q_UNUSED then keeps the compiler from warning about the
    // parameter.
    Q_ASSERT(installed);
    Q_UNUSED(installed);
}

} // namespace

// The order of the steps matters. Hooks are completed before the part that takes them is built,
// and a lambda that names a later member, such as m_periphery, reads it only when called. It must
// therefore not run before that member is built.
TMainFrameAtWork::TMainFrameAtWork(Tfrm_MainFrame& frame, TMainFrameServices services)
    : m_frame(frame), m_services(std::move(services))
{
    m_commands = std::make_unique<TMainFrameCommands>(&frame);
    frame.SetHelpHandlers([this] { ShowAppHelp(); }, [this] { ShowAppAbout(); });
    frame.SetShortCutHandler([this](const QKeyEvent& event) { return FormShortCut(event); });
    frame.SetMainMenuOpener([this] {
        // The item is looked up at each call, and without such an item the request does nothing.
        if (f_MenuBar::TQzMenuItem* item = m_frame.ChannelItem(QStringLiteral("KV-MAINMENU")))
            item->Press();
    });
    // Here and below a hook is set only when the caller passed none, so a caller can replace one
    // default and keep the others.
    if (!m_services.tabs.currentParentForm)
        m_services.tabs.currentParentForm = [&frame] { return frame.pnl_Client(); };
    if (!m_services.tabs.showHelpPane)
        m_services.tabs.showHelpPane = [&frame](bool help, const QString& page) {
            frame.HelpPane()->ShowHelpPane(help, page);
        };
    if (!m_services.tabs.currentHelpName)
        m_services.tabs.currentHelpName = KVRuntime::GetCurHelpName;
    if (!m_services.tabs.hideBrowser)
        m_services.tabs.hideBrowser = [&frame] { frame.pnlBroswer()->hide(); };
    if (!m_services.tabs.reportUsage)
        m_services.tabs.reportUsage = [this](const QString& key, bool start) {
            // The flag is turned round on the way: start = true reaches ReportFuncUsage as false,
            // and start = false as true. The lambda is stored before m_periphery exists and needs
            // it by the first call.
            m_periphery->Usage().ReportFuncUsage(key, !start, false);
        };
    if (!m_services.tabs.enablePageClose)
        m_services.tabs.enablePageClose = [&frame](bool enabled) {
            frame.EnablePageClose(enabled);
        };
    m_tabs = std::make_unique<TFuncTabs>(frame.pcWindows(), frame.pnl_Client(),
                                         frame.pnlNavFuncMenusArea(), m_services.tabs);
    // The page handlers, like the two mode settings after them, dereference m_tabs and so can come
    // only after it is built.
    frame.SetPageHandlers([this] { m_tabs->CloseActiveTab(); }, [this] { m_tabs->GoHome(); });
    m_tabs->SetMultiTabMode(frame.MultiTabMode());
    m_tabs->SetReturnToParentMode(frame.ReturnToParentForm());
    // The module in the active tab learns that the user expanded the help page.
    QObject::connect(frame.HelpPane(), &THelpPane::helpExpanded, frame.HelpPane(), [this] {
        const TFuncTabRecord* record = m_tabs->ActiveRecord();
        // No active tab, or a tab without a window handle, leaves nobody to tell.
        if (!record || !record->formHandle)
            return;
        KVWin::sendMessage(record->formHandle, KVMsg::HelpExpanded, 0, 0);
        // Handles the events already waiting before the slot returns, so other handlers can run
        // inside this call.
        QCoreApplication::processEvents();
    });
    if (!m_services.locate.closeOtherTabs)
        m_services.locate.closeOtherTabs = [this] { m_tabs->CloseOtherFuncTabs(QString()); };
    // The locate hooks are handed over here, so the default for closeOtherTabs has to be in place
    // before this line.
    TPeripheryServices periphery{m_services.locate, m_services.opener, m_services.upgradeFacts};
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
    // Unlike the defaults around it, this hook is replaced in any case. The caller's function is
    // moved into the wrapper, which then takes its place, and this has to happen before
    // m_postLogin receives the hooks.
    hooks.showDevicePanelAndGatherTimes =
        m_periphery->WithDevicePanelPosted(std::move(hooks.showDevicePanelAndGatherTimes));
    // Comes before m_postLogin is built, which takes the opener as well. The command handlers see
    // the same opener, as they refer to m_services.opener itself.
    m_periphery->CompleteOpener(m_services.opener);
    m_postLogin = std::make_unique<TPostLoginStart>(m_services.postLogin, m_services.opener);

    TShutdownHooks& shutdown = m_services.shutdown;
    if (!shutdown.releaseInstanceLock)
        shutdown.releaseInstanceLock = [] { GetAppInitFrame()->CloseMutex(); };
    if (!shutdown.endUsageReporting)
        shutdown.endUsageReporting = [this] { m_periphery->EndUsageReporting(*m_tabs); };
    if (!shutdown.notifyEnvUpdateEnd)
        shutdown.notifyEnvUpdateEnd = [this] { m_periphery->Usage().FinishEnvUpdate(); };
    if (!shutdown.keepsDataOnDevice)
        shutdown.keepsDataOnDevice = [this] { return m_periphery->Device().KeepsDataOnDevice(); };
    if (!shutdown.onPortableDevice)
        shutdown.onPortableDevice = [] { return IsRunningFromDevice(); };
    if (!shutdown.deviceCertificateBackup)
        shutdown.deviceCertificateBackup = [this] {
            // The window handle is asked for when the backup hook runs, not when the hook is
            // stored.
            return DeviceCertificateBackup(reinterpret_cast<void*>(m_commands->Handle()));
        };
    // The caller's hook is copied out first because the next statement overwrites the member. A
    // lambda that called shutdown.setClosing itself would call itself without end.
    const auto setClosing = shutdown.setClosing;
    shutdown.setClosing = [this, setClosing] {
        // The command interface is marked as closing before the caller's own hook runs.
        m_commands->SetClosing(true);
        if (setClosing)
            setClosing();
    };
    // The steps are made from the hooks as they stand now, so the defaults and the wrapped
    // setClosing above must already be set.
    m_shutdown = std::make_unique<TPortalShutdown>(
        StandardShutdownSteps(shutdown), shutdown.releaseInstanceLock, m_services.terminate);
    // The portal runs: the safe-exit signal of its last end no longer holds.
    ResetSafeExitEvent();
    // The frame asks here whether it may close. The query needs m_shutdown, so it is installed
    // only after that is built.
    frame.SetCloseQuery([this] { return m_shutdown->FormCloseQuery(); });

    TMenuVisibilityHooks& visibility = m_services.menuVisibility;
    if (!visibility.leftMenu)
        visibility.leftMenu = [&frame] { return frame.mnbrLeftMenu(); };
    m_menuVisibility = std::make_unique<TMenuVisibility>(visibility);
    m_overflow = std::make_unique<TChannelOverflow>();
    // Created after m_overflow because a resize runs ArrangeChannelOverflow, which dereferences it
    // without a check.
    m_resizeWatch = std::make_unique<TFrameResizeWatch>(&frame, [this] {
        ArrangeChannelOverflow();
        if (BulletinWindow().adjustPosition)
            BulletinWindow().adjustPosition();
    });

    // Routing comes last: the handlers bind references to the objects behind m_tabs and
    // m_periphery, which must exist by then.
    routeTabCommands();
    routeOtherCommands();
    routeStatusCommands();
    routeChannelCommands();
}

TMainFrameAtWork::~TMainFrameAtWork()
{
    // The resize watch goes first, so that no move or resize runs the overflow code during
    // teardown. The frame is only referenced and can outlive this object, so the handlers below
    // are replaced with empty ones; they capture this object or its parts.
    m_resizeWatch.reset();
    m_frame.SetChannelCommandHandler({});
    m_frame.SetCloseQuery({});
    m_frame.SetHelpHandlers({}, {});
    m_frame.SetPageHandlers({}, {});
}

void TMainFrameAtWork::routeTabCommands()
{
    // The lambdas capture these local references by reference, which binds them to the objects
    // themselves and not to the local names. They stay valid after this method returns, for as
    // long as the tabs exist.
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
    // Registered without the message wrapper because the form found is the answer to the sender.
    route(commands.OnMessage(Cmd::QueryActiveForm,
                             [&tabs](WPARAM, LPARAM) { return tabs.QueryActiveFuncForm(); }));
    // The first argument stands for all tabs and the second for quiet, so this code closes all
    // tabs and is not quiet.
    route(commands.OnMessage(Cmd::CloseAllTabsSingle,
                             message([&tabs] { tabs.CloseTabsSingleMode(true, false); })));
    // The message carries quiet first and all second, the reverse of the method's order. Only the
    // exact value 1 counts as set: wParam 1 with lParam 0 calls CloseTabsSingleMode(false, true).
    route(commands.OnMessage(Cmd::CloseTabsSingle, [&tabs](WPARAM quiet, LPARAM all) {
        tabs.CloseTabsSingleMode(all == 1, quiet == 1);
        return LRESULT(0);
    }));
}

void TMainFrameAtWork::routeOtherCommands()
{
    TMainFrameCommands& commands = *m_commands;
    // A reference to the member, not a copy, since the handlers below keep using it after this
    // method has returned.
    const TFunctionOpener& opener = m_services.opener;
    // The result of DoExecuteFuncEx goes back to the sender as the message result.
    route(commands.OnCopyData(Cmd::ExecAppsFunc, [&opener](const QString& text) {
        return LRESULT(DoExecuteFuncEx(opener, text));
    }));
    // In-process only: the router never lets another process send an address.
    route(commands.OnMessage(Cmd::OpenFuncByParams, [&opener](WPARAM text, LPARAM) {
        // The first parameter is the address of a GBK text that ends with a zero byte. QByteArray
        // copies it up to that byte, so the sender has to keep it valid only until the call
        // returns. Address 0 is ignored.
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
                                 // A window that is not maximized keeps its size and place.
                                 if (m_frame.IsMaximized())
                                     m_frame.MaximizeToWorkArea();
                             })));
    route(commands.OnCopyData(Cmd::ListPanel, copyData([this](const QString& text) {
                                  const QString shown = text.trimmed();
                                  // Only "1" and "true" in any letter case show the panel, with
                                  // blanks around them ignored. " TRUE " shows it, while "0",
                                  // "yes" or an empty text hides it.
                                  m_frame.SetListPanelShown(
                                      shown == u"1" ||
                                      shown.compare(u"True", Qt::CaseInsensitive) == 0);
                              })));
    route(commands.OnCopyData(Cmd::MenuBadge, copyData([this](const QString& text) {
                                  TbaseAppBanner* banner = m_frame.Banner();
                                  // A badge request that comes while there is no banner is
                                  // dropped, not kept for later.
                                  if (banner)
                                      SetMenuBadge(text, banner->GetNavigatorChannelBar(),
                                                   banner->GetNavigatorToolBar());
                              })));
    route(commands.OnCopyData(Cmd::MenuVisibility, copyData([this](const QString& text) {
                                  m_menuVisibility->SetMenuVisible(text);
                              })));
    route(commands.OnMessage(Cmd::CloseSplash, message([] { CloseSplashStatus(); })));
    route(commands.OnCopyData(Cmd::Bulletins, copyData([this](const QString& text) {
                                  HandleBulletinCommand(&m_frame, text);
                              })));
    route(commands.OnMessage(Cmd::WindowPosChanged, message([] {
                                 if (BulletinWindow().adjustPosition)
                                     BulletinWindow().adjustPosition();
                             })));
    route(commands.OnMessage(Cmd::ReapplySkin, message([this] { ReapplySkin(); })));
    route(commands.OnMessage(Cmd::AppHelp, message([this] { ShowAppHelp(); })));
    route(commands.OnMessage(Cmd::HelpPage, message([this] {
                                 // The hook is read when the message arrives, so the name is the
                                 // one that holds at that moment.
                                 const auto& name = m_services.tabs.currentHelpName;
                                 (void)m_frame.HelpPane()->ShowHelpPage(name ? name() : QString());
                             })));
    route(commands.OnMessage(Cmd::CollapseHelp,
                             message([this] { m_frame.HelpPane()->CollapseHelpInfo(); })));
    // The text is not used. The handler returns only when the connections have been closed, so the
    // sender's 0 also marks the end of that work. The splash text stays up for its whole length.
    route(commands.OnCopyData(Cmd::QueryClientExit, copyData([](const QString&) {
                                  ShowSplashStatus(
                                      QStringLiteral("正在关闭数据库，请勿强制终止软件 ..."));
                                  KVRuntime::CloseAllDBConn();
                                  CloseSplashStatus();
                              })));
}

void TMainFrameAtWork::routeStatusCommands()
{
    TMainFrameCommands& commands = *m_commands;
    // "n|text": panels 1 to 5; 1 also names the company, 2 is also the status text.
    route(commands.OnCopyData(Cmd::StatusText, copyData([this](const QString& columns) {
                                  // Only the first bar separates, so "2|a|b" sets panel 2 to
                                  // "a|b". Without a bar indexOf gives -1 and left(-1) yields the
                                  // whole text, so "3" sets panel 3 to an empty text.
                                  const qsizetype bar = columns.indexOf(u'|');
                                  bool numeric = false;
                                  const int panel = columns.left(bar).trimmed().toInt(&numeric);
                                  const QString text = bar < 0 ? QString() : columns.mid(bar + 1);
                                  // A prefix that is not a number, as in "x|a", stops here before
                                  // the frame is asked. A panel number the frame refuses also
                                  // skips the two extra uses of the text below.
                                  if (!numeric || !m_frame.SetStatusPanel(panel, text))
                                      return;
                                  if (panel == 1 && m_services.showCompanyName)
                                      m_services.showCompanyName(text);
                                  if (panel == 2)
                                      m_frame.SetStatusPanelText(text);
                              })));
    route(commands.OnCopyData(
        Cmd::UserCaption, copyData([this](const QString& text) { m_frame.SetAppUserInfo(text); })));
    route(commands.OnCopyData(Cmd::PageMode, copyData([this](const QString& text) {
                                  // Any text other than "max" switches the mode off; there is no
                                  // third state.
                                  m_frame.SetPageMode(
                                      text.trimmed().compare(u"max", Qt::CaseInsensitive) == 0);
                              })));
}

void TMainFrameAtWork::routeChannelCommands()
{
    using Item = f_MenuBar::TQzMenuItem;
    TMainFramePeriphery& periphery = *m_periphery;
    // Each entry receives the clicked item, though only those that act on or near it use it.
    // Capturing periphery by reference binds the object behind m_periphery, not the local name.
    const QHash<TChannelCommand, std::function<void(Item*)>> commands = {
        {TChannelCommand::MessagePopup,
         [&periphery](Item* item) { periphery.ShowMessagePopupAt(item); }},
        {TChannelCommand::Setting, [&periphery](Item* item) { periphery.DoSettingClick(item); }},
        {TChannelCommand::QdkTool, [&periphery](Item*) { periphery.Device().ShowQdkDataTool(); }},
        {TChannelCommand::SysMenu, [this](Item* item) { ShowSysMenu(item); }},
        {TChannelCommand::NavMorePopup, [this](Item*) { ShowNavMorePopup(); }},
        {TChannelCommand::Relogin,
         [this](Item*) { DoSysMenuCommand(QStringLiteral("AppLogout")); }},
        {TChannelCommand::ChangeCompany,
         [this](Item*) { DoSysMenuCommand(QStringLiteral("AppChangeCompany")); }},
        {TChannelCommand::GotoA01,
         [](Item*) {
             (void)KVRuntime::Services::OtherProcess().GotoPortal(QStringLiteral("A01"), QString());
         }},
    };
    // The table is captured by value, so it lives on inside the handler after this method ends.
    m_frame.SetChannelCommandHandler([commands](TChannelCommand command, Item* item) {
        const auto found = commands.constFind(command);
        // False tells the frame that the command was not answered here. An entry that was found
        // gives true even if its action had nothing to do.
        if (found == commands.cend())
            return false;
        found.value()(item);
        return true;
    });
}

void TMainFrameAtWork::ShowSysMenu(f_MenuBar::TQzMenuItem* item)
{
    // The menu and its layout are created on the first call and kept. The target, the permitted
    // ids and the click handler are set only this once, while the root and the items are renewed
    // at each call.
    if (!m_sysMenuLayout) {
        m_systemMenu = std::make_unique<QMenu>();
        m_systemMenu->setObjectName(QStringLiteral("pm_system"));
        // Named as the button that opens it, on the desktop and for screen readers.
        m_systemMenu->setWindowTitle(QStringLiteral("主菜单"));
        m_sysMenuLayout = std::make_unique<TMainAppViewMenuLayout>();
        // The layout holds a plain pointer to the menu. The class declares the layout after the
        // menu, so the layout is destroyed first and its target outlives it.
        m_sysMenuLayout->target = m_systemMenu.get();
        // Without micro portal information allowedIds keeps the value the layout was created with.
        if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo())
            m_sysMenuLayout->allowedIds = SubApps::GetSubAppSysConfigParam(
                micro->shortCode, QStringLiteral("SysMenu"), QStringLiteral("CanLoadMenuIds"));
        m_sysMenuLayout->click = [this](QAction* action) { sysMenuItemClick(action); };
    }
    // Built anew each time: a user switch or a company change rebuilds the base menu tree with
    // the new operator's functions.
    m_sysMenuLayout->root = m_services.sysMenuRoot ? m_services.sysMenuRoot() : nullptr;
    // The second argument is true only when the configured text is exactly "1".
    m_sysMenuLayout->Rebuild(
        KVRuntime::gsAppVerTypeCode(),
        GetMicroPortalIndividuation(QStringLiteral("ShowSwitchUser"), QStringLiteral("1")) == u"1");
    QRect rect;
    // Without a rectangle for the item there is no place to open the menu, so it stays built but
    // hidden.
    if (!BannerItemRect(m_frame, item, rect))
        return;
    // The 10 taken off here is added again in the next line, so the menu opens level with the
    // bottom of the item and 20 to the left of its centre. With centre x 100 and bottom 40 that is
    // (80, 40) in the frame, mapped to the screen.
    const QPoint at = m_frame.mapToGlobal(QPoint(rect.center().x(), rect.bottom() - 10));
    m_systemMenu->popup(at + QPoint(-20, 10));
}

void TMainFrameAtWork::sysMenuItemClick(QAction* item)
{
    const QString command = item->data().toString();
    if (command.isEmpty())
        return; // the separator
    for (const char* name : {"AppExit", "AppLogout", "AppChangeCompany"})
        if (command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            // Passes on the spelling from the list, so an item that carries "appexit" arrives as
            // "AppExit".
            DoSysMenuCommand(QLatin1String(name));
            return;
        }
    // Any other item is a function of the base application.
    if (m_services.opener.executeFuncPoint) {
        QString params;
        (void)m_services.opener.executeFuncPoint(SubApps::BaseAppCode(), command, params);
    }
}

bool TMainFrameAtWork::FormShortCut(const QKeyEvent& event)
{
    // Works on the active tab only; the forms in other tabs never see the key.
    const TFuncTabRecord* record = m_tabs->ActiveRecord();
    if (!record)
        return false;
    // The record can outlast its form, so the address is checked before record->form is
    // dereferenced below. A dead form is logged and the key counts as not handled.
    if (!m_tabs->IsLiveTabForm(record->formAddress)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("窗体:%1 已失效，不执行FormShortCut!").arg(record->formAddress));
        return false;
    }
    // Key and modifiers make up a sequence of one stroke, such as Ctrl+S. A shortcut of several
    // strokes is a different sequence and does not match.
    const QKeySequence key(event.keyCombination());
    QList<QAction*> actions = record->form->actions();
    // Adds the actions owned by the form or by anything nested in it, which actions() alone leaves
    // out. An action found both ways is in the list twice, but runs once because the first match
    // returns.
    actions += record->form->findChildren<QAction*>();
    for (QAction* action : std::as_const(actions)) {
        // A disabled action with the same shortcut is passed over and the search goes on, so a
        // later enabled one can still take the key.
        if (action->isEnabled() && action->shortcuts().contains(key)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

void TMainFrameAtWork::DoSysMenuCommand(const QString& name)
{
    // Menu items, channel items and command messages meet here. Log out and company change do
    // nothing when their service is not set, and exit goes through the close of the frame.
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

void TMainFrameAtWork::SetPopMenuMore(IActionList* channels, TChannelOverflow::TItemSelect onSelect)
{
    // The list is handed over before the bar is arranged, so that the arrangement works with the
    // new channels.
    m_overflow->SetPopMenuMore(channels, std::move(onSelect));
    ArrangeChannelOverflow();
}

void TMainFrameAtWork::ArrangeChannelOverflow()
{
    // The banner is fetched afresh each time and may be missing or have no channel panel. The bar
    // is then left as it is.
    IAppBannerIntf* banner = m_frame.CurrentBanner();
    QWidget* panel = banner ? banner->GetPnlChannel() : nullptr;
    if (!panel)
        return;
    // The width of the panel is the room the channels may take; the KV-NAVMORE item goes along
    // with it.
    m_overflow->Arrange(banner->GetNavigatorChannelBar(), panel->width(),
                        m_frame.ChannelItem(QStringLiteral("KV-NAVMORE")));
}

void TMainFrameAtWork::ShowNavMorePopup()
{
    IAppBannerIntf* banner = m_frame.CurrentBanner();
    // The banner can refuse the popup even when its channel bar exists.
    if (!banner || !banner->CanPopupNavMore())
        return;
    if (const f_MenuBar::TMenuBar* bar = banner->GetNavigatorChannelBar()) {
        const QPoint at = TChannelOverflow::PopupPoint(bar);
        m_overflow->PopMenuMore()->Popup(at.x(), at.y());
    }
}

void TMainFrameAtWork::ReapplySkin()
{
    // The window, its device link and the bulletin window come before the forms in the tabs.
    m_frame.ApplySkin();
    m_periphery->Device().UpdatePullOutLink();
    if (BulletinWindow().reapplySkin)
        BulletinWindow().reapplySkin();
    // Events are processed inside the loop and may change the tabs. The count is therefore read
    // again on each pass and the record fetched by index, with a check for null.
    for (int i = 0; i < m_tabs->Count(); ++i) {
        const TFuncTabRecord* record = m_tabs->Record(i);
        if (!record || !record->form || !record->formHandle)
            continue;
        KVWin::sendMessage(record->formHandle, KVMsg::SkinChanged, 0, 0);
        QCoreApplication::processEvents();
    }
}

void TMainFrameAtWork::ShowAppHelp()
{
    runNamedFunction(QStringLiteral("FuncAppHelpCode"));
}

void TMainFrameAtWork::ShowAppAbout()
{
    runNamedFunction(QStringLiteral("FuncAppAboutCode"));
}

void TMainFrameAtWork::runNamedFunction(const QString& key)
{
    // The configuration gives the code of the function to run. With no code there, the request
    // ends without a message.
    const QString code = KVRuntime::GetSysConfigParam(QStringLiteral("NameConfig"), key);
    if (code.isEmpty())
        return;
    QString reply;
    // The reply matters only on failure: its ExecuteMsg value is then shown to the user. A success
    // shows nothing here.
    if (!ExecuteFuncWithBuffer(nullptr, code, reply))
        KVRuntime::InfoMsgBox(GetFuncParamsValue(reply, QStringLiteral("ExecuteMsg")));
}
