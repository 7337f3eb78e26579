/*
 * Finds this user's processes through /proc and signals them, keeping no state between calls. Find
 * walks the numeric folders, drops this process and other users' ones, and hands the rest to the
 * caller's filter; OfProgram is the same walk with a path comparison as its filter. Signal works
 * on a process handle instead of the bare number. EndAll calls the caller's listing again on each
 * round, so it acts on what runs at that moment and not on the first list.
 */
#include "platform/KVOwnProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KVOwnProcesses {
namespace {

QString procPath(qint64 pid, const char* leaf = nullptr)
{
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    return leaf ? folder + u'/' + QLatin1String(leaf) : folder;
}

// The owner of /proc/<pid>, read through an open handle on it: the pid cannot be taken by
// another process between the check and the signal sent through the same handle.
bool ownedThroughHandle(int handle)
{
    struct stat info = {};
    return ::fstat(handle, &info) == 0 && info.st_uid == ::getuid();
}

} // namespace

QList<qint64> Find(const std::function<bool(const Process&)>& matches)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == ::getpid() || !IsOwn(pid))
            continue;
        // An exe link that cannot be resolved gives an empty program, and such a process is
        // skipped before the filter sees it.
        const Process process{pid, QFileInfo(procPath(pid, "exe")).canonicalFilePath()};
        if (!process.program.isEmpty() && matches(process))
            found << pid;
    }
    std::sort(found.begin(), found.end());
    return found;
}

QList<qint64> OfProgram(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return {};
    return Find([&](const Process& process) { return process.program == wanted; });
}

bool IsOwn(qint64 pid)
{
    // The answer holds only for the moment of the call, since the number may pass to another
    // process afterwards; Signal therefore checks the owner again through its handle.
    struct stat info = {};
    return pid > 0 && ::stat(QFile::encodeName(procPath(pid)).constData(), &info) == 0 &&
           info.st_uid == ::getuid();
}

qint64 ParentOf(qint64 pid)
{
    QFile file(procPath(pid, "stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = file.readAll();
    // Cutting after the last ')' and its blank makes the state field 0 and the parent field 1: "42
    // (a) b) S 7 1" leaves "S 7 1", which gives 7. An empty read leaves one empty field and gives
    // -1.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

QStringList Arguments(qint64 pid)
{
    QFile file(procPath(pid, "cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // Each argument ends with a NUL, so "a\0b\0" would split into three parts without this cut;
    // only one NUL is removed, which keeps a last argument that is itself empty.
    if (text.endsWith('\0'))
        text.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : text.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    // Splitting an empty text still yields one empty entry, so a process without a command line is
    // answered here with an empty list.
    return text.isEmpty() ? QStringList() : arguments;
}

bool Signal(qint64 pid, int signal)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0)
        return false;
    const int folder =
        ::open(QFile::encodeName(procPath(pid)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder opened after the process handle is that process's, unless it had already
    // ended: then the signal through the handle fails as well.
    const bool sent = folder >= 0 && ownedThroughHandle(folder) &&
                      ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0) == 0;
    if (folder >= 0)
        ::close(folder);
    ::close(process);
    return sent;
}

bool EndAll(const std::function<QList<qint64>()>& running, int graceMs)
{
    QList<qint64> left = running();
    for (const qint64 pid : std::as_const(left))
        Signal(pid, SIGTERM);
    QDeadlineTimer deadline(graceMs);
    // The list is refreshed before the deadline is looked at, so SIGKILL below goes to the
    // processes still named when time ran out, including those started since SIGTERM.
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    for (const qint64 pid : std::as_const(left))
        Signal(pid, SIGKILL);
    // With the default grace of 10000 ms this second wait is 5000 ms; with 2000 it is 2000.
    deadline.setRemainingTime(std::min(graceMs, 5000));
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return left.isEmpty();
}

} // namespace KVOwnProcesses
