// Binding of the modules library's operator exports, the built-in role codes and the abstract
// privilege session and permit tree that the login subsystem implements.
#pragma once

#include "core/CallBuffer.h"
#include "foundation/f_BaseDll.h"

#include <QString>
#include <QStringList>

#include <cstddef>

class TDataVO;
// The packed operator record of the modules library's C interface.
struct TOperatorInfoRecord;

class TPrivilegeInterfaceMgr : public TBaseDll
{
public:
    explicit TPrivilegeInterfaceMgr(const QString& fileName);
    ~TPrivilegeInterfaceMgr() override;

    // Fills at most capacity records and gives how many operators there are.
    bool (*GetOperatorList)(TOperatorInfoRecord* records, size_t capacity, size_t* count) = nullptr;
    // The add and edit dialogs on a record; true when the user confirmed.
    bool (*AddOperator)(TOperatorInfoRecord* record) = nullptr;
    bool (*EditOperator)(TOperatorInfoRecord* record) = nullptr;
    // The operator code in UTF-8.
    bool (*DelOperator)(const char* code) = nullptr;
    TBusinessExport InitGlobalUserInfoProc = nullptr;

    // Runs the bound InitGlobalUserInfo on params; params then hold the reply buffer's text.
    // False without touching params or error when the export is not bound.
    bool InitGlobalUserInfo(QString& params, QString& error);

protected:
    std::vector<Export> Exports() override;
};

// The library the privilege binding loads: <program folder>/Modules/KVModules.so, or the older
// privilege library in the same folder when the modules library is missing.
QString PrivilegeLibraryFile();

// The process-wide binding, created (and its library chosen) on the first call.
TPrivilegeInterfaceMgr* GetPrivilegeInterfaceMgr();
void FreePrivilegeInterfaceMgr();
bool PrivilegeInitGlobalUserInfo(QString& params, QString& error);

// Built-in role codes; comparisons are exact. Operators of role "0" skip the privilege checks.
inline const QString SystemRoleCode = QStringLiteral("SYSTEM");
inline const QString BusinessRoleCode = QStringLiteral("BUSINESS");
inline const QString AuditorRoleCode = QStringLiteral("AUDITOR");
inline const QString ZeroRoleCode = QStringLiteral("0");

bool IsZeroRoleCode(const QString& role);
bool IsSystemRole(const QString& role);
bool IsBusinessRole(const QString& role);
bool IsAuditorRole(const QString& role);
bool IsBuiltInRole(const QString& role, bool includeZero);
// The fixed display name of a built-in role ("0" included); empty for any other code. The
// built-in roles have no row of their own in the roles table.
QString BuiltInRoleName(const QString& role);

// A node of the permit tree (role, company, application, function).
class TAbstractPermit
{
public:
    virtual ~TAbstractPermit() = default;
    // Frees and drops all child permits.
    virtual void Clear() = 0;
    virtual QString GetCode() const = 0;
    virtual QString GetName() const = 0;
    virtual int GetCount() const = 0;
    // nullptr outside 0 .. GetCount() - 1.
    virtual TAbstractPermit* GetItem(int index) const = 0;
    // The child with that code marked checked or not; nullptr when there is none.
    virtual TAbstractPermit* MarkChild(const QString& code, bool checked) = 0;
};

// The privilege session of the logged-in operator, kept in the user bag under "TPSession".
class TPSession
{
public:
    virtual ~TPSession() = default;
    virtual bool GetSessionFlag() const = 0;
    virtual void SetSessionFlag(bool value) = 0;
    // "yyyy-mm-dd hh:nn", or "——" when the user bag holds no login time.
    virtual QString GetLastLoginTime() const = 0;
    virtual void UpdateLastLoginTime() = 0;
    virtual bool IsSessionFlagSet() const = 0;
    virtual TDataVO* GetUserInfoVO() const = 0;
    // The "QYID" of the company bag.
    virtual QString GetCurrentCompanyID() const = 0;
    virtual TDataVO* GetCompanyInfoVO() const = 0;
    // The operator's permitted applications of the current company.
    virtual bool GetCompanyAppCodes(const QString& companyText, QStringList& list) = 0;
    virtual bool GetPermittedCompanies(QStringList& list) = 0;
    // 1 when the list cannot be filled.
    virtual int GetPermittedCompanyCount() = 0;
    virtual TAbstractPermit* GetRolePermissions() const = 0;
    virtual void ReloadPermits() = 0;
    virtual bool AddCompanyPermit(const QString& companyId) = 0;
    virtual bool RemoveCompanyPermit(const QString& companyId) = 0;
};

// Whether the logged-in operator's permits grant the function in the current company: every
// function for role "0", else only one that the company's branch of the session's permit tree
// names. Judges functions no loaded function table describes (of a sub-application still to be
// installed); a described function is judged by its switched state.
bool PermitTreeGrantsFunction(const QString& funcCode);
