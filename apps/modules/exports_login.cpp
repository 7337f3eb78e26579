// Exports of the login flow. The business exports take the application handle and the address
// of the caller's 5,120-byte buffer pointer (TBusinessExport); replies are written within that
// capacity. Nothing thrown inside crosses the library boundary.
#include "ExportGuard.h"
#include "company/f_CommonUnit.h"
#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_LoginFlow.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "login/f_RegisteredUnit.h"
#include "login/f_UnusedFuncReport.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "views/f_KVViewWrappers.h"
#include "views/f_SysProcess.h"
#include "views/f_XMLLoader.h"

#include <QDomDocument>

#include <exception>

namespace {

using ModuleExports::guarded;

QString loginRequest(char** buffer)
{
    return buffer && *buffer ? ReadBufferText(*buffer, ParamBufferSize) : QString();
}

// The reply replaces the buffer's text; false when there is no buffer or the text was cut.
bool loginReply(char** buffer, const QString& text)
{
    return buffer && *buffer && WriteBufferText(*buffer, ParamBufferSize, text);
}

QString loginFailure(const QString& message)
{
    return WriteParamValue(QString(), QStringLiteral("ResultMsgStr"), message);
}

// "登录过程发生异常" in the host's message 101000.
QString loginExceptionText()
{
    QString text;
    GetLoginErrorText(2, text);
    return text;
}

// The micro portal's start-up process list hides the login window: its last node "KVLogin"
// is not visible. Read afresh on every login, so that a changed file counts at once.
bool loginNodeHidden()
{
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    if (!micro)
        return false;
    QByteArray xml;
    if (!KVViews::ReadViewFile(micro->path + QStringLiteral("SysInitPrcoess.app"), xml))
        return false;
    QDomDocument document;
    QString error;
    if (!ViewXml::parse(xml, document, error))
        return false;
    auto* process = new TSysProcess;
    process->AddRef();
    bool hidden = false;
    ISysProcNode* node = nullptr;
    if (process->LoadFromXml(document) &&
        process->FindByID(QStringLiteral("KVLogin"), &node) >= 0) {
        hidden = !node->GetVisible();
        node->Release();
    }
    process->Release();
    return hidden;
}

} // namespace

// Every answer replaces the caller's text as a whole, so the operator and password it came with
// never stay in it: a refused or failed login leaves exactly one "ResultMsgStr".
KV_EXPORT_C bool LoadLoginForm(quintptr, char** buffer)
{
    QString reply = loginFailure(loginExceptionText());
    const bool ok = guarded("[LoadLoginForm]", [&] {
        TPrivilegeMgr privileges;
        TLoginFlow flow(privileges, ReadLoginModes(loginNodeHidden()));
        QString answer;
        const bool loggedIn =
            flow.LoadLoginForm(TLoginRequest::FromParams(loginRequest(buffer)), answer);
        reply = answer;
        return loggedIn;
    });
    return loginReply(buffer, reply) && ok;
}

KV_EXPORT_C bool InitGlobalUserInfo(quintptr, char** buffer)
{
    return guarded("[InitGlobalUserInfo]", [&] {
        const QString params = loginRequest(buffer);
        const QString code = ReadParamValue(params, QStringLiteral("CZY_DM"));
        if (code.isEmpty())
            return false;
        TPrivilegeMgr privileges;
        return privileges.InitGlobalUserInfo(code,
                                             ReadParamValue(params, QStringLiteral("CZY_MAINID")));
    });
}

// A failure adds "ResultMsgStr" to the caller's text, also when the filter broke off.
KV_EXPORT_C bool FilterUserAuthrz(quintptr, char** buffer)
{
    const QString params = loginRequest(buffer);
    QString message = loginExceptionText();
    const bool ok = guarded("[FilterUserAuthrz]", [&] {
        const QStringList products = NormaliseProductList(
            ReadParamValue(params, QStringLiteral("authedProdcList")), GetFrameProductCode());
        TPrivilegeMgr privileges;
        if (products.isEmpty()) {
            QString ignored;
            privileges.ApplySubAppPrivileges(ignored);
            return true;
        }
        if (TPSession* session = CurrentPSession()) {
            if (auto* impl = dynamic_cast<TPSessionImpl*>(session))
                (void)impl->LoadCompanyPermits(
                    WriteParamValue(params, QStringLiteral("FilterUserAuth"), QStringLiteral("1")));
            else
                session->ReloadPermits();
        }
        // The filter applies the sub-application privileges itself before the role's permits;
        // applying them again afterwards would restore what the role switched off.
        QString why;
        const bool filtered = privileges.FilterUserAuthrz(
            KVRuntime::UserInfoValue("CZY_DM"), KVRuntime::UserInfoValue("CZY_LB"), why, products,
            KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID")));
        message = why;
        return filtered;
    });
    if (!ok)
        (void)loginReply(buffer, WriteParamValue(params, QStringLiteral("ResultMsgStr"), message));
    return ok;
}

KV_EXPORT_C bool GatherCustomJSNoUsedFuncodes(quintptr, char**)
{
    return guarded("GatherUnAdminNoUsedFuncodes err :",
                   [] { return GatherCustomJSNoUsedFuncodes(); });
}

KV_EXPORT_C void ShowLogoutForm(HWND appHandle, QWidget*, char**)
{
    (void)ModuleExports::guardedWindow("[ShowLogoutForm]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        TPrivilegeMgr privileges;
        TLoginFlow flow(privileges, ReadLoginModes(loginNodeHidden()));
        QString message;
        TOperatorInfo rec;
        return flow.DoLogin(QString(), QString(), message, rec, false, false);
    });
}
KV_FUNCTION_EXPORT(ShowLogoutForm);

KV_EXPORT_C bool IsHaveGuide()
{
    return guarded("[IsHaveGuide]", [] { return NeedNewCompanyGuide(); });
}

KV_EXPORT_C bool DoCheckPwdEx()
{
    return guarded("[DoCheckPwdEx]", [] { return CheckLoginPasswordStrength(); });
}
