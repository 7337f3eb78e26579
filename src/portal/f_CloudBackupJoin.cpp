/*
 * Hooks the cloud data access into the main window's shutdown steps, its company switch and its
 * command table. The lambdas ask for PortalCloudDataAccess when they run, not when they are
 * installed. LeaveCloudBackup clears the switch hooks but leaves the shutdown steps and the
 * command as they are.
 */
#include "portal/f_CloudBackupJoin.h"

#include "cloud/CloudSetupPage.h"
#include "cloud/PortalCloudWorkflow.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_MainFrameExports.h"
#include "runtime/KVLog.h"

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

void InstallCloudSetupCommand(TMainFrameCommands& commands)
{
    if (!commands.OnMessage(MainFrameCmd::CreateCloudSetup, [](WPARAM, LPARAM) {
            // The cast to QWidget comes first so that the number holds the QWidget address, which
            // a receiver can turn back into a QWidget pointer.
            return LRESULT(reinterpret_cast<quintptr>(
                static_cast<QWidget*>(Cloud::ShowCloudSetupPage(nullptr))));
        }))
        KVRuntime::WriteDebugLog(QStringLiteral("no message 2323 in the table"));
}

void LeaveCloudBackup()
{
    SetCloudSwitchHooks({});
}
