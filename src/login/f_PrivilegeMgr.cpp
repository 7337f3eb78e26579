/*
 * Logs an operator in, publishes his data, keeps the permit tree of his role and switches off the
 * application functions that his edition or permits do not cover. CheckLogin fills a
 * TOperatorInfo, and SetGlobalUserInfo copies it into the shared user object and creates or
 * reloads the session stored there. The session loads its tree for the role named in that same
 * object, so the role must be published first. FilterUserAuthrz then reads the tree through the
 * session and changes function states in the registry. The filters only switch functions off, so a
 * full run first restores the states as loaded.
 */
#include "f_PrivilegeMgr.h"

#include "company/f_CommonSettings.h"
#include "company/f_CommonUnit.h"
#include "company/f_KvAccountInterface.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AppFunctions.h"
#include "f_LoginModes.h"
#include "f_OnlineLogin.h"
#include "f_OnlineLoginProviders.h"
#include "f_PortalSql.h"
#include "f_SubAppFunctionRegistry.h"
#include "foundation/f_KVCore_Reflection.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "startup/f_CompanyMgrDll.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDateTime>

#include <exception>
#include <functional>

namespace {

// Key of the session object inside the user object; SetGlobalUserInfo stores under it and
// CurrentPSession reads it back.
const QString kSessionKey = QStringLiteral("TPSession");
const QString kNoOperator = QStringLiteral("获取操作员信息出错，可能该操作员不存在！");
const QString kFilterException = QStringLiteral("[70018501]过滤用户系统权限发生异常：");

TDataVO* userVO()
{
    return KVRuntime::GetUserInfoVO();
}

// Read anew from the user object at each call, so permits loaded after another operator is
// published follow the new role.
QString currentRole()
{
    return userVO()->getStringParameter(QStringLiteral("CZY_LB"));
}

void logError(const QString& text)
{
    KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("0"), text);
}

// A closed set: a byte that is no digit, no letter and not listed here, such as a space or a
// semicolon, makes CheckPwdStrength reject the whole password.
bool isSpecial(char c)
{
    static const QByteArray specials = QByteArrayLiteral("!@#$%^&*()?><,.|\\+_=-~\":/[]{}'");
    return specials.contains(c);
}

} // namespace

QString NoRightsMessage()
{
    return QStringLiteral("您的岗位没有本单位的任何功能，不能使用本系统。\r\n"
                          "请联系系统管理员在“权限分配”中为您的岗位勾选本单位和要使用的功能。");
}

// Besides the verdict, kinds tells why a password failed: -1 means too short, 4 means a byte
// outside the accepted characters, and otherwise it is the number of kinds found. So 4 is a
// refusal and not a higher grade than 3.
bool CheckPwdStrength(const QString& password, int minKinds, int& kinds, int minLength)
{
    // Byte by byte over the GBK text: a Chinese character is two bytes of no kind.
    const QByteArray bytes = Gbk::encode(password);
    kinds = 0;
    // The length counts GBK bytes, not characters: two Chinese characters and four digits make 8
    // bytes and pass a minimum of 8, but the first Chinese byte then ends the loop with kinds 4.
    if (bytes.size() < minLength) {
        kinds = -1;
        return false;
    }
    bool digit = false;
    bool letter = false;
    bool special = false;
    for (const char c : bytes) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            letter = true;
        else if (isSpecial(c))
            special = true;
        else {
            kinds = 4;
            return false;
        }
    }
    // With minKinds 2, "abc12345" has digits and letters, gives 2 and passes; "abcdefgh" gives 1
    // and fails.
    kinds = int(digit) + int(letter) + int(special);
    return kinds >= minKinds;
}

// ---- Session ----

TPSessionImpl::TPSessionImpl(IAppFunctionRegistry& registry) : m_registry(registry)
{
    (void)LoadPermits(QString());
}

// Shows a dash when no login time is recorded.
QString TPSessionImpl::GetLastLoginTime() const
{
    const double when = userVO()->getDateTimeParameter(QStringLiteral("ZHDLSJ"), 0.0);
    const QDateTime time = f_KVCore_Reflection::FromOleDate(when);
    // An OLE date counts days from 1899-12-30, so 0 is that day itself. The text comparison also
    // catches a value with only a time part: 0.5 is noon of 1899-12-30 and shows the dash too.
    if (when == 0.0 || time.toString(QStringLiteral("yyyyMMdd")) == u"18991230")
        return QStringLiteral("——");
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

void TPSessionImpl::UpdateLastLoginTime()
{
    (void)PortalSql::Execute(
        QStringLiteral("UPDATE KV_CZYKZXX SET ZHDLSJ=? WHERE CZY_DM=?"),
        {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
         userVO()->getStringParameter(QStringLiteral("CZY_DM"))});
}

TDataVO* TPSessionImpl::GetUserInfoVO() const
{
    return userVO();
}

QString TPSessionImpl::GetCurrentCompanyID() const
{
    return KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID"));
}

TDataVO* TPSessionImpl::GetCompanyInfoVO() const
{
    return KVRuntime::GetCompanyInfoVO();
}

// Lists the application codes permitted to the role in the current company. The list is cleared
// first, so every false return leaves it empty.
bool TPSessionImpl::GetCompanyAppCodes(const QString& companyText, QStringList& list)
{
    list.clear();
    const QString companyId = GetCurrentCompanyID();
    if (userVO()->getStringParameter(QStringLiteral("CZY_DM")).isEmpty() ||
        currentRole().isEmpty() || companyId.isEmpty() || companyText.isEmpty())
        return false;
    // The pointer leads into m_tree and is used only until this method returns; a reload changes
    // that tree.
    const TCompPermit* company = m_tree.FindCompany(companyId);
    if (!company)
        return false;
    for (int i = 0; i < company->GetCount(); ++i)
        list.append(company->Item(i)->Text2);
    return true;
}

bool TPSessionImpl::GetPermittedCompanies(QStringList& list)
{
    list.clear();
    for (int i = 0; i < m_tree.GetCount(); ++i)
        list.append(m_tree.Item(i)->Code);
    return true;
}

int TPSessionImpl::GetPermittedCompanyCount()
{
    QStringList list;
    return GetPermittedCompanies(list) ? int(list.size()) : 1;
}

// Hands out the session's own tree, not a copy, so a later ReloadPermits shows through the same
// pointer.
TAbstractPermit* TPSessionImpl::GetRolePermissions() const
{
    return &m_tree;
}

void TPSessionImpl::ReloadPermits()
{
    (void)LoadPermits(QString());
}

// On failure the error is logged and false returned; the constructor and ReloadPermits ignore that
// result, so they report nothing to their callers.
bool TPSessionImpl::LoadPermits(const QString& params)
{
    TRolesMgr roles(m_registry);
    // A tree of another role, left by the operator before a new login, is no base to add the
    // company's permits to: it is loaded whole for the operator now logged in.
    if (roles.LoadPermits(currentRole(), m_tree, m_tree.IsCurrentRole() ? params : QString()))
        return true;
    logError(QStringLiteral("[70018504]取用户权限范围出错。"));
    return false;
}

// Adds the company to the current role in storage, then loads the whole tree again so that m_tree
// matches. A company already in the tree gives false and writes nothing.
bool TPSessionImpl::AddCompanyPermit(const QString& companyId)
{
    if (m_tree.FindCompany(companyId))
        return false;
    TRolesMgr roles(m_registry);
    // A result of 0 means that no entry was added, so the reload is skipped.
    if (roles.AddPermitEntry(currentRole(), companyId, QStringLiteral("10"), 0, companyId,
                             companyId) == 0)
        return false;
    return LoadPermits(QString());
}

// False when the role has no permit for the company or the delete fails; in both cases the tree
// stays as it was.
bool TPSessionImpl::RemoveCompanyPermit(const QString& companyId)
{
    const TCompPermit* company = m_tree.FindCompany(companyId);
    if (!company)
        return false;
    const QString role = currentRole();
    // For a built-in role no stored permit is deleted; only the tree is loaded again. The company
    // pointer is last used here, before LoadPermits changes the tree it points into.
    if (!IsBuiltInRole(role, true)) {
        TRolesMgr roles(m_registry);
        if (!roles.DeleteRolePermit(role, company->PRMS_DM))
            return false;
    }
    return LoadPermits(QString());
}

// Gives null until SetGlobalUserInfo has run with a session, so callers must test the result.
TPSession* CurrentPSession()
{
    return static_cast<TPSession*>(userVO()->getObjectParameter(kSessionKey));
}

// An exception from the upgrade call is logged and not passed on, and the result then stays 0.
// Catching it here also lets the splash status be closed on that path.
int DoCallUpgradeControl()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin DoCallUpgradeControl "));
    ShowSplashStatus(QStringLiteral("正在检测升级，请稍候。"));
    int result = 0;
    try {
        QString params = QStringLiteral("NeedDownLoadErrHint=0");
        result = CompanyDllUpgradeApp(params);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("DoCallUpgradeControl err :") +
                                 QString::fromLocal8Bit(e.what()));
    }
    CloseSplashStatus();
    KVRuntime::WriteDebugLog(QStringLiteral("end DoCallUpgradeControl"));
    return result;
}

// ---- Login ----

TPrivilegeMgr::TPrivilegeMgr(IAppFunctionRegistry& registry) : m_registry(registry) {}

TPrivilegeMgr::TPrivilegeMgr() : TPrivilegeMgr(AppFunctionRegistry()) {}

// Checks the digest in rec.PWD against the account service and then fills the rest of rec. The
// state explains a refusal to CheckLogin, which turns it into the message.
bool TPrivilegeMgr::VerifyOperatorPwd(TOperatorInfo& rec, unsigned char& state)
{
    // Set before anything can fail, so it also holds when the password is right but the operator's
    // data cannot be loaded.
    state = lsFailed;
    QString answer;
    const int result = GetKVAccountImp()->CheckUser(rec.CZY_DM, rec.PWD, answer);
    if (result != 0) {
        state = result == 15   ? lsNoUsableAccount
                : result == 38 ? lsLocked
                : result == 39 ? lsWrongPassword
                               : lsFailed;
        return false;
    }
    if (!LoadOperatorInfo(m_operators, rec.CZY_DM, rec)) {
        KVRuntime::InfoMsgBox(QStringLiteral("获取操作员信息出错！"));
        return false;
    }
    return true;
}

// Finds out who logs in and fills rec, but does not publish him: that is left to
// SetGlobalUserInfo. On false, message holds the reason.
bool TPrivilegeMgr::CheckLogin(const QString& operatorCode, const QString& password,
                               QString& message, TOperatorInfo& rec, bool ignoreLogin)
{
    rec.CZY_DM = operatorCode.left(40);
    if (ignoreLogin) {
        // Only the operator another process of this user handed over is let in without a
        // password; nothing falls back to a default or the first system account.
        const QString code = rec.CZY_DM.isEmpty() ? GetPrevOperatorID() : rec.CZY_DM;
        if (code.isEmpty() || !KVRuntime::HandOver::ClaimIgnoreLogin(code)) {
            message = QStringLiteral("自动登录未通过验证，请输入操作员和密码登录。");
            return false;
        }
        rec.CZY_DM = code;
        if (LoadOperatorInfo(m_operators, code, rec))
            return true;
        // In server-login mode the login services vouch for the user; the installation's
        // first system account then works for him.
        if (IsServerLoginMode() && CheckServerLogin() && loadFirstSystemAccount(rec))
            return true;
        message = kNoOperator;
        KVRuntime::InfoMsgBox(message);
        return false;
    }
    rec.PWD = GetMD5Str(password).left(60);
    unsigned char state = lsFailed;
    if (VerifyOperatorPwd(rec, state)) {
        // The check of the strength happens here; the password itself is never published.
        int kinds = 0;
        // A weak password does not stop the login. It needs at least 8 bytes and two kinds to be
        // marked "1", otherwise "0" is published for later use.
        const bool strong = CheckPwdStrength(password, 2, kinds, 8);
        userVO()->setStringParameter(QStringLiteral("ORG_Pwd"), QString());
        userVO()->setStringParameter(QStringLiteral("ORG_PwdStrong"),
                                     strong ? QStringLiteral("1") : QStringLiteral("0"));
        userVO()->setStringParameter(QStringLiteral("Need_chkPwd"), QStringLiteral("1"));
        return true;
    }
    GetLoginErrorText(state, message);
    return false;
}

// True only when the provider accepts the login and offers at least one company; the company list
// is published only then. Each refusal by the provider is shown to the user and followed by the
// upgrade check.
bool TPrivilegeMgr::CheckServerLogin()
{
    const IOnlineLoginPtr provider = GetOnlineLogin();
    if (!provider) {
        KVRuntime::InfoMsgBox(NoOnlineLoginText());
        return false;
    }
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    ShowSplashStatus(QStringLiteral("正在进行服务端登录校验，请稍候。"));
    const int result = provider->Login(frame->getStringParameter(QStringLiteral("VOVI_User")),
                                       frame->getStringParameter(QStringLiteral("VOVI_password")));
    // Closed before the result is looked at, so the status is gone before any message box below
    // opens.
    CloseSplashStatus();
    if (result != 0) {
        QString error = provider->GetLastErrMsg();
        // Logged before the default text is filled in, so the log shows what the provider itself
        // reported, even when that is empty.
        KVRuntime::WriteLog(
            QStringLiteral("OnlineLogin.Login Errcode:%1;LastErr:%2").arg(result).arg(error));
        if (error.isEmpty())
            error = QStringLiteral("服务端登录校验失败。");
        KVRuntime::InfoMsgBox(error);
        (void)DoCallUpgradeControl();
        return false;
    }
    if (provider->GetCompanyCount() == 0) {
        KVRuntime::InfoMsgBox(QStringLiteral("获取服务端企业列表为空，无法登录！"));
        (void)DoCallUpgradeControl();
        return false;
    }
    PublishOnlineCompanyList(*provider);
    return true;
}

bool TPrivilegeMgr::loadFirstSystemAccount(TOperatorInfo& rec)
{
    QList<TOperatorBaseInfo> accounts;
    // An empty list counts as failure, which also guards the call of first() below.
    if (!m_operators.LoadAccountList(accounts, true) || accounts.isEmpty())
        return false;
    rec.CZY_DM = accounts.first().CZY_DM;
    return LoadOperatorInfo(m_operators, rec.CZY_DM, rec);
}

// Copies the operator into the shared user object. With withSession it also brings the permit tree
// into line with him; without it an existing session keeps the tree it had.
bool TPrivilegeMgr::SetGlobalUserInfo(const TOperatorInfo& rec, bool withSession)
{
    try {
        TDataVO* vo = userVO();
        const auto put = [vo](const char* key, const QString& value) {
            vo->setStringParameter(QLatin1String(key), value);
        };
        put("CZY_DM", rec.CZY_DM);
        put("CZY_MC", rec.CZY_MC);
        // The digest goes to the runtime and not into the user object with the other fields.
        KVRuntime::SetLoginPasswordDigest(rec.PWD);
        // Must come before the session part below: loading the permits reads the role back from
        // CZY_LB, and an older value there would load the tree of the previous role.
        put("CZY_LB", rec.JS_DM);
        put("JSM_MC", rec.JS_MC);
        put("SSBM", rec.SSBM);
        put("DESCRIPTION", rec.Describe);
        put("DHHM", rec.DHHM);
        put("EMAIL", rec.EMAIL);
        put("ZZ", rec.ZZ);
        put("YXBZ", rec.Status ? QStringLiteral("-1") : QStringLiteral("0"));
        put("SFXZSJ", rec.SFXZSJ);
        vo->setDateTimeParameter(QStringLiteral("ZHDLSJ"), rec.ZHDLSJ);
        put("MAINID", rec.MainID);
        put("USERID", rec.USERID);
        put("POSTID", rec.POSTID);
        put("ORGID", rec.ORGID);
        put("XM", rec.XM.trimmed());
        put("XZQHDM", rec.XZQHDM);
        put("SFZHM", rec.SFZHM);
        put("CW", rec.CW);
        put("SEX", rec.SEX);
        put("BIRTHDAY", rec.BIRTHDAY);
        put("QQ", rec.QQ);
        if (withSession) {
            // A second login in the same process keeps the session object and only reloads it, so
            // pointers to the session stay usable. A new one is stored as TPSession*, the type
            // CurrentPSession casts back to.
            if (TPSession* session = CurrentPSession())
                session->ReloadPermits();
            else
                vo->setObjectParameter(kSessionKey,
                                       static_cast<TPSession*>(new TPSessionImpl(m_registry)));
        }
        return true;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[TPrivilegeMgr.SetGlobalUserInfo]") +
                                 QString::fromUtf8(e.what()));
        return false;
    }
}

bool TPrivilegeMgr::InitGlobalUserInfo(const QString& operatorCode, const QString& mainID)
{
    TOperatorInfo rec;
    // The order matters: when the operator cannot be loaded, the data already published is left
    // untouched.
    return LoadOperatorInfo(m_operators, operatorCode, rec, mainID) && SetGlobalUserInfo(rec, true);
}

bool TPrivilegeMgr::ChangeOperatorPassword(const QString& account, const QString& newAccount,
                                           QString& message, const QString& newPasswordDigest,
                                           const QString& oldPasswordDigest)
{
    return m_operators.ChangePassword(account, newAccount, message, newPasswordDigest,
                                      oldPasswordDigest);
}

// ---- Filters ----

void TPrivilegeMgr::DisableSubAppFuncs(const QString& productCode)
{
    switchOff(productCode, [](const TFuncState&) { return true; });
}

// Switches off the enabled functions that the permit does not list. Functions already off, for
// instance by the edition filter, are passed over and never come back through a permit.
bool TPrivilegeMgr::ApplyAppFuncPermits(const QString& productCode, const TAppPermit& appPermit)
{
    return switchOff(productCode, [&appPermit](const TFuncState& function) {
        return function.enable && !appPermit.Find(function.code);
    });
}

bool TPrivilegeMgr::FilterFuncsByAppVerType(const QString& appCode)
{
    // Commas around both sides make the search match whole codes only: edition "A" becomes ",A,",
    // which is found in ",A,B," but not in ",AB,C,". A function without edition codes belongs to
    // every edition and stays.
    const QString edition = u',' + KVRuntime::gsAppVerTypeCode() + u',';
    return switchOff(appCode, [&edition](const TFuncState& function) {
        return !function.appVerType.isEmpty() &&
               !(u',' + function.appVerType + u',').contains(edition);
    });
}

// The loop shared by the filters: asks shouldGo about each function and switches off those it
// names. False means that the registry does not know the application, and nothing was changed.
bool TPrivilegeMgr::switchOff(const QString& appCode,
                              const std::function<bool(const TFuncState&)>& shouldGo)
{
    TAppFunctions app;
    if (!m_registry.App(appCode, app))
        return false;
    for (int i = 0; i < app.functions.size(); ++i) {
        // The position in the list read from the registry is also the index handed back to it, so
        // the list must not be reordered or shortened before this loop.
        if (shouldGo(app.functions[i]))
            m_registry.SetFunctionState(appCode, i, false, false);
    }
    return true;
}

void TPrivilegeMgr::applyEditionFilter()
{
    QStringList codes = m_registry.EnabledAppCodes();
    // The frame is added by its own code so that its functions pass the edition filter as well.
    codes.append(m_registry.FrameAppCode());
    for (const QString& code : codes)
        (void)FilterFuncsByAppVerType(code);
}

// Applies the edition alone, without the role's permits: any restriction set by an earlier
// FilterUserAuthrz is undone by the restore. The message is written only when an exception occurs.
void TPrivilegeMgr::ApplySubAppPrivileges(QString& message)
{
    try {
        m_registry.RestoreLoadedStates();
        applyEditionFilter();
    } catch (const std::exception& e) {
        message = kFilterException + QString::fromUtf8(e.what());
        logError(message);
    }
}

// Shuts the given products completely. An empty list does not mean none here: it is replaced by
// the product codes of all applications the registry can supply.
void TPrivilegeMgr::denyProducts(const QStringList& productList)
{
    QStringList products = productList;
    if (products.isEmpty()) {
        for (const QString& code : m_registry.AppCodes()) {
            TAppFunctions app;
            if (m_registry.App(code, app))
                products.append(app.productCode);
        }
    }
    for (const QString& product : products) {
        DisableSubAppFuncs(product);
        m_registry.SetSubAppPerms(product, true, false);
    }
}

// Narrows the functions in three steps: the edition for everyone, then the company, then each
// product. False means that the operator may not go on, and message says why.
bool TPrivilegeMgr::FilterUserAuthrz(const QString& operatorCode, const QString& role,
                                     QString& message, const QStringList& productList,
                                     const QString& companyId)
{
    Q_UNUSED(operatorCode);
    try {
        // Every run starts from the functions as loaded, so that an earlier, less privileged
        // login of this process leaves nothing switched off.
        m_registry.RestoreLoadedStates();
        applyEditionFilter();
        // Role zero is bound by the edition only, so it returns before a session or a company
        // permit is needed.
        if (IsZeroRoleCode(role))
            return true;
        auto* session = CurrentPSession();
        if (!session) {
            message = QStringLiteral("[70018511]过滤用户系统权限发生错误。");
            return false;
        }
        // The cast relies on GetRolePermissions returning the session's TRolePermissions member; a
        // session that returns another kind of tree would break it.
        auto* tree = static_cast<TRolePermissions*>(session->GetRolePermissions());
        const TCompPermit* company = tree->FindCompany(companyId);
        if (!company) {
            // No permit for this company: none of its functions may be used. The operator reads
            // why and whom to ask; the log keeps the code.
            logError(QStringLiteral("[70018517]用户没有使用该软件的权限。"));
            message = NoRightsMessage();
            denyProducts(productList);
            return false;
        }
        const bool builtIn = IsSystemRole(role) || IsBusinessRole(role) || IsAuditorRole(role);
        // AllChildren opens the whole company for a custom role, so no product is looked at. For a
        // built-in role the flag is not enough, and its products are still checked one by one.
        if ((!builtIn && company->AllChildren) || productList.isEmpty())
            return true;
        for (const QString& product : productList) {
            const TAppPermit* permit = nullptr;
            for (int i = 0; i < company->GetCount() && !permit; ++i) {
                // Text2 holds the application code, the same field that GetCompanyAppCodes lists.
                // The loop condition stops at the first match.
                if (company->Item(i)->Text2 == product)
                    permit = company->Item(i);
            }
            if (permit) {
                (void)ApplyAppFuncPermits(product, *permit);
            } else {
                // A product without a permit entry is closed whole. With products P and Q and an
                // entry for P only, P keeps its listed functions and Q loses all of them.
                DisableSubAppFuncs(product);
                m_registry.SetSubAppPerms(product, true, false);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // An exception counts as a refusal, though functions may by then be only partly filtered;
        // the next run starts again from the loaded states.
        message = kFilterException + QString::fromUtf8(e.what());
        logError(message);
        return false;
    }
}
