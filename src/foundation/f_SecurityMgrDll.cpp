#include "foundation/f_SecurityMgrDll.h"

#include "platform/KVPaths.h"

#include <QFileInfo>

#include <memory>

namespace {

constexpr const char* ModulesLibrary = "Modules/KVModules.so";
// The stand-alone crypt-type library that older installations carry.
constexpr const char* OlderSecurityLibrary = "Modules/KVSecurityMgr.so";

std::unique_ptr<TSecurityMgrDll> g_securityMgr;

} // namespace

TSecurityMgrDll::TSecurityMgrDll(const QString& fileName) : TBaseDll(fileName)
{
    LoadDll();
}

TSecurityMgrDll::~TSecurityMgrDll()
{
    UnloadDll();
}

void TSecurityMgrDll::DeleteUserCAFile(const QString& taxNo)
{
    if (DeleteUserCAFileProc)
        DeleteUserCAFileProc(taxNo.toUtf8().constData());
}

void TSecurityMgrDll::BindProcs(void* handle)
{
    DownloadRevenueCert = Proc<TDownloadRevenueCertProc>(handle, "DownloadRevenueCert");
    GetSubAppCryptConfigFile =
        Proc<TGetSubAppCryptConfigFileProc>(handle, "GetSubAppCryptConfigFile");
    GetCryptConfigFileByCryptType =
        Proc<TGetCryptConfigFileByCryptTypeProc>(handle, "GetCryptConfigFileByCryptType");
    GetSubAppCryptType = Proc<TGetSubAppCryptTypeProc>(handle, "GetSubAppCryptType");
    SetSubAppCryptType = Proc<TSetSubAppCryptTypeProc>(handle, "SetSubAppCryptType");
    IsCryptCommon = Proc<TIsCryptCommonProc>(handle, "IsCryptCommon");
    GetCryptType = Proc<TGetCryptTypeProc>(handle, "GetCryptType");
    SetCryptType = Proc<TSetCryptTypeProc>(handle, "SetCryptType");
    DeleteUserCAFileProc = Proc<TDeleteUserCAFileProc>(handle, "DeleteUserCAFile");
    TransCert = Proc<TTransCertProc>(handle, "TransCert");
    RefreshConfig = Proc<TRefreshConfigProc>(handle, "RefreshConfig");
    GetSubAppListByCryptType =
        Proc<TGetSubAppListByCryptTypeProc>(handle, "GetSubAppListByCryptType");
    InitCurCompanyCryptType = Proc<TInitCurCompanyCryptTypeProc>(handle, "InitCurCompanyCryptType");
    AutoSetCryptType = Proc<TAutoSetCryptTypeProc>(handle, "AutoSetCryptType");
}

void TSecurityMgrDll::ClearProcs()
{
    DownloadRevenueCert = nullptr;
    GetSubAppCryptConfigFile = nullptr;
    GetCryptConfigFileByCryptType = nullptr;
    GetSubAppCryptType = nullptr;
    SetSubAppCryptType = nullptr;
    IsCryptCommon = nullptr;
    GetCryptType = nullptr;
    SetCryptType = nullptr;
    DeleteUserCAFileProc = nullptr;
    TransCert = nullptr;
    RefreshConfig = nullptr;
    GetSubAppListByCryptType = nullptr;
    InitCurCompanyCryptType = nullptr;
    AutoSetCryptType = nullptr;
}

QString SecurityMgrLibraryFile()
{
    const QString modules = KVPaths::installRoot() + QLatin1String(ModulesLibrary);
    if (QFileInfo(modules).isFile())
        return modules;
    return KVPaths::installRoot() + QLatin1String(OlderSecurityLibrary);
}

TSecurityMgrDll* GetSecurityMgrDll()
{
    if (!g_securityMgr)
        g_securityMgr = std::make_unique<TSecurityMgrDll>(SecurityMgrLibraryFile());
    return g_securityMgr.get();
}

void FreeSecurityMgrDll()
{
    g_securityMgr.reset();
}
