// No exception crosses an export into its caller: each export runs its work through guarded(),
// which writes what was thrown to the framework log under the export's name and answers the
// export's failure value. Exports that show a window run through guardedWindow(), which also
// refuses a host without a QApplication (Qt would abort the host at the first widget).
#pragma once

#include "runtime/KVGuarded.h"

#include <QApplication>
#include <QString>

#include <type_traits>

namespace ModuleExports {

// guarded(name, failed, work) answers `failed` when work throws; guarded(name, work) answers
// false or nothing.
using KVRuntime::guarded;
using KVRuntime::logThrown;

// The host has the application object that widgets need.
inline bool hostCanShowWindows(const char* name)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    logThrown(name, QStringLiteral("the host has no QApplication: no window can be shown"));
    return false;
}

template <typename Result, typename Work>
Result guardedWindow(const char* name, Result failed, Work work)
{
    return hostCanShowWindows(name) ? guarded(name, failed, std::move(work)) : failed;
}

template <typename Work> auto guardedWindow(const char* name, Work work)
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        if (hostCanShowWindows(name))
            guarded(name, std::move(work));
    } else {
        return guardedWindow(name, Result{}, std::move(work));
    }
}

} // namespace ModuleExports
