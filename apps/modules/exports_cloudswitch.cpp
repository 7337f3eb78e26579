// Export of the cloud-backup switch: whether cloud backup may be used for a company, decided by
// the configured condition over the installation's facts. The parameter text is only read.
#include "ExportGuard.h"
#include "cloud/CloudEnableSwitch.h"
#include "platform/KVExport.h"
#include "startup/f_CompanyMgrDll.h"

#include <type_traits>

KV_EXPORT_C bool IsQuenzorCloudEnable(const char* nsrsbh, const char* const* params)
{
    return ModuleExports::guarded("IsQuenzorCloudEnable err :", [&] {
        const QString text = params && *params ? QString::fromUtf8(*params) : QString();
        return Cloud::IsQuenzorCloudEnable(QString::fromUtf8(nsrsbh ? nsrsbh : ""), text,
                                           Cloud::InstallationCloudEnableFacts());
    });
}

// The portal binds the export by this signature.
static_assert(std::is_same_v<decltype(&IsQuenzorCloudEnable), CompanyDll::TIsQuenzorCloudEnable>);
