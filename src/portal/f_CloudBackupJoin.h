// The cloud backup workflow joined to the main window: its close checks and enables automatic
// cloud backup and uploads the changed data, and so does a company switch before it happens;
// after a login or a switch the new company's cloud registration is checked.
#pragma once

class TMainFrameCommands;
struct TMainFrameServices;

// Fills the close steps the start-up left empty and installs the company-switch hooks.
void JoinCloudBackup(TMainFrameServices& services);
// Answers message 2323 with a new cloud-backup set-up page (a top-level widget the caller
// places into its host), or 0 when it cannot be made.
void InstallCloudSetupCommand(TMainFrameCommands& commands);
// Removes the company-switch hooks (the window is gone).
void LeaveCloudBackup();
