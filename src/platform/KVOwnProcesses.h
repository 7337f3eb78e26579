// The one way the suite finds and ends processes: among this user's own processes only. A
// process of another user (or of this program run set-uid) is never found and never ended,
// whoever asks and however the process was named.
#pragma once

#include "platform/KVExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace KVOwnProcesses {

// One process of this user, as /proc shows it.
struct Process
{
    qint64 pid = 0;
    QString program; // its program file, links resolved
};

// This user's processes (this one left out) that `matches` accepts, in ascending process id.
KVRT_API QList<qint64> Find(const std::function<bool(const Process&)>& matches);
// This user's processes running the program file `path` (compared by full path, links
// resolved); none when the file does not exist.
KVRT_API QList<qint64> OfProgram(const QString& path);

// Whether the process runs under this user's id.
KVRT_API bool IsOwn(qint64 pid);
// The parent's process id; -1 when unreadable.
KVRT_API qint64 ParentOf(qint64 pid);
// The process's arguments, the program's name first; empty when unreadable.
KVRT_API QStringList Arguments(qint64 pid);

// Sends `signal` to one of this user's processes; false for another user's process, for this
// process itself, or when the process is gone.
KVRT_API bool Signal(qint64 pid, int signal);
// Asks the processes `running` names to end (SIGTERM), waits up to `graceMs`, then kills those
// left and waits for them once more as long (five seconds at most); true when none is left.
KVRT_API bool EndAll(const std::function<QList<qint64>()>& running, int graceMs = 10000);

} // namespace KVOwnProcesses
