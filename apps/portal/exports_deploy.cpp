// The deployment's export: modules ask the portal by name (dlsym) whether a sub-application
// must be installed before it can be used.
#include "container/deploy/f_Deployment.h"
#include "platform/KVExport.h"

// 1 when the sub-application (UTF-8 code) is listed for deployment and not installed, else 0.
KV_EXPORT_C int NeedAppTobeInstalled(const char* appCodeUtf8)
{
    return appCodeUtf8 && NeedAppTobeInstalled(QString::fromUtf8(appCodeUtf8)) ? 1 : 0;
}
