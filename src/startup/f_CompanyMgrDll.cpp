/*
 * Binds the modules library's exports by name to one process-wide object and wraps some of them as
 * plain functions taking Qt strings. A wrapper fetches the binding, tests the export's pointer and
 * only then calls it; where text comes back, it goes through fixed-size buffers and is copied out
 * afterwards. The company service is requested on first demand and then owned by the binding, so
 * it lives no longer than the library that holds its code. FreeCompanyDllBinding ends both, and
 * pointers obtained earlier from GetCompanyDllBinding or CompanyDllGetService must not be used
 * after it.
 */
#include "startup/f_CompanyMgrDll.h"

#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"

#include <QFileInfo>
#include <memory>
#include <vector>

namespace {
std::unique_ptr<CompanyDll::TCompanyMgr> g_binding;
}

namespace CompanyDll {

TCompanyMgr::TCompanyMgr(const QString& fileName) : TBaseDll(fileName)
{
    // The load belongs in this constructor: while the base constructor runs, a virtual call would
    // not reach this class's BindProcs, and the pointers' null initialisers would not have run
    // yet.
    LoadDll();
}

TCompanyMgr::~TCompanyMgr()
{
    // The service's code lives in the library: it goes first.
    service.reset();
    // Unloading happens here while virtual calls still reach this class's ClearProcs. Without the
    // explicit reset above, the service would be destroyed only after this body, with its code
    // already gone.
    UnloadDll();
}

// The strings must match the library's export names exactly. Exports kept as void* have no
// signature here, so they need a function type like TChangeHYxx before anything can call them.
void TCompanyMgr::BindProcs(void* handle)
{
    CallBackToWriteQYDSXX = Proc<void*>(handle, "CallBackToWriteQYDSXX");
    GetCompSWJGDM = Proc<void*>(handle, "GetCompSWJGDM");
    CallBackToWriteQYJCXX = Proc<void*>(handle, "CallBackToWriteQYJCXX");
    ShowComapnayInfoProc = Proc<void*>(handle, "ShowComapnayInfoProc");
    SyncHZPersonAccount = Proc<void*>(handle, "SyncHZPersonAccount");
    CallBackToWriteQYGSXX = Proc<void*>(handle, "CallBackToWriteQYGSXX");
    RefreshCurrentCompanyInfo = Proc<void*>(handle, "RefreshCurrentCompanyInfo");
    ValidateCACompany = Proc<void*>(handle, "ValidateCACompany");
    CACommonCheck = Proc<void*>(handle, "CACommonCheck");
    FreeCACommonCheck = Proc<void*>(handle, "FreeCACommonCheck");
    AddICCardInfo = Proc<void*>(handle, "AddICCardInfo");
    ChangeHYxx = Proc<TChangeHYxx>(handle, "ChangeHYxx");
    IsQuenzorCloudEnable = Proc<TIsQuenzorCloudEnable>(handle, "IsQuenzorCloudEnable");
    IsIncludeCWGSCompany = Proc<void*>(handle, "IsIncludeCWGSCompany");
    NewCompanyMgrService = Proc<TNewCompanyMgrService>(handle, "NewCompanyMgrService");
    GetHZOldNsrsbh = Proc<void*>(handle, "GetHZOldNsrsbh");
    ChangeNsrsbh = Proc<void*>(handle, "ChangeNsrsbh");
    GetHistoryNsrsbhList = Proc<void*>(handle, "GetHistoryNsrsbhList");
    CheckUpgrade = Proc<TCheckUpgrade>(handle, "CheckUpgrade");
    UpgradeApp = Proc<TUpgradeApp>(handle, "UpgradeApp");
    doInvoiceInfoEx = Proc<void*>(handle, "doInvoiceInfoEx");
}

// Must name the same pointers as BindProcs: one left out would still point into the unloaded
// library and pass the wrappers' null test.
void TCompanyMgr::ClearProcs()
{
    CallBackToWriteQYDSXX = nullptr;
    GetCompSWJGDM = nullptr;
    CallBackToWriteQYJCXX = nullptr;
    ShowComapnayInfoProc = nullptr;
    SyncHZPersonAccount = nullptr;
    CallBackToWriteQYGSXX = nullptr;
    RefreshCurrentCompanyInfo = nullptr;
    ValidateCACompany = nullptr;
    CACommonCheck = nullptr;
    FreeCACommonCheck = nullptr;
    AddICCardInfo = nullptr;
    ChangeHYxx = nullptr;
    IsQuenzorCloudEnable = nullptr;
    IsIncludeCWGSCompany = nullptr;
    NewCompanyMgrService = nullptr;
    GetHZOldNsrsbh = nullptr;
    ChangeNsrsbh = nullptr;
    GetHistoryNsrsbhList = nullptr;
    CheckUpgrade = nullptr;
    UpgradeApp = nullptr;
    doInvoiceInfoEx = nullptr;
}

} // namespace CompanyDll

// The file is looked up on each call, but only the call that creates the binding uses it; a
// library that appears later is picked up only after FreeCompanyDllBinding. The result is not null
// even when loading failed, so callers test the export pointer rather than the binding.
CompanyDll::TCompanyMgr* GetCompanyDllBinding()
{
    const QString modules = KVPaths::installRoot() + QStringLiteral("Modules/");
    QString file = modules + KVPaths::libraryFileName(QStringLiteral("KVModules.dll"));
    if (!QFileInfo::exists(file))
        file = modules +
               KVPaths::libraryFileName(QString::fromLatin1(CompanyDll::OlderCompanyLibrary));
    if (!g_binding)
        g_binding = std::make_unique<CompanyDll::TCompanyMgr>(file);
    return g_binding.get();
}

void FreeCompanyDllBinding()
{
    g_binding.reset();
}

int CompanyDllChangeHYxx(const QString& qyid, const QString& hydm, const QString& hymc)
{
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    if (!binding->ChangeHYxx)
        return -1;
    // The UTF-8 temporaries live until the end of this statement, so the three pointers are valid
    // only during the call.
    return binding->ChangeHYxx(qyid.toUtf8().constData(), hydm.toUtf8().constData(),
                               hymc.toUtf8().constData());
}

bool CompanyDllIsQuenzorCloudEnable(const QString& nsrsbh, const QString& params)
{
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    if (!binding->IsQuenzorCloudEnable)
        return false;
    std::vector<char> textBuffer(CompanyDll::CloudTextBufferSize);
    std::vector<char> numberBuffer(CompanyDll::CloudNumberBufferSize);
    if (!WriteBufferText(textBuffer.data(), textBuffer.size(), params) ||
        !WriteBufferText(numberBuffer.data(), numberBuffer.size(), nsrsbh))
        return false;
    // The export expects the address of a pointer, not the text itself, so the pointer needs a
    // variable of its own.
    const char* text = textBuffer.data();
    return binding->IsQuenzorCloudEnable(numberBuffer.data(), &text);
}

int CompanyDllCheckUpgrade(QString& answer, QString& params)
{
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    if (!binding->CheckUpgrade)
        return -1;
    std::vector<char> answerBuffer(CompanyDll::UpgradeAnswerBufferSize);
    std::vector<char> paramsBuffer(CompanyDll::UpgradeParamsBufferSize);
    if (!WriteBufferText(paramsBuffer.data(), paramsBuffer.size(), params))
        return -1;
    const int result = binding->CheckUpgrade(answerBuffer.data(), answerBuffer.size(),
                                             paramsBuffer.data(), paramsBuffer.size());
    // Both texts are copied back whatever the result, because a failure explains itself in params.
    // The two early returns above leave answer and params as the caller passed them.
    answer = ReadBufferText(answerBuffer.data(), answerBuffer.size());
    params = ReadBufferText(paramsBuffer.data(), paramsBuffer.size());
    return result;
}

int CompanyDllUpgradeApp(QString& params)
{
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    if (!binding->UpgradeApp)
        return -1;
    // One buffer serves as input and output: the export gets the full capacity, not the text's
    // length, so its reply may be longer than the request.
    std::vector<char> buffer(CompanyDll::UpgradeParamsBufferSize);
    if (!WriteBufferText(buffer.data(), buffer.size(), params))
        return -1;
    const int result = binding->UpgradeApp(buffer.data(), buffer.size());
    params = ReadBufferText(buffer.data(), buffer.size());
    return result;
}

// Only success is remembered. After a failure the binding holds no service, so the next call tries
// the export again and logs again.
ICompanyInterface* CompanyDllGetService()
{
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    if (binding->service)
        return binding->service.get();
    const QString file = binding->FileName();
    // The load is tested before the export, so that the log blames the library when that is what
    // failed and not a missing method.
    if (!binding->Loaded()) {
        KVRuntime::WriteDebugLog(QStringLiteral("装载DLL[%1] 出现异常，请检查，LastErr:%2")
                                     .arg(file, binding->LoadError()));
        return nullptr;
    }
    const QString name = QStringLiteral("NewCompanyMgrService");
    if (!binding->NewCompanyMgrService) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("DLL[%1] 未找到相关的导出方法[%2]").arg(file, name));
        return nullptr;
    }
    // Starts as null so that an export which sets nothing is recognised as handing out none.
    ICompanyInterface* service = nullptr;
    binding->NewCompanyMgrService(&service);
    if (!service)
        KVRuntime::WriteDebugLog(
            QStringLiteral("调用 DLL[%1] 导出方法[%2]，返回值为 Nil,请检查。").arg(file, name));
    // The binding takes ownership here, so callers of this function must not delete the pointer
    // they get. With a null service the reset changes nothing.
    binding->service.reset(service);
    return service;
}
