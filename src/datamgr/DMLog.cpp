#include "datamgr/DMLog.h"

#include "core/Gbk.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cstdio>

namespace DataMgr {
namespace {

QString programName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("ZUZAZazeve") : name;
}

QString logFolder()
{
    return KVRuntime::GetAppPath() + QStringLiteral("log/");
}

} // namespace

void DeleteOldLogs(const QString& folder, const QString& program, const QDate& today, int dayOffset)
{
    // Only the dated daily names: the window mode's monthly logs share the prefix.
    const QRegularExpression daily(
        QStringLiteral("^%1_(\\d{8})\\.log$").arg(QRegularExpression::escape(program)),
        QRegularExpression::CaseInsensitiveOption);
    const QString limit = today.addDays(dayOffset).toString(QStringLiteral("yyyyMMdd"));
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = daily.match(name);
        if (match.hasMatch() && match.captured(1) < limit)
            QFile::remove(QDir(folder).filePath(name));
    }
}

QString GetDBBackupLogFile()
{
    const QString folder = logFolder();
    QDir().mkpath(folder);
    // The suite's date (China time) names the day, as the portal's logs do, whatever the
    // machine's time zone.
    const QDate today = KVRuntime::ChinaNow().date();
    // The older days' logs are looked for once a day of the run (and folder), not on every
    // line: a run writes a dozen lines, and each look lists the folder.
    static QMutex sweeping;
    static QDate sweptDay;
    static QString sweptFolder;
    {
        const QMutexLocker lock(&sweeping);
        if (sweptDay != today || sweptFolder != folder) {
            DeleteOldLogs(folder, programName(), today, -7);
            sweptDay = today;
            sweptFolder = folder;
        }
    }
    return folder + programName() + u'_' + today.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

void WriteDBBackupLog(const QString& text)
{
    QFile file(GetDBBackupLogFile());
    if (!file.open(QIODevice::Append))
        return;
    const QString line =
        QStringLiteral("【%1】%2\r\n")
            .arg(KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), text);
    file.write(Gbk::encode(line));
}

void WriteStderr(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace DataMgr
