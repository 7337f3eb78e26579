/*
 * Calls a function by its code, with one text that carries the parameters in and the reply out
 * through a buffer the caller supplies. Both entry points reach run(), which refuses configured
 * functions that are not enabled, then picks the registered handler or the configured dispatcher
 * and writes the reply over the parameters. A call with only an application code goes to the
 * installed application runner instead. The handler table, preparer and runner share one mutex,
 * which is held just long enough to copy or replace them. The WithBuffer forms at the end wrap the
 * same calls for callers that hold a QString.
 */
#include "runtime/KVFunctions.h"

#include "core/CallBuffer.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"

#include <QHash>
#include <QMutex>

namespace {

// Guards the three variables below. It is not recursive, so no callback may run while it is held.
QMutex g_functionsMutex;
QHash<QString, KVRuntime::FuncHandler> g_functions;
KVRuntime::FuncPreparer g_preparer;
KVRuntime::AppRunner g_appRunner;

// Returns a copy, so the handler runs outside the lock and may itself register or execute
// functions. An unknown code gives an empty handler.
KVRuntime::FuncHandler find(const QString& funcCode)
{
    QMutexLocker lock(&g_functionsMutex);
    return g_functions.value(funcCode.toUpper());
}

bool run(void* control, const QString& funcCode, char** buffer, size_t capacity)
{
    if (!buffer || !*buffer || capacity == 0)
        return false;
    // From here on each outcome, refusals included, is put into params and reaches the caller
    // through the write at the end.
    QString params = ReadBufferText(*buffer, capacity);
    const KVRuntime::FuncHandler handler = find(funcCode);
    // The permission check uses the converted code, while the handler was looked up by the code as
    // passed in.
    const QString code = ConvertToFuncCode(funcCode);
    bool ok = false;
    // A handler this process registered is its own function and runs without a configuration;
    // a configured function runs only when the operator may use it.
    if (SubApps::GetFuncConfigHash(code) && !KVRuntime::CheckFunctionCanUse(code)) {
        params =
            SetFuncParamsValue(params, QStringLiteral("ExecuteMsg"), KVRuntime::NoPermitText(code));
    } else if (!handler && SubApps::GetFuncConfigHash(funcCode)) {
        // A configured function: the dispatcher runs it; an address to show comes back as "url".
        QString url;
        QString plugIns;
        ok = KVRuntime::ExecuteFuncA(control, funcCode, url, plugIns, params);
        if (ok && !url.isEmpty())
            params = SetFuncParamsValue(params, QStringLiteral("url"), url);
    } else if (!handler) {
        params = SetFuncParamsValue(params, QStringLiteral("ExecuteMsg"),
                                    QStringLiteral("功能[%1]未注册").arg(funcCode));
    } else {
        try {
            ok = handler(control, params);
        } catch (const std::exception& e) {
            KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("ExecuteFunc"),
                           QStringLiteral("%1 err :%2").arg(funcCode, QString::fromUtf8(e.what())));
            params = SetFuncParamsValue(params, QStringLiteral("ExecuteMsg"),
                                        QString::fromUtf8(e.what()));
            ok = false;
        }
    }
    // A reply that does not fit turns even a successful run into false, so true means that the
    // whole reply arrived.
    if (!WriteBufferText(*buffer, capacity, params)) {
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("ExecuteFunc"),
                       QStringLiteral("%1: reply longer than its buffer, cut").arg(funcCode));
        return false;
    }
    return ok;
}

} // namespace

namespace KVRuntime {

// Codes are stored in upper case, so "abc" and "ABC" are one entry and a later registration
// replaces the earlier one.
void RegisterFunc(const QString& funcCode, FuncHandler handler)
{
    QMutexLocker lock(&g_functionsMutex);
    g_functions.insert(funcCode.toUpper(), std::move(handler));
}

// A run that has already fetched its copy of the handler still calls it after this returns.
void UnregisterFunc(const QString& funcCode)
{
    QMutexLocker lock(&g_functionsMutex);
    g_functions.remove(funcCode.toUpper());
}

// False for a code without a configuration too, although run() does execute such a function when a
// handler is registered for it.
bool CheckFunctionCanUse(const QString& funcCode)
{
    const QString code = ConvertToFuncCode(funcCode);
    const TFuncConfig* node = code.isEmpty() ? nullptr : SubApps::GetFuncConfigHash(code);
    return node && node->enabled;
}

void SetFuncPreparer(FuncPreparer preparer)
{
    QMutexLocker lock(&g_functionsMutex);
    g_preparer = std::move(preparer);
}

// The preparer is asked only when the function is not usable yet, and its answer is final: the
// configuration is not checked again.
bool ReadyFunctionForRun(const QString& appCode, const QString& funcCode)
{
    if (CheckFunctionCanUse(funcCode))
        return true;
    FuncPreparer preparer;
    {
        QMutexLocker lock(&g_functionsMutex);
        preparer = g_preparer;
    }
    // Called on a copy after the lock is released, so the preparer may call back into the
    // functions here.
    return preparer && preparer(appCode, funcCode);
}

QString NoPermitText(const QString& funcCode)
{
    const QString code = ConvertToFuncCode(funcCode);
    const TFuncConfig* node = code.isEmpty() ? nullptr : SubApps::GetFuncConfigHash(code);
    const QString caption = node ? node->display.trimmed() : QString();
    return QStringLiteral("您没有该功能点[%1]的使用权限.").arg(caption.isEmpty() ? code : caption);
}

bool ExecuteFunc(void* control, const QString& funcCode, char** buffer, size_t capacity)
{
    return run(control, funcCode, buffer, capacity);
}

void SetAppRunner(AppRunner runner)
{
    QMutexLocker lock(&g_functionsMutex);
    g_appRunner = std::move(runner);
}

int ExecuteFuncEx(const QString& appCode, const QString& funcCode, char** buffer, size_t capacity)
{
    // A function code wins over the application code: with both given, appCode is ignored. The
    // runner is reached only with a blank function code and a non-blank application code.
    if (!funcCode.trimmed().isEmpty() || appCode.trimmed().isEmpty())
        return run(nullptr, funcCode, buffer, capacity) ? 0 : -1;
    if (!buffer || !*buffer || capacity == 0)
        return -1;
    AppRunner runner;
    {
        QMutexLocker lock(&g_functionsMutex);
        runner = g_appRunner;
    }
    QString params = ReadBufferText(*buffer, capacity);
    int result = -1;
    // The runner's own number is passed on, unlike the plain 0 or -1 of a function call.
    if (runner)
        result = runner(appCode.trimmed(), params);
    else
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsgStr"),
                                    QStringLiteral("应用[%1]无法打开。").arg(appCode));
    if (!WriteBufferText(*buffer, capacity, params)) {
        Log(LogLevel::Error, QStringLiteral("ExecuteFuncEx"),
            QStringLiteral("%1: reply longer than its buffer, cut").arg(appCode));
        return -1;
    }
    return result;
}

} // namespace KVRuntime

namespace {

// Runs call on a call buffer holding params; false (before any call) when params do not fit.
template <typename Call> bool callWithBuffer(const QString& funcCode, QString& params, Call call)
{
    CallBuffer buffer(FuncCallBufferSize);
    QString error;
    if (!buffer.write(params, error)) {
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("ExecuteFunc"),
                       QStringLiteral("%1: %2").arg(funcCode, error));
        // The caller's parameters are dropped here, so the reply holds the error alone.
        params = SetFuncParamsValue(QString(), QStringLiteral("ExecuteMsg"), error);
        return false;
    }
    const bool ok = call(buffer.address());
    // Read back after a failed call too, since the reply then carries the message.
    params = buffer.read();
    return ok;
}

} // namespace

bool ExecuteFuncWithBuffer(void* control, const QString& funcCode, QString& params)
{
    return callWithBuffer(funcCode, params, [&](char** buffer) {
        return KVRuntime::ExecuteFunc(control, funcCode, buffer, FuncCallBufferSize);
    });
}

int ExecuteFuncExWithBuffer(const QString& appCode, const QString& funcCode, QString& params)
{
    // Only 0 counts as success, so a runner's result of 2 comes back as -1 from here.
    const bool ok = callWithBuffer(funcCode, params, [&](char** buffer) {
        return KVRuntime::ExecuteFuncEx(appCode, funcCode, buffer, FuncCallBufferSize) == 0;
    });
    return ok ? 0 : -1;
}
