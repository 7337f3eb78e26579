/*
 * Holds the helpers the tool's parts share: reading the argument list, building folder and file
 * names, copying folders and writing the log. ParseCallParams takes its items from SplitDelimited
 * and fills a record such as the process-wide one behind CallParams. Paths are joined through
 * WithSlash, so a folder may be passed with or without its closing slash. Failures come back as a
 * false result, with a text where the caller passed a place for one; DiscardWorkFolder logs its
 * failure instead.
 */
#include "datamgr/DMToolBase.h"

#include "core/Gbk.h"
#include "runtime/KVConfig.h"
#include "runtime/KVRedact.h"
#include "runtime/KVServices.h"
#include "runtime/KVStagedReplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

namespace DataMgr {

// Reads character by character in two states, inside or outside quotes, and quotes may open in the
// middle of an item. With ";" as delimiter, `a=1;b="x y";;c` gives `a=1`, `b=x y` and `c`: the
// empty item between the two semicolons is dropped. A quote left open takes in the rest of the
// text, delimiters included.
QStringList SplitDelimited(const QString& text, QChar delimiter)
{
    QStringList items;
    QString item;
    bool quoted = false;
    // Marks that an item has begun, so that a quoted empty string ("") still counts as an item
    // although its text is empty.
    bool pending = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote is tested before the single one, since otherwise its first half
            // would end the quoted part.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                item += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                item += c;
            }
        } else if (c == u'"') {
            quoted = true;
            pending = true;
        } else if (c == delimiter || c.unicode() <= 0x20) {
            if (pending || !item.isEmpty())
                items << item;
            item.clear();
            pending = false;
        } else {
            item += c;
            pending = true;
        }
    }
    // The last item has no delimiter after it and is stored here.
    if (pending || !item.isEmpty())
        items << item;
    return items;
}

bool ParseCallParams(const QString& argument, TCallParams& params)
{
    QList<QPair<QString, QString>> values;
    for (const QString& item : SplitDelimited(argument, u';')) {
        // The first "=" splits, so "a=b=c" is the name "a" with the value "b=c". An item without
        // "=" or with nothing before it is dropped.
        const int eq = item.indexOf(u'=');
        if (eq > 0)
            values.append({item.left(eq).trimmed(), item.mid(eq + 1)});
    }
    // Names match in any letter case, and the first of a repeated name wins. A missing name gives
    // an empty string, which `found` tells apart from an empty value.
    const auto find = [&values](const char* name, bool* found = nullptr) {
        for (const auto& [key, value] : values)
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return value;
            }
        return QString();
    };
    // All required names are checked before the first store, so a refusal leaves `params` as it
    // was. "OneDbCpbm=" passes, because the name is there.
    for (const char* required :
         {"CallAppCode", "CallAppName", "OneDbCpbm", "excludeAppList", "IsOneDb"}) {
        bool found = false;
        find(required, &found);
        if (!found)
            return false;
    }
    // Any value but "true", such as "1", and a missing name count as false.
    const auto flag = [&find](const char* name) {
        return find(name).compare(u"true", Qt::CaseInsensitive) == 0;
    };
    params.CallAppCode = find("CallAppCode");
    params.CallAppName = find("CallAppName");
    params.OneDbCpbm = find("OneDbCpbm");
    params.excludeAppList = find("excludeAppList");
    params.RecoverFile = find("RecoverFile");
    params.IsOneDb = flag("IsOneDb");
    params.IsAutoBackup = flag("IsAutoBackup");
    params.ShowBackUpProgress = flag("ShowBackUpProgress");
    return true;
}

TCallParams& CallParams()
{
    static TCallParams params;
    return params;
}

QString LocalPath(const QString& path)
{
    QString local = QString(path).replace(u'\\', u'/');
    // One pass halves a run of separators, so "a////b" needs two: first "a//b", then "a/b".
    while (local.contains(QStringLiteral("//")))
        local.replace(QStringLiteral("//"), QStringLiteral("/"));
    return local;
}

QString WithSlash(const QString& folder)
{
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

QString GetExeFolder()
{
    return WithSlash(KVRuntime::GetAppPath());
}

QString GetTempFolder()
{
    return WithSlash(QDir::tempPath());
}

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString MakeBackupZipName(const QString& folder, const QString& name)
{
    // The three values go in with one call, so a "%1" inside a folder or product name is not
    // replaced in turn.
    return QStringLiteral("%1%2_%3.zip")
        .arg(WithSlash(folder), name,
             KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMddhhmmss")));
}

QString JoinWithUnderscore(const QString& a, const QString& b)
{
    return QStringLiteral("%1_%2").arg(a, b);
}

bool CheckPath(const QString& path)
{
    const QString folder = LocalPath(path.trimmed());
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // Removes just the last folder of the path, so a true result does not mean the folder exists
    // afterwards.
    QDir().rmdir(folder);
    return true;
}

bool CopyFolderFiles(const QString& source, const QString& target, const QString& mask,
                     QString* error)
{
    // This refusal sets no error text, so a caller may get false with an empty `error`.
    if ((source.trimmed().isEmpty() && target.trimmed().isEmpty()) || !QFileInfo(source).isDir())
        return false;
    if (!QDir().mkpath(target)) {
        if (error)
            *error = QStringLiteral("创建目录失败：%1").arg(target);
        return false;
    }
    const QDir from(source);
    for (const QFileInfo& entry :
         from.entryInfoList({mask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isSymLink() || entry.isHidden())
            continue;
        const QString to = WithSlash(target) + entry.fileName();
        // QFile::copy does not overwrite, so an older file of that name has to go first.
        QFile::remove(to);
        if (!QFile::copy(entry.filePath(), to)) {
            if (error)
                *error = QStringLiteral("复制文件失败：%1").arg(entry.filePath());
            return false;
        }
    }
    // The mask filters files, not folders, so a folder without a matching file still appears in
    // the target. Linked folders are skipped, which keeps the recursion from following a link back
    // into its own parent.
    for (const QFileInfo& folder : from.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!folder.isSymLink() &&
            !CopyFolderFiles(folder.filePath(), WithSlash(target) + folder.fileName(), mask, error))
            return false;
    return true;
}

bool DeleteWorkFolder(const QString& folder)
{
    return KVRuntime::ReleaseWorkFolder(folder);
}

void DiscardWorkFolder(const QString& folder)
{
    if (!DeleteWorkFolder(folder))
        WriteDataMgrLog(QStringLiteral("删除临时目录失败：%1").arg(folder));
}

QString MaskCommandLine(const QString& commandLine)
{
    return KVRuntime::RedactArguments(QProcess::splitCommand(commandLine));
}

QString DataMgrLogFile()
{
    return GetExeFolder() + QStringLiteral("log/KVDataMgrTools_%1.log")
                                .arg(KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMM")));
}

void WriteDataMgrLog(const QString& text)
{
    const QString file = DataMgrLogFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A log that cannot be opened drops the line quietly, so logging does not stop the work it
    // reports on.
    if (!out.open(QIODevice::Append))
        return;
    // The text is put in last, so a "%1" or "%2" inside it stays as written.
    out.write(Gbk::encode(
        QStringLiteral("[%1]:[%2]%3\r\n")
            .arg(KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
            .arg(qint64(::getpid()))
            .arg(text)));
}

} // namespace DataMgr
