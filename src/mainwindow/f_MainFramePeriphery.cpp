/*
 * Connects the requests that reach the main window from other programs and modules with the
 * objects that serve them, and runs side services such as usage records, the unread badge and the
 * message centre login. The constructor builds the helpers and registers their handlers in the
 * command table. The locate and upgrade handlers store or copy their text and queue the work, so
 * it runs later from the event loop. Reminder workers share the badge keeper with this class, so
 * the destructor releases and awaits them before the keeper goes.
 */
#include "mainwindow/f_MainFramePeriphery.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_FrmMessagePopup.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_MainFrameExports.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "mainwindow/f_SystemMenu.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessageCenter.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_StartupHelpers.h"
#include "uikit/f_MenuBar.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QThread>

namespace Cmd = MainFrameCmd;

namespace {

// The usage reports' view of the loaded sub-applications and functions.
TUsageFacts peripheryUsageFacts()
{
    // The function members look their data up when a report asks for it, so they follow what is
    // loaded at that moment. The base product code and the portable device flag are read once,
    // here.
    TUsageFacts facts;
    facts.companyTaxId = [] {
        return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    };
    facts.productCode = [](const QString& appCode) {
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(appCode);
        return app ? app->code : QString();
    };
    facts.subApp = [](const QString& appCode, TUsageFacts::TSubApp& info) {
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(appCode);
        if (app)
            info = {app->version, app->name};
        // The result tells whether the sub-application is known; for an unknown code info keeps
        // what the caller put in. The function lookup below follows the same rule.
        return app != nullptr;
    };
    facts.funcCodeOfKey = [](const QString& key) { return ConvertToFuncCode(key); };
    facts.funcNode = [](const QString& funcCode, TUsageFacts::TFuncNode& node) {
        const TFuncNode* func = SubApps::GetFuncConfigHash(funcCode);
        if (func)
            node = {func->appCode, func->authModuleCode, func->funcName, func->display};
        return func != nullptr;
    };
    facts.viewModule = [](const QString& appCode, const QString& viewId) {
        // Views are keyed by sub-application and view joined with a hyphen: "AB" and "7" look up
        // "AB-7".
        const TAppViewEntity* view = SubApps::GetAppViewCfgHash(appCode + u'-' + viewId);
        return view ? view->viewModuleCode : QString();
    };
    facts.baseProductCode = SubApps::BaseAppProductCode();
    facts.onPortableDevice = IsRunningFromDevice();
    return facts;
}

} // namespace

TMainFramePeriphery::TMainFramePeriphery(Tfrm_MainFrame& frame, TMainFrameCommands& commands,
                                         TPeripheryServices services)
    : m_frame(frame), m_services(std::move(services))
{
    // Reads the member and not the parameter, whose contents were moved into m_services by the
    // initialiser list.
    m_locate = std::make_unique<TLocateRequests>(m_services.locate, m_services.opener);
    m_agent = new TAgentBridge(
        &frame, KVRuntime::GetAppPath() + QStringLiteral("Guide/EmuGuide_Template.xml"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
            QStringLiteral("/Guide"));

    // Adapts a handler that takes the text and returns nothing to the table's form, which expects
    // a result; the answer is 0 whatever the handler did.
    const auto text = [](auto work) {
        return [work](const QString& value) {
            work(value);
            return LRESULT(0);
        };
    };
    (void)commands.OnCopyData(
        // The command table logs the request around this handler, its secrets masked. The
        // sender (a second start) is answered at once: what the request opens or refuses
        // follows once the hand-over has returned, so a box it raises neither holds the sender
        // nor is shown from inside the hand-over.
        Cmd::RelocateOperateAction, text([this](const QString& params) {
            // The text is captured by value because the call runs later. With m_locate as its
            // context, Qt drops the call if that object is destroyed first.
            QMetaObject::invokeMethod(
                m_locate.get(), [this, params] { m_locate->LocateOperatorAction(params); },
                Qt::QueuedConnection);
        }));
    (void)commands.OnCopyData(Cmd::UpgradeParameters, text([this](const QString& params) {
                                  // The prompt reads this member when it runs, not a captured
                                  // copy, so a newer text that arrives before then is the one
                                  // shown.
                                  m_upgradeParams = params;
                                  QMetaObject::invokeMethod(
                                      this, [this] { ShowUpgradePrompt(); }, Qt::QueuedConnection);
                              }));
    (void)commands.OnCopyData(Cmd::EmuShowNotify, text([this](const QString& params) {
                                  m_agent->OnEmuShowNotify(params);
                              }));
    (void)commands.OnMessage(Cmd::ShowCustomGuide, [this](WPARAM, LPARAM) {
        ShowCustomGuide();
        return LRESULT(0);
    });

    m_device =
        new TDevicePanel(frame, frame.lblAbout() ? frame.lblAbout()->parentWidget() : nullptr);
    (void)commands.OnMessage(Cmd::ShowDevicePanel, [this](WPARAM, LPARAM) {
        m_device->ShowDevicePanel();
        return LRESULT(0);
    });
    (void)commands.OnCopyData(Cmd::WebPageRequest, text([this](const QString& id) {
                                  (void)ShowWebPageRequest(id, m_showWebPage);
                              }));
    // A missing setting counts as "1", so the reports are on unless the configuration holds
    // another value.
    m_usage = std::make_unique<TUsageReporter>(
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                     QStringLiteral("NeedInstallerKvEnvUpdate"),
                                     QStringLiteral("1")) == u"1",
        peripheryUsageFacts());
    // Blocks the calling thread for the given time and then handles the pending events, so other
    // handlers of the window can run inside a call to pause.
    m_usage->pause = [](int ms) {
        QThread::msleep(ulong(ms));
        QCoreApplication::processEvents();
    };
    QString zoneCode;
    GetAppFrameWork()->GetZoneCode(zoneCode);
    m_usage->InitEnvUpdate(zoneCode, QString());

    m_qrCodeFunction = GetMicroPortalIndividuation(QStringLiteral("FuncEWMFuncCode"));
    if (QLabel* qr = frame.imgERWM()) {
        // Without tracking, Qt sends mouse moves only while a button is held, and the hand cursor
        // set in eventFilter would not appear on hovering.
        qr->setMouseTracking(true);
        qr->installEventFilter(this);
    }
}

// Gives the QR-code picture its hand cursor and its click, both only when a function is configured
// for it. The release of any mouse button counts as a click. The event is passed on, not consumed,
// so the label still handles it.
bool TMainFramePeriphery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame.imgERWM() && !m_qrCodeFunction.isEmpty()) {
        if (event->type() == QEvent::MouseMove)
            m_frame.imgERWM()->setCursor(Qt::PointingHandCursor);
        else if (event->type() == QEvent::MouseButtonRelease)
            RunQrCodeFunction(m_qrCodeFunction);
    }
    return QObject::eventFilter(watched, event);
}

TMainFramePeriphery::~TMainFramePeriphery()
{
    // A reminder worker may still be using the badge keeper: drop the count it waits to hand
    // over, then wait for it to end.
    m_reminderContext.reset();
    // The wait has no time limit. m_badge is destroyed after this body, so the keeper that the
    // workers hold as a plain pointer outlives them. Entries whose thread object is already
    // deleted read as null and are skipped.
    for (const QPointer<QThread>& thread : std::as_const(m_reminderThreads))
        if (thread)
            thread->wait();
}

// Blocks the caller: ten open tabs take ten pauses of 30 ms and the closing one of 500 ms, at
// least 800 ms in all. The flush comes after the loop so that it covers the records ended there.
void TMainFramePeriphery::EndUsageReporting(const TFuncTabs& tabs)
{
    for (int i = tabs.Count() - 1; i >= 0; --i) {
        m_usage->ReportFuncUsage(tabs.Record(i)->key, true, false);
        m_usage->pause(30);
    }
    m_usage->FlushUsageRecords();
    m_usage->pause(500);
}

// The returned function keeps a plain pointer to this object and must not run after its end. The
// panel's call is posted first but waits for the event loop, so it normally runs after the step
// has returned; a step that handles events itself can let it in earlier.
std::function<void()> TMainFramePeriphery::WithDevicePanelPosted(std::function<void()> step)
{
    return [this, step = std::move(step)] {
        QMetaObject::invokeMethod(
            m_device, [device = m_device] { device->ShowDevicePanel(); }, Qt::QueuedConnection);
        if (step)
            step();
    };
}

void TMainFramePeriphery::CompleteOpener(TFunctionOpener& opener)
{
    // A selection the caller has already set is kept. The menu is held through a QPointer, which
    // turns null if the menu is deleted while the opener lives on.
    if (!opener.selectLeftMenu)
        opener.selectLeftMenu = [menu = QPointer(m_frame.mnbrLeftMenu())](const QString& code) {
            (void)SelectLeftMenuByFuncCode(menu, code);
        };
}

// Creates the keeper on first use. It gets a function that looks up the channel item, not the item
// itself, so it does not hold a pointer that could go stale.
TMessageBadgeKeeper* TMainFramePeriphery::badge()
{
    if (!m_badge)
        m_badge = std::make_unique<TMessageBadgeKeeper>(
            &KVRuntime::Services::MessageCenter(),
            [this] { return m_frame.ChannelItem(QStringLiteral("KV-MESSAGE")); }, nullptr);
    return m_badge.get();
}

void TMainFramePeriphery::StartReminderThread()
{
    // Fetched before the worker starts, so the worker gets a finished keeper and does not run the
    // creation in badge() itself.
    TMessageBadgeKeeper* keeper = badge();
    // The call-backs are registered once: a later login replaces the earlier registration.
    m_reminderThreads.removeAll(nullptr);
    // The thread is kept in the list so that the destructor can wait for it. Several may be listed
    // at once when a login follows before the earlier worker has ended.
    m_reminderThreads.append(StartMessageReminderThread(
        KVRuntime::Services::MessageCenter(),
        [keeper] {
            keeper->Unregister();
            keeper->Register();
        },
        m_reminderContext.get(),
        [this](int count) {
            // The item is looked up when the count arrives, since the banner may have no such item
            // by then; the count is dropped in that case.
            if (f_MenuBar::TQzMenuItem* item = m_frame.ChannelItem(QStringLiteral("KV-MESSAGE")))
                item->SetFlashNum(count);
        }));
}

void TMainFramePeriphery::ShowMessagePopupAt(f_MenuBar::TQzMenuItem* item)
{
    QRect rect;
    if (!BannerItemRect(m_frame, item, rect))
        return;
    TMessageBadgeKeeper* keeper = badge();
    // The pop-up is anchored at the middle of the item and 4 px above its bottom row. An item at
    // (100, 0) of 80 x 60 has its centre at 139 and its bottom at 59, which gives the point (139,
    // 55).
    ShowMessagePopup(&m_frame, rect.center().x(), rect.bottom() - 4, rect, m_services.opener,
                     [keeper] { keeper->MessageStateChanged(QString()); });
}

void TMainFramePeriphery::ShowUpgradePrompt()
{
    // The parameters pass through RedactParams before they reach the log; keep that step when
    // changing the message.
    KVRuntime::WriteDebugLog(QStringLiteral("接受授权升级界面提醒消息:参数:") +
                             KVRuntime::RedactParams(m_upgradeParams));
    const QString productVers = ProductVersFromUpdateList(
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_UpdateProduct")));
    KVRuntime::WriteDebugLog(QStringLiteral("productVers:") + productVers);
    TfrmUpgradeDownload dialog(&m_frame,
                               [](const QUrl& url) { return QDesktopServices::openUrl(url); });
    dialog.SetProductVers(productVers);
    dialog.SetUpgradeType(GetFuncParamsValue(m_upgradeParams, QStringLiteral("upgradeType")));
    // Without the start-up's hook the dialog is prepared with default facts. Product versions and
    // upgrade type are set before, from the main-frame value object and the kept text.
    dialog.Prepare(m_services.upgradeFacts ? m_services.upgradeFacts() : TUpgradeFacts{});
    dialog.ShowModal();
}

void TMainFramePeriphery::ApplyMessageBadgeStyle(INavigatorViewModel* model)
{
    // The leading :: below selects the free function; without it the name would mean this method.
    // Without a banner the tool bar is passed as null.
    TbaseAppBanner* banner = m_frame.Banner();
    ::ApplyMessageBadgeStyle(m_frame.ChannelItem(QStringLiteral("KV-MESSAGE")), model,
                             banner ? banner->GetNavigatorToolBar() : nullptr,
                             KVRuntime::GetAppPath());
}

void TMainFramePeriphery::DoSettingClick(f_MenuBar::TQzMenuItem* item)
{
    IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item);
    if (!exec)
        return;
    const QString funcCode = KVRuntime::GetCurFuncCode();
    // An empty or unknown function code leaves func null, and the choice below then gets an empty
    // code in its first place.
    const TFuncNode* func = funcCode.isEmpty() ? nullptr : SubApps::GetFuncConfigHash(funcCode);
    const QString base = SubApps::BaseAppCode();
    const QString subApp =
        SettingsSubApp(func ? func->appCode : QString(), KVRuntime::GetCurSubAppCode(),
                       m_lastSettingsSubApp, QString(), base);
    QString params = SetFuncParamsValue(exec->GetParams(), QStringLiteral("curSubApp"), subApp);
    static const QString settings = QStringLiteral("01010-01-09");
    if (ExecuteFuncWithBuffer(nullptr, settings, params)) {
        // Remembered only after the function has run and only for a sub-application other than the
        // base one, so opening the settings from the base keeps the last real choice as a
        // candidate.
        if (subApp != base)
            m_lastSettingsSubApp = subApp;
    } else {
        KVRuntime::WriteDebugLog(QStringLiteral("执行功能点失败：[%1]").arg(settings));
    }
}

void TMainFramePeriphery::ShowCustomGuide()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tfrm_MainFrame.ShowCustomGuide "));
    const QString funcCode = KVRuntime::GetCurFuncCode();
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    if (!funcCode.isEmpty() && portal && !portal->sysConfigFile.isEmpty()) {
        const QString file =
            KVRuntime::ReadIniValueStr(KVPaths::fromConfig(portal->sysConfigFile, portal->path),
                                       QStringLiteral("CustomGuideFile"), funcCode);
        IFunctionNavInterface* tour = MainFrameFunNavigation(&m_frame);
        // Path and file are joined without a separator, so the portal's path has to end with one.
        // A tour that is already running is left alone.
        if (!file.isEmpty() && QFileInfo::exists(portal->path + file) && tour &&
            !tour->IsRunning()) {
            // The tour starts only if its file could be parsed.
            tour->SetTarget(&m_frame);
            if (tour->parseConfig(portal->path, file))
                tour->StartOn(&m_frame);
        }
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end Tfrm_MainFrame.ShowCustomGuide"));
}

void TMainFramePeriphery::TrackMessageData()
{
    KVRuntime::IKVMessageCenter& centre = KVRuntime::Services::MessageCenter();
    QString zoneCode;
    GetAppFrameWork()->GetZoneCode(zoneCode);
    // The values are given by position, so their order has to match the fields of the parameter
    // type. A new session token is made on every call.
    centre.SetLoginParams(BuildMessageLoginParams(
        {KVRuntime::gsAppVerTypeCode(),
         KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")),
         KVRuntime::GetCurMainCompany(),
         KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM")),
         KVRuntime::NewMessageCentreSessionToken(), zoneCode}));
    // The handle travels as a decimal number in text: 1234 becomes "mainWnd=1234;".
    centre.SetMainWnd(QStringLiteral("mainWnd=%1;").arg(quintptr(KVRuntime::GetMainFrameHandle())));
}
