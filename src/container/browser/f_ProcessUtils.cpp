#include "container/browser/f_ProcessUtils.h"

#include "platform/KVProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownedByMe(pid_t pid)
{
    struct stat info;
    if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &info) != 0)
        return false;
    return info.st_uid == ::getuid();
}

pid_t parentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toLong()) : -1;
}

} // namespace

int WinExecAndWait32(const QString& program, const QStringList& arguments, QString& error)
{
    const KVProcess::Outcome outcome = KVProcess::RunAndWait(program, arguments);
    if (!outcome.started) {
        const int code = QFileInfo::exists(program) ? EACCES : ENOENT;
        error = QStringLiteral("[%1]%2").arg(code).arg(
            outcome.error.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : outcome.error);
        return -1;
    }
    if (!outcome.error.isEmpty())
        error = outcome.error;
    return outcome.exitCode;
}

bool FindProcessByImagePath(const QString& imagePath, pid_t& pid, const QString& mustContain,
                            const QString& mustNotContain, pid_t parent)
{
    const QString fileName = QFileInfo(imagePath).fileName();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t candidate = pid_t(entry.toLong(&numeric));
        if (!numeric || !ownedByMe(candidate))
            continue;
        const QString image = GetProcessImagePath(candidate);
        if (QFileInfo(image).fileName().compare(fileName, Qt::CaseInsensitive) != 0 ||
            image.compare(imagePath, Qt::CaseInsensitive) != 0)
            continue;
        if (parent != 0 && parentOf(candidate) != parent)
            continue;
        const QString commandLine = GetProcessCommandLine(candidate);
        if (!mustContain.isEmpty() && !commandLine.contains(mustContain))
            continue;
        if (!mustNotContain.isEmpty() && commandLine.contains(mustNotContain))
            continue;
        pid = candidate;
        return true;
    }
    return false;
}

bool KillProcessById(pid_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0)
        return errno == ESRCH; // gone already: nothing left to end
    if (!ownedByMe(pid))
        return false;
    return ::kill(pid, SIGTERM) == 0;
}

QString GetProcessCommandLine(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = file.readAll();
    if (text.endsWith('\0'))
        text.chop(1);
    return QString::fromLocal8Bit(text.replace('\0', ' '));
}

QString GetProcessImagePath(pid_t pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}
