/*
 * Binds the operator functions of a privilege library and answers questions about roles and
 * permits. The binding is one shared object, created on demand, through which the global user
 * information is initialised with a text buffer that carries parameters in and the reply out. The
 * permit check does not use that library: it reads role and session from the user bag and searches
 * the current company's branch of the permit tree.
 */
#include "foundation/f_PrivilegeInterface.h"

#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "runtime/KVSession.h"

#include <exception>
#include <memory>

namespace {

const QString UserInfoModuleName = QStringLiteral("用户信息设置");

std::unique_ptr<TPrivilegeInterfaceMgr> g_privilegeMgr;

} // namespace

TPrivilegeInterfaceMgr::TPrivilegeInterfaceMgr(const QString& fileName) : TBaseDll(fileName)
{
    // By now the function pointers have their nullptr defaults and virtual calls reach this
    // class's Exports(); inside the base constructor neither would hold.
    LoadDll();
}

TPrivilegeInterfaceMgr::~TPrivilegeInterfaceMgr() = default;

std::vector<TBaseDll::Export> TPrivilegeInterfaceMgr::Exports()
{
    return {{"GetOperatorList", GetOperatorList},
            {"AddOperator", AddOperator},
            {"EditOperator", EditOperator},
            {"DelOperator", DelOperator},
            {"InitGlobalUserInfo", InitGlobalUserInfoProc}};
}

bool TPrivilegeInterfaceMgr::InitGlobalUserInfo(QString& params, QString& error)
{
    if (!InitGlobalUserInfoProc)
        return false;
    CallBuffer buffer(ParamBufferSize);
    QString reason;
    // A text the buffer does not accept ends the call before the library is entered, with params
    // unchanged.
    if (!buffer.write(params, reason)) {
        error = QStringLiteral("系统调用%1模块时出错 %2").arg(UserInfoModuleName, reason);
        return false;
    }
    bool ok = false;
    try {
        ok = InitGlobalUserInfoProc(0, buffer.address());
        // After a refusal the buffer holds the library's own explanation, which becomes part of
        // the error.
        if (!ok)
            error = QStringLiteral("系统调用%1模块时出错%2").arg(UserInfoModuleName, buffer.read());
    } catch (const std::exception& e) {
        error = QStringLiteral("系统调用%1模块时出错 %2")
                    .arg(UserInfoModuleName, QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    // Runs after success, refusal and a caught exception alike, so params no longer holds the
    // request in these cases.
    params = buffer.read();
    return ok;
}

QString PrivilegeLibraryFile()
{
    // The stand-alone privilege library that the modules library replaced.
    return ModulesOrOlderLibrary(QStringLiteral("Modules/KVPrivilege.so"));
}

TPrivilegeInterfaceMgr* GetPrivilegeInterfaceMgr()
{
    // After FreePrivilegeInterfaceMgr the next call chooses and loads the library anew; pointers
    // obtained before that are no longer valid.
    if (!g_privilegeMgr)
        g_privilegeMgr = std::make_unique<TPrivilegeInterfaceMgr>(PrivilegeLibraryFile());
    return g_privilegeMgr.get();
}

void FreePrivilegeInterfaceMgr()
{
    g_privilegeMgr.reset();
}

bool PrivilegeInitGlobalUserInfo(QString& params, QString& error)
{
    return GetPrivilegeInterfaceMgr()->InitGlobalUserInfo(params, error);
}

bool IsZeroRoleCode(const QString& role)
{
    return role == ZeroRoleCode;
}

bool IsSystemRole(const QString& role)
{
    return role == SystemRoleCode;
}

bool IsBusinessRole(const QString& role)
{
    return role == BusinessRoleCode;
}

bool IsAuditorRole(const QString& role)
{
    return role == AuditorRoleCode;
}

bool IsBuiltInRole(const QString& role, bool includeZero)
{
    return IsSystemRole(role) || IsBusinessRole(role) || IsAuditorRole(role) ||
           (includeZero && IsZeroRoleCode(role));
}

QString BuiltInRoleName(const QString& role)
{
    if (IsZeroRoleCode(role))
        return QStringLiteral("超级管理员");
    if (IsSystemRole(role))
        return QStringLiteral("系统管理员");
    if (IsBusinessRole(role))
        return QStringLiteral("业务员");
    if (IsAuditorRole(role))
        return QStringLiteral("审核员");
    return QString();
}

namespace {

// Searches depth first through all levels below the node. The node's own code is not compared, so
// a company whose code equals funcCode grants nothing by that.
bool namesFunction(const TAbstractPermit& node, const QString& funcCode)
{
    for (int i = 0; i < node.GetCount(); ++i) {
        const TAbstractPermit* child = node.GetItem(i);
        if (child && (child->GetCode().compare(funcCode, Qt::CaseInsensitive) == 0 ||
                      namesFunction(*child, funcCode)))
            return true;
    }
    return false;
}

} // namespace

bool PermitTreeGrantsFunction(const QString& funcCode)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    if (!user || funcCode.trimmed().isEmpty())
        return false;
    // Tested before the session is fetched, so role "0" is granted the function even without a
    // session or a tree.
    if (IsZeroRoleCode(user->getStringParameter(QStringLiteral("CZY_LB"))))
        return true;
    // The cast checks nothing: whatever is stored under this key must be a TPSession.
    const auto* session =
        static_cast<const TPSession*>(user->getObjectParameter(QStringLiteral("TPSession")));
    const TAbstractPermit* tree = session ? session->GetRolePermissions() : nullptr;
    if (!tree)
        return false;
    const QString companyId = session->GetCurrentCompanyID();
    for (int i = 0; i < tree->GetCount(); ++i) {
        const TAbstractPermit* company = tree->GetItem(i);
        // Company codes are compared exactly, function codes without regard to case. With
        // companies A and B in the tree and B current, a function found only under A is refused;
        // an empty company id matches no branch.
        if (company && !companyId.isEmpty() && company->GetCode() == companyId)
            return namesFunction(*company, funcCode);
    }
    return false;
}
