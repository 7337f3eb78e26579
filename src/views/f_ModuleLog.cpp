/*
 * Appends time-stamped lines to a log file and reads or changes single items in "name=value;"
 * texts. WriteModuleLog takes its default path from DefaultModuleLogFile, which builds on the
 * folder override or, without one, on the module's own location. GetRawParamValue and
 * SetWideParamValue both locate an item through findItem, then cut out or replace the span it
 * returns.
 */
#include "views/f_ModuleLog.h"

#include "core/Gbk.h"
#include "runtime/KVServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace ModuleLog {
namespace {

QString& logFolderOverride()
{
    static QString folder;
    return folder;
}

struct Item
{
    // Both offsets stay -1 when no item matches; valueEnd is exclusive, so an empty value has
    // equal offsets.
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1;
};

// The first item whose whole name is `key`: its value runs from after "key=" to the next ";".
Item findItem(const QString& params, const QString& key)
{
    const QString head = key + QLatin1Char('=');
    qsizetype start = 0;
    while (start <= params.size()) {
        // Names are compared only where an item starts: key "b" in "ab=1;b=2;" passes over "ab=1"
        // and yields offsets 7 and 8.
        if (QStringView(params).mid(start).startsWith(head)) {
            const qsizetype valueStart = start + head.size();
            const qsizetype end = params.indexOf(QLatin1Char(';'), valueStart);
            return {valueStart, end < 0 ? params.size() : end};
        }
        const qsizetype next = params.indexOf(QLatin1Char(';'), start);
        if (next < 0)
            break;
        start = next + 1;
    }
    return {};
}

} // namespace

QString GetModuleName()
{
    Dl_info info{};
    // The address of a function in this code makes dladdr name the binary that contains it, which
    // may be a library rather than the program.
    if (dladdr(reinterpret_cast<void*>(&GetModuleName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
    return QCoreApplication::applicationFilePath();
}

QString GetModuleDir()
{
    return QFileInfo(GetModuleName()).absolutePath() + QLatin1Char('/');
}

void SetModuleLogFolder(const QString& folder)
{
    // An empty folder must stay empty, because ModuleLogFolder reads that as "use the default".
    logFolderOverride() =
        folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ModuleLogFolder()
{
    return logFolderOverride().isEmpty() ? GetModuleDir() + QStringLiteral("Log/")
                                         : logFolderOverride();
}

QString DefaultModuleLogFile(const QDateTime& now)
{
    return ModuleLogFolder() + QFileInfo(GetModuleName()).completeBaseName() +
           QStringLiteral("_日志_") + now.toString(QStringLiteral("yyyyMM")) +
           QStringLiteral(".log");
}

void WriteModuleLog(const QString& text, const QString& file)
{
    const QDateTime now = KVRuntime::ChinaNow();
    const QString path = file.isEmpty() ? DefaultModuleLogFile(now) : file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString flat = text;
    // The pair goes first, so that CR LF becomes one blank instead of two.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Both arguments are filled in one pass, so a "%1" inside the text is written as it stands.
    const QString line = QStringLiteral("【%1】%2\r\n")
                             .arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), flat);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(Gbk::encode(line));
}

QString GetRawParamValue(const QString& params, const QString& key)
{
    if (key.isEmpty())
        return {};
    const Item item = findItem(params, key);
    // An absent item and an item with an empty value both give an empty string.
    return item.valueStart < 0 ? QString()
                               : params.mid(item.valueStart, item.valueEnd - item.valueStart);
}

void SetWideParamValue(QString& params, const QString& key, const QString& value)
{
    if (key.isEmpty())
        return;
    const Item item = findItem(params, key);
    if (item.valueStart < 0)
        params += key + QLatin1Char('=') + value + QLatin1Char(';');
    else
        params.replace(item.valueStart, item.valueEnd - item.valueStart, value);
}

} // namespace ModuleLog
