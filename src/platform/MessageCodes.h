// Every window-message code the suite uses, with its meaning. WM_COPYDATA commands travel in
// COPYDATASTRUCT::dwData; the other codes are private messages.
#pragma once

#include "platform/WinTypes.h"

namespace KVMsg {

constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_USER = 0x0400;

// Network time service: run a query on the service window's thread (posted, in-process).
constexpr UINT TimerServiceQuery = 1125;

// Private messages between module windows and the portal's main window.
constexpr UINT PageClose = 1280;       // main window -> module page: close
constexpr UINT HelpExpanded = 1286;    // main window -> module page: the help pane expanded
constexpr UINT HelpF1 = 1296;          // module window -> main window: help for F1
constexpr UINT PageDestroyed = 1302;   // WM_COPYDATA page -> main window: "code|id"
constexpr UINT SkinChanged = 1303;     // both ways: the skin changed
constexpr UINT PageZoom = 1329;        // WM_COPYDATA page -> main window: "max" or "reset"
constexpr UINT TabActivated = 1334;    // main window -> module page: its tab was activated
constexpr UINT TabRecord = 1335;       // main window -> module page: tab record hand-over
constexpr UINT RunInMainThread = 1366; // any code -> main window: run a procedure (in-process only)
constexpr UINT CreateCloudSetup =
    2323; // module -> main window: a new cloud set-up page (in-process)

// Single instance: a second start hands its command line to the first.
constexpr UINT PassCommandLine = 3030; // WM_COPYDATA command
constexpr UINT BringAppToFront = 5120; // application window: come to the front

// Company context and login, WM_COPYDATA commands to the main window (parameter strings).
constexpr UINT ReLogin = 1312;              // log in again
constexpr UINT ChangeCompany = 1313;        // change the company
constexpr UINT ChangeCurCompany = 1319;     // "QYID", "ZXTDM", "NeedReload"
constexpr UINT SwitchCompanyContext = 2304; // first of 2304..2312
constexpr UINT RefreshUserAuthrz = 2312;    // last of 2304..2312
constexpr UINT RestartPortal = 3026;        // "CZY_DM", "CZY_MC", "NeedHint"
constexpr UINT ReDiffer = 3027;             // run the regional difference again

// Step progress dialog.
constexpr UINT ProgressStep = 4025;
constexpr UINT ProgressDone = 4026;

// Splash-status relay window.
constexpr UINT SplashShowText = 9730; // WM_COPYDATA: show a status text
constexpr UINT SplashClose = 9731;    // WM_COPYDATA: close the splash

// Menu-bar item freed: WParam = the item, LParam = 1.
constexpr UINT MenuItemFreed = 9846;

} // namespace KVMsg
