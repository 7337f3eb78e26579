// Exports of the company family: IC-card lines, the taxpayer-id change history and tool, the
// industry update, the person-account synchronisation and the tax-office code. Texts are
// zero-terminated UTF-8; every buffer is read and written within the capacity the caller
// gives. A company id from the caller must be digits, else the call is refused.
#include "ExportGuard.h"
#include "company/f_CompanyDb.h"
#include "company/f_CompanyExports.h"
#include "company/f_CompanyOperations.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"

#include <QString>

#include <cstddef>

namespace {

} // namespace

KV_EXPORT_C bool AddICCardInfo(const char* list, const char* icbh, const char* iclx,
                               const char* kpjh, const char* icseriale, char* result,
                               size_t capacity)
{
    return ModuleExports::guarded("[AddICCardInfo]", [&] {
        return WriteBufferText(result, capacity,
                               AddICCardInfo(QString::fromUtf8(list), QString::fromUtf8(icbh),
                                             QString::fromUtf8(iclx), QString::fromUtf8(kpjh),
                                             QString::fromUtf8(icseriale)));
    });
}

KV_EXPORT_C bool GetHZOldNsrsbh(const char* nsrsbh, char* reply, size_t capacity)
{
    return ModuleExports::guarded("[GetHZOldNsrsbh]", [&] {
        return WriteBufferText(reply, capacity, GetHZOldNsrsbh(QString::fromUtf8(nsrsbh)));
    });
}

KV_EXPORT_C bool IsIncludeCWGSCompany()
{
    return ModuleExports::guarded("[IsIncludeCWGSCompany]", [] { return IsAgencyType(); });
}

KV_EXPORT_C int ChangeHYxx(const char* qyid, const char* hydm, const char* hymc)
{
    return ModuleExports::guarded("[ChangeHYxx]", -1, [&] {
        if (!CompanyDb::IsCompanyId(QString::fromUtf8(qyid)))
            return -1;
        return ChangeHYxx(QString::fromUtf8(qyid), QString::fromUtf8(hydm),
                          QString::fromUtf8(hymc));
    });
}

KV_EXPORT_C int SyncHZPersonAccount(char* params, size_t capacity)
{
    return ModuleExports::guarded("[SyncHZPersonAccount]", -1, [&] {
        QString text = ReadBufferText(params, capacity);
        const int result = SyncHZPersonAccount(text);
        return WriteBufferText(params, capacity, text) ? result : -1;
    });
}

// The code of the company, or of the current company for an empty id.
KV_EXPORT_C bool GetCompSWJGDM(char* code, size_t capacity, const char* qyid)
{
    return ModuleExports::guarded("[GetCompSWJGDM]", [&] {
        const QString id = QString::fromUtf8(qyid);
        if (!id.isEmpty() && !CompanyDb::IsCompanyId(id))
            return false;
        return WriteBufferText(code, capacity, GetCompanySWJGDM(id));
    });
}

KV_EXPORT_C int ChangeNsrsbh(const char* oldNsrsbh, const char* newNsrsbh, char* params,
                             size_t capacity)
{
    return ModuleExports::guarded("[ChangeNsrsbh]", -1, [&] {
        QString text = ReadBufferText(params, capacity);
        const int result =
            ChangeNsrsbh(QString::fromUtf8(oldNsrsbh), QString::fromUtf8(newNsrsbh), text);
        return WriteBufferText(params, capacity, text) ? result : -1;
    });
}

KV_EXPORT_C int GetHistoryNsrsbhList(const char* nsrsbh, char* params, size_t capacity)
{
    return ModuleExports::guarded("[GetHistoryNsrsbhList]", -1, [&] {
        QString text = ReadBufferText(params, capacity);
        const int result = GetHistoryNsrsbhList(QString::fromUtf8(nsrsbh), text);
        return WriteBufferText(params, capacity, text) ? result : -1;
    });
}
