// Exports of the operator windows and the operator operations. Window exports take the
// application handle, the parent widget and the caller's parameter buffer with its capacity
// (UTF-8, zero-terminated); their "Ex" forms embed the page into the parent and take only what
// they read. Operator records cross the boundary in their fixed 2,368-byte form. Nothing thrown
// inside crosses the library boundary.
#include "ExportGuard.h"
#include "ExportPages.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "login/f_OperatorEditDlg.h"
#include "login/f_OperatorInfoForm.h"
#include "login/f_OperatorMgrForm.h"
#include "login/f_PrivilegeAssignForm.h"
#include "platform/KVExport.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QWidget>

#include <exception>
#include <type_traits>

namespace {

using ModuleExports::guarded;

// A page shown inside the parent, or on its own until it closes when there is none.
bool showOperatorPage(Tfrm_Custom* page, void* parent)
{
    if (!page)
        return false;
    ModuleExports::showPage(page, static_cast<QWidget*>(parent));
    return true;
}

// Embedded: fills the parent, without border, maximised.
bool embedPage(Tfrm_Custom* page, void* parent)
{
    if (!page)
        return false;
    auto* host = static_cast<QWidget*>(parent);
    page->setParent(host, Qt::Widget | Qt::FramelessWindowHint);
    if (host)
        page->setGeometry(host->rect());
    page->showMaximized();
    return true;
}

QString roleCodeOf(const char* buffer, size_t capacity)
{
    return buffer ? ReadParamValue(ReadBufferText(buffer, capacity), QStringLiteral("JS_DM"))
                  : QString();
}

TfrmPrivilegeAssignEx* preparedAssignPage(const char* buffer, size_t capacity)
{
    auto* page = TfrmPrivilegeAssignEx::Create<TfrmPrivilegeAssignEx>();
    if (page && !page->Prepare(roleCodeOf(buffer, capacity))) {
        Tfrm_Custom::Free(page);
        return nullptr;
    }
    return page;
}

} // namespace

KV_EXPORT_C bool ShowOperatorMgrProc(HWND appHandle, void* parent, char*, size_t)
{
    return ModuleExports::guardedWindow("[ShowOperatorMgrProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return showOperatorPage(Tfrm_Operator::Create<Tfrm_Operator>(), parent);
    });
}
KV_FUNCTION_EXPORT(ShowOperatorMgrProc);

KV_EXPORT_C bool ShowOperatorMgrProcEx(HWND appHandle, void* parent)
{
    return ModuleExports::guardedWindow("[ShowOperatorMgrProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return embedPage(Tfrm_Operator::Create<Tfrm_Operator>(), parent);
    });
}
KV_FUNCTION_EXPORT(ShowOperatorMgrProcEx);

KV_EXPORT_C bool ShowPrivilegeAssignInnerProc(HWND appHandle, void* parent, char* buffer,
                                              size_t capacity)
{
    return ModuleExports::guardedWindow("[ShowPrivilegeAssignInnerProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return showOperatorPage(preparedAssignPage(buffer, capacity), parent);
    });
}
KV_FUNCTION_EXPORT(ShowPrivilegeAssignInnerProc);

KV_EXPORT_C bool ShowPrivilegeAssignInnerProcEx(HWND appHandle, void* parent, char* buffer,
                                                size_t capacity)
{
    return ModuleExports::guardedWindow("[ShowPrivilegeAssignInnerProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return embedPage(preparedAssignPage(buffer, capacity), parent);
    });
}
KV_FUNCTION_EXPORT(ShowPrivilegeAssignInnerProcEx);

KV_EXPORT_C bool ShowOperatorProc(HWND appHandle, void* parent, char*, size_t)
{
    return ModuleExports::guardedWindow("[ShowOperatorProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return showOperatorPage(Tfrm_OperatorInfo::Create<Tfrm_OperatorInfo>(), parent);
    });
}
KV_FUNCTION_EXPORT(ShowOperatorProc);

KV_EXPORT_C bool ShowOperatorProcEx(HWND appHandle, void* parent)
{
    return ModuleExports::guardedWindow("[ShowOperatorProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return embedPage(Tfrm_OperatorInfo::Create<Tfrm_OperatorInfo>(), parent);
    });
}
KV_FUNCTION_EXPORT(ShowOperatorProcEx);

KV_EXPORT_C bool AddOperator(TOperatorInfoRecord* record)
{
    return guarded("[AddOperator]", [&] {
        if (!record)
            return false;
        *record = TOperatorInfoRecord{};
        TOperatorInfo rec;
        const bool added = ShowAddOperatorDlg(rec);
        if (added)
            *record = ToRecord(rec);
        return added;
    });
}

KV_EXPORT_C bool EditOperator(TOperatorInfoRecord* record)
{
    return guarded("[EditOperator]", [&] {
        if (!record)
            return false;
        TOperatorInfo rec = FromRecord(*record);
        const bool changed = ShowEditOperatorDlg(rec);
        if (changed)
            *record = ToRecord(rec);
        return changed;
    });
}

KV_EXPORT_C bool DelOperator(const char* code)
{
    return guarded("[DelOperator]", [&] {
        TOperatorMgr store;
        return code && DeleteOperatorChecked(store, QString::fromUtf8(code));
    });
}

// Fills at most capacity records; count receives how many operators there are, so a caller
// with too small a list can ask again. False when the list cannot be read or does not fit.
KV_EXPORT_C bool GetOperatorList(TOperatorInfoRecord* records, size_t capacity, size_t* count)
{
    return guarded("[GetOperatorList]", [&] {
        QList<TOperatorInfo> list;
        if (!TOperatorMgr().GetOperatorList(list))
            return false;
        if (count)
            *count = size_t(list.size());
        if (size_t(list.size()) > capacity || (!records && !list.isEmpty()))
            return false;
        // Other modules get the operators without their password digests.
        for (qsizetype i = 0; i < list.size(); ++i) {
            list[i].PWD.clear();
            records[i] = ToRecord(list[i]);
        }
        return true;
    });
}

// Other modules call the operator operations through the privilege binding: its types are these.
static_assert(
    std::is_same_v<decltype(&AddOperator), decltype(TPrivilegeInterfaceMgr::AddOperator)>);
static_assert(
    std::is_same_v<decltype(&EditOperator), decltype(TPrivilegeInterfaceMgr::EditOperator)>);
static_assert(
    std::is_same_v<decltype(&DelOperator), decltype(TPrivilegeInterfaceMgr::DelOperator)>);
static_assert(
    std::is_same_v<decltype(&GetOperatorList), decltype(TPrivilegeInterfaceMgr::GetOperatorList)>);
