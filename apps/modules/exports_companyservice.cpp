// Export of the company service: a new service object for each call, owned by the caller.
#include "company/f_CompanyMgrService.h"
#include "platform/KVExport.h"

KV_EXPORT_C void NewCompanyMgrService(ICompanyInterface** service)
{
    if (service)
        *service = NewCompanyService().release();
}
