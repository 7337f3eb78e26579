// Portal functions run by code: handlers registered under a function code and called with a
// parameter string in a caller's buffer.
#pragma once

#include "platform/KVExport.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QUrl>
#include <cstddef>
#include <functional>

namespace KVRuntime {

// Reads the request from params and writes the reply back into it.
using FuncHandler = std::function<bool(void* control, QString& params)>;

KVRT_API void RegisterFunc(const QString& funcCode, FuncHandler handler);

// Whether the logged-in operator may use the function: only a function of the function table
// that the privilege filters left on; a code outside the table, and an empty code (no function),
// are refused. Options behind "^" are ignored; callers for which no function is fine say so
// before they ask. Every run by code of a configured function
// passes this check, whichever caller it came from; a handler registered in this process runs
// without a configuration, so callers that take the code from outside (pages, commands) check
// it themselves first.
[[nodiscard]] KVRT_API bool CheckFunctionCanUse(const QString& funcCode);
// What a person is told when refused a function: the function named by its caption in the
// function table, by its code when it has none.
[[nodiscard]] KVRT_API QString NoPermitText(const QString& funcCode);
KVRT_API void UnregisterFunc(const QString& funcCode);

// Readies a function that no function table describes yet, of a named sub-application (one
// still to be deployed, which may ask the person first): true when it may run now. The app
// container sets it when it comes up.
using FuncPreparer = std::function<bool(const QString& appCode, const QString& funcCode)>;
KVRT_API void SetFuncPreparer(FuncPreparer preparer);
// Whether a function a request names by code may run now: one the operator may use
// (CheckFunctionCanUse), or one the preparer readies.
[[nodiscard]] KVRT_API bool ReadyFunctionForRun(const QString& appCode, const QString& funcCode);

// Runs the function with the request in *buffer (capacity bytes, UTF-8) and writes the reply
// back. An unknown code, or a reply that does not fit, fails with "ExecuteMsg" in the reply.
KVRT_API bool ExecuteFunc(void* control, const QString& funcCode, char** buffer, size_t capacity);
// The same, answering 0 when the function ran and succeeded, -1 otherwise. An application code
// without a function code runs that application: the app runner opens it (an outside program
// through its sign-on); without a runner, or when it fails, the reply holds "ResultMsgStr".
KVRT_API int ExecuteFuncEx(const QString& appCode, const QString& funcCode, char** buffer,
                           size_t capacity);

// Opens an application by its code with the request in params, writing the reply back into it;
// 0 when it opened. The app container sets it when it comes up.
using AppRunner = std::function<int(const QString& appCode, QString& params)>;
KVRT_API void SetAppRunner(AppRunner runner);

// The dispatcher over the function records of the sub-applications (SubApps::GetFuncConfigHash):
//   type "WEB"   the function name is an http or https address; it is handed back to the caller
//                to show, or, with open type "BROWSER", opened in the desktop's browser;
//   type "EXE"   the function name is a program of the sub-application's folder, started with
//                the parameter "CmdLine" split into an argument list (no shell);
//   otherwise    a module form: the function name is an export of the library of the function's
//                module, called with the parameter text by the signature of its form
//                (KVFunctionsExports.h; other module libraries export the module form); an
//                export of the modules library that is no function is refused.
// Libraries and programs are used only from below the installation folder.
enum class FuncKind { ModuleForm, Program, WebPage };
KVRT_API FuncKind FuncKindOf(const QString& stype);

// Capacity of the parameter buffer handed to a form export.
inline constexpr size_t FuncParamsCapacity = 524288;

// Hands an http or https address to the desktop's browser (through the window services); tests
// replace it (nullptr restores the window services' opener).
using DesktopOpener = std::function<bool(const QUrl&)>;
KVRT_API void SetDesktopOpener(DesktopOpener opener);

// Loads the module library of the sub-application once and keeps it; nullptr with an error
// text when the module is unknown, lies outside the installation or does not load.
KVRT_API void* LoadAppMoudle(const QString& appCode, const QString& moduleCode, QString& error);

// Runs the function: a registered handler first, else its record. On true `url` may hold an
// address to show and `params` the function's reply; on false `params` holds "ExecuteMsg".
KVRT_API bool ExecuteFuncA(void* parent, const QString& funcCode, QString& url, QString& plugIns,
                           QString& params);

} // namespace KVRuntime

// Runs a portal function through a 102,400-byte call buffer; params carries the request in and
// the reply out, also when the function fails. A request that does not fit the buffer runs
// nothing: the call fails and params holds only "ExecuteMsg" with the reason.
KVRT_API bool ExecuteFuncWithBuffer(void* control, const QString& funcCode, QString& params);
KVRT_API int ExecuteFuncExWithBuffer(const QString& appCode, const QString& funcCode,
                                     QString& params);
