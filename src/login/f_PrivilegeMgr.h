// The login decision, the operator in the user bag, the privilege session and the filters that
// switch off the functions the logged-in operator may not use.
#pragma once

#include "f_OperatorMgr.h"
#include "f_PrivilegeModel.h"

#include <QString>
#include <QStringList>
#include <functional>

class IAppFunctionRegistry;
struct TFuncState;
class TDataVO;

// Password strength: at least minLength characters of digits, Latin letters and the 30 special
// characters, with at least minKinds of those three kinds. kinds: -1 too short, 4 for a
// character of no kind, else the number of kinds found.
[[nodiscard]] bool CheckPwdStrength(const QString& password, int minKinds, int& kinds,
                                    int minLength);

// The session of the logged-in operator: the permit tree of the role in user bag "CZY_LB".
class TPSessionImpl : public TPSession
{
public:
    explicit TPSessionImpl(IAppFunctionRegistry& registry);

    bool GetSessionFlag() const override { return m_flag; }
    void SetSessionFlag(bool value) override { m_flag = value; }
    QString GetLastLoginTime() const override;
    void UpdateLastLoginTime() override;
    bool IsSessionFlagSet() const override { return m_flag; }
    TDataVO* GetUserInfoVO() const override;
    QString GetCurrentCompanyID() const override;
    TDataVO* GetCompanyInfoVO() const override;
    bool GetCompanyAppCodes(const QString& companyText, QStringList& list) override;
    bool GetPermittedCompanies(QStringList& list) override;
    int GetPermittedCompanyCount() override;
    TAbstractPermit* GetRolePermissions() const override;
    void ReloadPermits() override;
    bool AddCompanyPermit(const QString& companyId) override;
    bool RemoveCompanyPermit(const QString& companyId) override;

    // Rebuilds the tree; params may hold "FilterUserAuth" = "1" and "QYID" to refresh one company.
    bool LoadPermits(const QString& params);
    bool LoadCompanyPermits(const QString& params) { return LoadPermits(params); }
    TRolePermissions& Tree() { return m_tree; }

private:
    IAppFunctionRegistry& m_registry;
    // Mutable so that the const tree accessor of the interface can hand it out.
    mutable TRolePermissions m_tree;
    bool m_flag = false;
};

// Result states of a password check.
enum TLoginState : unsigned char {
    lsNoUsableAccount = 0, // account-service code 15: no such account, or one switched off
    lsWrongPassword = 1,   // code 39
    lsFailed = 2,          // any other failure
    lsLocked = 3,          // code 38
};

class TPrivilegeMgr
{
public:
    explicit TPrivilegeMgr(IAppFunctionRegistry& registry);
    TPrivilegeMgr();

    // The login decision on a typed password (a stored digest given as password is hashed
    // again and fails); its strength is judged here and only the outcome is published.
    // ignoreLogin is honoured only for the operator of a hand-over this process accepted.
    [[nodiscard]] bool CheckLogin(const QString& operatorCode, const QString& password,
                                  QString& message, TOperatorInfo& rec, bool ignoreLogin);
    [[nodiscard]] bool VerifyOperatorPwd(TOperatorInfo& rec, unsigned char& state);
    [[nodiscard]] bool SetGlobalUserInfo(const TOperatorInfo& rec, bool withSession);
    [[nodiscard]] bool InitGlobalUserInfo(const QString& operatorCode, const QString& mainID);
    [[nodiscard]] bool ChangeOperatorPassword(const QString& account, const QString& newAccount,
                                              QString& message, const QString& newPasswordDigest,
                                              const QString& oldPasswordDigest);

    // The role filter for the current company: switches off the functions of productList
    // (14-digit product codes) that the role's permits of companyId do not grant.
    [[nodiscard]] bool FilterUserAuthrz(const QString& operatorCode, const QString& role,
                                        QString& message, const QStringList& productList,
                                        const QString& companyId);
    // The edition filter over the enabled sub-applications and the frame.
    void ApplySubAppPrivileges(QString& message);
    void DisableSubAppFuncs(const QString& productCode);
    [[nodiscard]] bool ApplyAppFuncPermits(const QString& productCode, const TAppPermit& appPermit);
    [[nodiscard]] bool FilterFuncsByAppVerType(const QString& appCode);

    TOperatorMgr& Operators() { return m_operators; }

    // The server-login check of an ignore-login start: the login services check the user the
    // portal was started for ("VOVI_User", "VOVI_password" of the main-frame bag) and their
    // company list is kept for the company selection; failures are shown to the user.
    [[nodiscard]] bool CheckServerLogin();

private:
    [[nodiscard]] bool loadFirstSystemAccount(TOperatorInfo& rec);
    // Switches off the functions of the application that shouldGo picks; false when the
    // application is unknown.
    bool switchOff(const QString& appCode, const std::function<bool(const TFuncState&)>& shouldGo);
    void applyEditionFilter();
    void denyProducts(const QStringList& productList);

    IAppFunctionRegistry& m_registry;
    TOperatorMgr m_operators;
};

// What an operator whose post has no permit for the company reads when the login is refused.
QString NoRightsMessage();

// The session in the user bag; nullptr before InitGlobalUserInfo.
TPSession* CurrentPSession();

// The online upgrade after a failed server login, with its own splash: the answer of the
// modules library's upgrade export (0 after a failure that threw).
int DoCallUpgradeControl();
