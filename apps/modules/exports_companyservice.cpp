// Export of the company service: a new service object for each call, owned by the caller.
#include "ExportGuard.h"
#include "company/f_CompanyMgrService.h"
#include "platform/KVExport.h"

KV_EXPORT_C void NewCompanyMgrService(ICompanyInterface** service)
{
    ModuleExports::guarded("[NewCompanyMgrService]", [&] {
        if (service)
            *service = NewCompanyService().release();
    });
}
