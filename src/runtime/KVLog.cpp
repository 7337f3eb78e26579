#include "runtime/KVLog.h"

#include "runtime/KVConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {

QMutex g_logMutex;

QString monthlyFile(const QString& prefix)
{
    return KVRuntime::GetLogFolder() + prefix + u'_' +
           QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log");
}

// Appends one line; a log that cannot be written is silently skipped, logging never fails.
void appendLine(const QString& file, const QString& text)
{
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text +
        QStringLiteral("\r\n");
    QMutexLocker lock(&g_logMutex);
    QDir().mkpath(KVRuntime::GetLogFolder());
    QFile f(file);
    if (f.open(QIODevice::Append | QIODevice::WriteOnly))
        f.write(line.toUtf8());
}

const char* levelName(KVRuntime::LogLevel level)
{
    switch (level) {
    case KVRuntime::LogLevel::Debug:
        return "DEBUG";
    case KVRuntime::LogLevel::Info:
        return "INFO";
    case KVRuntime::LogLevel::Warn:
        return "WARN";
    case KVRuntime::LogLevel::Error:
        return "ERROR";
    case KVRuntime::LogLevel::Fatal:
        return "FATAL";
    }
    return "INFO";
}

} // namespace

namespace KVRuntime {

QString GetLogFolder()
{
    return GetAppPath() + QStringLiteral("Log/");
}

QString DebugLogFile()
{
    return monthlyFile(QStringLiteral("Debug"));
}
QString FrameworkLogFile()
{
    return monthlyFile(QStringLiteral("KVLog"));
}
QString DBLogFile()
{
    return monthlyFile(QStringLiteral("DB"));
}

void WriteDebugLog(const QString& text)
{
    appendLine(DebugLogFile(), text);
}

void WriteLog(const QString& text)
{
    appendLine(FrameworkLogFile(), text);
}

void Log(LogLevel level, const QString& kind, const QString& text)
{
    appendLine(FrameworkLogFile(),
               QStringLiteral("[%1] [%2] %3").arg(QLatin1String(levelName(level)), kind, text));
}

void WriteDBDebugLog(const QString& connectionName, const QString& text)
{
    appendLine(DBLogFile(), QStringLiteral("[%1] %2").arg(connectionName, text));
}

} // namespace KVRuntime
