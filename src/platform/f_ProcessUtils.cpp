/*
 * Runs a program to its end, and finds, describes and kills processes through KVOwnProcesses and
 * /proc. FindProcessByImagePath takes the first hit of FindProcessesByImagePath, whose filter
 * reads a command line only for processes that passed the program and parent tests.
 */
#include "platform/f_ProcessUtils.h"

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
        // Two cases are told apart: a file that exists but did not start gives EACCES, a missing
        // one ENOENT.
        const int code = QFileInfo::exists(program) ? EACCES : ENOENT;
        error = QStringLiteral("[%1]%2").arg(code).arg(
            outcome.error.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : outcome.error);
        return -1;
    }
    if (!outcome.error.isEmpty())
        error = outcome.error;
    return outcome.exitCode;
}

QList<pid_t> FindProcessesByImagePath(const QString& imagePath, const QString& mustContain,
                                      const QString& mustNotContain, pid_t parent)
{
    const QString wanted = QFileInfo(imagePath).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so there is nothing to compare
    // with.
    if (wanted.isEmpty())
        return {};
    const QList<qint64> found = KVOwnProcesses::Find([&](const KVOwnProcesses::Process& process) {
        if (process.program != wanted)
            return false;
        if (parent != 0 && KVOwnProcesses::ParentOf(process.pid) != parent)
            return false;
        if (mustContain.isEmpty() && mustNotContain.isEmpty())
            return true;
        const QString commandLine = GetProcessCommandLine(pid_t(process.pid));
        return (mustContain.isEmpty() || commandLine.contains(mustContain)) &&
               (mustNotContain.isEmpty() || !commandLine.contains(mustNotContain));
    });
    QList<pid_t> pids;
    pids.reserve(found.size());
    for (const qint64 pid : found)
        pids.append(pid_t(pid));
    return pids;
}

bool FindProcessByImagePath(const QString& imagePath, pid_t& pid, const QString& mustContain,
                            const QString& mustNotContain, pid_t parent)
{
    const QList<pid_t> found =
        FindProcessesByImagePath(imagePath, mustContain, mustNotContain, parent);
    if (found.isEmpty())
        return false;
    pid = found.first();
    return true;
}

bool KillProcessById(pid_t pid)
{
    // kill takes zero and most negative ids as process groups, so they must not get through.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only tests whether the id exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true; // gone already: nothing left to end
    return KVOwnProcesses::Signal(pid, SIGKILL);
}

QString GetProcessCommandLine(pid_t pid)
{
    // Blanks inside an argument look like the joins, so a search text can match across two
    // arguments.
    return KVOwnProcesses::Arguments(pid).join(u' ');
}

QString GetProcessImagePath(pid_t pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}
