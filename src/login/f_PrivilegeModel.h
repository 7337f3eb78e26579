// Roles and their permits. A role owns company entries; under a company the applications it
// may use, under an application its functions. In the portal database the entries form a tree
// of KV_PRMSMAP rows by PARENT_DM, and KV_ROLEPRMS links a role to its company entries; in
// memory the same tree is TRolePermissions -> TCompPermit -> TAppPermit -> TAppFuncPermit.
#pragma once

#include "foundation/f_PrivilegeInterface.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class IAppFunctionRegistry;
struct TAppFunctions;

// ChangeState of a permit.
enum TPermitState : int { psStored = 0, psAdded = 1, psRemove = 2 };

// Fields every permit has.
class TPermitBase : public TAbstractPermit
{
public:
    int PRMS_DM = 0;
    int PARENT_DM = 0;
    int ChangeState = psStored;
    QString PRMS_TYPE;
    // For a company: all applications (no application entries stored under it).
    bool AllChildren = false;
    QString Code;
    QString Text2;
    QString Name;

    QString GetCode() const override { return Code; }
    QString GetName() const override { return Name; }
    // Drops the child of that code when it was added and never stored: unticked again before
    // a save, it must not be written. False when there is none such.
    virtual bool DropAdded(const QString&) { return false; }
};

// A permit that owns a list of child permits.
template <class Child> class TPermitParent : public TPermitBase
{
public:
    void Clear() override { m_children.clear(); }
    int GetCount() const override { return static_cast<int>(m_children.size()); }
    TAbstractPermit* GetItem(int index) const override { return Item(index); }
    Child* Item(int index) const
    {
        return index >= 0 && index < GetCount() ? m_children[std::size_t(index)].get() : nullptr;
    }
    // A new child in that state, appended.
    Child* Add(int state)
    {
        m_children.push_back(std::make_unique<Child>());
        m_children.back()->ChangeState = state;
        return m_children.back().get();
    }
    // The first child of that code.
    Child* Find(const QString& code) const
    {
        for (const auto& child : m_children) {
            if (child->Code == code)
                return child.get();
        }
        return nullptr;
    }
    bool DropAdded(const QString& code) override
    {
        for (auto it = m_children.begin(); it != m_children.end(); ++it) {
            if ((*it)->Code == code) {
                if ((*it)->ChangeState != psAdded)
                    return false;
                m_children.erase(it);
                return true;
            }
        }
        return false;
    }

protected:
    // A found child is marked kept or to be removed unless it is newly added; a missing one is
    // added when checked. A found newly added child is answered only when keepAddedAnswer.
    TAbstractPermit* markChild(const QString& code, bool checked, bool keepAddedAnswer)
    {
        if (Child* child = Find(code)) {
            if (child->ChangeState == psAdded)
                return keepAddedAnswer ? child : nullptr;
            child->ChangeState = checked ? psStored : psRemove;
            return child;
        }
        if (!checked)
            return nullptr;
        Child* child = Add(psAdded);
        child->Code = code;
        return child;
    }

private:
    std::vector<std::unique_ptr<Child>> m_children;
};

class TAppFuncPermit : public TPermitBase
{
public:
    TAppFuncPermit() { PRMS_TYPE = QStringLiteral("30"); }
    void Clear() override {}
    QString GetName() const override { return Text2; }
    int GetCount() const override { return 0; }
    TAbstractPermit* GetItem(int) const override { return nullptr; }
    TAbstractPermit* MarkChild(const QString&, bool) override { return nullptr; }
};

class TAppPermit : public TPermitParent<TAppFuncPermit>
{
public:
    TAppPermit() { PRMS_TYPE = QStringLiteral("20"); }
    TAbstractPermit* MarkChild(const QString& code, bool checked) override
    {
        return markChild(code, checked, false);
    }
    // The application's functions: all of them, or those whose PTYPE names the role.
    void LoadAllFuncs(const TAppFunctions& app, const QString& role, bool allFunctions);
    // Functions from texts "PRMS_DM|PARENT_DM|DYDM=DYMC".
    void LoadFuncsFromList(const QStringList& rows);
};

class TCompPermit : public TPermitParent<TAppPermit>
{
public:
    TCompPermit()
    {
        PRMS_TYPE = QStringLiteral("10");
        AllChildren = true;
    }
    TAbstractPermit* MarkChild(const QString& code, bool checked) override
    {
        return markChild(code, checked, false);
    }
};

class TRolePermissions : public TPermitParent<TCompPermit>
{
public:
    // The role code is the root's code and name.
    QString GetName() const override { return Code; }
    TAbstractPermit* MarkChild(const QString& code, bool checked) override
    {
        return markChild(code, checked, true);
    }
    // The first company of that QYID; nullptr for an empty text.
    TCompPermit* FindCompany(const QString& companyId) const;
    // Some company stays granted once the pending changes are saved.
    bool GrantsAnyCompany() const;
    // The tree's role is the logged-in operator's (user bag "CZY_LB").
    bool IsCurrentRole() const;
    // Of the first application or function of that code, depth first: 2 when it is to be
    // removed, else 1; 0 when there is none or the code is empty.
    int FindPermitState(const QString& code) const;
};

// One role of a role list.
struct TRoleEntry
{
    QString code;
    QString name;
    bool builtIn = false;
};
using TRoleList = QList<TRoleEntry>;

// A company the logged-in operator may see.
struct TCompanyBaseInfo
{
    QString qyid;
    QString nsrsbh;
    QString qymc;
};

// The companies of the logged-in operator's main id, by edition, from the account service.
[[nodiscard]] bool GetCompanyBaseInfoList(QList<TCompanyBaseInfo>& list);

// Roles and permit trees in the portal database. Every value reaches SQL as a bound parameter.
class TRolesMgr
{
public:
    explicit TRolesMgr(IAppFunctionRegistry& registry);
    TRolesMgr();

    // The built-in roles with their fixed names, then the custom roles in table order.
    [[nodiscard]] bool GetRoleList(TRoleList& list);
    [[nodiscard]] bool AddRole(const TRoleEntry& role);
    [[nodiscard]] bool UpdateRoleName(const TRoleEntry& role);
    // Deletes the role with its company entries and everything below them, in one transaction,
    // so that a later role of the same code starts without permits.
    [[nodiscard]] bool DeleteRole(const QString& code);
    bool RoleExists(const QString& code);
    bool RoleNameExists(const QString& name);
    bool RoleInUse(const QString& code);

    // Inserts an entry (a company entry is linked to the role too); its key, 0 on failure.
    [[nodiscard]] int AddPermitEntry(const QString& role, const QString& dydm,
                                     const QString& prmsType, int parent, const QString& kzdm,
                                     const QString& dymc);
    // Unlinks the company entry from the role and deletes it with its subtree.
    [[nodiscard]] bool DeleteRolePermit(const QString& role, int prmsDm);
    // Deletes the subtree below the entry; the entry stays.
    [[nodiscard]] bool DeletePermitChildren(int prmsDm);
    [[nodiscard]] bool GetChildPermitCodes(int prmsDm, QList<int>& list);

    // The role's tree: built-in roles see every company and application with the functions of
    // their role; custom roles what the database stores. params: "FilterUserAuth", "QYID".
    [[nodiscard]] bool LoadPermits(const QString& role, TRolePermissions& tree,
                                   const QString& params);
    [[nodiscard]] bool LoadAllPermits(const QString& role, TRolePermissions& tree,
                                      const QString& params, bool allFunctions);
    [[nodiscard]] bool LoadRolePermits(const QString& role, TRolePermissions& tree);
    // Writes the changes of the tree in one transaction; on failure nothing is kept and
    // message names the entry that failed.
    [[nodiscard]] bool SaveRolePermissions(TRolePermissions& tree, QString& message);
    QStringList GetAppCodeList() const;

private:
    bool savePermitLevel(const QString& role, TPermitBase& node, QString& message);
    bool readFuncRows(int appPrmsDm, QStringList& rows);

    IAppFunctionRegistry& m_registry;
};
