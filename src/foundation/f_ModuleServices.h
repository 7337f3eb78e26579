// Small services of the modules library for its windows and exports: where the suite's shared
// folders and installed products are, opening a web page in the suite's browser program or in
// the portal, the portal's call-backs, parameter strings to the portal's main window with their
// reply, and the parameters of the data manager tool's one-click backup.
#pragma once

#include <QString>

class QObject;
class TDataVO;
struct TSubAppInfo;
class QWidget;
class IFunctionNavInterface;

// ---- Exports of the portal program reached from modules ----
using TIncMultiProcWebBrowser = void (*)(QWidget* parent, const char* url, int flag, QObject* owner,
                                         void* callback, const char* options);
using TGetFunNavigation = void (*)(IFunctionNavInterface** result, QWidget* form, void* data,
                                   bool newInstance);

// Reply hand-over key (spelled with three n).
inline constexpr char InnerMsgParamUUID[] = "innnerMsgParamUUID";

// The system drive's folder (drive "C").
QString GetSystemDrive();
// <system drive>QuenZor/common/
QString GetQuenzorCommonDir();
QString GetInstallPathIniFile();
// The installed product's program file from the install-path file, else from the registry key
// "Software\QuenZor\<code>" (values "AppPath", "FileName"); the default when neither names an
// existing file.
QString GetInstalledAppFile(const QString& productCode, const QString& defaultFile);
QString GetWindowsDir();
QString GetQuenzorRootPath(); // without the trailing '/'
QString GetQuenzorRootDir();  // with it
QString GetExeDir();
QString GetCommonBrowserDir();

// url + "#QZ_OffLinePage=" + page.
QString AppendOfflinePage(const QString& url, const QString& page);
// Starts the browser program with the arguments mode ("CEF" or "IE"), the URL (blanks as
// "%20", with the offline page appended) and the extra arguments, as an argument list.
// 1 when the program started, 0 when it is missing or could not be started.
int OpenUrlInZIVuredov(const QString& url, const QString& offlinePage, bool ieMode,
                       const QString& extra);
// 1 when the portal's export "IncMultiProcWebBrowser" exists and was called, else 0.
int OpenMultiProcWebBrowser(QWidget* parent, const QString& url, int flag, QObject* owner,
                            void* callback, const QString& options);
// Shows the page in the host control through the portal's export "ModuleWebShowProc" (the web
// engine's library loads with the first page); false without the export.
bool ShowWebPageInHost(QWidget* host, const QString& url);
// The portal's function navigation, nullptr without the export: with newInstance a new tour
// the caller owns, else the main window's.
IFunctionNavInterface* GetHostFunNavigation(QWidget* form, void* data, bool newInstance);

// This library's file.
QString GetModuleFileNameStr();
// The sub-application that lists this library among its modules, else the one being run.
QString GetModuleSubAppCode();
// That sub-application's folder, record and own bag; '' or nullptr when there is no code.
QString GetModuleSubAppPath();
const TSubAppInfo* GetModuleSubAppInfo();
TDataVO* GetModuleSubAppDataVO();

// "True" or "False": a blank text takes the default; "1", "-1" and "True" (any case) are True.
QString NormalizeBoolText(const QString& text, const QString& defaultValue);
QString BuildDataMgrToolParams(bool isAutoBackup, const QString& params);
// The data backup before the portable device goes. Kind 1 runs the data manager tool's
// automatic backup with the installation's call parameters and "ShowBackUpProgress" of params;
// with "NeedWait=1" it returns when the tool has ended, and true only when the tool ended
// normally with 0. Kind 0 starts the tool's window, where the user restores a backup. A failure
// adds its text as "ResultMsg" to params. Other kinds fail.
[[nodiscard]] bool KVDataBackup(int kind, QString& params);
// A new GUID, 36 characters without braces.
QString NewGuidText();
// Sends params (with a fresh "innnerMsgParamUUID") to the portal's main window as WM_COPYDATA
// `code` and replaces params by the reply the window left in the user bag under that id.
// The main window's answer, -1 when there is no main window.
long long SendParamsToMainFrame(unsigned code, QString& params);
