/*
 * Decides whether the logged-in operator may add, change or delete an operator, and enforces that
 * in front of the store. The Refuse functions hold the rules and return a reason or an empty text;
 * the May functions ask them in advance for the list, and TGuardedOperatorMgr asks them again at
 * the moment of writing. For updates and deletions it first loads the stored record, so the
 * decision rests on the role in the store.
 */
#include "f_OperatorAuthority.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVSession.h"

namespace {

bool isAdministratorRole(const QString& role)
{
    return IsZeroRoleCode(role) || IsSystemRole(role);
}

// Keeps the other parameters of message handling to SetFuncParamsValue and returns false, so a
// caller can refuse in one return statement.
bool refused(QString& message, const QString& reason)
{
    message = SetFuncParamsValue(message, QStringLiteral("ResultMsgStr"), reason);
    return false;
}

const QString kNotAdministrator = QStringLiteral("只有系统管理员可以管理其他用户。");
const QString kOwnRole = QStringLiteral("不能修改自己的角色。");
const QString kAdministratorTarget = QStringLiteral("只有超级管理员可以管理系统管理员。");

} // namespace

// Needs a user object in the session, as the pointer is used directly.
TOperatorCaller TOperatorCaller::Current()
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    return {user->getStringParameter(QStringLiteral("CZY_DM")),
            user->getStringParameter(QStringLiteral("CZY_LB"))};
}

bool TOperatorCaller::IsAdministrator() const
{
    return isAdministratorRole(role);
}

// Codes match regardless of case: "Admin" is "admin". An empty caller code matches nobody;
// otherwise it would equal an empty operator code.
bool TOperatorCaller::IsSelf(const QString& operatorCode) const
{
    return !code.isEmpty() && code.compare(operatorCode, Qt::CaseInsensitive) == 0;
}

QString RefuseAdd(const TOperatorCaller& caller, const QString& newRole)
{
    if (!caller.IsAdministrator())
        return kNotAdministrator;
    if (isAdministratorRole(newRole) && !IsZeroRoleCode(caller.role))
        return kAdministratorTarget;
    return {};
}

QString RefuseUpdate(const TOperatorCaller& caller, const TOperatorInfo& stored,
                     const QString& newRole)
{
    // Comes before the administrator check so that an ordinary operator can still edit his own
    // record, provided the role stays the same.
    if (caller.IsSelf(stored.CZY_DM))
        return newRole == stored.JS_DM ? QString() : kOwnRole;
    if (!caller.IsAdministrator())
        return kNotAdministrator;
    // Both the present and the future role count: a "SYSTEM" caller can neither edit another
    // "SYSTEM" operator nor raise an ordinary one to that role.
    if ((isAdministratorRole(stored.JS_DM) || isAdministratorRole(newRole)) &&
        !IsZeroRoleCode(caller.role))
        return kAdministratorTarget;
    return {};
}

QString RefuseDelete(const TOperatorCaller& caller, const TOperatorInfo& stored)
{
    if (caller.IsSelf(stored.CZY_DM))
        return QStringLiteral("不能删除当前登录用户。");
    if (!caller.IsAdministrator())
        return kNotAdministrator;
    // Holds for every caller, even one with role "0", so it stands before the rule that exempts
    // him.
    if (IsZeroRoleCode(stored.JS_DM))
        return QStringLiteral("不能删除超级管理员。");
    if (IsSystemRole(stored.JS_DM) && !IsZeroRoleCode(caller.role))
        return kAdministratorTarget;
    return {};
}

// Passes the same role as stored and as new, so the answer is about an edit that leaves the role
// alone. A change of role is judged when it is saved.
bool MayEditOperator(const TOperatorCaller& caller, const QString& operatorCode,
                     const QString& operatorRole)
{
    TOperatorInfo stored;
    stored.CZY_DM = operatorCode;
    stored.JS_DM = operatorRole;
    return RefuseUpdate(caller, stored, operatorRole).isEmpty();
}

bool MayDeleteOperator(const TOperatorCaller& caller, const QString& operatorCode,
                       const QString& operatorRole)
{
    TOperatorInfo stored;
    stored.CZY_DM = operatorCode;
    stored.JS_DM = operatorRole;
    return RefuseDelete(caller, stored).isEmpty();
}

// Keeps a reference, so store must outlive this object. The caller is fixed here; a later change
// of the session user has no effect.
TGuardedOperatorMgr::TGuardedOperatorMgr(TOperatorMgr& store, TOperatorCaller caller)
    : m_store(store), m_caller(std::move(caller))
{
}

bool TGuardedOperatorMgr::AddOperator(TOperatorInfo& rec, QString& message)
{
    const QString reason = RefuseAdd(m_caller, rec.JS_DM);
    return reason.isEmpty() ? m_store.AddOperator(rec, message) : refused(message, reason);
}

bool TGuardedOperatorMgr::UpdateOperator(TOperatorInfo& rec, const QString& oldPasswordDigest,
                                         QString& message, bool changePassword)
{
    // The stored role counts, not the one the caller's record claims.
    TOperatorInfo stored;
    if (!LoadOperatorInfo(m_store, rec.CZY_DM, stored))
        return refused(message, QStringLiteral("找不到操作员[%1]。").arg(rec.CZY_DM));
    const QString reason = RefuseUpdate(m_caller, stored, rec.JS_DM);
    return reason.isEmpty()
               ? m_store.UpdateOperator(rec, oldPasswordDigest, message, changePassword)
               : refused(message, reason);
}

bool TGuardedOperatorMgr::DeleteOperator(const QString& code, const QString& userID,
                                         QString& message)
{
    TOperatorInfo stored;
    if (!LoadOperatorInfo(m_store, code, stored))
        return refused(message, QStringLiteral("找不到操作员[%1]。").arg(code));
    const QString reason = RefuseDelete(m_caller, stored);
    return reason.isEmpty() ? m_store.DeleteOperator(code, userID, message)
                            : refused(message, reason);
}
