// The process-wide session state shared by the portal and the modules library: the user,
// company and main-frame bags, the main window's handle and the frame globals.
#pragma once

#include "platform/KVExport.h"
#include "platform/WinTypes.h"

#include <QString>

class TDataVO;

namespace KVRuntime {

// Never null, never freed by callers; they live until the process ends.
KVRT_API TDataVO* GetUserInfoVO();
KVRT_API TDataVO* GetCompanyInfoVO();
KVRT_API TDataVO* GetMainFrameDataVO();

KVRT_API HWND GetMainFrameHandle();
// The main window's class name in the window table.
inline constexpr char MainFrameClassName[] = "Tfrm_MainFrame";
// Where messages to the main window go: the handle the portal published while it is a window,
// else the first window of class "Tfrm_MainFrame"; 0 when there is neither.
KVRT_API HWND FindMainFrameWindow();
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

} // namespace KVRuntime
