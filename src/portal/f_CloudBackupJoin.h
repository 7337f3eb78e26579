// The cloud backup workflow joined to the main window: its close checks and enables automatic
// cloud backup and uploads the changed data, and so does a company switch before it happens;
// after a login or a switch the new company's cloud registration is checked.
#pragma once

struct TMainFrameServices;

// Fills the close steps the start-up left empty and installs the company-switch hooks.
void JoinCloudBackup(TMainFrameServices& services);
// Removes the company-switch hooks (the window is gone).
void LeaveCloudBackup();
