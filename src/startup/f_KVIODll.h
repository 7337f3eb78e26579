// The IO-control library (ZEDIZoz) as the portal binds it: sub-application connection strings
// with a cache, and the Access database repair, which needs Microsoft Access and therefore
// answers False here.
#pragma once

#include "foundation/f_BaseDll.h"

#include <QHash>
#include <QString>

// GetSubAppADOConStr: code and key (UTF-8) and the address of the caller's buffer pointer;
// the library writes a zero-terminated text of at most 204,800 bytes.
using TGetSubAppADOConStr = bool (*)(const char* code, const char* key, char** buffer);

inline constexpr size_t ADOConStrBufferSize = 204800;

class TKVIODll : public TBaseDll
{
public:
    // An empty name binds <program folder>Modules/ZEDIZoz.
    explicit TKVIODll(const QString& fileName = QString());
    ~TKVIODll() override;

    // From the cache after the first successful answer for the code and key.
    bool GetSubAppADOConStr(const QString& code, const QString& key, QString& text);

    void* ISRunAtQDK = nullptr;
    void* GetSubAppUserPath = nullptr;
    TGetSubAppADOConStr GetSubAppADOConStrProc = nullptr;
    void* GetUpdateRequestInfo = nullptr;
    void* SupportRKD = nullptr;
    void* ExistNsr = nullptr;
    void* GetSubAppDBPathLst = nullptr;
    void* GetAppDBLists = nullptr;
    void* GetAppInfos = nullptr;
    void* GetKVPortalSoftType = nullptr;
    void* GetLoginToken = nullptr;
    void* OpenApp = nullptr;

protected:
    void BindProcs(void* handle) override;
    void ClearProcs() override;

private:
    QHash<QString, QString> m_conStrCache;
};

// The process-wide binding; the file name is used only by the first call.
TKVIODll* GetKVIODll(const QString& fileName = QString());
void FreeKVIODll();

// True for a sub-application whose database is Access ("DBTYPE" "MSACCESS" in its bag) and
// whose connection string was obtained; the data source and password come from that string.
bool GetAccessDBInfo(const QString& code, QString& dataSource, QString& dbType, QString& name,
                     QString& password);
// Compact-and-repair runs through Microsoft Access automation, which this platform does not
// have: after the checks the answer is False with an empty error text.
bool RepairAccessDB(const QString& code, QString& error);
