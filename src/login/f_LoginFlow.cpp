#include "f_LoginFlow.h"

#include "company/f_CommonSettings.h"
#include "company/f_CommonUnit.h"
#include "core/f_GlobalDefine.h"
#include "f_AccountInput.h"
#include "f_FirstAdministrator.h"
#include "f_LoginWindowSeam.h"
#include "f_PrivilegeMgr.h"
#include "f_RegisteredUnit.h"
#include "runtime/KVLog.h"

#include <exception>

namespace {

bool flagOf(const QString& params, const char* name)
{
    return ReadParamValue(params, QLatin1String(name)) == u"1";
}

void logStep(int step)
{
    KVRuntime::WriteDebugLog(QStringLiteral("LoadLoginForm  ..%1").arg(step));
}

// The start-up process list may hide the window only where the portal handed over the
// operator; without such a hand-over there is nobody to log in.
const QString kHiddenWindowText =
    QStringLiteral("[70018502]系统流程配置隐藏了登录窗口（KVLogin），但没有经过验证的操作员"
                   "移交，无法登录。请检查系统流程配置。");
const QString kNoWindowText = QStringLiteral("[70018503]登录窗口不可用，无法登录。");

} // namespace

TLoginRequest TLoginRequest::FromParams(const QString& params)
{
    TLoginRequest request;
    request.operatorCode = ReadParamValue(params, QStringLiteral("pamCZY_DM"));
    request.password = ReadParamValue(params, QStringLiteral("pamPWD"));
    request.pwdCrypted = flagOf(params, "pamPwdCrypted");
    request.ignoreLogin = flagOf(params, "pamIgnorelogin");
    request.canAutoLogin = flagOf(params, "CanAutoLogin");
    return request;
}

QStringList NormaliseProductList(const QString& text, const QString& frameProductCode)
{
    QStringList products;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString code = line.trimmed();
        if (!code.isEmpty() && !products.contains(code))
            products << code;
    }
    if (!products.isEmpty() && !frameProductCode.isEmpty() && !products.contains(frameProductCode))
        products << frameProductCode;
    return products;
}

TLoginFlow::TLoginFlow(TPrivilegeMgr& privileges, const TLoginModes& modes)
    : m_privileges(privileges), m_modes(modes)
{
}

TLoginFlow::~TLoginFlow() = default;

bool TLoginFlow::LoadLoginForm(const TLoginRequest& request, QString& reply)
{
    logStep(0);
    QString operatorCode = request.operatorCode;
    QString password = request.password;
    if (request.pwdCrypted) {
        KVRuntime::WriteLog(QStringLiteral("[LoadLoginForm] a password digest is no password"));
        password.clear();
    }
    // A program of the suite that started this portal handed the account over on its input.
    if (operatorCode.isEmpty()) {
        if (const std::optional<TInputAccount> given = ReadAccountFromInput()) {
            operatorCode = given->operatorCode;
            password = given->password;
        }
    }
    bool rememberedAuto = false;
    if (operatorCode.isEmpty() && request.canAutoLogin) {
        const TRememberedLogin remembered = GetRememberLoginInfo();
        rememberedAuto = remembered.remember && remembered.autoLogin;
        if (rememberedAuto) {
            operatorCode = remembered.code;
            password = remembered.password;
        }
    }
    // Made before the accounts are read: the window is built while the account store may still
    // be opening on its own thread.
    if (showsWindow(operatorCode))
        m_window = makeWindow();
    // A fresh installation has no account to log in with yet. Should adding one fail, the login
    // goes on and the log tells why. The window looks operators up in the accounts read here.
    QList<TOperatorBaseInfo> accounts;
    if (QString error; !EnsureFirstAdministrator(error, m_window ? &accounts : nullptr))
        KVRuntime::WriteLog(QStringLiteral("[LoadLoginForm] ") + error);
    else if (m_window && !accounts.isEmpty())
        m_window->SetAccounts(accounts);
    logStep(1);

    QString message;
    TOperatorInfo rec;
    bool ok = DoLogin(operatorCode, password, message, rec, false, request.ignoreLogin);
    logStep(2);
    // A rejected given or remembered login falls back to the window.
    if (!ok && (!operatorCode.isEmpty() || rememberedAuto) &&
        (!m_modes.multiLogin || m_modes.serverLogin)) {
        const QString refused = message;
        message.clear();
        rec = TOperatorInfo();
        ok = DoLogin(QString(), QString(), message, rec, request.canAutoLogin, request.ignoreLogin);
        // Where no window can be shown (a host without one), the refusal is the answer.
        if (!ok && message == kNoWindowText)
            message = refused;
        logStep(3);
    }

    reply.clear();
    if (ok) {
        reply = WriteParamValue(reply, QStringLiteral("CZY_DM"), rec.CZY_DM);
        reply = WriteParamValue(reply, QStringLiteral("CZY_LB"), rec.JS_DM);
    } else {
        reply = WriteParamValue(reply, QStringLiteral("ResultMsgStr"), message);
    }
    logStep(4);
    return ok;
}

bool TLoginFlow::DoLogin(const QString& operatorCode, const QString& password, QString& message,
                         TOperatorInfo& rec, bool allowAutoLogin, bool ignoreLogin)
{
    bool ok = false;
    if (asksWindow(operatorCode)) {
        ok = m_modes.loginNodeHidden ? loginWithoutWindow(operatorCode, message, rec)
                                     : ShowLoginForm(rec, allowAutoLogin, message);
    } else {
        ok = m_privileges.CheckLogin(operatorCode, password, message, rec, ignoreLogin);
    }
    if (ok && !m_privileges.SetGlobalUserInfo(rec, false)) {
        ok = false;
        GetLoginErrorText(2, message);
    }
    return ok;
}

bool TLoginFlow::loginWithoutWindow(const QString& operatorCode, QString& message,
                                    TOperatorInfo& rec)
{
    if (m_privileges.CheckLogin(operatorCode, QString(), message, rec, true))
        return true;
    message = kHiddenWindowText;
    KVRuntime::WriteLog(message);
    return false;
}

bool TLoginFlow::asksWindow(const QString& operatorCode) const
{
    return operatorCode.isEmpty() || m_modes.multiLogin || m_modes.serverLogin;
}

bool TLoginFlow::showsWindow(const QString& operatorCode) const
{
    return asksWindow(operatorCode) && !m_modes.loginNodeHidden;
}

std::unique_ptr<ILoginWindow> TLoginFlow::makeWindow()
{
    try {
        return NewLoginWindow();
    } catch (const std::exception& e) {
        // Made again when it is to show, which then reports the failure.
        KVRuntime::WriteDebugLog(QStringLiteral("[OpenLoginform]") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

bool TLoginFlow::ShowLoginForm(TOperatorInfo& rec, bool allowAutoLogin, QString& message)
{
    try {
        std::unique_ptr<ILoginWindow> window = m_window ? std::move(m_window) : NewLoginWindow();
        if (!window) {
            message = kNoWindowText;
            return false;
        }
        window->SetAutoLoginAllowed(allowAutoLogin);
        TOperatorInfo logged;
        if (!window->ExecLogin(logged))
            return false;
        rec = logged;
        return true;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[OpenLoginform]") + QString::fromUtf8(e.what()));
        return false;
    }
}
