#include "datamgr/DMProcessHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace DataMgr {
namespace {

// Processes of this user's view of /proc (the own one left out) whose executable matches.
QList<pid_t> processesRunning(const std::function<bool(const QString& exe)>& matches)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == ::getpid())
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        if (!exe.isEmpty() && matches(exe))
            found << pid;
    }
    return found;
}

// Asks the processes to end, waits up to ten seconds, then kills those left.
bool endProcesses(const std::function<QList<pid_t>()>& running)
{
    QList<pid_t> left = running();
    for (pid_t pid : left)
        ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(10000);
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(100);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    deadline.setRemainingTime(5000);
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return left.isEmpty();
}

} // namespace

bool KillAllProcessByFileName(const QString& path, QString& error)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return true;
    if (endProcesses(
            [&] { return processesRunning([&](const QString& exe) { return exe == wanted; }); }))
        return true;
    error = QStringLiteral("进程[%1]无法结束").arg(path);
    return false;
}

bool KillAllProcessByFileNameLike(const QString& name, QString& error)
{
    const QString wanted = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    if (wanted.isEmpty())
        return true;
    if (endProcesses([&] {
            return processesRunning([&](const QString& exe) {
                return QFileInfo(exe).fileName().compare(wanted, Qt::CaseInsensitive) == 0;
            });
        }))
        return true;
    error = QStringLiteral("KillAllProcessByFileNameLike [%1] 进程无法结束").arg(name);
    return false;
}

} // namespace DataMgr
