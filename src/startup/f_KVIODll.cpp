/*
 * Binds the exports of the IO-control library and obtains database connection strings through one
 * of them. GetAccessDBInfo goes from the sub-application's record to its database type, asks the
 * process-wide TKVIODll for the string and cuts the data source and password out of it.
 * FreeKVIODll destroys that object with its cache, so pointers obtained from GetKVIODll must not
 * be used afterwards.
 */
#include "startup/f_KVIODll.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <memory>
#include <vector>

namespace {
std::unique_ptr<TKVIODll> g_ioDll;

QString defaultFile()
{
    return KVPaths::installRoot() + QStringLiteral("Modules/") +
           KVPaths::libraryFileName(QStringLiteral("ZEDIZoz.dll"));
}
} // namespace

TKVIODll::TKVIODll(const QString& fileName)
    : TBaseDll(fileName.isEmpty() ? defaultFile() : fileName)
{
    // Called here and not in the base constructor, where a virtual BindProcs would not yet reach
    // this class.
    LoadDll();
}

TKVIODll::~TKVIODll()
{
    UnloadDll();
}

void TKVIODll::BindProcs(void* handle)
{
    ISRunAtQDK = Proc<void*>(handle, "ISRunAtQDK");
    GetSubAppUserPath = Proc<void*>(handle, "GetSubAppUserPath");
    GetSubAppADOConStrProc = Proc<TGetSubAppADOConStr>(handle, "GetSubAppADOConStr");
    GetUpdateRequestInfo = Proc<void*>(handle, "GetUpdateRequestInfo");
    SupportRKD = Proc<void*>(handle, "SupportRKD");
    ExistNsr = Proc<void*>(handle, "ExistNsr");
    GetSubAppDBPathLst = Proc<void*>(handle, "GetSubAppDBPathLst");
    GetAppDBLists = Proc<void*>(handle, "GetAppDBLists");
    GetAppInfos = Proc<void*>(handle, "GetAppInfos");
    GetKVPortalSoftType = Proc<void*>(handle, "GetKVPortalSoftType");
    GetLoginToken = Proc<void*>(handle, "GetLoginToken");
    OpenApp = Proc<void*>(handle, "OpenApp");
}

void TKVIODll::ClearProcs()
{
    ISRunAtQDK = GetSubAppUserPath = GetUpdateRequestInfo = SupportRKD = ExistNsr = nullptr;
    GetSubAppDBPathLst = GetAppDBLists = GetAppInfos = GetKVPortalSoftType = nullptr;
    GetLoginToken = OpenApp = nullptr;
    GetSubAppADOConStrProc = nullptr;
}

bool TKVIODll::GetSubAppADOConStr(const QString& code, const QString& key, QString& text)
{
    const QString name = code + key;
    const auto cached = m_conStrCache.constFind(name);
    // A cached answer is returned before the export is checked, so it is available even when the
    // function is not bound.
    if (cached != m_conStrCache.constEnd()) {
        text = *cached;
        return true;
    }
    if (!GetSubAppADOConStrProc)
        return false;
    // The zero filling leaves an empty text when the library writes nothing.
    std::vector<char> buffer(ADOConStrBufferSize, '\0');
    char* pointer = buffer.data();
    // The temporary UTF-8 arrays live until the end of this statement, so the library can read
    // them during the call but must not keep their addresses.
    const bool ok =
        GetSubAppADOConStrProc(code.toUtf8().constData(), key.toUtf8().constData(), &pointer);
    text = ReadBufferText(buffer.data(), buffer.size());
    // Only successes are remembered; after a failure the next call asks the library again. The
    // text is handed out in both cases.
    if (ok)
        m_conStrCache.insert(name, text);
    return ok;
}

TKVIODll* GetKVIODll(const QString& fileName)
{
    if (!g_ioDll)
        g_ioDll = std::make_unique<TKVIODll>(fileName);
    return g_ioDll.get();
}

void FreeKVIODll()
{
    g_ioDll.reset();
}

bool GetAccessDBInfo(const QString& code, QString& dataSource, QString& dbType, QString& name,
                     QString& password)
{
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
    if (!info)
        return false;
    // name and dbType are filled before the type is tested, so they are set even when a database
    // of another type gives false; dataSource and password are then untouched.
    name = info->name;
    dbType = info->params ? info->params->getStringParameter(QStringLiteral("DBTYPE")) : QString();
    if (dbType != u"MSACCESS")
        return false;
    QString conStr;
    if (!GetKVIODll()->GetSubAppADOConStr(info->code, QString(), conStr))
        return false;
    dataSource = ReadParamValue(conStr, QStringLiteral("Data Source"));
    password = ReadParamValue(conStr, QStringLiteral("JET OLEDB:Database Password"));
    return true;
}

// The answer is false on every path, yet the checks have effects: GetAccessDBInfo can create the
// process-wide binding and add a connection string to its cache.
bool RepairAccessDB(const QString& code, QString& error)
{
    error.clear();
    QString dataSource, dbType, name, password;
    if (!GetAccessDBInfo(code, dataSource, dbType, name, password))
        return false;
    if (!QFileInfo(KVPaths::fromConfig(dataSource)).isFile())
        return false;
    // The automation object "Access.Application" cannot be created on this platform.
    return false;
}
