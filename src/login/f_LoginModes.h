// The login modes of the installation: what the skin file and the system configuration set.
#pragma once

// The login modes of the installation.
struct TLoginModes
{
    // The window offers the local, real-name and CA kinds of login.
    bool multiLogin = false;
    // Logins are checked by an online provider.
    bool serverLogin = false;
    // The start-up process list hides the login window (node "KVLogin" not visible).
    bool loginNodeHidden = false;
};

// The modes as the skin file and the system configuration set them; loginNodeHidden comes from
// the caller, who reads the process list.
TLoginModes ReadLoginModes(bool loginNodeHidden);
// [MulLoginMode] "EnableMulLoginMode" of the skin file; while the new-company guide is
// pending, "EnableWhenHaveGuide" must be "1" as well.
bool IsMulLoginMode();
// [individuation] "LoginMode" of the system configuration is "1".
bool IsServerLoginMode();
