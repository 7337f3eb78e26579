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

QList<qint64> OwnProcesses(const std::function<bool(const QString& exe)>& matches)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == ::getpid() ||
            QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() != ::getuid())
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        if (!exe.isEmpty() && matches(exe))
            found << pid;
    }
    return found;
}

QList<qint64> OwnProcessesOf(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return {};
    return OwnProcesses([&](const QString& exe) { return exe == wanted; });
}

bool EndProcesses(const std::function<QList<qint64>()>& running)
{
    QList<qint64> left = running();
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGTERM);
    QDeadlineTimer deadline(10000);
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(100);
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
    deadline.setRemainingTime(5000);
    while (!(left = running()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return left.isEmpty();
}

bool KillAllProcessByFileName(const QString& path, QString& error)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return true;
    if (EndProcesses([&] { return OwnProcessesOf(wanted); }))
        return true;
    error = QStringLiteral("进程[%1]无法结束").arg(path);
    return false;
}

bool KillAllProcessByFileNameLike(const QString& name, QString& error)
{
    const QString wanted = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    if (wanted.isEmpty())
        return true;
    if (EndProcesses([&] {
            return OwnProcesses([&](const QString& exe) {
                return QFileInfo(exe).fileName().compare(wanted, Qt::CaseInsensitive) == 0;
            });
        }))
        return true;
    error = QStringLiteral("KillAllProcessByFileNameLike [%1] 进程无法结束").arg(name);
    return false;
}

} // namespace DataMgr
