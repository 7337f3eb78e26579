// Runs work so that no exception leaves it: what was thrown goes to the framework log under the
// caller's name and the caller gets its failure value. For exports of the libraries and for
// handlers whose failure must not take the program down.
#pragma once

#include "runtime/KVLog.h"

#include <QString>

#include <exception>
#include <type_traits>

namespace KVRuntime {

inline void logThrown(const char* name, const QString& what)
{
    WriteDebugLog(QLatin1String(name) + what);
}

template <typename Result, typename Work> Result guarded(const char* name, Result failed, Work work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        logThrown(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logThrown(name, QStringLiteral("unknown failure"));
    }
    return failed;
}

// Work that answers false (or nothing) when it fails.
template <typename Work> auto guarded(const char* name, Work work)
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        try {
            work();
        } catch (const std::exception& e) {
            logThrown(name, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            logThrown(name, QStringLiteral("unknown failure"));
        }
    } else {
        return guarded(name, Result{}, std::move(work));
    }
}

} // namespace KVRuntime
