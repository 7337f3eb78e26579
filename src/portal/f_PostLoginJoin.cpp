#include "portal/f_PostLoginJoin.h"

#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_PostLoginStart.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_ExcOnStartup.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_UsageRecords.h"
#include "startup/f_pubfuncs.h"

namespace {

// The search for outside programs through the function runner; true when the start must end.
bool runAutoSearch3rd(QString& resultMessage)
{
    QString reply;
    const bool ended =
        ExecuteFuncExWithBuffer(SubApps::BaseAppCode(), QStringLiteral("01014-01-03"), reply) == 0;
    resultMessage = GetFuncParamsValue(reply, QStringLiteral("ResultMsgStr"));
    return ended;
}

// The base application's view, activated without its module's init and display, with its
// menu model built (the system menu and the channels read it).
void activateBaseAppView()
{
    TSubAppView* view =
        GetFuncExecution()->GetOrCreateSubAppView(SubApps::BaseAppCode(), QString());
    if (!view) {
        KVRuntime::WriteDebugLog(QStringLiteral("tm_LoadDefaultTimer  no view of the base app"));
        return;
    }
    view->NeedInit = false;
    view->NeedDisplay = false;
    QString params =
        SetFuncParamsValue(QString(), QStringLiteral("AppCode"), SubApps::BaseAppCode());
    if (!view->Activate(params))
        KVRuntime::WriteDebugLog(QStringLiteral("tm_LoadDefaultTimer  base app view not active"));
    view->BuildMenuModel();
}

// The app container's busy flag as the start sequence holds it: a person's menu and channel
// runs and other processes' requests are refused meanwhile ("系统正忙，请稍候重试..."), while
// the sequence's own openings step in front of it. A flag someone else held first is left to
// them.
class TSequenceBusy
{
public:
    void Set(bool busy)
    {
        if (busy && !m_held) {
            m_held = TryEnterAppBusy();
            if (!m_held)
                KVRuntime::WriteDebugLog(QStringLiteral("tm_LoadDefaultTimer  busy already"));
        } else if (!busy && m_held) {
            m_held = false;
            LeaveAppBusy();
        }
    }
    // The work takes the flag itself where it asks for it; the sequence takes it back after.
    void RunOwn(const std::function<void()>& work)
    {
        if (!m_held) {
            work();
            return;
        }
        m_held = false;
        LeaveAppBusy();
        struct Retake
        {
            TSequenceBusy& busy;
            ~Retake() { busy.Set(true); }
        } retake{*this};
        work();
    }

private:
    bool m_held = false;
};

} // namespace

void JoinPostLoginSteps(TPostLoginHooks& hooks)
{
    const auto fill = [](auto& hook, auto work) {
        if (!hook)
            hook = std::move(work);
    };
    if (!hooks.setBusy && !hooks.runOwnWork) {
        auto busy = std::make_shared<TSequenceBusy>();
        hooks.setBusy = [busy](bool on) { busy->Set(on); };
        hooks.runOwnWork = [busy](const std::function<void()>& work) { busy->RunOwn(work); };
    }
    fill(hooks.writeMainFormHandle, [] {
        if (!GetKVShareMemory()->WriteMainFormHandle(KVRuntime::GetMainFrameHandle()))
            KVRuntime::WriteDebugLog(QStringLiteral("WriteMainFormHandle: not written"));
    });
    fill(hooks.runStartupApps, DoExcAppOnStartup);
    fill(hooks.activateBaseAppView, activateBaseAppView);
    fill(hooks.firstCommandLineParam, []() -> QString { return CmdLineArguments().value(0); });
    fill(hooks.autoSearch3rdEnabled, [] {
        return SubApps::GetSubAppIndividuationParam(SubApps::BaseAppCode(),
                                                    QStringLiteral("EnableAutoSearch3rd"),
                                                    QStringLiteral("0")) == u"1";
    });
    fill(hooks.runAutoSearch3rd, runAutoSearch3rd);
    fill(hooks.showMessage, [](const QString& text) { (void)KVMessageBox::information(text); });
    fill(hooks.autoSetCA, AppAutoSetCA);
    fill(hooks.phoneVerify, PhoneVerify);
    fill(hooks.gatherInstallInfo, GatherInstallInfoOfUpdates);
    fill(hooks.gatherCustomJSNoUsedFuncodes, [] {
        if (GetMicroPortalIndividuation(QStringLiteral("GatherCustomJSNoUsedFuncodes"),
                                        QStringLiteral("0")) != u"1")
            return;
        QString error;
        if (!GetAppCompentMgr()->GatherCustomJSNoUsedFuncodes(error))
            KVRuntime::WriteDebugLog(QStringLiteral("GatherCustomJSNoUsedFuncodes: ") + error);
    });
    fill(hooks.reportDecryptAppErrors, [] { GetAppContainer()->ReportDecryptAppErrors(); });
}

void JoinFuncTabSteps(TFuncTabHooks& hooks)
{
    const auto fill = [](auto& hook, auto work) {
        if (!hook)
            hook = std::move(work);
    };
    // A module form that is not under its parent: the function once more, into that parent.
    fill(hooks.executeFuncAgain, [](QWidget* parent, const QString& key) {
        QString reply;
        if (!ExecuteFuncWithBuffer(parent, key, reply))
            KVRuntime::WriteDebugLog(QStringLiteral("ExecuteFunc Again failed: ") + key);
    });
    fill(hooks.isExecutable,
         [](const QString& code) { return GetFuncExecution()->IsExecutableFuncCode(code); });
    fill(hooks.menuPathText,
         [](const QString& key) { return GetFuncExecution()->GetMenuPathText(key); });
    fill(hooks.functionDisplayName, [](const QString& code) {
        const TFuncConfig* function = SubApps::GetFuncConfigHash(code);
        return function && !function->funcName.isEmpty() ? function->display : QString();
    });
    // A view shown in a tab keeps its form there; once the tab is gone the view shows anew.
    fill(hooks.setSubAppViewTab,
         [](const QString& appCode, const QString& viewId, bool shown, HWND form) {
             TSubAppView* view = GetFuncExecution()->FindSubAppView(appCode, viewId);
             if (!view)
                 return;
             view->FormHandle = shown ? quintptr(form) : 0;
             if (!shown)
                 view->ResetDisplayed();
         });
    fill(hooks.runCrumbFunction, [](const QString& code, const QString& params) {
        QString request = params;
        (void)ExecuteFuncExWithBuffer(QString(), code, request);
    });
}
