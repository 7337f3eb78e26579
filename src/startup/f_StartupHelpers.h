// Short checks and preparations of the start-up done in place: the micro portal's
// individuation values, the check for a named outside program, the language check, the
// application icon, the proxy migration, the splash rule while start-up programs run, the
// network time with its server-date check, the function points run after the main window
// has loaded, and work held back until a window is on screen.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The micro portal's [individuation] value (its own system configuration), else the
// installation's.
QString GetMicroPortalIndividuation(const QString& key, const QString& defaultValue = QString());

// True when individuation "Check3rdExeCall" is "1" and the program "3rdExeName" lies in the
// program folder or its parent: the start must then be refused.
bool Check3rdExeCall();

// Whether a locale name ("zh_CN.UTF-8", "zh_TW", ...) is Chinese.
bool IsChineseLocaleName(const QString& locale);
// The messages locale of the process (LC_ALL, else LC_MESSAGES, else LANG) is Chinese.
bool IsChineseEnvironment();

// The first icon file that exists: the micro portal's "logoico", the individuation "appIco",
// the installation's "logoico"; '' when none does.
QString FindAppIconFile();
// Sets the application's window icon from FindAppIconFile.
void DoChangeAppIcon();

// Copies the common proxy settings into the user configurations (see KVProxySettings).
void TransProxyConfig();
void DoMigrateNetConfig();

// True when the micro portal's "ShowProcessWhenRunOtherExe" is "0": the splash is hidden while
// start-up programs run.
bool ShowProcessWhenRunOtherExe();

// Whether the server's date differs from the local date, both taken in China Standard Time.
bool ServerDateDiffers(const QDateTime& serverTime, const QDateTime& localUtc);
// The time service's answer: stores "Now" and "BeginTick" in the main-frame bag; with
// individuation "checkServerTime" "1" a different date only warns the user.
void OnSaveServerTime(const QString& serverUrl, const QDateTime& serverTime);
// Hands the time service its call-back, switches it to no-wait mode and asks for a refresh.
void InitNetTime();

// Function point "01017-01-02" when "EnableAutoSetCA" is "1"; "01004-01-16-00-02" when
// "EnableVerifyPhone" is "1". Failures are logged.
void AppAutoSetCA();
void PhoneVerify();

// Runs work on the event loop once the window has painted itself for the first time, so that
// work nobody sees does not hold back the window's first picture. A hidden or minimised window
// does not wait: the work is queued at once. Work for a window destroyed before its first paint
// is dropped.
void RunAfterFirstPaint(QWidget* window, std::function<void()> work);
