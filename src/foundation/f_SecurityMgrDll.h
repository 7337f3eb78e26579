// Binding by name of the crypt-type and certificate exports, which the modules library provides
// (an older stand-alone crypt-type library provided them before).
#pragma once

#include "foundation/f_BaseDll.h"

#include <QString>
#include <QStringList>

// Signatures of the exports. Texts are UTF-8; a text an export hands back is written into the
// caller's buffer within `capacity` bytes (terminating zero included), and a call whose answer
// does not fit answers false.
using TDownloadRevenueCertProc = bool (*)(const char* subAppCode, const char* cryptType,
                                          char* params, int capacity);
using TGetSubAppCryptConfigFileProc = bool (*)(const char* subAppCode, char* fileName,
                                               int capacity);
using TGetCryptConfigFileByCryptTypeProc = bool (*)(const char* cryptType, char* subAppCode,
                                                    int subAppCodeCapacity, char* fileName,
                                                    int fileNameCapacity);
using TGetSubAppCryptTypeProc = bool (*)(const char* subAppCode, char* cryptType, int capacity);
using TSetSubAppCryptTypeProc = void (*)(const char* subAppCode, const char* cryptType);
using TIsCryptCommonProc = bool (*)();
using TGetCryptTypeProc = bool (*)(bool isCommon, const char* subAppCode, char* cryptType,
                                   int capacity);
using TSetCryptTypeProc = void (*)(bool isCommon, const char* subAppCode, const char* cryptType);
using TDeleteUserCAFileProc = void (*)(const char* taxNo);
using TTransCertProc = void (*)(const char* first, const char* second);
using TRefreshConfigProc = void (*)();
// Appends to `list` (not cleared) the sub-applications offering every one of the
// `highIndex + 1` types.
using TGetSubAppListByCryptTypeProc = void (*)(const char* const* cryptTypes, int highIndex,
                                               QStringList* list);
using TInitCurCompanyCryptTypeProc = void (*)();
using TAutoSetCryptTypeProc = void (*)();

class TSecurityMgrDll : public TBaseDll
{
public:
    explicit TSecurityMgrDll(const QString& fileName);
    ~TSecurityMgrDll() override;

    // Each nullptr when the library lacks the export.
    TDownloadRevenueCertProc DownloadRevenueCert = nullptr;
    TGetSubAppCryptConfigFileProc GetSubAppCryptConfigFile = nullptr;
    TGetCryptConfigFileByCryptTypeProc GetCryptConfigFileByCryptType = nullptr;
    TGetSubAppCryptTypeProc GetSubAppCryptType = nullptr;
    TSetSubAppCryptTypeProc SetSubAppCryptType = nullptr;
    TIsCryptCommonProc IsCryptCommon = nullptr;
    TGetCryptTypeProc GetCryptType = nullptr;
    TSetCryptTypeProc SetCryptType = nullptr;
    TDeleteUserCAFileProc DeleteUserCAFileProc = nullptr;
    TTransCertProc TransCert = nullptr;
    TRefreshConfigProc RefreshConfig = nullptr;
    TGetSubAppListByCryptTypeProc GetSubAppListByCryptType = nullptr;
    TInitCurCompanyCryptTypeProc InitCurCompanyCryptType = nullptr;
    TAutoSetCryptTypeProc AutoSetCryptType = nullptr;

    // Hands the text on unchanged to the export; nothing when it is not bound.
    void DeleteUserCAFile(const QString& taxNo);

protected:
    std::vector<Export> Exports() override;
};

// <program folder>/Modules/KVModules.so, or the older crypt-type library in the same folder
// when the modules library is missing.
QString SecurityMgrLibraryFile();

// The process-wide binding, created (and its library chosen) on the first call.
TSecurityMgrDll* GetSecurityMgrDll();
void FreeSecurityMgrDll();
