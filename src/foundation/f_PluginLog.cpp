/*
 * Appends time-stamped GBK lines to a log file whose default path is derived from the binary this
 * code is in. One clock reading supplies both the month in the file name and the time in the line,
 * so they agree at a month's turn.
 */
#include "foundation/f_PluginLog.h"

#include "core/Gbk.h"
#include "foundation/f_ModuleServices.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex g_writeMutex;

// Each entry stays on one line.
QString singleLine(QString text)
{
    // The pair goes first, so CR LF becomes one blank instead of two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

QString GetPluginModuleName()
{
    return GetModuleFileNameStr();
}

QString PluginLogFileName(const QDate& month)
{
    const QFileInfo module(GetPluginModuleName());
    return module.absolutePath() + QStringLiteral("/Log/") + module.completeBaseName() +
           QStringLiteral("_") + month.toString(QStringLiteral("日志_yyyyMM")) +
           QStringLiteral(".log");
}

bool PluginLogWrite(const QString& text, const QString& fileName)
{
    const QDateTime now = KVRuntime::ChinaNow();
    const QString file = fileName.isEmpty() ? PluginLogFileName(now.date()) : fileName;
    const QString line =
        QStringLiteral("【%1】%2\r\n")
            .arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), singleLine(text));
    const QByteArray bytes = Gbk::encode(line);
    // Threads of this process take turns from here on, so their entries do not mix.
    QMutexLocker lock(&g_writeMutex);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Append) && out.write(bytes) == bytes.size();
}
