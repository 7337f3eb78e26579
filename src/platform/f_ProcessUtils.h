// Small process utilities (the text of the last system error is startup's GetLastErrorText):
// running a program and waiting for it, and finding and ending processes by their program file,
// among this user's processes only.
#pragma once

#include "platform/KVExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Runs program (from its own folder, arguments as a list, no shell) and waits with events
// running. Its exit code; -1 when it did not start (error "[code] message") or did not end
// normally.
[[nodiscard]] KVRT_API int WinExecAndWait32(const QString& program, const QStringList& arguments,
                                            QString& error);

// Every process of this user, in ascending id, whose program file is the file imagePath names
// (links resolved), whose parent is parent (0: any), whose command line contains mustContain
// (when given) and not mustNotContain (when given). None when imagePath does not exist.
[[nodiscard]] KVRT_API QList<pid_t>
FindProcessesByImagePath(const QString& imagePath, const QString& mustContain = QString(),
                         const QString& mustNotContain = QString(), pid_t parent = 0);
// The first of those processes.
[[nodiscard]] KVRT_API bool FindProcessByImagePath(const QString& imagePath, pid_t& pid,
                                                   const QString& mustContain = QString(),
                                                   const QString& mustNotContain = QString(),
                                                   pid_t parent = 0);
// Ends a process of this user at once (SIGKILL: it gets no say). True also when it had already
// gone; false when it belongs to someone else or could not be ended.
[[nodiscard]] KVRT_API bool KillProcessById(pid_t pid);
// Arguments joined with blanks; '' when unreadable.
KVRT_API QString GetProcessCommandLine(pid_t pid);
// The program file; '' when unreadable.
KVRT_API QString GetProcessImagePath(pid_t pid);
