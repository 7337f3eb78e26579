/*
 * Runs a program to its end and finds, describes and ends processes. The finder reads command
 * lines through GetProcessCommandLine, and the pid it yields is what the other functions take.
 */
#include "container/browser/f_ProcessUtils.h"

#include "platform/KVOwnProcesses.h"
#include "platform/KVProcess.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

int WinExecAndWait32(const QString& program, const QStringList& arguments, QString& error)
{
    const KVProcess::Outcome outcome = KVProcess::RunAndWait(program, arguments);
    if (!outcome.started) {
        // The code is inferred from the file alone: 2 (ENOENT) when it is missing, 13 (EACCES)
        // when it is there but did not start. The text then begins with "[2]" or "[13]".
        const int code = QFileInfo::exists(program) ? EACCES : ENOENT;
        error = QStringLiteral("[%1]%2").arg(code).arg(
            outcome.error.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : outcome.error);
        return -1;
    }
    if (!outcome.error.isEmpty())
        error = outcome.error;
    return outcome.exitCode;
}

// The cheaper tests come first, so command lines are read just for processes whose program and
// parent fit. Empty texts and parent 0 set no condition; pid stays untouched when none fits.
bool FindProcessByImagePath(const QString& imagePath, pid_t& pid, const QString& mustContain,
                            const QString& mustNotContain, pid_t parent)
{
    const QList<qint64> found = KVOwnProcesses::Find([&](const KVOwnProcesses::Process& process) {
        if (process.program.compare(imagePath, Qt::CaseInsensitive) != 0)
            return false;
        if (parent != 0 && KVOwnProcesses::ParentOf(process.pid) != parent)
            return false;
        const QString commandLine = GetProcessCommandLine(pid_t(process.pid));
        return (mustContain.isEmpty() || commandLine.contains(mustContain)) &&
               (mustNotContain.isEmpty() || !commandLine.contains(mustNotContain));
    });
    if (found.isEmpty())
        return false;
    pid = pid_t(found.first());
    return true;
}

bool KillProcessById(pid_t pid)
{
    // To kill, 0 and negative numbers mean groups of processes.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and merely checks that the process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true; // gone already: nothing left to end
    return KVOwnProcesses::Signal(pid, SIGTERM);
}

QString GetProcessCommandLine(pid_t pid)
{
    return KVOwnProcesses::Arguments(pid).join(u' ');
}

QString GetProcessImagePath(pid_t pid)
{
    // Empty when the process has gone.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}
