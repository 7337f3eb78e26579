// The company exports of the modules library that the portal calls as plain functions, bound
// by name from Modules/KVModules (or the older company-manager library when it is absent).
#pragma once

#include "foundation/f_BaseDll.h"
#include "startup/f_CompanyIntfDef.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace CompanyDll {

using TChangeHYxx = int (*)(const char* qyid, const char* hydm, const char* hymc);
// *params points at a parameter text, which the export only reads.
using TIsQuenzorCloudEnable = bool (*)(const char* nsrsbh, const char* const* params);
using TCheckUpgrade = int32_t (*)(char* answer, size_t answerCapacity, char* params,
                                  size_t paramsCapacity);
using TUpgradeApp = int32_t (*)(char* params, size_t capacity);

inline constexpr size_t CloudTextBufferSize = 10240;
inline constexpr size_t CloudNumberBufferSize = 1024;
// The buffers the upgrade exports get: the check's answer and the parameters of both.
inline constexpr size_t UpgradeAnswerBufferSize = 5120;
inline constexpr size_t UpgradeParamsBufferSize = 102400;
// The older library that carried the company exports before the modules library.
inline constexpr char OlderCompanyLibrary[] = "KVCompanyMgr.dll";

class TCompanyMgr : public TBaseDll
{
public:
    explicit TCompanyMgr(const QString& fileName);
    ~TCompanyMgr() override;

    void* CallBackToWriteQYDSXX = nullptr;
    void* GetCompSWJGDM = nullptr;
    void* CallBackToWriteQYJCXX = nullptr;
    void* ShowComapnayInfoProc = nullptr;
    void* SyncHZPersonAccount = nullptr;
    void* CallBackToWriteQYGSXX = nullptr;
    void* RefreshCurrentCompanyInfo = nullptr;
    void* ValidateCACompany = nullptr;
    void* CACommonCheck = nullptr;
    void* FreeCACommonCheck = nullptr;
    void* AddICCardInfo = nullptr;
    TChangeHYxx ChangeHYxx = nullptr;
    TIsQuenzorCloudEnable IsQuenzorCloudEnable = nullptr;
    void* IsIncludeCWGSCompany = nullptr;
    using TNewCompanyMgrService = void (*)(ICompanyInterface** service);
    TNewCompanyMgrService NewCompanyMgrService = nullptr;
    void* GetHZOldNsrsbh = nullptr;
    void* ChangeNsrsbh = nullptr;
    void* GetHistoryNsrsbhList = nullptr;
    TCheckUpgrade CheckUpgrade = nullptr;
    TUpgradeApp UpgradeApp = nullptr;
    void* doInvoiceInfoEx = nullptr;

    // The company service the library handed out, kept as long as the binding.
    std::unique_ptr<ICompanyInterface> service;

protected:
    void BindProcs(void* handle) override;
    void ClearProcs() override;
};

} // namespace CompanyDll

// The process-wide binding, created on the first call.
CompanyDll::TCompanyMgr* GetCompanyDllBinding();
void FreeCompanyDllBinding();
// The export's answer; -1 when the library or the export is missing.
int CompanyDllChangeHYxx(const QString& qyid, const QString& hydm, const QString& hymc);
// Whether cloud backup may be used for the company; false when the export is missing or a text
// does not fit its buffer.
bool CompanyDllIsQuenzorCloudEnable(const QString& nsrsbh, const QString& params);
// The upgrade check: 0 with the JSON answer ("urls"); otherwise "ResultMsgStr" in params. -1 when
// the export is missing or params do not fit its buffer.
int CompanyDllCheckUpgrade(QString& answer, QString& params);
// Starts the upgrade: 0 when it started; otherwise "ResultMsgStr" in params. -1 as above.
int CompanyDllUpgradeApp(QString& params);
// The company service of the bound library, obtained once and kept; none (and a debug-log line
// that says why) when the library or its export is missing or hands out none.
ICompanyInterface* CompanyDllGetService();
