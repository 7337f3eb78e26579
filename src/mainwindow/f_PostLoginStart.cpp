/*
 * Runs the work that follows a login as one long timed sequence, and opens functions named in
 * parameter strings. Start arms the timer, whose event sets the busy state and calls runSequence;
 * endSequence gives the window and menu back after success, an early end or a standard exception.
 * OpenFuncByParams and DoExecuteFuncEx both read a parameter string and choose between a direct
 * run and a menu path; the sequence uses the first for the command line. Two process-wide flags
 * keep the start-up programs from running again after a re-login.
 */
#include "mainwindow/f_PostLoginStart.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "startup/f_ExcOnStartup.h"

#include <exception>
#include <utility>

namespace {

// The start-up programs of these occasions run at the first start of the process only.
bool g_mainFrameLoadPending = true; // occasion 11
bool g_afterUpgradePending = true;  // occasion 10

constexpr int StartDelayMs = 100;

void postLoginLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

template <typename F, typename... Args> void callIfSet(const F& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

QString postLoginParam(const QString& text, const char* name)
{
    return GetFuncParamsValue(text, QLatin1String(name));
}

// Missing, non-numeric or out-of-range text gives 0: "3" is 3, "3x" is 0.
int paramInt(const QString& text, const char* name)
{
    bool ok = false;
    const int value = postLoginParam(text, name).toInt(&ok);
    return ok ? value : 0;
}

// False (and the message shown) when a function is named that the operator may not use.
bool mayUse(const TFunctionOpener& opener, const QString& appCode, const QString& funcCode)
{
    // Without a function code or a check hook there is nothing to test, and the answer is yes.
    if (funcCode.isEmpty() || !opener.canUseFunction || opener.canUseFunction(appCode, funcCode))
        return true;
    KVRuntime::WarningMsgBox(KVRuntime::NoPermitText(funcCode));
    return false;
}

int runFuncPoint(const TFunctionOpener& opener, const QString& appCode, const QString& funcCode,
                 QString& params)
{
    return opener.executeFuncPoint ? opener.executeFuncPoint(appCode, funcCode, params) : -1;
}

int runByMenuPath(const TFunctionOpener& opener, const QString& appCode, const QString& funcCode,
                  QString& params, const QString& menuPath)
{
    callIfSet(opener.storeMenuParams, appCode, params);
    return opener.runByMenuPath ? opener.runByMenuPath(appCode, funcCode, params, menuPath) : -1;
}

} // namespace

// A text with OpenInKVMode brings its own values; with any other text, empty or not, the
// main-frame bag decides. The results of the runs are not passed on.
void OpenFuncByParams(const TFunctionOpener& opener, const QString& text)
{
    QString params = text;
    QString appCode, funcCode, lookForPath, menuPath;
    bool actionMode = false;
    if (!postLoginParam(text, "OpenInKVMode").isEmpty()) {
        appCode = postLoginParam(text, "AppCode");
        funcCode = postLoginParam(text, "FuncCode");
        lookForPath = postLoginParam(text, "lookForPath");
        // A lookForPath of 1 wins over open mode 2: the menu path is read and actionMode stays
        // false. Otherwise menuPath stays empty, which leads to the direct run below unless the
        // mode is 2.
        if (lookForPath != u"1")
            actionMode = postLoginParam(text, "OpenInKVMode") == u"2";
        else
            menuPath = postLoginParam(text, "menuPath");
        // Only the working copy gets treefunccode; the menu action below is given the original
        // text.
        params = SetFuncParamsValue(params, QStringLiteral("treefunccode"), funcCode);
    } else {
        const TDataVO* frame = KVRuntime::GetMainFrameDataVO();
        appCode = frame->getStringParameter(QStringLiteral("VOVI_Appcode"));
        funcCode = frame->getStringParameter(QStringLiteral("VOVI_funcode"));
        // The bag may hold the code under either of two spellings; VOVI_funcode is asked first.
        if (funcCode.isEmpty())
            funcCode = frame->getStringParameter(QStringLiteral("VOVI_funccode"));
        lookForPath = frame->getStringParameter(QStringLiteral("VOVI_lookForPath"));
        menuPath = frame->getStringParameter(QStringLiteral("VOVI_menuPath"));
    }
    if (funcCode.isEmpty() && appCode.isEmpty() && !actionMode)
        return;
    if (!mayUse(opener, appCode, funcCode))
        return;
    // A bag with a menu path and a filled lookForPath other than 1 matches none of these branches,
    // and nothing opens.
    if (actionMode) {
        callIfSet(opener.executeMenuAction,
                  TOpenAction{postLoginParam(text, "appcode"), paramInt(text, "EventType"),
                              paramInt(text, "AppType"), paramInt(text, "ExecMode"), text});
    } else if (lookForPath.isEmpty() || menuPath.isEmpty()) {
        runFuncPoint(opener, appCode, funcCode, params);
    } else if (lookForPath == u"1") {
        runByMenuPath(opener, appCode, funcCode, params, menuPath);
    }
}

// The result starts as -1 and changes only when a hook returns a value, so a refused right, a
// missing hook or a run that throws all answer -1. If a selection hook throws after a successful
// run, the 0 is kept.
int DoExecuteFuncEx(const TFunctionOpener& opener, const QString& text)
{
    int result = -1;
    QString params = text;
    try {
        const QString appCode = postLoginParam(text, "AppCode");
        // The code is read from FunCode here, not from FuncCode as in OpenFuncByParams.
        const QString funcCode = postLoginParam(text, "FunCode");
        const QString lookForPath = postLoginParam(text, "lookForPath");
        const QString menuPath = postLoginParam(text, "menuPath");
        if (postLoginParam(text, "emView") == u"1") {
            if (opener.switchChannelView)
                result = opener.switchChannelView(appCode, params);
        } else if (lookForPath.isEmpty() || menuPath.isEmpty()) {
            if (mayUse(opener, appCode, funcCode)) {
                result = runFuncPoint(opener, appCode, funcCode, params);
                // With both flags set to 1, NeedSelNavbar wins and the left menu hook is not
                // called.
                if (result == 0 && postLoginParam(text, "NeedSelNavbar") == u"1")
                    callIfSet(opener.selectChannel, appCode, funcCode);
                else if (result == 0 && postLoginParam(text, "MenuSelect") == u"1")
                    callIfSet(opener.selectLeftMenu, funcCode);
            }
        } else if (lookForPath == u"1" && mayUse(opener, appCode, funcCode)) {
            result = runByMenuPath(opener, appCode, funcCode, params, menuPath);
            if (result == 0)
                callIfSet(opener.selectChannel, appCode, funcCode);
        }
        // The container may have completed params during the run, so the reply is stored after it.
        // An exception above skips this line.
        TMainFrameCommands::StoreReply(params);
    } catch (const std::exception& e) {
        postLoginLog(QStringLiteral("DoExecuteFuncEx Param:%1, Err :%2 :")
                         .arg(KVRuntime::RedactParams(text), QString::fromUtf8(e.what())));
    }
    return result;
}

TPostLoginStart::TPostLoginStart(TPostLoginHooks hooks, TFunctionOpener opener, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_opener(std::move(opener))
{
    // This default lets runSequence call runStartupApps without a test.
    if (!m_hooks.runStartupApps)
        m_hooks.runStartupApps = DoExcAppOnStartup;
    m_timer.setObjectName(QStringLiteral("tm_LoadDefault"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TPostLoginStart::tm_LoadDefaultTimer);
}

void TPostLoginStart::Start()
{
    // Starting a running QTimer restarts it, so two calls within 100 ms give one sequence.
    m_timer.start(StartDelayMs);
}

void TPostLoginStart::ResetFirstStartForTesting()
{
    g_mainFrameLoadPending = true;
    g_afterUpgradePending = true;
}

void TPostLoginStart::tm_LoadDefaultTimer()
{
    // Matters when the method is called directly: a tick still waiting would run the sequence a
    // second time.
    m_timer.stop();
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer Enter."));
    m_busy = true;
    callIfSet(m_hooks.setBusy, true);
    callIfSet(m_hooks.enableLeftMenu, false);
    // Whatever happens, the window and its menus come back.
    try {
        runSequence();
    } catch (const std::exception& e) {
        postLoginLog(QStringLiteral("tm_LoadDefaultTimer Err :") + QString::fromUtf8(e.what()));
        // A hook can also throw after runSequence has already called endSequence; the same calls
        // are then simply made again. A run that ends here does not set m_loaded.
        endSequence();
    }
}

void TPostLoginStart::endSequence()
{
    callIfSet(m_hooks.enableWindow, true);
    callIfSet(m_hooks.enableLeftMenu, true);
    m_busy = false;
    callIfSet(m_hooks.setBusy, false);
}

void TPostLoginStart::runSequence()
{
    // A tick like "BeginMainFrameTime": the start's timings read both as handle values.
    KVRuntime::GetMainFrameDataVO()->setHandleParameter(QStringLiteral("AfterMainFrameTime"),
                                                        GetTickCount());
    callIfSet(m_hooks.writeMainFormHandle);
    callIfSet(m_hooks.showUserInfo);

    postLoginLog(QStringLiteral("begin QuenzorAgentHelper.LoadAgent."));
    callIfSet(m_hooks.loadAgent);
    postLoginLog(QStringLiteral("end QuenzorAgentHelper.LoadAgent."));

    const QString frameCode = KVRuntime::gsFrameAppCode();
    if (frameCode == u"A01") {
        postLoginLog(QStringLiteral("begin QuenzorAgentHelper.ChangeQuenzorAgentStyle."));
        callIfSet(m_hooks.applyAgentStyle);
        postLoginLog(QStringLiteral("end QuenzorAgentHelper.ChangeQuenzorAgentStyle."));
    }

    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  InitMonitor  End ."));
    if (g_mainFrameLoadPending) {
        // Cleared before the call, so start-up programs that throw are not tried again by the next
        // login.
        g_mainFrameLoadPending = false;
        m_hooks.runStartupApps(11);
    }
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  DoExcAppOnStartup(11)  End ."));

    callIfSet(m_hooks.enableWindow, false);

    callIfSet(m_hooks.startReminderThread);
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  TMyThread.Create  End ."));
    callIfSet(m_hooks.activateBaseAppView);
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  Const_BaseAppCode  InitMenuModel  End ."));
    callIfSet(m_hooks.loadDefaultSubApp);
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  LoadDefaultSubApp   End ."));

    // The work passed in captures locals by reference, so runOwnWork must call it before returning
    // and not keep it for later.
    const auto runOwn = [this](const std::function<void()>& work) {
        if (m_hooks.runOwnWork)
            m_hooks.runOwnWork(work);
        else
            work();
    };
    const QString commandLine =
        m_hooks.firstCommandLineParam ? m_hooks.firstCommandLineParam() : QString();
    // At the first login a parameter "X" differs from the empty m_handledCommandLine and is
    // opened. A re-login with the same "X" passes an empty text, and OpenFuncByParams turns to the
    // main-frame bag. The value is recorded before the run, so an opening that throws is not
    // repeated.
    const bool newCommandLine = commandLine != m_handledCommandLine;
    m_handledCommandLine = commandLine;
    runOwn([&] { OpenFuncByParams(m_opener, newCommandLine ? commandLine : QString()); });
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  LoadDefaultSubApp   End ."));

    if (!m_pendingLocate.isEmpty()) {
        // Taken out before the call, so a request set while this one runs is kept for the next
        // sequence.
        const QString request = std::exchange(m_pendingLocate, QString());
        runOwn([&] { callIfSet(m_hooks.doLocateOperation, request); });
        postLoginLog(
            QStringLiteral("tm_LoadDefaultTimer  DoLocateOperation [%1] End").arg(request));
    }

    if (frameCode == u"A01" || frameCode == u"A02") {
        callIfSet(m_hooks.trackMessageData);
        postLoginLog(QStringLiteral("tm_LoadDefaultTimer  TrackMessageData   End"));
    }

    // The search runs while the user's mark is 0 or missing. If it returns true, the sequence
    // stops here: the after-upgrade programs and the background steps are left out, m_loaded is
    // not set, and the mark is not changed to 1.
    if (m_hooks.autoSearch3rdEnabled && m_hooks.autoSearch3rdEnabled() &&
        KVRuntime::GetUserConfigParam(QStringLiteral("AppInfo"),
                                      QStringLiteral("IsRunAutoSearch3rdProgram"),
                                      QStringLiteral("0")) == u"0") {
        QString message;
        if (m_hooks.runAutoSearch3rd && m_hooks.runAutoSearch3rd(message)) {
            if (!message.isEmpty())
                callIfSet(m_hooks.showMessage, message);
            endSequence();
            return;
        }
        if (!KVRuntime::SetUserConfigParam(QStringLiteral("AppInfo"),
                                           QStringLiteral("IsRunAutoSearch3rdProgram"),
                                           QStringLiteral("1")))
            postLoginLog(
                QStringLiteral("tm_LoadDefaultTimer  IsRunAutoSearch3rdProgram not stored"));
    }
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  EnableAutoSearch3rd   End"));

    // From here the window is enabled and the busy state is off while the programs and gatherings
    // below run.
    endSequence();
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  NavigatorChannelBar   End"));

    if (g_afterUpgradePending) {
        // The flag is still true after an early end above, so a later start in this process runs
        // occasion 10.
        g_afterUpgradePending = false;
        m_hooks.runStartupApps(10);
    }
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer  DoExcAppOnStartup(10)   End"));
    // The background steps, each followed by its log line.
    const std::pair<const std::function<void()>*, const char*> laterSteps[] = {
        {&m_hooks.autoSetCA, "AppAutoSetCA   End"},
        {&m_hooks.showDevicePanelAndGatherTimes, "GatherKVPortalRuningTime   End"},
        {&m_hooks.phoneVerify, "PhoneVerify   End"},
        {&m_hooks.runDeferredEvents, "RunEvents   End"},
        {&m_hooks.gatherInstallInfo, "GatherKVPortalInstallInfo   End"},
        {&m_hooks.gatherCustomJSNoUsedFuncodes, "GatherCustomJSNoUsedFuncodes   End"},
        {&m_hooks.reportDecryptAppErrors, "TrackDecryptAppCfg   End"},
    };
    // The table holds pointers to the hooks, so nothing is copied. The table's order is the
    // running order, and an exception in one step leaves out those after it.
    for (const auto& [hook, line] : laterSteps) {
        callIfSet(*hook);
        postLoginLog(QStringLiteral("tm_LoadDefaultTimer  ") + QLatin1String(line));
    }
    // Reached only by a run that went through to the end; later sequences do not set it back.
    m_loaded = true;
    postLoginLog(QStringLiteral("tm_LoadDefaultTimer End."));
}
