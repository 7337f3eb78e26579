// Exports of the message history, the single-message box and the log viewer. Parameter texts
// are zero-terminated UTF-8 behind the pointer the caller passes. Nothing thrown inside crosses
// the library boundary: a failure is written to the module log and answered with -1.
#include "ExportGuard.h"
#include "platform/KVExport.h"
#include "platform/MessageRouter.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "views/f_FrmHistoryMessage.h"
#include "views/f_LogMgrForm.h"
#include "views/f_ModuleLog.h"

#include <QWidget>

#include <exception>

namespace {

QString paramText(const char* const* params)
{
    return params && *params ? QString::fromUtf8(*params) : QString();
}

// Runs work, turning anything thrown into a module-log line with the export's name.
template <typename Work> int guardedMessageCall(const char* name, Work work)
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
    if (!ModuleExports::hostCanShowWindows("[ShowHistoryMessage]"))
        return -1;
    return guardedMessageCall("[ShowHistoryMessage]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        return ShowHistoryMessageForm(HistoryMessage::ParseHistoryParams(paramText(params))) ? 0
                                                                                             : -1;
    });
}
KV_FUNCTION_EXPORT(ShowHistoryMessage);

KV_EXPORT_C int32_t ShowMessageInfo(HWND appHandle, HWND, const char* const* params)
{
    if (!ModuleExports::hostCanShowWindows("[ShowMessageInfo]"))
        return -1;
    return guardedMessageCall("[ShowMessageInfo]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        KVRuntime::InfoMsgBox(
            ModuleLog::GetRawParamValue(paramText(params), QStringLiteral("msginfo")));
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowMessageInfo);

KV_EXPORT_C void ShowLogMgrProc(HWND appHandle, QWidget* parent, const char* const*)
{
    if (!ModuleExports::hostCanShowWindows("[ShowLogMgrProc]"))
        return;
    guardedMessageCall("[ShowLogMgrProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        ShowLogMgrWindow(parent);
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowLogMgrProc);

// The embedding form shared by the library's embedding exports: nine arguments, of which this
// one reads the application handle and the parent window. A parent that is no window of this
// process embeds nothing.
KV_EXPORT_C void ShowLogMgrProcEx(HWND appHandle, HWND parent, quintptr, quintptr, quintptr,
                                  quintptr, quintptr, quintptr, const char* const*)
{
    if (!ModuleExports::hostCanShowWindows("[ShowLogMgrProcEx]"))
        return;
    guardedMessageCall("[ShowLogMgrProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* host = qobject_cast<QWidget*>(KVWin::windowOwner(parent));
        if (!host)
            return -1;
        EmbedLogMgrWindow(host);
        return 0;
    });
}
