// Exports of the company selection: the start-up step before it, the company check, the
// selection and the agency's switch dialog, making the company current, the write-backs of a
// company's tax data and the company management and information windows. Business exports take
// the application handle and the address of the caller's 5,120-byte buffer pointer; replies are
// written within that capacity. Nothing thrown inside crosses the library boundary.
#include "ExportGuard.h"
#include "company/f_CompanyInfoDlg.h"
#include "company/f_CompanyMgrForm.h"
#include "company/f_LoadCompany.h"
#include "company/f_LoadInitProc.h"
#include "company/f_SelectCompany.h"
#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_RegisteredUnit.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "views/f_KVViewWrappers.h"
#include "views/f_SysProcess.h"
#include "views/f_XMLLoader.h"

#include <QDomDocument>

#include <QLayout>

#include <exception>

namespace {

using ModuleExports::guarded;

// A node of the micro portal's start-up process list, read afresh on every look-up so that a
// changed file counts at once.
std::optional<TProcessNodeState> readProcessNode(const QString& id)
{
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    QByteArray xml;
    QDomDocument document;
    QString error;
    if (!micro || !KVViews::ReadViewFile(micro->path + QStringLiteral("SysInitPrcoess.app"), xml) ||
        !ViewXml::parse(xml, document, error))
        return std::nullopt;
    auto* process = new TSysProcess;
    process->AddRef();
    std::optional<TProcessNodeState> state;
    ISysProcNode* node = nullptr;
    if (process->LoadFromXml(document) && process->FindByID(id, &node) >= 0 && node) {
        state = TProcessNodeState{node->GetVisible(), node->GetEnable(), QString()};
        if (ISysProcNodePro* props = node->GetProcProp())
            state->params = props->GetParams();
        node->Release();
    }
    process->Release();
    return state;
}

[[maybe_unused]] const bool processNodesInstalled = [] {
    SetProcessNodeReader(readProcessNode);
    return true;
}();

QString companyselectRequest(char** buffer)
{
    return buffer && *buffer ? ReadBufferText(*buffer, ParamBufferSize) : QString();
}

bool companyselectReply(char** buffer, const QString& text)
{
    return buffer && *buffer && WriteBufferText(*buffer, ParamBufferSize, text);
}

// Runs `step` on the buffer's parameter string; the string goes back into the buffer when the
// step changed it, or always when asked.
template <typename Step> bool onBuffer(char** buffer, Step step, bool alwaysWrite)
{
    QString params = companyselectRequest(buffer);
    const QString before = params;
    const bool ok = step(params);
    if (alwaysWrite || params != before)
        return companyselectReply(buffer, params) && ok;
    return ok;
}

} // namespace

KV_EXPORT_C bool LoadInitProc(quintptr, char** buffer)
{
    return ModuleExports::guardedWindow("[LoadInitProc]", [&] {
        TLoadInitProc step(
            [](QString& id, QString& mainCode) { return HasRegisteredUnit(id, mainCode); });
        return onBuffer(
            buffer, [&](QString& params) { return step.Run(params); }, false);
    });
}

// The check the portal runs again for a company; params is the caller's 5,120-byte buffer.
KV_EXPORT_C bool LoadCheckCompanyOnLoginEx(const char* qyid, const char* qysbh, const char* qymc,
                                           char* params)
{
    return ModuleExports::guardedWindow("[LoadCheckCompanyOnLoginEx]", [&] {
        if (!params)
            return false;
        QString text = ReadBufferText(params, ParamBufferSize);
        const bool ok = LoadCheckCompanyOnLogin(QString::fromUtf8(qyid), QString::fromUtf8(qysbh),
                                                QString::fromUtf8(qymc), text);
        return WriteBufferText(params, ParamBufferSize, text) && ok;
    });
}

KV_EXPORT_C bool LoadSelectCompanyForm(quintptr, char** buffer)
{
    return ModuleExports::guardedWindow("[LoadSelectCompanyForm]", [&] {
        return onBuffer(
            buffer, [](QString& params) { return LoadSelectCompanyForm(params); }, true);
    });
}

KV_EXPORT_C bool LoadAdvSwitchCompanyForm(quintptr, char** buffer)
{
    return ModuleExports::guardedWindow("[LoadAdvSwitchCompanyForm]", [&] {
        return onBuffer(
            buffer, [](QString& params) { return LoadAdvSwitchCompanyForm(params); }, false);
    });
}

KV_EXPORT_C bool InitGlobalCompanyInfo(quintptr, char** buffer)
{
    return guarded("[InitGlobalCompanyInfo]", [&] {
        return onBuffer(
            buffer, [](QString& params) { return InitGlobalCompanyInfo(params); }, false);
    });
}

KV_EXPORT_C bool RefreshCurrentCompanyInfo()
{
    return guarded("[RefreshCurrentCompanyInfo]", [] { return ReloadCurrentCompany(); });
}

KV_EXPORT_C bool CallBackToWriteQYDSXX(const char* qyid, const TDataVO* vo)
{
    return guarded("[CallBackToWriteQYDSXX]", [&] {
        return CallBackToWriteCompanyData(TCompanyDataKind::LocalTax, QString::fromUtf8(qyid), vo);
    });
}

KV_EXPORT_C bool CallBackToWriteQYGSXX(const char* qyid, const TDataVO* vo)
{
    return guarded("[CallBackToWriteQYGSXX]", [&] {
        return CallBackToWriteCompanyData(TCompanyDataKind::StateTax, QString::fromUtf8(qyid), vo);
    });
}

KV_EXPORT_C bool CallBackToWriteQYJCXX(const char* qyid, const TDataVO* vo)
{
    return guarded("[CallBackToWriteQYJCXX]", [&] {
        return CallBackToWriteCompanyData(TCompanyDataKind::Base, QString::fromUtf8(qyid), vo);
    });
}

// The management page in the parent given (a top-level window without one).
KV_EXPORT_C void ShowCompanyMgrProc(HWND appHandle, QWidget* parent, char**)
{
    (void)ModuleExports::guardedWindow("[ShowCompanyMgrProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* page = new Tfrm_CompanyManage(parent);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->show();
        return true;
    });
}
KV_FUNCTION_EXPORT(ShowCompanyMgrProc);

// The management page filling the parent's client area.
KV_EXPORT_C void ShowCompanyMgrProcEx(HWND appHandle, QWidget* parent, quintptr, quintptr, quintptr,
                                      quintptr, quintptr, quintptr, char**)
{
    (void)ModuleExports::guardedWindow("[ShowCompanyMgrProcEx]", [&] {
        if (!parent)
            return false;
        KVRuntime::SetAppHandle(appHandle);
        auto* page = new Tfrm_CompanyManage(parent);
        if (QLayout* layout = parent->layout())
            layout->addWidget(page);
        else
            page->setGeometry(parent->rect());
        page->showMaximized();
        return true;
    });
}
KV_FUNCTION_EXPORT(ShowCompanyMgrProcEx);

// The information dialog of one company, modal; false without showing it when the company
// cannot be read.
KV_EXPORT_C bool ShowComapnayInfoProc(const char* qyid, int readOnly)
{
    return ModuleExports::guardedWindow("[ShowComapnayInfoProc]", [&] {
        return ShowCompanyInfoDialog(QString::fromUtf8(qyid), readOnly != 0);
    });
}
