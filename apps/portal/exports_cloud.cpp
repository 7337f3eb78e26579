// The cloud interfaces as the portal exports them: modules find these by name in the program
// (dlsym) and use the objects they hand out until the portal ends.
#include "cloud/CloudInfObj.h"
#include "cloud/PortalCloudWorkflow.h"
#include "platform/KVExport.h"

KV_EXPORT_C void GetCloudMgntInf(Cloud::ICloudMgntInf** intf)
{
    if (intf)
        *intf = &Cloud::CloudRegistry::instance().management();
}

KV_EXPORT_C void GetCloudInf(Cloud::IQuenzorCloudInf** intf, const QString* subSysCode,
                             QString* params, QString* message)
{
    if (!intf)
        return;
    *intf = nullptr;
    QString ignored;
    QString& text = message ? *message : ignored;
    *intf = Cloud::GetCloudInfFor(subSysCode ? *subSysCode : QString(),
                                  params ? *params : QString(), text);
}

// Modules start an upload of the current company's changed data (or, when the company's cloud
// backup is not enabled, offer to enable it); `message` receives the result text.
KV_EXPORT_C bool UploadDataToCloud(QString* message)
{
    QString ignored;
    return Cloud::PortalCloudDataAccess().uploadDataToCloud(message ? *message : ignored);
}
