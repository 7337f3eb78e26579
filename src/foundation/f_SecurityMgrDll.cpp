/*
 * Binds the library when first asked for and keeps that one binding for the process in a
 * file-local pointer. GetSecurityMgrDll creates it, FreeSecurityMgrDll drops it, and a later get
 * builds a new one and chooses the library again. Exports pairs the exported names with the member
 * pointers that callers test before use.
 */
#include "foundation/f_SecurityMgrDll.h"

#include <memory>

namespace {

std::unique_ptr<TSecurityMgrDll> g_securityMgr;

} // namespace

TSecurityMgrDll::TSecurityMgrDll(const QString& fileName) : TBaseDll(fileName)
{
    // Called here and not from the base constructor: by now the nullptr initialisers have run, and
    // the virtual Exports resolves to this class.
    LoadDll();
}

TSecurityMgrDll::~TSecurityMgrDll() = default;

void TSecurityMgrDll::DeleteUserCAFile(const QString& taxNo)
{
    if (DeleteUserCAFileProc)
        DeleteUserCAFileProc(taxNo.toUtf8().constData());
}

std::vector<TBaseDll::Export> TSecurityMgrDll::Exports()
{
    return {{"DownloadRevenueCert", DownloadRevenueCert},
            {"GetSubAppCryptConfigFile", GetSubAppCryptConfigFile},
            {"GetCryptConfigFileByCryptType", GetCryptConfigFileByCryptType},
            {"GetSubAppCryptType", GetSubAppCryptType},
            {"SetSubAppCryptType", SetSubAppCryptType},
            {"IsCryptCommon", IsCryptCommon},
            {"GetCryptType", GetCryptType},
            {"SetCryptType", SetCryptType},
            {"DeleteUserCAFile", DeleteUserCAFileProc},
            {"TransCert", TransCert},
            {"RefreshConfig", RefreshConfig},
            {"GetSubAppListByCryptType", GetSubAppListByCryptType},
            {"InitCurCompanyCryptType", InitCurCompanyCryptType},
            {"AutoSetCryptType", AutoSetCryptType}};
}

QString SecurityMgrLibraryFile()
{
    // The stand-alone crypt-type library that older installations carry.
    return ModulesOrOlderLibrary(QStringLiteral("Modules/KVSecurityMgr.so"));
}

TSecurityMgrDll* GetSecurityMgrDll()
{
    if (!g_securityMgr)
        g_securityMgr = std::make_unique<TSecurityMgrDll>(SecurityMgrLibraryFile());
    return g_securityMgr.get();
}

void FreeSecurityMgrDll()
{
    // Pointers handed out by GetSecurityMgrDll dangle after this.
    g_securityMgr.reset();
}
