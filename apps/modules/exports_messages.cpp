// Exports of the message history, the single-message box and the log viewer. Parameter texts
// are zero-terminated UTF-8 behind the pointer the caller passes. Nothing thrown inside crosses
// the library boundary: a failure is written to the module log and answered with -1.
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "views/f_FrmHistoryMessage.h"
#include "views/f_LogMgrForm.h"
#include "views/f_ModuleLog.h"

#include <exception>

namespace {

QString paramText(const char* const* params)
{
    return params && *params ? QString::fromUtf8(*params) : QString();
}

// Runs work, turning anything thrown into a module-log line with the export's name.
template <typename Work> int guarded(const char* name, Work work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        ModuleLog::WriteModuleLog(QLatin1String(name) + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ModuleLog::WriteModuleLog(QLatin1String(name) + QStringLiteral("unknown failure"));
    }
    return -1;
}

} // namespace

KV_EXPORT_C int32_t ShowHistoryMessage(HWND appHandle, HWND, const char* const* params)
{
    return guarded("[ShowHistoryMessage]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return ShowHistoryMessageForm(HistoryMessage::ParseHistoryParams(paramText(params))) ? 0
                                                                                             : -1;
    });
}

KV_EXPORT_C int32_t ShowMessageInfo(HWND appHandle, HWND, const char* const* params)
{
    return guarded("[ShowMessageInfo]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        KVRuntime::InfoMsgBox(
            ModuleLog::GetRawParamValue(paramText(params), QStringLiteral("msginfo")));
        return 0;
    });
}

KV_EXPORT_C void ShowLogMgrProc(HWND appHandle, HWND, const char* const*)
{
    guarded("[ShowLogMgrProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        ShowLogMgrWindow();
        return 0;
    });
}
