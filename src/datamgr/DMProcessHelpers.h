// Ending the user's own programs a restore must not run beside, through the suite's process
// service: every process of an executable found by its full path or by its file name alone.
#pragma once

#include <QString>

namespace DataMgr {

// Ends every process running the executable `path`; true when none is left.
[[nodiscard]] bool KillAllProcessByFileName(const QString& path, QString& error);
// Ends every process whose executable has the file name of `name` (a bare name or a path,
// compared ignoring case); true when none is left, at once when none runs.
[[nodiscard]] bool KillAllProcessByFileNameLike(const QString& name, QString& error);

} // namespace DataMgr
