// Finding and ending the user's own programs a restore must not run beside: every process of
// an executable found by its full path or by its file name alone.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace DataMgr {

// The processes of this user (this one left out) whose executable, resolved, matches: another
// user's programs are never this tool's business.
QList<qint64> OwnProcesses(const std::function<bool(const QString& exe)>& matches);
// The user's own processes running the executable `path`.
QList<qint64> OwnProcessesOf(const QString& path);
// Asks the processes `running` names to end, waits up to ten seconds, then kills those left;
// true when none is left.
bool EndProcesses(const std::function<QList<qint64>()>& running);

// Ends every process running the executable `path`; true when none is left.
[[nodiscard]] bool KillAllProcessByFileName(const QString& path, QString& error);
// Ends every process whose executable has the file name of `name` (a bare name or a path,
// compared ignoring case); true when none is left, at once when none runs.
[[nodiscard]] bool KillAllProcessByFileNameLike(const QString& name, QString& error);

} // namespace DataMgr
