/*
 * Answers questions about the running process from /proc and the dynamic linker, and keeps one log
 * file per process. ProcessLogBegin sets the debug flag that WriteProcessLog checks, so it has to
 * run before lines can appear. The file is opened by the first line written, and the flag and file
 * are shared under one mutex.
 */
#include "startup/Quenzor_Utils_Sys.h"

#include "platform/KVPaths.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace {

QByteArrayList commandLine()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends each argument with a zero byte, so the split leaves one empty item at the
    // end; empty arguments in the middle are kept.
    QByteArrayList args = file.readAll().split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

struct ProcessLog
{
    QMutex mutex;
    bool debug = false;
    QFile file;
};

ProcessLog& processLog()
{
    static ProcessLog log;
    return log;
}

bool openLog(ProcessLog& log)
{
    // The caller must hold the log's mutex, as the file object is shared between threads.
    if (log.file.isOpen())
        return true;
    log.file.setFileName(ProcessLogFile());
    // The command line may carry parameters that are nobody else's business.
    return log.file.open(QIODevice::WriteOnly | QIODevice::Append,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString ModuleFileName(void* moduleHandle)
{
    link_map* map = nullptr;
    if (!moduleHandle || dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return QString();
    const QString name = QFile::decodeName(map->l_name);
    // The linker reports an empty name for the main program itself.
    return name.isEmpty() ? ModuleName() : QFileInfo(name).fileName();
}

QString ModuleFolder()
{
    return KVPaths::installRoot();
}

QString ModuleName()
{
    static const QString name =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', -1);
    return name;
}

bool HasCmdLineSwitch(const QString& name)
{
    const QByteArrayList args = commandLine();
    // Item 0 is the program. One leading character is cut, so "-debug" matches DEBUG but "--debug"
    // does not.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString arg = QString::fromLocal8Bit(args[i]);
        if ((arg.startsWith(u'-') || arg.startsWith(u'/')) &&
            arg.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ProcessLogFile()
{
    return ModuleFolder() + ModuleName() + u'_' + QString::number(getpid()) +
           QStringLiteral(".log");
}

void ProcessLogBegin()
{
    ProcessLogBegin(HasCmdLineSwitch(QStringLiteral("DEBUG")));
}

void ProcessLogBegin(bool debug)
{
    {
        // The inner block frees the mutex before WriteProcessLog locks it again; the mutex is not
        // recursive, so holding it would deadlock.
        QMutexLocker lock(&processLog().mutex);
        processLog().debug = debug;
    }
    QStringList args;
    for (const QByteArray& arg : commandLine())
        args << QString::fromLocal8Bit(arg);
    // The command line is filled in last, so a "%1" inside it is not replaced by a later arg call.
    WriteProcessLog(
        QStringLiteral("Process begin;Name: %1; handle: %2; UIThreadID: %3; CommandLine: %4;")
            .arg(ModuleName())
            .arg(getpid())
            .arg(gettid())
            .arg(args.join(u' ')));
}

void WriteProcessLog(const QString& text)
{
    ProcessLog& log = processLog();
    QMutexLocker lock(&log.mutex);
    if (!log.debug || text.isEmpty() || !openLog(log))
        return;
    const QString line =
        u'[' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
        QStringLiteral("]  ") + text + QStringLiteral("\r\n");
    log.file.write(line.toUtf8());
    log.file.flush();
}

void ProcessLogEnd()
{
    // The closing line is written before the mutex is taken here, because WriteProcessLog locks it
    // too.
    WriteProcessLog(QStringLiteral("<<") + QString(48, u'=') + QStringLiteral(">>"));
    QMutexLocker lock(&processLog().mutex);
    processLog().file.close();
}
