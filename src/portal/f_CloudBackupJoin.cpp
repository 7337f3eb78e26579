#include "portal/f_CloudBackupJoin.h"

#include "cloud/PortalCloudWorkflow.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameExports.h"

void JoinCloudBackup(TMainFrameServices& services)
{
    const auto checkAndEnable = [] { Cloud::PortalCloudDataAccess().checkAndAutoEnableCloud(); };
    const auto upload = [] { return Cloud::PortalCloudDataAccess().uploadModifiyData(); };
    if (!services.shutdown.checkAndAutoEnableCloud)
        services.shutdown.checkAndAutoEnableCloud = checkAndEnable;
    if (!services.shutdown.uploadModifiedData)
        services.shutdown.uploadModifiedData = [upload] { (void)upload(); };
    TCloudSwitchHooks hooks;
    hooks.checkAndAutoEnableCloud = checkAndEnable;
    // The answer (not used by the company selection) is whether anything was uploaded.
    hooks.uploadModifiedData = [upload] { return upload() != 0; };
    hooks.checkCloudRegister = [] {
        return Cloud::PortalCloudDataAccess().checkCloudRegister(false);
    };
    SetCloudSwitchHooks(std::move(hooks));
}

void LeaveCloudBackup()
{
    SetCloudSwitchHooks({});
}
