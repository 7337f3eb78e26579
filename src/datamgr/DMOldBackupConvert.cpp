/*
 * Converts an old portal backup into the current Data folder without touching the live files until
 * the result is ready. Execute unpacks the backup into one work folder; layEmptySetAndMigrate then
 * builds the new data in a second one, from a copy of the live folder, the empty database set and
 * the migration. The finished files go to the live folder through one staged replace. Each step
 * reports failure through fail, which keeps the text for lastError, and both work folders are
 * discarded on success and on failure.
 */
#include "datamgr/DMOldBackupConvert.h"

#include "datamgr/DMLog.h"
#include "datamgr/DMOldPortalMigration.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/DMWorkerWait.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/KVZip.h"
#include "runtime/KVRestoreReplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace DataMgr {
namespace {

// A new work folder below `parent` named by a GUID without braces; empty when it cannot be
// made.
QString newConversionFolder(const QString& parent)
{
    const QString folder =
        WithSlash(parent) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'/';
    // Recorded before it is created, so the folder never exists without a record.
    KVRuntime::RecordWorkFolder(folder);
    return QDir().mkpath(folder) ? folder : QString();
}

// SQLite keeps its write-ahead log and shared memory beside the database, as in "x.db-wal"; these
// belong to that one database and must not be replaced on their own.
bool isCompanion(const QString& file)
{
    return file.endsWith(QLatin1String("-wal")) || file.endsWith(QLatin1String("-shm"));
}

} // namespace

bool DefaultUnzipProc(const QString& archive, const QString& folder, QString& message)
{
    if (!QFileInfo::exists(archive)) {
        message = QStringLiteral("压缩文件[%1不存在。").arg(archive);
        return false;
    }
    QString why;
    if (!KVZip::UnZipTree(archive, folder, why)) {
        message = QStringLiteral("解压文件出现异常: ") + why;
        return false;
    }
    return true;
}

bool RunUnzipThread(const QString& archive, const QString& folder, QString& message,
                    const TUnzipProc& procedure)
{
    // Calling an empty std::function would throw, so a missing procedure is replaced here.
    const TUnzipProc unzip = procedure ? procedure : TUnzipProc(DefaultUnzipProc);
    bool result = false;
    QString text;
    // The lambda writes to locals of this function, which are read right after, so the call may
    // return only when the procedure has ended.
    RunOnWorkerKeepingEventsFlowing([&] { result = unzip(archive, folder, text); });
    message = text;
    return result;
}

TRestoreKVPortal20::TRestoreKVPortal20(const QString& backupFile, const QString& portalFolder)
    : m_backupFile(backupFile), m_portalFolder(WithSlash(portalFolder)),
      m_softType(InstalledSoftType())
{
}

// Returns false so that a caller can store the error and leave in one statement.
bool TRestoreKVPortal20::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool TRestoreKVPortal20::unpackBackup(const QString& workData)
{
    if (workData.isEmpty() || !QFileInfo(workData).isDir())
        return fail(QStringLiteral("创建目录失败[path:%1]，LastErr:[%2]").arg(workData).arg(errno));
    if (!QFileInfo::exists(m_backupFile))
        return fail(QStringLiteral("备份文件路径不存在[path:%1]，请检查！").arg(m_backupFile));
    QString why;
    if (!KVZip::UnZipFile(m_backupFile, workData, why)) {
        WriteDBBackupLog(why);
        return fail(QStringLiteral("解压文件失败[KVPoral20Path:%1]，LastErr:[%2]")
                        .arg(m_backupFile)
                        .arg(errno));
    }
    return true;
}

bool TRestoreKVPortal20::layEmptySetAndMigrate(const QString& workFolder)
{
    // The new data is made in a copy of the live Data folder; the live one changes only when
    // the whole conversion succeeded, and then all at once.
    const QString live = m_portalFolder + QStringLiteral("Data");
    const QString copy = newConversionFolder(GetExeFolder());
    const QString data = copy.isEmpty() ? QString() : copy + QStringLiteral("Data");
    // Every exit below goes through this, so the copy is removed whatever the outcome. It must not
    // run before the staged replace is finished, whose source files lie in that folder.
    const auto done = [&](bool ok) {
        DiscardWorkFolder(copy);
        return ok;
    };
    QString why;
    // A missing live folder is no error: there is nothing to copy, and the data then starts from
    // the empty set alone.
    if (data.isEmpty() ||
        (QFileInfo(live).isDir() && !CopyFolderFiles(live, data, QStringLiteral("*"), &why))) {
        WriteDBBackupLog(why);
        return done(
            fail(QStringLiteral("备份门户数据库失败， 拷贝目录失败[src:%1,dest:%2]，请检查。")
                     .arg(live, data)));
    }
    const QString emptySet = GetExeFolder() + QStringLiteral("EmptyDB/Db_01.dat");
    if (!QFileInfo(emptySet).isFile())
        return done(fail(QStringLiteral("未找到原始门户空库[path:%1]，请检查。").arg(emptySet)));
    QString message;
    if (!RunUnzipThread(emptySet, data, message)) {
        WriteDBBackupLog(message);
        return done(fail(QStringLiteral("门户空库解压还原失败，[path:%1,dest:%2]，请检查。")
                             .arg(emptySet, data)));
    }
    QString error;
    // Both folders passed are the parents of a "Data" folder: the first holds the unpacked backup,
    // the second the set to fill.
    const TTransmitResult result =
        DoDataTransmit({workFolder, copy, m_softType, m_openOldDb}, error);
    if (result == TTransmitResult::Failed)
        return done(fail(error));
    if (result == TTransmitResult::AlreadyMigrated) {
        // The installation already holds its data: it stays as it is.
        WriteDBBackupLog(error);
        return done(true);
    }
    // Through the restore's one step: every database of the result opens and passes its check
    // before the live folder changes.
    KVRuntime::RestoreReplace staged;
    QDirIterator it(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The place below the copy is kept below the live folder: "sub/x.db" in the copy goes to
        // "sub/x.db" in live.
        const QString target = live + u'/' + QDir(data).relativeFilePath(file);
        if (isCompanion(file)) // companions travel with their database
            continue;
        if (file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            staged.AddDatabase(file, target, true);
        else
            staged.AddFile(file, target, true);
    }
    if (!staged.Apply(error) || !staged.Commit(error))
        return done(fail(error));
    return done(true);
}

bool TRestoreKVPortal20::Execute()
{
    m_error.clear();
    const QString workFolder = newConversionFolder(GetExeFolder());
    const QString workData = workFolder.isEmpty() ? QString() : workFolder + QStringLiteral("Data");
    if (!workFolder.isEmpty())
        QDir().mkpath(workData);
    // A folder that could not be made is not tested above; unpackBackup finds it missing and
    // fails, and the migration is then skipped.
    const bool ok = unpackBackup(workData) && layEmptySetAndMigrate(workFolder);
    DiscardWorkFolder(workFolder);
    return ok;
}

bool RunRestoreKV20(QString& error)
{
    const ZUZAZazeve::TRestore settings = ZUZAZazeve::ReadLocalSettings(GetExeFolder()).restore;
    // An empty target path means the tool's own folder is the installation to fill.
    const QString portal = settings.portalPath30.isEmpty() ? GetExeFolder() : settings.portalPath30;
    TRestoreKVPortal20 conversion(settings.portal20DBPath, portal);
    if (conversion.Execute())
        return true;
    error = conversion.lastError();
    return false;
}

} // namespace DataMgr
