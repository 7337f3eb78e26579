/*
 * Decides by name alone whether a backup file fits the choice made in the window, turns an
 * accepted file into a request, and keeps the latest request for later readers. The main-frame bag
 * holds a bare pointer, so the record it points at is owned by a function-local static. Storing
 * and reading take the same mutex, and readers get a copy, which keeps them independent of a later
 * replacement.
 */
#include "settings/f_DbRestoreRequest.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <memory>

#include <sys/stat.h>

namespace DbRestore {
namespace {

// The record the main-frame bag points at; the bag does not own its objects.
struct RequestHolder
{
    // Guards both the owned record and the bag entry that points at it; the two have to change
    // together.
    QMutex mutex;
    std::unique_ptr<TResotrParams> request;
};

RequestHolder& holder()
{
    static RequestHolder instance;
    return instance;
}

// The parts after the first "_": A up to the next "_", C1 the following part, C2 = C1 + "_" +
// the part after it (covers connection names holding one "_").
struct NameParts
{
    QString a, c1, c2;
};

// Whether both paths name one file: the same file on disk, or, while neither is there, the
// same path.
bool sameFile(const QString& one, const QString& other)
{
    struct stat a = {};
    struct stat b = {};
    const bool hasOne = ::stat(QFile::encodeName(one).constData(), &a) == 0;
    const bool hasOther = ::stat(QFile::encodeName(other).constData(), &b) == 0;
    // Device and inode identify the file, so a link or a differently spelled path still matches.
    // If just one of the two can be found, the comparison falls back to the cleaned absolute
    // paths.
    if (hasOne && hasOther)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return QDir::cleanPath(QFileInfo(one).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(other).absoluteFilePath());
}

NameParts splitName(const QString& name)
{
    // A name without "_" is kept whole, since indexOf gives -1 and mid starts at 0.
    // "Backup_05_Main_Con_2024.bak" gives a = "05", c1 = "Main" and c2 = "Main_Con".
    QString rest = name.mid(name.indexOf(u'_') + 1);
    auto take = [&rest] {
        const qsizetype at = rest.indexOf(u'_');
        const QString part = at < 0 ? rest : rest.left(at);
        rest = at < 0 ? QString() : rest.mid(at + 1);
        return part;
    };
    NameParts parts;
    parts.a = take();
    parts.c1 = take();
    parts.c2 = parts.c1 + u'_' + take();
    return parts;
}

} // namespace

bool AcceptsRestoreFile(const RestoreChoice& choice, const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot).toUpper();
    QString olderPrefix;
    if (!choice.dbFile.isEmpty())
        olderPrefix = QFileInfo(choice.dbFile).completeBaseName() + u'_' + choice.appCode + u'_';
    const NameParts parts = splitName(name);
    // The prompt at index 0 becomes -1 and fits no connection. An index past the names accepts any
    // connection: with two names, index 3 becomes 2, which equals the size.
    const int conn = choice.connIndex - 1;
    const bool bak = ext == u".BAK";
    const bool dat = ext == u".DAT";
    const bool all = choice.appCode == u"ALL";
    const QString allFiles = QStringLiteral("Backup_ALL_ALLDBFILE_");
    // One matching rule is enough. The extension was upper-cased, so ".bak" passes, but codes,
    // connection names and prefixes are compared with case.
    return (parts.a == choice.appCode && bak &&
            (conn >= choice.connNames.size() ||
             (conn >= 0 &&
              (parts.c1 == choice.connNames.at(conn) || parts.c2 == choice.connNames.at(conn))))) ||
           (name.startsWith(allFiles) && dat && all) ||
           (name.startsWith(QStringLiteral("Backup_") + choice.appCode + QStringLiteral("_ALL_")) &&
            dat) ||
           (!olderPrefix.isEmpty() && name.startsWith(olderPrefix) && dat &&
            choice.appCode != choice.baseAppCode) ||
           (name.startsWith(allFiles) && bak && all) ||
           (name.startsWith(QLatin1String(OlderPortalPrefix)) && bak &&
            choice.appCode == choice.baseAppCode);
}

TResotrParams BuildRestoreRequest(const QString& path)
{
    TResotrParams request;
    request.BackupFile = path;
    if (QFileInfo(path).fileName().startsWith(QLatin1String(OlderPortalPrefix))) {
        // Kind "2" also carries the fixed connection name and application code; kind "3" leaves
        // Params unset.
        request.Kind = QStringLiteral("2");
        request.Params = WriteParamValue(WriteParamValue(QString(), QStringLiteral("ConnectName"),
                                                         QStringLiteral("02_MainAppCon")),
                                         QStringLiteral("AppCode"), QStringLiteral("01"));
    } else {
        request.Kind = QStringLiteral("3");
    }
    return request;
}

QString ExtractBackupTime(const QString& fileName)
{
    // The scan runs backwards to the last "_", so it ends on the first dot after it, and a second
    // extension does not get into the digits. "Backup_05_20240102030405.bak" gives "2024-01-02
    // 03:04:05". The characters are not checked to be digits, and a shorter text leaves the later
    // fields empty.
    const qsizetype underscore = fileName.lastIndexOf(u'_');
    qsizetype dot = -1;
    for (qsizetype i = fileName.size() - 1; i > underscore; --i)
        if (fileName.at(i) == u'.')
            dot = i;
    if (dot < 0)
        return QString();
    const QString digits = fileName.mid(underscore + 1, dot - underscore - 1);
    if (digits.isEmpty())
        return QString();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(digits.mid(0, 4), digits.mid(4, 2), digits.mid(6, 2), digits.mid(8, 2),
             digits.mid(10, 2), digits.mid(12, 2));
}

void StoreRestoreRequest(const TResotrParams& request)
{
    RequestHolder& kept = holder();
    QMutexLocker lock(&kept.mutex);
    // The bag is pointed at the new copy before the old record is freed; the other order would
    // leave a dangling pointer in the bag.
    auto replacement = std::make_unique<TResotrParams>(request);
    KVRuntime::GetMainFrameDataVO()->setObjectParameter(QString::fromLatin1(RestoreParamKey),
                                                        replacement.get());
    kept.request = std::move(replacement);
}

std::optional<TResotrParams> PendingRestoreRequest()
{
    RequestHolder& kept = holder();
    QMutexLocker lock(&kept.mutex);
    // The cast is unchecked, so nothing but a TResotrParams may be stored under this key.
    const auto* request = static_cast<const TResotrParams*>(
        KVRuntime::GetMainFrameDataVO()->getObjectParameter(QString::fromLatin1(RestoreParamKey)));
    if (!request)
        return std::nullopt;
    return *request;
}

bool PendingRestoreReads(const QString& file)
{
    const std::optional<TResotrParams> request = PendingRestoreRequest();
    // The lock was released when PendingRestoreRequest returned its copy, so the disk lookups in
    // sameFile do not hold up a store.
    return request && !request->BackupFile.isEmpty() && sameFile(request->BackupFile, file);
}

} // namespace DbRestore
