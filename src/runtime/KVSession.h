// The process-wide session state shared by the portal and the modules library: the user,
// company and main-frame bags, the main window's handle and the frame globals.
#pragma once

#include "platform/KVExport.h"
#include "platform/MessageRouter.h"
#include "platform/WinTypes.h"

#include <QString>

class TDataVO;

namespace KVRuntime {

// Never null, never freed by callers; they live until the process ends.
KVRT_API TDataVO* GetUserInfoVO();
KVRT_API TDataVO* GetCompanyInfoVO();
KVRT_API TDataVO* GetMainFrameDataVO();
// One text of the user, company or main-frame bag; empty when the key is absent.
KVRT_API QString UserInfoValue(const char* key);
KVRT_API QString CompanyInfoValue(const char* key);
KVRT_API QString MainFrameValue(const char* key);

// The logged-in operator's password digest. It stays out of the user bag, which modules and
// pages are handed: only the password checks and the account token of this process read it.
// Empty while nobody is logged in.
KVRT_API QString LoginPasswordDigest();
KVRT_API void SetLoginPasswordDigest(const QString& digest);

KVRT_API HWND GetMainFrameHandle();
// The main window's class name in the window table.
inline constexpr char MainFrameClassName[] = "Tfrm_MainFrame";
// Where messages to the main window go: the handle the portal published while it is a window
// of this process, else the first window of class "Tfrm_MainFrame" of this process; 0 when
// there is neither. The main window of another process is never the answer.
KVRT_API HWND FindMainFrameWindow();
// What the portal's application and main windows accept from other processes: the command
// line of a second start (WM_COPYDATA 3030), coming to the front (5120) and the company-context
// and login commands (WM_COPYDATA 1312, 1313, 1319, 2304-2312, 3026, 3027). Every other window
// takes messages of its own process only.
KVRT_API KVWin::CrossProcessPolicy PortalWindowPolicy();
KVRT_API void SetMainFrameHandle(HWND window);
KVRT_API HWND GetAppHandle();
KVRT_API void SetAppHandle(HWND window);

// Frame code "A01", "A02" or "A03"; empty until the start-up sets it.
KVRT_API QString gsFrameAppCode();
KVRT_API void SetFrameAppCode(const QString& code);
// Edition "10", "50" or "100".
KVRT_API QString gsAppVerTypeCode();
KVRT_API void SetAppVerTypeCode(const QString& code);
KVRT_API bool gsDebug();
KVRT_API void SetDebug(bool on);

KVRT_API QString GetCurFuncCode();
KVRT_API QString GetCurSubAppCode();
KVRT_API void SetCurFunc(const QString& subAppCode, const QString& funcCode);
// The help page of the function being opened ("help/help_<name>" of its application): a
// module sets it before it shows a page that asks for the help pane.
KVRT_API QString GetCurHelpName();
KVRT_API void SetCurHelpName(const QString& name);

} // namespace KVRuntime

// The core-library host's slot accessor, handed to the libraries of this process in process
// memory; they find these by name (dlsym), as they link nothing of the suite. nullptr when no
// host is up.
KV_EXPORT_C void* KVRuntime_HostSlotAccessor();
KV_EXPORT_C void KVRuntime_SetHostSlotAccessor(void* accessor);
