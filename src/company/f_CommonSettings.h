// Small settings shared through files: the frame's user configuration, the last operator, the
// remembered login of the login window, the app-centre news flags, the machine-wide common file,
// the cookie file and the about text.
#pragma once

#include <QString>

// AppComs/Main/UserConfig.ini in the frame's user folder, or the installation's copy when the
// user folder has none (for reading and for writing).
// [SysCofig] of the system configuration.
QString GetSysCofigParam(const QString& key, const QString& defaultValue = QString());
QString GetFrameUserConfigFile();
QString ReadUserConfigIni(const QString& section, const QString& key);
bool WriteUserConfigIni(const QString& section, const QString& key, const QString& value);

// App-centre news flags of a taxpayer: [Yyzx] <taxpayer id> = "1" or "0".
bool SetYyzxNewFlag(const QString& nsrsbh, bool on);
bool HasYyzxNewFlag(const QString& nsrsbh);

// AppComs/Main/UserConfig.ini in the user folder of the sub-application being run.
QString GetSubAppUserConfigFile();
bool WriteSubAppUserConfig(const QString& section, const QString& key, const QString& value);
// [SysCofig] "PrevOperatorID" and "OnlinePrevOperatorID" of that file.
QString GetPrevOperatorID(const QString& defaultValue = QString());
bool SetPrevOperatorID(const QString& value);
QString GetOnlinePrevOperatorID(const QString& defaultValue = QString());
bool SetOnlinePrevOperatorID(const QString& value);

// QZCommon.ini and cookie.ini are written by the start-up helpers (GetQZCommonIniPath,
// WriteQZCommonIni, WriteCookieIni in startup/f_pubfuncs.h).

// "%systemName%" and "%CompanyName%" (any letter case) replaced by the configured names.
QString ReplaceDisplayMacros(const QString& text);
QString ReadAboutIntro(const QString& iniFile);

// Stores the authentication server in the current user's configuration ([AUTHCOMMUNICATION]
// "ip", "port") and in the first writable AUTHCOMMUNICATION entry of MainCommunication.ncc;
// false when the file has no such entry or cannot be read or written.
bool SaveAuthCommunicationServer(const QString& ip, const QString& port);

// The skin file that says which login options the login window offers: AppComs/Skins/SysSkin.ini
// of the micro portal, else of the portal; empty when neither has one.
QString GetSkinConfigFile();

struct TRememberedLogin
{
    bool remember = false;
    bool autoLogin = false;
    QString code;
    QString password;
};

// The remembered login when the skin offers remembering or automatic login (automatic login
// implies remembering); empty otherwise. The password is kept sealed under the installation's
// secret; one stored in the older built-in-key form is read once and sealed anew.
TRememberedLogin GetRememberLoginInfo();
// Stores the flags and, when `save`, the code and the sealed password. Neither remembering nor
// automatic login removes a password sealed before (and stores none). The password box's
// placeholder and the default-password tip are never stored as a password.
void SaveRememberLoginInfo(bool remember, bool autoLogin, bool save, const QString& code,
                           const QString& password);
// The tip about the default login password ("defaultLoginPwdTips"); empty without a micro
// portal.
QString GetDefaultLoginPwdTips();
