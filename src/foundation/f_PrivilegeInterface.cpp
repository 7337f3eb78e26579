#include "foundation/f_PrivilegeInterface.h"

#include "foundation/f_GlobalDefine.h"
#include "platform/KVPaths.h"

#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

constexpr const char* ModulesLibrary = "Modules/KVModules.so";
// The stand-alone privilege library that the modules library replaced.
constexpr const char* OlderPrivilegeLibrary = "Modules/KVPrivilege.so";
const QString UserInfoModuleName = QStringLiteral("用户信息设置");

std::unique_ptr<TPrivilegeInterfaceMgr> g_privilegeMgr;

} // namespace

TPrivilegeInterfaceMgr::TPrivilegeInterfaceMgr(const QString& fileName) : TBaseDll(fileName)
{
    LoadDll();
}

TPrivilegeInterfaceMgr::~TPrivilegeInterfaceMgr() = default;

void TPrivilegeInterfaceMgr::BindProcs(void* handle)
{
    GetOperatorList = Proc<TBusinessExport>(handle, "GetOperatorList");
    AddOperator = Proc<TBusinessExport>(handle, "AddOperator");
    EditOperator = Proc<TBusinessExport>(handle, "EditOperator");
    DelOperator = Proc<TBusinessExport>(handle, "DelOperator");
    InitGlobalUserInfoProc = Proc<TBusinessExport>(handle, "InitGlobalUserInfo");
}

void TPrivilegeInterfaceMgr::ClearProcs()
{
    GetOperatorList = nullptr;
    AddOperator = nullptr;
    EditOperator = nullptr;
    DelOperator = nullptr;
    InitGlobalUserInfoProc = nullptr;
}

bool TPrivilegeInterfaceMgr::InitGlobalUserInfo(QString& params, QString& error)
{
    if (!InitGlobalUserInfoProc)
        return false;
    void* block = nullptr;
    if (!VundGetMem(block, ParamBufferSize) || !block) {
        error = QStringLiteral("系统调用%1模块时出错 内存不足").arg(UserInfoModuleName);
        return false;
    }
    char* buffer = static_cast<char*>(block);
    WriteBufferText(buffer, ParamBufferSize, params);
    bool ok = false;
    try {
        ok = InitGlobalUserInfoProc(0, &buffer);
        if (!ok)
            error = QStringLiteral("系统调用%1模块时出错%2")
                        .arg(UserInfoModuleName, ReadBufferText(buffer, ParamBufferSize));
    } catch (const std::exception& e) {
        error = QStringLiteral("系统调用%1模块时出错 %2")
                    .arg(UserInfoModuleName, QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    params = ReadBufferText(buffer, ParamBufferSize);
    VundFreeMem(block);
    return ok;
}

QString PrivilegeLibraryFile()
{
    const QString modules = KVPaths::installRoot() + QLatin1String(ModulesLibrary);
    if (QFileInfo(modules).isFile())
        return modules;
    return KVPaths::installRoot() + QLatin1String(OlderPrivilegeLibrary);
}

TPrivilegeInterfaceMgr* GetPrivilegeInterfaceMgr()
{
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
