/*
 * Moves the portal from one operator or company to another and keeps its sub-applications in step.
 * Requests arrive as parameter strings through the handlers that InstallHandlers registers.
 * ReLoginOrChangeCompany lets the person choose and rebuilds the main window, ChangeCurCompany
 * goes straight to a named company, and SwitchCompanyContext changes the session without reloading
 * the window. A newly loaded company goes through InitGlobalCompanyInfo before FilterUserAuthrz. A
 * successful change is remembered in m_cache, from which ResumeCompanyContext finds the company of
 * a taxpayer again.
 */
#include "portal/f_CompanyContext.h"

#include "company/f_AgencyMgr.h"
#include "company/f_CompanyListMgr.h"
#include "company/f_CompanyOperations.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "container/f_WebShowSeam.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "foundation/f_SecurityMgrDll.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/MessageRouter.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_AppUniqInitStatus.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_StartupHooks.h"
#include "uikit/f_MenuBar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopedValueRollback>

#include <exception>

namespace Cmd = MainFrameCmd;

namespace {

QString value(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QLatin1String(name));
}

void showError(const QString& error)
{
    if (!error.isEmpty())
        KVRuntime::InfoMsgBox(error);
}

void queueCompanyListUpdate()
{
    (void)GetAsyncExecProcess()->SyncCurCompanyToQZCommon();
}

// The view a sub-application code names (created when missing); nullptr when it has none.
TSubAppView* viewOf(const QString& params)
{
    const QString appCode = value(params, "SubAppCode");
    if (appCode.isEmpty())
        return nullptr;
    return GetFuncExecution()->GetOrCreateSubAppView(appCode, QString());
}

// Runs `work` with the company marks of the container pointed at the taxpayer.
template <typename Work> auto forTaxpayer(const QString& taxpayerId, Work work)
{
    TSubAppCompanyCache& companies = GetFuncExecution()->Companies();
    const QString current = companies.taxpayerId;
    // IsInitialisedFor, MarkInitialised and Forget take no taxpayer, so they are pointed at one
    // through this field. The earlier value is put back after the work, so asking about another
    // taxpayer does not move the container's current one.
    companies.taxpayerId = taxpayerId;
    auto result = work(companies);
    companies.taxpayerId = current;
    return result;
}

} // namespace

// ---- Cache ----

bool TCompanyContextCache::Holds(const QString& taxpayerId) const
{
    // Keys are upper-cased here and in the other members, so 91ab and 91AB are one entry; a key
    // stored as typed would be missed by the lookups.
    return m_companies.contains(taxpayerId.toUpper());
}

void TCompanyContextCache::Remember(const QString& taxpayerId, const QString& companyId)
{
    m_companies.insert(taxpayerId.toUpper(), companyId);
}

void TCompanyContextCache::Clear()
{
    m_companies.clear();
}

void TCompanyContextCache::Forget(const QString& taxpayerId)
{
    m_companies.remove(taxpayerId.toUpper());
}

QString TCompanyContextCache::CompanyId(const QString& taxpayerId) const
{
    // An unknown taxpayer gives an empty text, which ResumeCompanyContext takes as not remembered.
    return m_companies.value(taxpayerId.toUpper());
}

// ---- Helpers ----

bool OperatorMayUseCompany(const QString& companyId)
{
    if (companyId.isEmpty())
        return false;
    // The list is loaded at each call with the session's present operator, so the answer never
    // comes from an earlier login. A list that cannot be loaded counts as a no.
    TCompanyListMgr list(KVRuntime::UserInfoValue("CZY_DM"), KVRuntime::UserInfoValue("CZY_LB"),
                         KVRuntime::UserInfoValue("MAINID"), false, false, false, true);
    if (!list.LoadList())
        return false;
    for (const TTextRecord& record : list.Records())
        if (record.value(QStringLiteral("qyid")).compare(companyId, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool SessionForbidsCompanyChange()
{
    const QString frame = KVRuntime::gsFrameAppCode();
    if (frame == u"A02" || frame == u"A03")
        return false;
    auto* session = static_cast<TPSession*>(
        KVRuntime::GetUserInfoVO()->getObjectParameter(QStringLiteral("TPSession")));
    // Only a count of exactly one forbids the change. Without a TPSession object, or with a count
    // of 0, nothing is forbidden here.
    return session && session->GetPermittedCompanyCount() == 1;
}

QString CompanyIdOfTaxpayer(const QString& taxpayerId)
{
    return GetQyidByNsrsbh(taxpayerId, false);
}

void EnablePermsForOtherSubApps(const QStringList& enabledCodes)
{
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        // Sub-applications in the given list keep their function states. In the others each
        // function is enabled while its visibility stays as it was.
        if (enabledCodes.contains(code))
            continue;
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        if (!info)
            continue;
        for (const TFuncConfig& func : info->funcs)
            (void)SubApps::SetFuncState(func.funcCode, true, func.visible);
    }
}

void PublishUserInfo()
{
    if (!GetKVShareMemory()->WriteUserInfo())
        KVRuntime::WriteDebugLog(QStringLiteral("WriteUserInfo: the shared block was not written"));
}

void ReinitCompanyCryptType()
{
    // The library object and the function in it may each be absent, and the step is then skipped.
    // It is given no company, so callers run it after the new company has been loaded.
    if (TSecurityMgrDll* security = GetSecurityMgrDll())
        if (security->InitCurCompanyCryptType)
            security->InitCurCompanyCryptType();
}

// ---- Operations ----

TCompanyContext::TCompanyContext(TPortalMainFrame& frame, std::function<void()> terminate)
    : m_frame(frame), m_terminate(std::move(terminate))
{
    // The default end hides the window and shuts down without asking. Callers go on after
    // m_terminate returns, so each must still report its failure. The lambda holds this, so it
    // must not be run after the object is gone.
    if (!m_terminate)
        m_terminate = [this] {
            m_frame.Form().hide();
            m_frame.AtWork().Shutdown().EndWithoutAsking(1);
        };
}

bool TCompanyContext::initCompany(QString& request, bool terminateOnFailure)
{
    QString error;
    if (GetAppCompentMgr()->InitGlobalCompanyInfo(request, error))
        return true;
    showError(error);
    if (terminateOnFailure)
        m_terminate();
    return false;
}

void TCompanyContext::forgetLeavingOperator()
{
    // A login without a typed password (handed over, online) writes no marks of its own: the
    // leaving operator's would decide whether the next one must change his password.
    TDataVO* user = KVRuntime::GetUserInfoVO();
    for (const char* mark : {"ORG_Pwd", "ORG_PwdStrong", "Need_chkPwd"})
        user->delParameter(QLatin1String(mark));
    // His login's time, mode and online session: a login without the window writes none, and
    // the online company list would offer his companies to the next operator.
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    for (const char* entry :
         {"LoginDateTime", "LoginMode", "onLineLoinQyList", "onLineLoinQyCount", "AuthLoginCZY"})
        frame->delParameter(QLatin1String(entry));
    ForgetPublishedAgency();
    // Otherwise ResumeCompanyContext would still find the companies remembered for the operator
    // who left.
    m_cache.Clear();
}

void TCompanyContext::endUsageRecords(bool relogin)
{
    TUsageReporter& usage = m_frame.AtWork().Periphery().Usage();
    usage.FlushUsageRecords();
    // The new operator's first report announces the portal's start again.
    if (relogin)
        usage.ResetUsageStartFlag();
}

// Expects the company of the request to be loaded already. Old views are closed before the
// application context is reset, and the rights are filtered before the user information is
// published and the window reloaded, so neither works with the old company's rights. A failed
// reset or filter ends the portal after a login and a company change alike; a failed reload does
// so only after a login.
bool TCompanyContext::loadNewContext(QString& request, const QString& locateRequest, bool relogin)
{
    QString error;
    (void)GetAppFrameWork()->DoDifference(QString());
    ReinitCompanyCryptType();
    m_frame.RefreshStatusBar();
    (void)GetFuncExecution()->CloseAllSubAppViews();
    endUsageRecords(relogin);
    if (!GetAppFrameWork()->ResetAppContext(error)) {
        showError(error);
        m_terminate();
        return false;
    }
    if (!GetAppCompentMgr()->FilterUserAuthrz(request, error)) {
        showError(error);
        m_terminate();
        return false;
    }
    PublishUserInfo();
    if (reloadMainFrame(locateRequest))
        return true;
    // After a log-out the window is hidden and its operator gone: a window that cannot come
    // back for the new one ends the portal as a failed login does, never left running unseen.
    if (relogin)
        m_terminate();
    return false;
}

bool TCompanyContext::reloadMainFrame(const QString& locateRequest)
{
    QString error;
    GetAppUniqInitStatus()->ShowStatus(QStringLiteral("正在加载页面，请稍候 ..."));
    if (!m_frame.InitMainFrame(false, error)) {
        // Both outcomes close the status, and here it goes before the message, so that it does not
        // stay up while the person reads the error.
        GetAppUniqInitStatus()->CloseStatus();
        showError(error);
        return false;
    }
    m_frame.FirstLoad = false;
    GetAppUniqInitStatus()->CloseStatus();
    m_frame.StartLoadDefault(locateRequest);
    return true;
}

bool TCompanyContext::logInAgain(QString& request, const QString& locateRequest)
{
    QString error;
    // The window comes back only with the next operator's menus: a login that fails or is
    // cancelled (wrong passwords, an operator that cannot be read, the window closed, no company
    // chosen) ends the portal as at its start, for the leaving operator's session is over.
    const auto endPortal = [&] {
        // The error is captured by reference, so this shows the text of whichever step failed. If
        // the step left it empty, showError opens no box and the portal ends without a word.
        showError(error);
        m_terminate();
        return false;
    };
    // The new operator meets the password rule as at the start: a weak password must be
    // changed, and one not changed ends the portal.
    if (!GetAppCompentMgr()->LoadLoginForm(request, error) || !GetAppCompentMgr()->DoCheckPwdEx())
        return endPortal();
    if (!GetAppFrameWork()->SelectCompany(request, error))
        return endPortal();
    m_frame.AtWork().Tabs().CloseOtherFuncTabs(QString());
    // The request came in with only the four pam values, so QYID and QYSBH can be read only after
    // the login and the company choice have run.
    DoExecOtherProc(value(request, "QYID"), value(request, "QYSBH"));
    // If the company cannot be loaded, initCompany has already ended the portal, and the
    // short-circuit keeps loadNewContext from working on a half-made session.
    return initCompany(request, true) && loadNewContext(request, locateRequest, true);
}

// Returns true only when the main window was reloaded: a declined question, a refusal, the same
// company chosen again and a failure are all false. On each normal return finish also writes the
// elapsed milliseconds into params as LogOutSystemTime, so params is both request and answer.
bool TCompanyContext::ReLoginOrChangeCompany(QString& params, bool relogin, bool confirm)
{
    QElapsedTimer timer;
    timer.start();
    QWidget* leftMenu = m_frame.Form().mnbrLeftMenu();
    if (leftMenu)
        leftMenu->setEnabled(false);
    bool loaded = false;
    QString request;
    // Only these four values pass from the caller into the new request. The caller's inParam
    // travels apart from them and reaches StartLoadDefault once the window is rebuilt.
    for (const char* name : {"pamCZY_DM", "pamPWD", "pamQysbh", "pamPwdCrypted"})
        request = WriteParamValue(request, QLatin1String(name),
                                  ReadParamValue(params, QLatin1String(name)));
    const QString locateRequest = value(params, "inParam");
    QString error;

    auto finish = [&] {
        // The menu is switched back on only when nothing was loaded; after a reload this pointer,
        // fetched before it, is left alone.
        if (!loaded && leftMenu)
            leftMenu->setEnabled(true);
        params = SetFuncParamsValue(params, QStringLiteral("LogOutSystemTime"),
                                    QString::number(timer.elapsed()));
        return loaded;
    };

    if (relogin) {
        // Asked before anything is saved, hidden or forgotten, so a No only has to give the menu
        // back.
        if (confirm &&
            KVRuntime::InforMsgA(QStringLiteral("101002"), QString(),
                                 KVRuntime::UserInfoValue("CZY_DM") + KVRuntime::MsgParamSeparator +
                                     KVRuntime::UserInfoValue("CZY_MC"),
                                 KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION) ==
                KVMessageBox::Result::No)
            return finish();
        // The operator who leaves finds the window as it was left at the next login.
        m_frame.Form().SaveWindowState();
        if (TDataVO* frameData = KVRuntime::GetMainFrameDataVO())
            frameData->setHandleParameter(QLatin1String(AppInitStatusHandleTag),
                                          uint32_t(GetAppUniqInitStatus()->Handle()));
        // Nothing of the leaving operator's pages stays on screen behind the login window.
        m_frame.Form().hide();
        // Must come before logInAgain. Run after it, this would delete the LoginMode and password
        // marks that the new login has just written.
        forgetLeavingOperator();
        try {
            loaded = logInAgain(request, locateRequest);
        } catch (const std::exception& e) {
            // Past this point nobody is logged in on the hidden window: an error escaping the
            // login or the reload ends the portal, said, instead of leaving it running unseen.
            GetAppUniqInitStatus()->CloseStatus();
            showError(QString::fromLocal8Bit(e.what()));
            // The exception came before loaded was assigned, so finish still reports false.
            m_terminate();
        }
    } else {
        if (KVRuntime::gsAppVerTypeCode() != u"10") {
            const int loginMode = KVRuntime::GetMainFrameDataVO()
                                      ->getStringParameter(QStringLiteral("LoginMode"))
                                      .toInt();
            // Mode 1 goes by the stored company count: 1 is refused and 2 passes, while an empty
            // count reads as 0 and is refused. Mode 0 asks SessionForbidsCompanyChange, and an
            // empty LoginMode also reads as 0. Other modes are not refused here.
            const bool refused =
                loginMode == 1 ? KVRuntime::GetMainFrameDataVO()
                                         ->getStringParameter(QStringLiteral("onLineLoinQyCount"))
                                         .toInt() <= 1
                               : loginMode == 0 && SessionForbidsCompanyChange();
            if (refused) {
                KVRuntime::InfoMsgBox(KVRuntime::GetMsg(QStringLiteral("101039")));
                return finish();
            }
        }
        if (confirm && !KVRuntime::CheckAgencyExist() &&
            KVRuntime::InforMsgA(
                QStringLiteral("101004"), QString(),
                KVRuntime::CompanyInfoValue("QYSBH") + KVRuntime::MsgParamSeparator +
                    KVRuntime::CompanyInfoValue("QYMC"),
                KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION) == KVMessageBox::Result::No)
            return finish();
        request = SetFuncParamsValue(request, QStringLiteral("CZY_DM"),
                                     KVRuntime::UserInfoValue("CZY_DM"));
        request = SetFuncParamsValue(request, QStringLiteral("CZY_LB"),
                                     KVRuntime::UserInfoValue("CZY_LB"));
        request = SetFuncParamsValue(request, QStringLiteral("ignoreQyid"),
                                     KVRuntime::CompanyInfoValue("QYID"));
        request =
            SetFuncParamsValue(request, QStringLiteral("ChangeCompanyMenu"), QStringLiteral("1"));
        if (!GetAppCompentMgr()->LoadSelectCompanyForm(request, error, false)) {
            showError(error);
            return finish();
        }
        m_frame.AtWork().Tabs().CloseOtherFuncTabs(QString());
        // Choosing the current company again ends the change here. Only the other tabs have been
        // closed by then, and the false result means that nothing was reloaded, not that an error
        // occurred.
        if (value(request, "QYID") == KVRuntime::CompanyInfoValue("QYID")) {
            GetAppUniqInitStatus()->CloseStatus();
            return finish();
        }
        DoExecOtherProc(value(request, "QYID"), value(request, "QYSBH"));
        if (!initCompany(request, true))
            return finish();
        loaded = loadNewContext(request, locateRequest, false);
    }
    // Both values are read from the session after the load, so the number and the id belong to the
    // same company.
    if (loaded)
        m_cache.Remember(KVRuntime::CompanyInfoValue("QYSBH"), KVRuntime::CompanyInfoValue("QYID"));
    return finish();
}

bool TCompanyContext::ChangeCurCompany(const QString& params)
{
    const QString companyId = value(params, "QYID");
    if (companyId.isEmpty() || m_frame.AtWork().Tabs().QueryActiveFuncForm() == 999)
        return false;
    // The request may come from another program: only a company of the operator's list, and
    // never another company where the session forbids a change.
    const bool otherCompany =
        companyId.compare(KVRuntime::CompanyInfoValue("QYID"), Qt::CaseInsensitive) != 0;
    // Naming the current company again passes the first test, so a session limited to one company
    // can still refresh it. The company must be in the operator's list in either case. The cheaper
    // session test stands first, so the list is not loaded for a change that is forbidden anyway.
    if ((otherCompany && SessionForbidsCompanyChange()) || !OperatorMayUseCompany(companyId)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral(
                "ChangeCurCompany: "
                "企业[%1]不可切换：不在当前操作员的权限范围内或当前操作员只能使用一个企业。")
                .arg(companyId));
        return false;
    }
    QWidget& form = m_frame.Form();
    // From here on each return goes through enableAgain; a plain return would leave the window
    // disabled.
    form.setEnabled(false);
    // Looked up before the tabs are closed, because the search starts from the first tab's record.
    TSubAppView* view = viewToReload();
    // The QPointer becomes null if the host widget is destroyed while the tabs and views close.
    // The later tests then neither touch the widget nor bring the view back.
    QPointer<QWidget> viewHost = view ? view->HostForm() : nullptr;
    if (viewHost)
        viewHost->setEnabled(false);
    auto enableAgain = [&form, viewHost](bool result) {
        form.setEnabled(true);
        if (viewHost)
            viewHost->setEnabled(true);
        // Pending events run here, so other handlers may act on the portal before the caller gets
        // its result.
        QCoreApplication::processEvents();
        return result;
    };
    m_frame.AtWork().Tabs().CloseOtherFuncTabs(QString());
    // Taken before the new company and its rights are loaded, since the failure paths need the
    // codes that were enabled under the old company.
    const QStringList enabled = SubApps::GetEnabledSubAppCodeList();
    QString request = SetFuncParamsValue(QString(), QStringLiteral("QYID"), companyId);
    QString error;
    if (!GetAppCompentMgr()->InitGlobalCompanyInfo(request, error)) {
        showError(error);
        EnablePermsForOtherSubApps(enabled);
        // A company that cannot be loaded ends the portal, whereas a failed rights filter further
        // down only returns false.
        m_terminate();
        return enableAgain(false);
    }
    (void)GetAppFrameWork()->DoDifference(QString());
    ReinitCompanyCryptType();
    if (!GetAppCompentMgr()->FilterUserAuthrz(request, error)) {
        showError(error);
        EnablePermsForOtherSubApps(enabled);
        return enableAgain(false);
    }
    const bool reload = value(params, "NeedReload") == u"1";
    const QString subApp = value(params, "ZXTDM");
    // ZXTDM and NeedReload choose how much is rebuilt. With ZXTDM the code only has to be known,
    // and the views stay open. Without it all views close; if NeedReload is not 1, the tabs close
    // too and the earlier view is activated again. With ZXTDM empty and NeedReload 1, the
    // activation is skipped and reloadMainFrame at the end rebuilds the window.
    if (!subApp.isEmpty()) {
        if (!SubApps::GetpSubAppInfo(subApp))
            return enableAgain(false);
    } else {
        (void)GetFuncExecution()->CloseAllSubAppViews();
        if (!reload) {
            m_frame.AtWork().Tabs().CloseAllFuncTabs();
            // The view shown before comes back for the new company: initialised anew, view and
            // company.
            if (viewHost) {
                view->NeedInit = true;
                GetFuncExecution()->Companies().Forget(view->ModuleAppCode());
                QString activation;
                if (!view->Activate(activation)) {
                    EnablePermsForOtherSubApps(enabled);
                    return enableAgain(false);
                }
            }
        }
    }
    GetAppUniqInitStatus()->CloseStatus();
    PublishUserInfo();
    if (!reload)
        m_frame.RefreshStatusBar();
    endUsageRecords(false);
    queueCompanyListUpdate();
    // The session already holds the new company, so its QYSBH pairs with companyId; before the
    // load it would have been the old company's number.
    m_cache.Remember(KVRuntime::CompanyInfoValue("QYSBH"), companyId);
    // Pages showing the old company's data load again.
    RefreshModuleWebPages();
    // Without NeedReload the change has succeeded by now. With it, the outcome of the reload is
    // the result, and the window is enabled only once the reload is over.
    return enableAgain(!reload || reloadMainFrame(QString()));
}

TSubAppView* TCompanyContext::viewToReload() const
{
    const TFuncTabRecord* first = m_frame.AtWork().Tabs().Record(0);
    if (first && first->view) {
        // The key's first two parts around the bar name the view: "A|B" looks up A and B, and a
        // key without a bar gives an empty second part. If no such view is found, the container's
        // current view is used, which callers must test for null.
        const QStringList key = first->key.split(QLatin1Char('|'));
        if (TSubAppView* view = GetFuncExecution()->FindSubAppView(key.value(0), key.value(1)))
            return view;
    }
    return GetFuncExecution()->CurrentView();
}

bool TCompanyContext::SwitchCompanyContext(const QString& params)
{
    const QString taxpayerId = value(params, "Nsrsbh");
    QString companyId = value(params, "QYID");
    // The id may be left out and is then looked up from the number. The number itself is required,
    // because the cache and the container's marks are kept by taxpayer.
    if (companyId.isEmpty() && !taxpayerId.isEmpty())
        companyId = CompanyIdOfTaxpayer(taxpayerId);
    if (taxpayerId.isEmpty() || companyId.isEmpty()) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("Nsrsbh[%1]对应的ID 未找到，切换企业操作将取消。").arg(taxpayerId));
        return false;
    }
    // The request may come from another program: only a company of the operator's list.
    if (!OperatorMayUseCompany(companyId)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("SwitchCompanyContext: 企业[%1]不在当前操作员的权限范围内，切换取消。")
                .arg(taxpayerId));
        return false;
    }
    const bool current =
        KVRuntime::CompanyInfoValue("QYID").compare(companyId, Qt::CaseInsensitive) == 0;
    QString request = SetFuncParamsValue(QString(), QStringLiteral("QYID"), companyId);
    QString error;
    // The current company is not loaded again unless UseCache is 0. The steps after this block run
    // in either case, so the cache, the container's taxpayer, the shared block and the crypt type
    // are set even when nothing was loaded.
    if (!current || value(params, "UseCache") == u"0") {
        if (!GetAppCompentMgr()->InitGlobalCompanyInfo(request, error)) {
            KVRuntime::WriteDebugLog(QStringLiteral("SwitchCompanyContext: ") + error);
            // Dropped so that a later ResumeCompanyContext returns false at once instead of trying
            // this company again.
            m_cache.Forget(taxpayerId);
            return false;
        }
        if (!GetAppCompentMgr()->FilterUserAuthrz(request, error)) {
            KVRuntime::WriteDebugLog(QStringLiteral("SwitchCompanyContext: ") + error);
            return false;
        }
    }
    m_cache.Remember(taxpayerId, companyId);
    // Unlike the swap in forTaxpayer, this change stays after the call.
    GetFuncExecution()->Companies().taxpayerId = taxpayerId;
    PublishUserInfo();
    ReinitCompanyCryptType();
    return true;
}

bool TCompanyContext::ResumeCompanyContext(const QString& taxpayerId)
{
    const QString companyId = m_cache.CompanyId(taxpayerId.trimmed());
    KVRuntime::WriteDebugLog(QStringLiteral("=== ResumeCompanyContext Call CompanyVO Address:%1")
                                 .arg(quintptr(KVRuntime::GetCompanyInfoVO())));
    // Only a remembered taxpayer can be resumed; the id is not looked up from the number as
    // SwitchCompanyContext would do.
    if (companyId.isEmpty())
        return false;
    // Already the current company: true at once, with nothing published again and the container's
    // taxpayer left as it is.
    if (KVRuntime::CompanyInfoValue("QYID").compare(companyId, Qt::CaseInsensitive) == 0)
        return true;
    // Going through SwitchCompanyContext repeats the check against the operator's list, so a
    // remembered company that has since left the list is not resumed.
    return SwitchCompanyContext(
        SetFuncParamsValue(SetFuncParamsValue(QString(), QStringLiteral("Nsrsbh"), taxpayerId),
                           QStringLiteral("QYID"), companyId));
}

int TCompanyContext::InitSubAppView(const QString& params)
{
    TSubAppView* view = viewOf(params);
    // The answer is 0 for done and -1 for not done. A request without SubAppCode has no view and
    // so gets -1 as well.
    return view && view->CallInitView() ? 0 : -1;
}

int TCompanyContext::FreeSubAppView(const QString& params)
{
    TSubAppView* view = viewOf(params);
    return view && view->CallFreeView() ? 0 : -1;
}

int TCompanyContext::InitSubAppCompany(const QString& params)
{
    const QString taxpayerId = value(params, "Nsrsbh");
    if (taxpayerId.isEmpty())
        return -1;
    TSubAppView* view = viewOf(params);
    // The view's own initialisation has to come first, so InitSubAppView must have succeeded
    // before this call can.
    if (!view || !view->Initialized())
        return -1;
    return forTaxpayer(taxpayerId, [&](TSubAppCompanyCache& companies) {
        // A repeated request is answered 0 without running CallInitCompany twice. The mark is set
        // only after that call succeeds, so a failed one can be tried again.
        if (companies.IsInitialisedFor(view->AppCode()))
            return 0;
        if (!view->CallInitCompany(params))
            return -1;
        companies.MarkInitialised(view->AppCode());
        return 0;
    });
}

int TCompanyContext::FreeSubAppCompany(const QString& params)
{
    const QString taxpayerId = value(params, "Nsrsbh");
    if (taxpayerId.isEmpty())
        return -1;
    TSubAppView* view = viewOf(params);
    if (!view)
        return -1;
    return forTaxpayer(taxpayerId, [&](TSubAppCompanyCache& companies) {
        // A company that was not initialised counts as freed. The mark goes only after
        // CallFreeCompany succeeds; if it fails, the mark stays and the request can be repeated.
        if (!companies.IsInitialisedFor(view->AppCode()))
            return 0;
        if (!view->CallFreeCompany())
            return -1;
        companies.Forget(view->AppCode());
        return 0;
    });
}

int TCompanyContext::IsSubAppCompanyInit(const QString& params)
{
    const QString appCode = value(params, "SubAppCode");
    return forTaxpayer(value(params, "Nsrsbh"), [&](TSubAppCompanyCache& companies) {
        // The whole condition chooses the answer: 0 means initialised and -1 not, so a caller must
        // not read 0 as a no. An empty code gives -1.
        return !appCode.isEmpty() && companies.IsInitialisedFor(appCode) ? 0 : -1;
    });
}

int TCompanyContext::ClearCompanyContext(const QString& params)
{
    const QString taxpayerId = value(params, "nsrsbh");
    if (taxpayerId.isEmpty())
        return 0;
    m_cache.Forget(taxpayerId);
    // The marks are kept under the sub-applications' short codes, as their views name them.
    forTaxpayer(taxpayerId, [](TSubAppCompanyCache& companies) {
        // Only the marks are dropped here, without CallFreeCompany. The next InitSubAppCompany for
        // this taxpayer then calls the view again instead of answering 0 from the mark.
        for (const QString& code : SubApps::GetEnabledSubAppCodeList())
            if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(code))
                companies.Forget(info->shortCode);
        return 0;
    });
    return 0;
}

void TCompanyContext::RefreshUserAuthrz()
{
    m_frame.RefreshStatusBar();
    const QString taxpayerId = KVRuntime::CompanyInfoValue("QYSBH");
    if (taxpayerId.isEmpty())
        return;
    // The filter is given a company id, while the session's taxpayer number is read here, so the
    // number is turned into an id first.
    QString request =
        SetFuncParamsValue(QString(), QStringLiteral("QYID"), CompanyIdOfTaxpayer(taxpayerId));
    QString error;
    if (!GetAppCompentMgr()->FilterUserAuthrz(request, error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("FilterUserAuthrz Faile ") + error);
        showError(error);
    }
}

void TCompanyContext::InstallHandlers(TMainFrameCommands& commands)
{
    auto answer = [](bool ok) { return LRESULT(ok ? 0 : -1); };
    // The handlers outlive this function, so they copy answer and oneAtATime instead of referring
    // to them; commands is used by reference only while registering. They also hold this, so the
    // context must live as long as they can be called.
    auto route = [&commands](quintptr code, TMainFrameCommands::CopyDataHandler handler) {
        if (!commands.OnCopyData(code, std::move(handler)))
            KVRuntime::WriteDebugLog(QStringLiteral("no command %1 in the table").arg(code));
    };
    // Any program of the user may send these: the person is asked before another process logs
    // the operator out or restarts the portal, as the log-out command asks. A "no" answers
    // non-zero. One such request at a time: while one runs (its question may be open), the
    // next is answered at once, never stacked as another question.
    auto oneAtATime = [this](const std::function<LRESULT()>& work) {
        if (m_questionOpen)
            return LRESULT(QuestionBusy);
        // The rollback clears the flag when the work returns and also when it throws. A flag left
        // set would answer each later ReLogin and Restart with QuestionBusy.
        const QScopedValueRollback<bool> open(m_questionOpen, true);
        return work();
    };
    route(Cmd::ReLogin, [this, oneAtATime, answer](const QString& text) {
        return oneAtATime([&] {
            // ReLoginOrChangeCompany writes into its parameter, and the handler's text is const.
            // The elapsed time it adds is dropped with this copy; the sender gets only 0 or -1.
            QString params = text;
            return answer(
                ReLoginOrChangeCompany(params, true, KVWin::handlingOtherProcessMessage()));
        });
    });
    // The sender does not learn the outcome: the answer is 0 even when the change was refused,
    // cancelled or failed.
    route(Cmd::ChangeCompany, [this](const QString& text) {
        QString params = text;
        (void)ReLoginOrChangeCompany(params, false, false);
        return LRESULT(0);
    });
    route(Cmd::ChangeCompanyContext,
          [this, answer](const QString& text) { return answer(ChangeCurCompany(text)); });
    route(Cmd::SharedMemory, [](const QString&) {
        PublishUserInfo();
        return LRESULT(0);
    });
    route(Cmd::SwitchCompanyContext, [this, answer](const QString& text) {
        const bool ok = SwitchCompanyContext(text);
        if (ok) {
            // These follow-up steps belong to this command and not to SwitchCompanyContext itself,
            // so a switch made by ResumeCompanyContext does not run them.
            queueCompanyListUpdate();
            if (GetMicroPortalIndividuation(QStringLiteral("GatherCustomJSNoUsedFuncodes"),
                                            QStringLiteral("0")) == u"1") {
                QString error;
                (void)GetAppCompentMgr()->GatherCustomJSNoUsedFuncodes(error);
            }
        }
        return answer(ok);
    });
    route(Cmd::InitSubAppView,
          [this](const QString& text) { return LRESULT(InitSubAppView(text)); });
    route(Cmd::ClearCompanyContext,
          [this](const QString& text) { return LRESULT(ClearCompanyContext(text)); });
    route(Cmd::FreeSubAppView,
          [this](const QString& text) { return LRESULT(FreeSubAppView(text)); });
    route(Cmd::InitSubAppCompany,
          [this](const QString& text) { return LRESULT(InitSubAppCompany(text)); });
    route(Cmd::FreeSubAppCompany,
          [this](const QString& text) { return LRESULT(FreeSubAppCompany(text)); });
    route(Cmd::IsSubAppCompanyInit,
          [this](const QString& text) { return LRESULT(IsSubAppCompanyInit(text)); });
    route(Cmd::ResumeCompanyContext,
          [this, answer](const QString& text) { return answer(ResumeCompanyContext(text)); });
    // The message centre learns the refreshed session as well.
    route(Cmd::RefreshPrivileges, [this](const QString&) {
        RefreshUserAuthrz();
        // RefreshUserAuthrz refreshes the bar before it filters the rights, so it is refreshed
        // once more with the result.
        m_frame.RefreshStatusBar();
        m_frame.AtWork().Periphery().TrackMessageData();
        return LRESULT(0);
    });
    route(Cmd::Restart, [oneAtATime, answer](const QString& text) {
        return oneAtATime([&] {
            // A request from another process gets NeedHint 1 whatever its text says, so the sender
            // cannot leave the question out. The portal's own requests go through unchanged.
            const QString params =
                KVWin::handlingOtherProcessMessage()
                    ? SetFuncParamsValue(text, QStringLiteral("NeedHint"), QStringLiteral("1"))
                    : text;
            QString error;
            const bool restarted = RestartPortal(params, DefaultRestartEnvironment(), &error);
            if (!restarted && !error.isEmpty())
                KVRuntime::WriteDebugLog(QStringLiteral("RestartPortal: ") + error);
            return answer(restarted);
        });
    });
    // The command table logs the request's begin, redacted, and its end.
    route(Cmd::ReDiffer,
          [answer](const QString& text) { return answer(GetAppFrameWork()->DoDifference(text)); });
    // A company page saved the current company: its name and industry show again at once.
    route(Cmd::IndustryName, [this](const QString&) {
        m_frame.RefreshStatusBar();
        return LRESULT(0);
    });
    // This code comes as a plain message without copy data, hence OnMessage instead of route.
    if (!commands.OnMessage(Cmd::RefreshStatusBar, [this](WPARAM, LPARAM) {
            m_frame.RefreshStatusBar();
            return LRESULT(0);
        }))
        KVRuntime::WriteDebugLog(QStringLiteral("no message 1344 in the table"));
}
