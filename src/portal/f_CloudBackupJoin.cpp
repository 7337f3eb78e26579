#include "portal/f_CloudBackupJoin.h"

#include "cloud/PortalCloudWorkflow.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameExports.h"

void JoinCloudBackup(TMainFrameServices& services)
{
    if (!services.shutdown.checkAndAutoEnableCloud)
        services.shutdown.checkAndAutoEnableCloud = [] {
            Cloud::PortalCloudDataAccess().checkAndAutoEnableCloud();
        };
    if (!services.shutdown.uploadModifiedData)
        services.shutdown.uploadModifiedData = [] {
            (void)Cloud::PortalCloudDataAccess().uploadModifiyData();
        };
    TCloudSwitchHooks hooks;
    hooks.checkAndAutoEnableCloud = [] {
        Cloud::PortalCloudDataAccess().checkAndAutoEnableCloud();
    };
    // The answer (not used by the company selection) is whether anything was uploaded.
    hooks.uploadModifiedData = [] {
        return Cloud::PortalCloudDataAccess().uploadModifiyData() != 0;
    };
    hooks.checkCloudRegister = [] {
        return Cloud::PortalCloudDataAccess().checkCloudRegister(false);
    };
    SetCloudSwitchHooks(std::move(hooks));
}

void LeaveCloudBackup()
{
    SetCloudSwitchHooks({});
}
