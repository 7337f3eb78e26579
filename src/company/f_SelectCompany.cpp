/*
 * Settles which company the session works for and then makes it current, with requests and answers
 * travelling in the caller's parameter string. LoadSelectCompanyForm picks the route by source
 * mode and login kind and may preset pamQysbh; DoSelectCompany then chooses directly, takes a
 * single company or opens the dialog, and leaves QYID and QYSBH in the string.
 * InitGlobalCompanyInfo comes afterwards, because it reads that QYID to load the global company
 * data. The portal's switch event spans both steps: its "before" call follows a dialog choice, its
 * "after" call ends the loading.
 */
#include "f_SelectCompany.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "f_AgencySwitchDlg.h"
#include "f_CompanyDb.h"
#include "f_CompanyListMgr.h"
#include "f_CompanyLoginServices.h"
#include "f_CompanyMgr.h"
#include "f_CompanyOperations.h"
#include "f_LoadCompany.h"
#include "f_SelectCompanyDlg.h"
#include "f_TaxOfficeCodes.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"

#include <QElapsedTimer>

#include <dlfcn.h>

#include <exception>

namespace {

// Shared by several different failures, so this text alone does not tell which step broke; for the
// operator setup the detail stands in the log.
const QString kInitFailed = QStringLiteral("[70019504]系统初始化企业信息失败。");

QString value(const QString& params, const char* key)
{
    return GetFuncParamsValue(params, QLatin1String(key));
}

// Returns the changed string and leaves its input alone. Calls can therefore be nested, but a
// result that is not assigned back is lost.
QString set(const QString& params, const char* key, const QString& text)
{
    return SetFuncParamsValue(params, QLatin1String(key), text);
}

// Gates the SetAgencyInfo calls after a normal start or load; the shortened path in
// InitGlobalCompanyInfo calls it for all editions.
bool agencyEdition()
{
    const QString edition = KVRuntime::gsAppVerTypeCode();
    return edition == u"50" || edition == u"100";
}

// Adds the message to the parameters already there and reports the same text to the host. It does
// not end the operation: the caller still has to return false.
void fail(QString& params, const QString& message)
{
    params = set(params, "ResultMsgStr", message);
    CompanyDb::ReportHostError(QStringLiteral("1"), message);
}

// The chosen company as the only answer, and its agent's link to it.
QString chosen(TCompanyListMgr& list, const QString& qyid, const QString& nsrsbh)
{
    // Takes the id from its argument, so it does not depend on the string that the next line
    // builds from scratch.
    list.BindAgentUserCompanies(qyid);
    // Starting from an empty string drops everything the caller sent, such as pamQysbh or CZY_DM.
    // Whatever is still needed has to be set again afterwards.
    return set(set(QString(), "QYID", qyid), "QYSBH", nsrsbh);
}

// A list that cannot be loaded permits nothing. The ids must match exactly, letter case included,
// unlike the comparisons with MAINID and ignoreQyid below.
bool permitted(TCompanyListMgr& list, const QString& qyid)
{
    if (!list.LoadList())
        return false;
    for (const TTextRecord& record : list.Records())
        if (record.value(QStringLiteral("qyid")) == qyid)
            return true;
    return false;
}

// Handles a taxpayer id that is already settled, without a dialog. The order is id lookup,
// permission, base data, login check, and only then the answer, so up to that point a failure
// still finds the caller's own parameters and adds its message to them.
bool selectDirectly(TCompanyListMgr& list, QString& params, const QString& nsrsbh)
{
    const QString qyid = GetQyidByNsrsbh(nsrsbh, false);
    if (qyid.isEmpty()) {
        fail(params, QStringLiteral("[70019509]所登录企业不存在。"));
        return false;
    }
    // A taxpayer id handed in on the command line must not open a company the operator's role
    // does not allow.
    if (!permitted(list, qyid)) {
        fail(params, QStringLiteral("[70019509]所登录企业不在当前操作员的权限范围内。"));
        return false;
    }
    TTextRecord record = NewCompanyRecord();
    if (!list.CompanyMgr().GetCompanyBaseInfo(qyid, record, nullptr)) {
        fail(params, kInitFailed);
        return false;
    }
    // The check receives params itself, so a refusal returns without a further message from here.
    if (!LoadCheckCompanyOnLogin(qyid, record.value(QStringLiteral("nsrsbh")),
                                 record.value(QStringLiteral("qymc")), params))
        return false;
    // The taxpayer id is taken from the base record and not from the argument, so the answer
    // carries the id as it is stored.
    params = chosen(list, qyid, record.value(QStringLiteral("nsrsbh")));
    KVRuntime::WriteDebugLog(QStringLiteral("LoadSelectCompanyForm:InitOpertalUserInfo  "));
    // Only edition "10" with a company other than the operator's MAINID has to set up the
    // operator's data again; in the other cases the choice is complete here.
    if (KVRuntime::gsAppVerTypeCode() != u"10" ||
        qyid.compare(KVRuntime::UserInfoValue("MAINID"), Qt::CaseInsensitive) == 0)
        return true;
    // CZY_DM comes from the user information because chosen() has just emptied the string.
    params = set(set(params, "CZY_MAINID", qyid), "CZY_DM", KVRuntime::UserInfoValue("CZY_DM"));
    QString error;
    if (PrivilegeInitGlobalUserInfo(params, error))
        return true;
    // By now params already holds QYID and QYSBH, so the returned false is what tells the caller
    // that the selection failed.
    KVRuntime::WriteLog(QStringLiteral("InitOpertalUserInfo Fail Detail:") + error);
    CompanyDb::ReportHostError(QStringLiteral("1"), kInitFailed);
    return false;
}

} // namespace

// The order of the tests matters: operator data first, then a binding taxpayer id, then the number
// of companies, which two settings may reduce to 1 before it decides between taking a company and
// opening the dialog.
bool DoSelectCompany(QString& params)
{
    QElapsedTimer timer;
    timer.start();
    qint64 dialogTime = 0;
    int checkTime = 0;
    const QString nsrsbh = value(params, "pamQysbh");
    const QString ignoreQyid = value(params, "ignoreQyid");
    const bool trace = value(params, "pamtraceNsrsbh") == u"1";
    // The list takes the operator's code and kind now, as long as they are in params; chosen() may
    // later replace the whole string.
    TCompanyListMgr list(value(params, "CZY_DM"), value(params, "CZY_LB"),
                         KVRuntime::UserInfoValue("MAINID"), false, true, false, true);
    bool result = false;
    if (value(params, "CZY_DM").isEmpty() || value(params, "CZY_LB").isEmpty()) {
        fail(params,
             QStringLiteral("[70019503]选择对应企业失败：无法获取到操作员名称或操作员类别。"));
    } else {
        if (agencyEdition())
            (void)SetAgencyInfo();
        // With pamtraceNsrsbh "1" the taxpayer id is only a suggestion: it skips the direct route
        // and serves further down as the row preselected in the dialog.
        if (!nsrsbh.isEmpty() && !trace) {
            result = selectDirectly(list, params, nsrsbh);
        } else {
            int count = list.GetCompanyCount(false, QString());
            // This edition does not ask: a count of 3 becomes 1 and leads to the first company of
            // the list, while 0 stays 0.
            if (KVRuntime::gsAppVerTypeCode() == u"10" && count > 1)
                count = 1;
            TTextRecord remembered = NewCompanyRecord();
            bool useRemembered = false;
            // A configured but invisible switch node means that no choice is offered. The current
            // company is kept if there is one; otherwise the first of the list is taken.
            if (const auto node = FindProcessNode(QStringLiteral("KVCommanySwitch"));
                node && !node->visible && count > 0) {
                count = 1;
                const TDataVO* company = KVRuntime::GetCompanyInfoVO();
                if (!company->getStringParameter(QStringLiteral("QYID")).isEmpty()) {
                    remembered.set(QStringLiteral("qyid"), company->getStringParameter("QYID"));
                    remembered.set(QStringLiteral("nsrsbh"), company->getStringParameter("QYSBH"));
                    remembered.set(QStringLiteral("qymc"), company->getStringParameter("QYMC"));
                    useRemembered = true;
                }
            }
            const bool menuSwitch =
                !ignoreQyid.isEmpty() && value(params, "ChangeCompanyMenu") == u"1";
            // A menu switch outside frame "A01" goes to the dialog whatever the count is, so an
            // edition that normally takes the first company can still change.
            const bool forced = menuSwitch && KVRuntime::gsFrameAppCode() != u"A01";
            // 切换企业 with the current company the only one: say so, and stay.
            const auto onlyTheCurrent = [&](const TTextRecord& company) {
                const QString qyid = company.value(QStringLiteral("qyid"));
                // Only a menu switch carries the company to leave out, so at login a single
                // company passes this test and is opened normally.
                if (!menuSwitch || qyid.compare(ignoreQyid, Qt::CaseInsensitive) != 0)
                    return false;
                KVRuntime::InfoMsgBox(
                    QStringLiteral("目前只有当前这一户企业，没有其他企业可以切换。"));
                // The answer names the company that is already current, so a caller that goes on
                // with QYID stays where it is.
                params = set(set(params, "QYID", qyid), "QYSBH",
                             company.value(QStringLiteral("nsrsbh")));
                // Both callers of this lambda return at once and so bypass the assignment at the
                // end of the function; the time has to be added here.
                params = set(params, "LoadSelectCompanyTime", QString::number(timer.elapsed()));
                return true;
            };
            // The list the dialog offers leaves the current company out: with no other, there
            // is nothing to choose from.
            if (forced && count == 1 && list.LoadList() && list.Count() == 1 &&
                onlyTheCurrent(list.Records().first()))
                return true;
            if (count == 1 && !forced) {
                // The result stays true when the list fails to load or is empty. No QYID is added
                // then, and InitGlobalCompanyInfo treats an empty QYID as nothing to do.
                result = true;
                if (list.LoadList() && list.Count() > 0) {
                    // The remembered company takes precedence even when the list begins with
                    // another one.
                    const TTextRecord& company =
                        useRemembered ? remembered : list.Records().first();
                    const QString qyid = company.value(QStringLiteral("qyid"));
                    const QString id = company.value(QStringLiteral("nsrsbh"));
                    // A menu switch gets here only in frame "A01", since elsewhere it is forced
                    // and goes to the dialog.
                    if (onlyTheCurrent(company))
                        return true;
                    KVRuntime::WriteDebugLog(
                        QStringLiteral("LoadSelectCompanyForm:LoadCheckCompanyOnLogin begin"));
                    result = LoadCheckCompanyOnLogin(qyid, id,
                                                     company.value(QStringLiteral("qymc")), params);
                    if (result)
                        params = chosen(list, qyid, id);
                    KVRuntime::WriteDebugLog(
                        QStringLiteral("LoadSelectCompanyForm:LoadCheckCompanyOnLogin end"));
                }
            } else if (count > 1 || forced) {
                TCompanySelectRequest request;
                request.list = &list;
                // 500 companies still count as a normal list, 501 as a large one. The dialog then
                // shows a query hint and does not fit its width to the columns.
                request.largeList = count > 500;
                request.ignoreQyid = ignoreQyid;
                request.showAddButton = true;
                // In this branch a taxpayer id is present only with pamtraceNsrsbh "1". It is cut
                // to 30 characters and merely selects a row.
                if (!nsrsbh.isEmpty())
                    request.record.set(QStringLiteral("nsrsbh"), nsrsbh.left(30));
                QElapsedTimer dialog;
                dialog.start();
                result = OpenCompanySelectform(request);
                dialogTime = dialog.elapsed();
                checkTime = request.checkTimeMs;
                if (result) {
                    const QString qyid = request.record.value(QStringLiteral("qyid"));
                    // Unlike chosen(), this adds to the existing string, so the caller's other
                    // parameters survive a choice in the dialog.
                    params = set(set(params, "QYID", qyid), "QYSBH",
                                 request.record.value(QStringLiteral("nsrsbh")));
                    list.BindAgentUserCompanies(qyid);
                }
            } else {
                // No company exists and no switch was forced: the call succeeds without adding a
                // QYID.
                result = true;
            }
        }
    }
    // The time the operator spent in the dialog is taken out, and the login check that ran inside
    // it is put back. With 5000 ms in all, 4200 in the dialog and 300 of checking, the value is
    // 1100.
    params = set(params, "LoadSelectCompanyTime",
                 QString::number(timer.elapsed() - dialogTime + checkTime));
    return result;
}

// In a nonzero source mode the first login goes straight to the selection, and a later call needs
// the server's company first. Mode 0 depends on the login kind: with "DWYH" the certificate's
// company must already be in the local list.
bool LoadSelectCompanyForm(QString& params)
{
    const int mode = CompanySourceMode();
    if (value(params, "pamIsFirst") == u"1" && mode != 0)
        return DoSelectCompany(params);
    if (value(params, "pamIsFirst") != u"1" && mode != 0) {
        // Of the nonzero modes only 1 has a server list to pick from, so a later call in another
        // one ends here.
        if (mode != 1)
            return false;
        QString nsrsbh;
        if (!DoDealWithSvrCompany(nsrsbh, false))
            return false;
        // A failed synchronisation is only logged; the selection goes on with the data at hand.
        if (!SyncCompanyBusinessOnLogin())
            KVRuntime::WriteLog(QStringLiteral("waring DoSyncCompanyBusiness Fail..."));
        // The "0" makes the taxpayer id binding, so DoSelectCompany takes the direct route with
        // its permission test instead of offering a list.
        params = set(set(params, "pamQysbh", nsrsbh), "pamtraceNsrsbh", QStringLiteral("0"));
        return DoSelectCompany(params);
    }
    if (KVRuntime::GetUserConfigParam(QStringLiteral("LoginInfo"), QStringLiteral("AuthMode")) !=
        u"DWYH")
        return DoSelectCompany(params);
    QString nsrsbh, name;
    if (CheckCANsrInLocalList(nsrsbh, name)) {
        params = set(set(params, "pamQysbh", nsrsbh), "pamtraceNsrsbh", QStringLiteral("0"));
        return DoSelectCompany(params);
    }
    // The online list serves only to name the company in the message. If it is empty or cannot be
    // parsed, both names stay blank and the default text begins with "[|]".
    TCompanyAllInfoList online;
    QString onlineNsrsbh, onlineName;
    if (ParseCompanyAllInfoList(
            KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("onLineLoinQyList")),
            online) &&
        !online.isEmpty()) {
        onlineNsrsbh = online.first().sQYSBH;
        onlineName = online.first().sQYMC;
    }
    KVRuntime::InfoMsgBox(
        CompanyLoginMessage(QStringLiteral("DWYHLoginErrMsg"),
                            QStringLiteral("[%1|%2]未在本地添加，登录失败！请确认插入的CA是否正确")
                                .arg(onlineName, onlineNsrsbh),
                            onlineNsrsbh, onlineName));
    return false;
}

// A cancelled dialog leaves params exactly as they were.
bool LoadAdvSwitchCompanyForm(QString& params)
{
    QString qyid, nsrsbh;
    if (!ExecAgencySwitchDialog(value(params, "ignoreQyid"), qyid, nsrsbh))
        return false;
    params = set(set(params, "QYID", qyid), "QYSBH", nsrsbh);
    return true;
}

// The export is looked up by name on every call, and the cast is the only statement of its
// signature. A change to TSwitchCompayEvent or to the spelling of the name must therefore be made
// on the portal's side too, as the compiler cannot notice a mismatch.
void CallSwitchCompayEvent(bool beforeSwitch)
{
    // The log shows true as -1 and false as 0.
    KVRuntime::WriteDebugLog(QStringLiteral("begin  SwitchCompayEvent bIsBeforeSwitch:") +
                             (beforeSwitch ? QStringLiteral("-1") : QStringLiteral("0")));
    // The portal program exports the event; a host without it has nothing to do around a switch.
    if (auto* event =
            reinterpret_cast<TSwitchCompayEvent>(dlsym(RTLD_DEFAULT, "SwitchCompayEvent"))) {
        char text[256] = {};
        (void)event(beforeSwitch, text, sizeof text);
    }
    KVRuntime::WriteDebugLog(QStringLiteral("End  SwitchCompayEvent"));
}

bool OpenCompanySelectform(TCompanySelectRequest& request)
{
    bool chosen = false;
    try {
        chosen = ShowCompanySelectDialog(request);
        // A request with noChecks picks from the server list before any company is opened, so it
        // is no switch and the portal hears nothing of it.
        if (!request.noChecks) {
            KVRuntime::WriteLog(QStringLiteral("开始切换企业 SwitchCompayEvent"));
            if (chosen)
                CallSwitchCompayEvent(true);
            KVRuntime::WriteLog(QStringLiteral("结束切换企业 SwitchCompayEvent"));
        }
    } catch (const std::exception& e) {
        KVRuntime::WriteLog(QStringLiteral("[OpenCompanySelectform]") +
                            QString::fromUtf8(e.what()));
        // The exception may come from the event, after chosen was already set to true, so it has
        // to be reset.
        chosen = false;
    }
    return chosen;
}

bool DoDealWithSvrCompany(QString& nsrsbh, bool confirmCancel)
{
    KVRuntime::WriteLog(QStringLiteral("begin DoDealWithSvrCompany "));
    // Cleared first, so the caller finds an empty id on every path that picks no company,
    // including the successful ones for modes 0 and 2.
    nsrsbh.clear();
    bool result = false;
    try {
        const int mode = CompanySourceMode();
        if (mode == 0 || mode == 2) {
            result = true;
        } else if (mode != 1) {
            KVRuntime::WriteLog(QStringLiteral("DoDealWithSvrCompany 出现未支持的企业来源模式 :") +
                                QString::number(mode));
        } else {
            TCompanySvrListMgr servers;
            if (!servers.LoadList() || servers.Count() == 0) {
                KVRuntime::InfoMsgBox(QStringLiteral("获取服务端企业列表为空，无法登录！"));
            } else {
                TCompanySelectRequest request;
                // The first record is the answer when the server knows one company, and the
                // preselected row when it knows several.
                request.record = servers.Records().first();
                bool chosen = true;
                if (servers.Count() > 1) {
                    request.list = &servers;
                    // Skips the login check in the dialog as well as the switch event.
                    request.noChecks = true;
                    if (confirmCancel)
                        request.closeConfirmText =
                            QStringLiteral("您确定要取消当前操作吗？点击确定软件将退出。");
                    chosen = OpenCompanySelectform(request);
                    if (!chosen)
                        KVRuntime::WriteLog(QStringLiteral(
                            "OpenCompanySelectform Return False ,maybe user Cancel."));
                }
                if (chosen) {
                    nsrsbh = request.record.value(QStringLiteral("nsrsbh"));
                    // All three keys receive the same id and must stay in step.
                    for (const char* key :
                         {"VOVI_RegNsrsbh", "VOVI_SvrQysbh", "VOVI_SvrTraceNsrsbh"})
                        KVRuntime::GetMainFrameDataVO()->setStringParameter(QLatin1String(key),
                                                                            nsrsbh);
                    result = true;
                }
            }
        }
    } catch (const std::exception& e) {
        KVRuntime::WriteLog(QStringLiteral("DoDealWithSvrCompany err :") +
                            QString::fromUtf8(e.what()));
        result = false;
    }
    KVRuntime::WriteLog(QStringLiteral("end DoDealWithSvrCompany"));
    return result;
}

bool InitGlobalCompanyInfo(QString& params)
{
    const QString qyid = value(params, "QYID");
    // Nothing was chosen, so nothing is loaded and the portal is not told that a switch ended.
    if (qyid.isEmpty())
        return true;
    const QString occasion = value(params, "occasion");
    // A disabled node whose occasion matches the caller's replaces the full load: only the tax
    // office code and the agency data are set, and the function returns before the event. Two
    // missing occasions match as well, since both read as empty.
    if (const auto node = FindProcessNode(QStringLiteral("KVCommpanyInit"));
        node && !node->enable &&
        GetFuncParamsValue(node->params, QStringLiteral("occasion"))
                .compare(occasion, Qt::CaseInsensitive) == 0) {
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"),
                                                          GetCompanySWJGDM(qyid));
        (void)SetAgencyInfo();
        return true;
    }
    bool result = false;
    try {
        TCompanyMgr manager;
        result = manager.ChangeGlobalCompanyInfo(qyid);
        if (!result)
            fail(params, kInitFailed);
        if (agencyEdition())
            (void)SetAgencyInfo();
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[InitGlobalCompanyInfo]") +
                                 QString::fromUtf8(e.what()));
        result = false;
    }
    // Stands outside the try block so that the portal gets its "after" call when loading succeeds,
    // fails or throws.
    CallSwitchCompayEvent(false);
    return result;
}

// Loads the data again without the switch event or the agency data, because the company stays the
// same. An exception and a missing current company both simply give false.
bool ReloadCurrentCompany()
{
    try {
        const QString qyid = CompanyDb::CurrentQyid();
        TCompanyMgr manager;
        return !qyid.isEmpty() && manager.ChangeGlobalCompanyInfo(qyid);
    } catch (const std::exception&) {
        return false;
    }
}

// Each kind has its own writer in TCompanyMgr, and whatever is not one of the two tax kinds goes
// to the base data. An empty qyid writes nothing and gives false.
bool CallBackToWriteCompanyData(TCompanyDataKind kind, const QString& qyid, const TDataVO* vo)
{
    const bool base = kind == TCompanyDataKind::Base;
    if (base)
        KVRuntime::WriteLog(QStringLiteral("begin CallBackToWriteQYJCXX...."));
    bool result = false;
    try {
        if (!qyid.isEmpty()) {
            TCompanyMgr manager;
            QString message;
            result = kind == TCompanyDataKind::LocalTax
                         ? manager.WriteCompanyDSInfo(qyid, vo, message)
                     : kind == TCompanyDataKind::StateTax
                         ? manager.WriteCompanyGSInfo(qyid, vo, message)
                         : manager.WriteCompanyJCInfo(qyid, vo, message);
            // The writer's message goes to the log only; the caller learns just that writing
            // failed.
            if (!result)
                KVRuntime::Log(KVRuntime::LogLevel::Warn, QStringLiteral("1"), message);
        }
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QString::fromUtf8(e.what()));
        result = false;
    }
    if (base)
        KVRuntime::WriteLog(QStringLiteral("End CallBackToWriteQYJCXX...."));
    return result;
}
