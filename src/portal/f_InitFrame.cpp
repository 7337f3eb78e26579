/*
 * Takes the portal from process start to a visible main window, as one chain of blocking steps.
 * InitSystem runs three stages in a fixed order: preparation before the login, login with company
 * selection, and opening the main window for the chosen company. The last two pass their data
 * along in one parameter text, read with param and extended with SetFuncParamsValue. A step that
 * fails throws StopStart, which InitSystem turns into a message and the failure flag, while a
 * plain false return ends the start on purpose and leaves the flag unset. The main frame and its
 * company context are made at the beginning of the login stage, and the last stage needs both.
 */
#include "portal/f_InitFrame.h"

#include "company/f_CompanyMgrService.h"
#include "company/f_KvAccountInterface.h"
#include "container/browser/f_BrowserEngine.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "container/f_AppContainer.h"
#include "container/f_WebShowSeam.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_SysProcessMgr.h"
#include "platform/TickCount.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_DesktopAssistantJoin.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/TAppFrameWork.h"
#include "startup/TDBCChangeService.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_AppUniqInitStatus.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_ExcOnStartup.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_InstancePresence.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_OtherProcessDaemon.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_StartupHooks.h"
#include "startup/f_UsageRecords.h"
#include "startup/f_pubfuncs.h"

#include <exception>

namespace {

// Many labels end in a full-width colon, so the bytes must be read as UTF-8; read as Latin-1 they
// would come out garbled in the timing lines.
void trace(const char* label)
{
    TraceTimeConsume(QString::fromUtf8(label));
}

void showStatus(const QString& text)
{
    GetAppUniqInitStatus()->ShowStatus(text);
}

void closeStatus()
{
    GetAppUniqInitStatus()->CloseStatus();
}

QString startTitle()
{
    return QStringLiteral("启动") + GetAppTitle();
}

// A process point of the phase asked the start to end.
bool phaseEndsStart(int phase)
{
    // Any other result of the phase lets the start go on.
    return GetSysProcessMgr().RunPhase(phase) == SysProcessEndStart;
}

QString param(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QLatin1String(name));
}

// Thrown by a step that stops the start; its text (possibly empty) is shown.
struct StopStart
{
    QString message;
};

// The error is taken by reference on purpose: in stopIf(!Step(error), error) the step writes its
// text while the arguments are evaluated, and the copy into StopStart is made afterwards. Passed
// by value, the text might be copied before the step had filled it.
void stopIf(bool failed, const QString& error = QString())
{
    if (failed)
        throw StopStart{error};
}

} // namespace

// A null codes pointer means the complete list of sub-applications, which is how the start calls
// it; copyMissing is handed to the change service unchanged. A sub-application that fails is
// logged with its last error and the loop goes on, so one bad configuration does not hold back the
// others.
void ChangeDBC(const QStringList* codes, bool copyMissing)
{
    if (!IsRunningFromDevice())
        return;
    KVRuntime::WriteDebugLog(QStringLiteral("begin TAppInitFrame.ChangeDBC "));
    const QStringList list = codes ? *codes : SubApps::GetALLSubAppCodeList();
    const QString userRoot = SubApps::GetSubAppUserPath(SubApps::BaseAppCode());
    for (const QString& code : list) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        // Unknown codes and sub-applications without a database configuration have nothing to
        // redirect.
        if (!info || info->dbConfig.isEmpty())
            continue;
        const QString relative = QString(info->rootPath).replace(u'\\', u'/');
        TDBCChangeService changer;
        changer.SetUserDataPath(userRoot + relative);
        changer.SetAppSubPath(KVRuntime::GetAppPath() + relative);
        changer.SetConfigFile(SubApps::GetSubAppPath(code) + info->dbConfig);
        changer.SetCopyDB(copyMissing);
        if (!changer.ChangeDBC())
            KVRuntime::WriteDebugLog(QStringLiteral("subApp:[%1] change dbc Fail!. LastErr:[%2]")
                                         .arg(code, changer.LastErr()));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TAppInitFrame.ChangeDBC"));
}

// The tick is taken here and not in InitSystem, so the running time reported later counts from the
// construction of this object.
TPortalStart::TPortalStart(TPortalStartHooks hooks)
    : m_hooks(std::move(hooks)), m_startTick(GetTickCount())
{
}

TPortalStart::~TPortalStart()
{
    // The context was built on a reference to the main frame, so it has to go before the frame
    // does.
    m_context.reset();
    m_mainFrame.reset();
}

bool TPortalStart::HoldsInstanceLock() const
{
    return GetAppInitFrame()->HoldsMutex();
}

// Both handlers set m_failed, but only StopStart can show a message to the user; a standard
// exception is just logged. A false return from runSteps passes through without touching the flag,
// which is how Failed() tells a failure from a deliberate end.
bool TPortalStart::InitSystem()
{
    try {
        return runSteps();
    } catch (const StopStart& stop) {
        m_failed = true;
        // The splash is taken away first so that it cannot cover the message box.
        if (!stop.message.isEmpty()) {
            closeStatus();
            KVRuntime::InfoMsgBox(stop.message);
        }
        return false;
    } catch (const std::exception& e) {
        m_failed = true;
        KVRuntime::WriteDebugLog(QStringLiteral("[InitSystem]") + QString::fromUtf8(e.what()));
        return false;
    }
}

// One error text serves the three stages. The parameter text starts empty here, is filled by the
// login stage and is then read by the last one.
bool TPortalStart::runSteps()
{
    QString error;
    if (!beforeLogin(error))
        return false;
    QString params;
    if (!loginAndCompany(params, error))
        return false;
    return afterCompany(params, error);
}

// The order matters throughout: the global parameters come before the container, the container
// before the splash and the application window, and the instance check before anything that
// touches shared folders or databases. False is returned for an outside call, a running instance,
// a missing micro portal or a refused restart control; the other stops are thrown.
bool TPortalStart::beforeLogin(QString& error)
{
    (void)GetAsyncExecProcess()->StartEmergencyTool();
    stopIf(!GetAppFrameWork()->SystemInitGlobalParam(error), error);
    trace("1 SystemInit_GlobalParam consume：");
    stopIf(!GetAppContainer()->LoadBaseAppContainerInfo(error), error);
    trace("1.0 LoadBaseAppContainerInfo consume：");
    // The account store's key derivation runs beside the rest of the start (the store's folder
    // is the main frame's, known now); the store's first use waits for it.
    OpenKVAccountStoreAhead();
    // The splash: nothing is painted before the login window runs the event loop, so it is laid
    // out once the fonts read ahead are in, after the configuration. Cross-process messages are
    // admitted by the windows' declared codes.
    if (m_hooks.beforeFirstText)
        m_hooks.beforeFirstText();
    showStatus(QStringLiteral("正在进行初始化，请稍候..."));
    // The system configuration is known now: https requests trust what it names.
    ApplyTrustedCASetting();
    if (m_hooks.createAppWindow)
        m_hooks.createAppWindow();
    InitNetTime();
    trace("1.1 initNetTime consume：");
    // This end shows its own tip and returns false instead of throwing, so it does not count as a
    // failure.
    if (Check3rdExeCall()) {
        closeStatus();
        KVRuntime::InfoMsgBox(KVRuntime::GetIndividuationValue(QStringLiteral("3rdExeCallTips")));
        return false;
    }
    trace("1.2 ClearQuenzorTempDir consume：");
    trace("2 LoadBaseAppContainerInfo consume：");
    if (GetAppInitFrame()->CheckAppIsRun(SubApps::FrameInnerVersion(),
                                         KVRuntime::gsFrameAppCode())) {
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: another instance runs, handed over"));
        return false;
    }
    trace("2.1 CheckAppIsRun consume：");
    // The shared temporary folders are cleared only now that this process is the instance,
    // and only when no other portal uses them.
    (void)ClearTempDirsWhenAlone(GetInstancePresence());
    showStatus(startTitle());
    trace("2.2 SplashUniqStatus consume：");
    // Covers the complete list of sub-applications and must stay ahead of LoadMainDBConnect, so
    // that on a portable device the connection is opened with the redirected configuration.
    ChangeDBC(nullptr, false);
    trace("2.3 ChangeDBC consume：");

    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    if (!micro) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: no micro portal information, start ends"));
        return false;
    }
    // The environment is examined only where the setting reads "1"; otherwise the && skips
    // IsChineseEnvironment altogether.
    if (SubApps::GetSubAppSysConfigParam(micro->shortCode, QStringLiteral("SysConfig"),
                                         QStringLiteral("CheckChineseEvi"),
                                         QStringLiteral("0")) == u"1" &&
        !IsChineseEnvironment()) {
        closeStatus();
        throw StopStart{
            QStringLiteral("对不起，本软件暂不支持非中文操作系统，请使用中文操作系统使用本软件！")};
    }
    trace("3.1 IsChineseEnvironment consume：");
    trace("4 InitRKDSupport consume：");
    (void)InitializeOtherProcessDaemon(KVRuntime::gsFrameAppCode()); // a refusal is logged
    trace("5 Daemon Initialize consume：");
    DoChangeAppIcon();
    trace("6 DoChangeAppIcon consume：");
    QString areaCode;
    GetStaticAreaCode(areaCode);
    if (!WriteQZCommonIni(QStringLiteral("Common"), QStringLiteral("Areacode"), areaCode))
        KVRuntime::WriteDebugLog(QStringLiteral("QZCommon.ini: Areacode not written"));
    trace("6.1 WriteQZCommonInfo：");
    // When the programs run at start-up show their own progress, the splash gives way to them and
    // comes back with the start title once DoExcAppOnStartup has returned.
    const bool showProcess = ShowProcessWhenRunOtherExe();
    if (showProcess)
        closeStatus();
    DoExcAppOnStartup(0);
    if (showProcess)
        showStatus(startTitle());
    trace("7 DoExcAppOnStartup consume：");

    if (!ReadRestartControl())
        return false;
    // From here to LoadMessagesProc each load has to succeed or the start stops with its error
    // text. Publishing the splash relay is the exception: without it the start goes on and a log
    // line is written.
    stopIf(!GetAppContainer()->LoadBaseAppFuncsAnd3rdApps(error), error);
    trace("10 LoadAppContainerInfo consume：");
    stopIf(!GetAppContainer()->LoadAllSubAppFuncConfigs(error), error);
    trace("11 LoadSubAppInfo consume：");
    // Modules close the splash through the relay, so the login window can take it away.
    if (!GetAppUniqInitStatus()->PublishHandle())
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: the splash relay was not published"));
    stopIf(!GetAppCompentMgr()->InitSubModelParameter(error), error);
    trace("12 InitSubModelParameter consume：");
    stopIf(!GetAppFrameWork()->LoadMainDBConnect(error), error);
    trace("13 LoadMainDBConnect consume：");
    stopIf(!GetAppFrameWork()->LoadMessagesProc(error), error);
    trace("13 begin CefLoadLibDefault consume：");
    // The browser library comes at start-up only with this frame; else with the first page.
    if (KVRuntime::gsFrameAppCode() == u"A03")
        (void)LoadCefLibrary();
    trace("13 End CefLoadLibDefault consume：");
    trace("14 LoadMessagesProc consume：");
    // A separate text keeps this tolerated failure out of error, which later steps pass to stopIf.
    QString ignored;
    if (!GetAppCompentMgr()->UpdateKVData(ignored))
        KVRuntime::WriteDebugLog(QStringLiteral("UpdateKVData: ") + ignored);
    trace("14.1 LoadMessagesProc consume：");
    DoMigrateNetConfig();
    trace("14.2 LoadMessagesProc consume：");
    trace("14.3 LoadMessagesProc consume：");
    return true;
}

// The callbacks capture this and reach m_context when they run, not when they are made. The
// context needs the finished frame and therefore comes second, so none of these callbacks may be
// run while the frame is still being constructed.
void TPortalStart::CreateMainFrame()
{
    TMainFrameServices services;
    // Logging out and changing company share one method and differ in its two flags: both true
    // here, both false below. The parameter text is a reference argument whose result is not
    // needed, hence the local string.
    services.logout = [this] {
        QString none;
        (void)m_context->ReLoginOrChangeCompany(none, true, true);
    };
    services.changeCompany = [this] {
        QString none;
        (void)m_context->ReLoginOrChangeCompany(none, false, false);
    };
    // The start's timings go to the usage records when the environment updater is installed.
    services.postLogin.showDevicePanelAndGatherTimes = [this] {
        // The record is written unless the setting says something other than "1". The two
        // durations are read when the callback runs, so they hold what loginAndCompany measured
        // after this lambda was made.
        if (KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                         QStringLiteral("NeedInstallerKvEnvUpdate"),
                                         QStringLiteral("1")) == u"1")
            GatherKVPortalRuningTime({m_startTick, m_wizardDuration, m_companySelectDuration});
    };
    services.locate = PortalLocateHooks([this](QString& params) {
        return m_context->ReLoginOrChangeCompany(params, false, false);
    });
    m_mainFrame = std::make_unique<TPortalMainFrame>(std::move(services));
    m_context = std::make_unique<TCompanyContext>(*m_mainFrame);
    m_context->InstallHandlers(m_mainFrame->AtWork().Commands());
}

bool TPortalStart::loginAndCompany(QString& params, QString& error)
{
    params.clear();
    // The data tools' hand-over tells the transfer tool of the agent record the company
    // service keeps.
    SetAgencyFactsProvider(DataToolAgencyFacts);
    CreateMainFrame();
    trace("15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)");

    TAutoLogin login;
    params = PrepareAutoLogin(login);
    // Kept in a member because it is needed again much later, when the parameters for the company
    // selection are put together.
    m_ignoreLogin = login.ignore;
    trace("15 TransCertAndUserConfig consume：");
    if (phaseEndsStart(0))
        return false;
    trace("15.2 ExcProcCustomPoint consume：");
    if (!GetKVShareMemory()->WriteMainAppHandle())
        KVRuntime::WriteDebugLog(
            QStringLiteral("WriteMainAppHandle: the shared block was not written"));
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: running, application window %1")
                                 .arg(KVRuntime::GetAppHandle()));
    trace("15.3 ExcProcCustomPoint consume：");
    stopIf(!GetAppCompentMgr()->LoadLoginForm(params, error), error);
    // A password too weak for the rule must be changed first; three failed changes end the start
    // as a failure (the operator has been told why).
    stopIf(!GetAppCompentMgr()->DoCheckPwdEx());
    trace("15.4 ExcProcCustomPoint consume：");

    // The wizard time starts after the login form and the password check, and includes process
    // phase 1. The unsigned difference stays right when the tick counter wraps: from 4294967290 to
    // 10 gives 16 ms.
    const quint32 t1 = GetTickCount();
    KVRuntime::GetMainFrameDataVO()->setHandleParameter(QStringLiteral("BeginMainFrameTime"), t1);
    trace("16 LoadLoginForm consume：");
    if (phaseEndsStart(1))
        return false;
    QString reply;
    // The reply has two uses: on failure it is the error text shown, on success it is a parameter
    // text that may name another taxpayer.
    stopIf(!GetAppCompentMgr()->LoadInitProc(reply, QString()), reply);
    params = SetFuncParamsValue(
        params, QStringLiteral("CZY_DM"),
        KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM")));
    // The taxpayer is chosen in three steps: RealNsrsbh from the wizard's reply wins, then
    // pamQysbh from the login parameters, and the main frame's stored value is the last resort.
    QString taxpayerId = param(params, "pamQysbh");
    if (const QString real = param(reply, "RealNsrsbh"); !real.isEmpty())
        taxpayerId = real;
    m_wizardDuration = GetTickCount() - t1;

    stopIf(!GetAppCompentMgr()->InitGlobalUserInfo(params, error), error);
    trace("18 InitGlobalUserInfo consume：");
    RunKvAccountTask();
    trace("18 RunKvAccountTask consume：");
    if (phaseEndsStart(2))
        return false;
    QString traceId = param(params, "pamtraceNsrsbh");
    // The trace number is replaced together with the taxpayer number, so the pair handed to
    // SelectCompany comes from one source.
    if (taxpayerId.isEmpty()) {
        taxpayerId = KVRuntime::MainFrameValue("VOVI_SvrQysbh");
        traceId = KVRuntime::MainFrameValue("VOVI_SvrTraceNsrsbh");
    }
    params = SetFuncParamsValue(params, QStringLiteral("pamQysbh"), taxpayerId);
    params = SetFuncParamsValue(params, QStringLiteral("pamtraceNsrsbh"), traceId);
    params = SetFuncParamsValue(params, QStringLiteral("pamIgnorelogin"), m_ignoreLogin);
    params = SetFuncParamsValue(params, QStringLiteral("pamIsFirst"), QStringLiteral("1"));
    const quint32 t2 = GetTickCount();
    stopIf(!GetAppFrameWork()->SelectCompany(params, error), error);
    showStatus(QStringLiteral("正在进入系统，请稍候 ..."));
    m_companySelectDuration = GetTickCount() - t2;
    return true;
}

bool TPortalStart::afterCompany(QString& params, QString& error)
{
    GetAppContainer()->WriteRunEnvironmentInfo();
    DoExecOtherProc(param(params, "QYID"), param(params, "QYSBH"));
    params = SetFuncParamsValue(params, QStringLiteral("occasion"), QStringLiteral("InitSystem"));
    stopIf(!GetAppCompentMgr()->InitGlobalCompanyInfo(params, error), error);
    trace("21 InitGlobalCompanyInfo consume：");
    GetAppCompentMgr()->SyncHZPersonAccount();
    trace("21.1 DoSyncHZPersonAccount consume：");
    // The CA registration program (queued below, once the main window is painted) runs beside
    // the portal and shows nothing; started here, its loading took the processor from the
    // main window's first picture.
    trace("21.2 CARegister consume：");
    (void)GetAppFrameWork()->DoDifference(QString());
    ReinitCompanyCryptType();
    if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo())
        KVRuntime::WriteDebugLog(QStringLiteral("Micro AppCode:") + micro->shortCode.left(16));
    trace("23 doSecondDiffer consume：");
    stopIf(!GetAppCompentMgr()->FilterUserAuthrz(params, error), error);
    // Remembered only after the company information and the user's rights have loaded without an
    // error, so a company that failed to open does not enter the cache here.
    m_context->Cache().Remember(
        KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")),
        KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID")));
    trace("25 FilterUserAuthrz consume：");
    trace("26 checkExistThirdPlugExe consume：");
    trace("27 DoSecondPerms consume：");
    DoChangeAppIcon();
    trace("28 DoChangeAppIcon consume：");
    PublishUserInfo();
    if (phaseEndsStart(4))
        return false;

    showStatus(QStringLiteral("正在加载页面，请稍候 ..."));
    // On failure stopIf(true, error) throws, so the code below runs only with the window shown.
    if (!m_mainFrame->InitMainFrame(true, error)) {
        closeStatus();
        stopIf(true, error);
    }
    closeStatus();
    trace("30 InitMainFrame consume：");
    // Set before the default load begins, so that whatever runs from StartLoadDefault already
    // finds the flag.
    m_mainFrame->FirstLoad = true;
    m_mainFrame->StartLoadDefault(QString());
    RefreshModuleWebPages();
    trace("31 ModuleWebReLoadProc consume：");
    if (phaseEndsStart(5))
        return false;
    ClearHistoryLogAsync();
    trace("32 ClearHistoryLog consume：");
    GetAppCompentMgr()->DBSavRestoreDefaultSetting();
    trace("33 LoadDefaultAutoBakSetting consume：");
    (void)GetAsyncExecProcess()->SyncCurCompanyToQZCommon();
    trace("35 SyncCurCompanyToQZCommon consume：");
    StartDesktopAssistant();
    // The CA registration and the account data's synchronisation show nothing; the main
    // window's first picture does not wait for them.
    RunAfterFirstPaint(&m_mainFrame->Form(), [] {
        (void)GetAsyncExecProcess()->DoCARegister();
        // There may be no account object, and then nothing is synchronised. The local shared
        // pointer keeps the object alive during the call.
        if (const std::shared_ptr<IKvAccountInterFace> account = GetKVAccountImp())
            account->SYNCData();
        trace("36 GetKVAccountImp.SYNCData consume：");
    });
    return true;
}
