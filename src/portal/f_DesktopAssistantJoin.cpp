/*
 * Connects the process-wide assistant helper and the deployment hooks to one main window, mostly
 * through small callbacks. JoinAssistantAndDeployment fills empty start-up and shutdown slots,
 * while InstallAssistantAndDeploymentHooks registers the callbacks that work on the frame. When
 * the assistant asks for context, the active tab is read at that moment, so the answer follows the
 * user's tab changes. Several callbacks hold the frame by reference, so
 * UninstallAssistantAndDeploymentHooks has to run before the frame is destroyed.
 */
#include "portal/f_DesktopAssistantJoin.h"

#include "container/deploy/f_Deployment.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "container/deploy/f_QuenzorAgent.h"
#include "container/f_FuncExecution.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFramePeriphery.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_UsageRecords.h"

#include <QPointer>

namespace {

// The active function tab, when it has a form that belongs to a sub-application.
const TFuncTabRecord* activeTab(TPortalMainFrame& frame)
{
    // The record stays owned by the tabs, so callers use it at once and do not keep it. A null
    // result covers three cases: no active tab, a tab without a form, and a tab without an
    // application code.
    const TFuncTabRecord* record = frame.AtWork().Tabs().ActiveRecord();
    return record && record->form && !record->appCode.isEmpty() ? record : nullptr;
}

QString tabFuncCode(const TFuncTabRecord& record)
{
    return ConvertToFuncCode(record.key);
}

TAgentContextFacts contextFacts(TPortalMainFrame& frame)
{
    TAgentContextFacts facts;
    facts.taxId = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    facts.appFolder = KVRuntime::GetAppPath();
    // The folder always ends in exactly the separator it needs: "C:/App" becomes "C:/App/", and
    // "C:/App/" stays as it is.
    if (!facts.appFolder.endsWith(u'/'))
        facts.appFolder += u'/';
    facts.navigation = frame.AtWork().Tabs().BreadcrumbText();
    // Both codes come from the same source, either the tab or the runtime's current values, so an
    // application code is never paired with a function code from the other source.
    if (const TFuncTabRecord* tab = activeTab(frame)) {
        facts.curAppCode = tab->appCode;
        facts.curFuncCode = tabFuncCode(*tab);
    } else {
        facts.curAppCode = KVRuntime::GetCurSubAppCode();
        facts.curFuncCode = KVRuntime::GetCurFuncCode();
    }
    facts.onPortableDevice = IsRunningFromDevice();
    return facts;
}

TAgentHost windowSide(TPortalMainFrame& frame)
{
    // The guarded pointer turns null when the form is destroyed, so hostWindow then answers null
    // instead of a dangling address.
    QPointer<QWidget> window = &frame.Form();
    TAgentHost host;
    host.hostWindow = [window]() -> void* { return window.data(); };
    host.contextParams = [&frame] { return AgentContextParams(contextFacts(frame)); };
    // The help list built from the assistant's extension tools reaches the window as its
    // assistant notification, on the window's own thread.
    host.showNotify = [&frame, window](const QString& xml) {
        // This check covers a window that is already gone. If the window goes after the call is
        // queued, Qt drops the call, because the window is its context object. The text is
        // captured by value since the call runs later.
        if (!window)
            return;
        QMetaObject::invokeMethod(
            window, [&frame, xml] { frame.AtWork().Periphery().Agent().OnEmuShowNotify(xml); },
            Qt::QueuedConnection);
    };
    host.itemClick = [](const QString& text, QString& params) {
        (void)AgentClickCallBack(text, params, GetAgentStyleCode(),
                                 [](const QString& code, const QString& caption,
                                    const QString& extension, const QString& styleCode) {
                                     GatherKVPortalEmu(code, caption, extension, styleCode);
                                 });
    };
    host.runBaseFunction = [](const QString& funcCode, QString& params) {
        return GetFuncExecution()->ExecuteFuncPointDirect(SubApps::BaseAppCode(), funcCode, params);
    };
    host.describeActiveTab = [&frame](QString& rdcj) {
        // Without a usable tab rdcj is left exactly as the caller passed it. Otherwise each write
        // builds on the result of the one before, so entries already in it are carried along.
        const TFuncTabRecord* tab = activeTab(frame);
        if (!tab)
            return;
        rdcj = WriteParamValue(rdcj, QStringLiteral("AppCode"), tab->appCode);
        rdcj = WriteParamValue(rdcj, QStringLiteral("FunCode"), tabFuncCode(*tab));
        rdcj = WriteParamValue(rdcj, QStringLiteral("TabName"), tab->caption);
    };
    // The last two arguments change places: the host passes the style code before rdcj, while
    // GatherKVPortalEmu takes it after. All are strings, so the compiler would not notice a
    // mix-up.
    host.reportClick = [](const QString& id, const QString& title, const QString& styleCode,
                          const QString& rdcj) { GatherKVPortalEmu(id, title, rdcj, styleCode); };
    return host;
}

// The base application's "LorvVisible" chooses the assistant's style: "2" shown, "1" not.
void applyAgentStyle()
{
    QString reply;
    // A failed run is only logged, and the style is still set from whatever the reply holds. Only
    // a value of exactly "1" selects style "2"; any other value, such as "0", selects "1".
    if (!GetFuncExecution()->ExecuteFuncPointDirect(SubApps::BaseAppCode(),
                                                    QStringLiteral("01004-02-11"), reply))
        KVRuntime::WriteDebugLog(QStringLiteral("01004-02-11 执行失败"));
    const bool visible = ReadParamValue(reply, QStringLiteral("LorvVisible")) == u"1";
    GetAgentHelper()->ChangeQuenzorAgentStyle(QStringLiteral("Style"),
                                              visible ? QStringLiteral("2") : QStringLiteral("1"));
}

} // namespace

bool TContainerAgentHelper::UseAgentHelpFloat()
{
    // The leading :: reaches the free function. Without it the method would find itself by name
    // and recurse without end.
    return ::UseAgentHelpFloat();
}

void TContainerAgentHelper::ShowAgentOnlineHelps(const QString& helpXml, const QString& groupId,
                                                 THelpCallback callback)
{
    ::ShowAgentOnlineHelps(helpXml, groupId, 0, std::move(callback));
}

void TContainerAgentHelper::ClearHelpOptions()
{
    GetAgentHelper()->ClearHelpOptions();
}

// The name is ignored; the text returned is what the free function writes into an initially empty
// string.
QString TContainerAgentHelper::AgentShowExtTools(const QString& /*name*/)
{
    QString params;
    ::AgentShowExtTools(params);
    return params;
}

QJsonArray TContainerAgentHelper::GuideInfo()
{
    return GetAgentHelper()->GuideInfo();
}

void TContainerAgentHelper::SetGuideInfo(const QJsonArray& guides)
{
    GetAgentHelper()->SetGuideInfo(guides);
}

QString TContainerAgentHelper::GuideParams()
{
    return GetAgentHelper()->LastParams();
}

QString TContainerAgentHelper::AgentStyleCode()
{
    return GetAgentStyleCode();
}

void JoinAssistantAndDeployment(TMainFrameServices& services)
{
    // A slot that already holds a function is kept, so a caller can supply its own step by setting
    // it before this call.
    if (!services.postLogin.loadAgent)
        services.postLogin.loadAgent = [] { GetAgentHelper()->LoadAgent(); };
    if (!services.postLogin.applyAgentStyle)
        services.postLogin.applyAgentStyle = [] { applyAgentStyle(); };
    if (!services.shutdown.closeFloatingAssistant)
        services.shutdown.closeFloatingAssistant = [] {
            // Closing depends on the assistant being in use, but the helper is freed either way.
            // The close comes first because it still needs the helper.
            if (::UseAgentHelpFloat())
                GetAgentHelper()->CloseAgent();
            FreeAgentHelper();
        };
    // A package still downloading stops; no new transfer starts while the window closes.
    if (!services.shutdown.destroyWindowParts)
        services.shutdown.destroyWindowParts = [] { GetDownloadHelper()->Warper().RequestQuit(); };
}

void InstallAssistantAndDeploymentHooks(TPortalMainFrame& frame)
{
    SetAgentHost(windowSide(frame));
    SetAgentHelper(std::make_shared<TContainerAgentHelper>());
    DeploymentHooks hooks;
    hooks.refreshNavigation = [&frame](const QString& appCode) {
        // A failed reload of the navigation bar is logged and does not stop the menu and caption
        // refresh below.
        if (!frame.LoadAppNavBarView())
            KVRuntime::WriteDebugLog(QStringLiteral("PerformDeployment LoadAppNavBarView failed"));
        // The deployed sub-application's entries show in the menu from now on.
        frame.ShowCurrentViewMenu();
        QString caption;
        frame.UpdateMenuCaption(appCode, caption);
    };
    SetDeploymentHooks(std::move(hooks));
    // A menu-path run that names an assistant item hands it back to the assistant.
    if (!frame.AtWork().Commands().OnCopyData(
            MainFrameCmd::AssistantItem, [](const QString& params) {
                const QString item = GetFuncParamsValue(params, QStringLiteral("EmuId"));
                // Both paths answer 0, so the sender cannot tell from the result whether an item
                // was run.
                if (item.isEmpty())
                    return LRESULT(0);
                // The helper takes the parameters as a modifiable string, so it gets a copy;
                // anything it writes there is discarded.
                QString inOut = params;
                (void)GetAgentHelper()->ExecAppRegFuncByCode(0, 0, inOut, item);
                return LRESULT(0);
            }))
        KVRuntime::WriteDebugLog(QStringLiteral("assistant items: no command 3035"));
}

// Replaces the hooks, the helper interface and the host with empty ones, which drops the callbacks
// that refer to the frame. The AssistantItem command is not withdrawn here; its handler captures
// nothing from the frame.
void UninstallAssistantAndDeploymentHooks()
{
    SetDeploymentHooks({});
    SetAgentHelper(nullptr);
    SetAgentHost({});
}

void StartDesktopAssistant()
{
    // When the assistant is not in use, neither the monitor nor the display is started.
    if (!::UseAgentHelpFloat())
        return;
    GetAgentHelper()->StartAppMonitor(0, 1);
    ::ShowAgentOnlineHelps(QString(), QString(), 1, {});
}
