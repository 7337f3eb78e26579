#include "datamgr/DMRestore.h"

#include "core/AllCores.h"
#include "datamgr/DMDatabases.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMOldBackupConvert.h"
#include "datamgr/DMSplash.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVRestoreReplace.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace DataMgr {
namespace {

using KVRuntime::ReleaseWorkFolder;

bool matchesMask(const QString& name, const QString& mask)
{
    return QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive).match(name).hasMatch();
}

// The path with its extension replaced ("X.db" -> "X.db-wal").
QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + extension);
}

// A .dat backup holds the database as its file lay while the backup held a read of it (or, when
// a writer kept its -wal file busy, SQLite's online copy of it), and the checksum of its
// archive entry, checked while unpacking, proves the bytes are still those. Opening it with the
// key and reading its schema then proves the key and the header. An older .bak backup may be a
// plain copy of a database file taken while it was written: every page of it is checked.
KVRuntime::DatabaseCheck restoreCheckFor(const QString& backup)
{
    return backup.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)
               ? KVRuntime::DatabaseCheck::Schema
               : KVRuntime::DatabaseCheck::EveryPage;
}

} // namespace

bool IsAllDBArchive(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    return name.startsWith(QLatin1String("Backup_ALL_ALLDBFILE_"), Qt::CaseInsensitive) ||
           matchesMask(name, QStringLiteral("Backup_*_ALL_*.dat"));
}

TRestorDB::TRestorDB(const QString& root) : m_root(root) {}

void TRestorDB::fail(const QString& error)
{
    m_error = error;
    WriteDBBackupLog(error);
}

int TRestorDB::Restore(bool special)
{
    QList<TBakUp> records;
    QString error;
    if (!GetAllBakupInfo(m_root, records, error)) {
        m_error = error;
        return -1;
    }
    SortNewestFirst(records);
    TBakUp record;
    if (special) {
        const QString settingsFile = ZUZAZazeve::SettingsFile(m_root);
        const QString file = ZUZAZazeve::ReadSettings(settingsFile).automatic.restoreFileName;
        // A Windows path maps to its drive folder, a relative one lies in the installation.
        const QString local = ZUZAZazeve::LocalSettingPath(file, m_root);
        if (file.isEmpty()) {
            fail(QStringLiteral("获取还原路径为空，请检查！ConfigFile:%1, sec:%2, ident:%3, ")
                     .arg(settingsFile, QStringLiteral("autoBakup"),
                          QStringLiteral("RestoreFileName")));
            return -1;
        }
        if (!QFileInfo::exists(local)) {
            fail(QStringLiteral(
                     "还原路径对应的文件不存在，请检查！ConfigFile:%1, sec:%2, ident:%3,path:%4 ")
                     .arg(settingsFile, QStringLiteral("autoBakup"),
                          QStringLiteral("RestoreFileName"), file));
            return -1;
        }
        bool found = false;
        for (const TBakUp& each : records) {
            if (QFileInfo(QString(each.destDBPath).replace(u'\\', u'/'))
                    .fileName()
                    .compare(QFileInfo(local).fileName(), Qt::CaseInsensitive) == 0) {
                record = each; // of several, the oldest remains
                found = true;
            }
        }
        if (!found) {
            WriteDBBackupLog(
                QStringLiteral("未找到该文件名[%1]对应的历史备份记录信息,将按默认模式处理。")
                    .arg(file));
            record.destDBPath = local;
            record.BakUpMode = 1;
            record.srcDBPath = m_root;
        }
    } else if (records.isEmpty()) {
        fail(QStringLiteral(
                 "获取最近备份信息出错(下标越界)：要求将最近第%1 次备份还原，当前仅有%2 次备份")
                 .arg(0)
                 .arg(0));
    } else {
        record = records.first();
    }
    m_restored = record;
    const int result = RestorDBByBakup(record);
    if (!record.bakUpSection.isEmpty())
        (void)MarkRecord(record, QStringLiteral("ReservTime"),
                         KVRuntime::ChinaNow().toString(QLatin1String(TimeFormat)));
    return result;
}

int TRestorDB::RestorDBByBakup(const TBakUp& record)
{
    if (record.destDBPath.isEmpty()) {
        fail(QStringLiteral("RestorDBByBakup 执行出错，发现待还原的数据库路径为空"));
        return -1;
    }
    TSource source;
    source.path = QString(record.destDBPath).replace(u'\\', u'/');
    if (!listBackupFiles(source))
        return -1;
    SplashStatus(QStringLiteral("正在进行数据还原，请勿关机"));
    QSet<QString> restored;
    // A backup of the older portal's database is converted, not copied over a database.
    QStringList databaseBackups = source.backupFiles;
    if (!convertOlderPortalDb(source, databaseBackups, restored))
        return -1;
    std::vector<TSubAppDB> databases;
    if (!CallGetSubAppDBPathLst(databases)) {
        fail(QStringLiteral("获取子应用数据库列表失败，本次还原取消。"));
        return -1;
    }
    const QString root =
        record.srcDBPath.isEmpty() ? m_root : QString(record.srcDBPath).replace(u'\\', u'/');
    std::vector<StagedDb> plans;
    for (const TSubAppDB& db : databases)
        plans.push_back(planWithSource(db, databaseBackups, root, source));
    const bool ok = enoughSpaceForStages(plans) && stageAndReplace(plans, source, restored);
    for (const StagedDb& plan : plans)
        if (!plan.stage.isEmpty())
            ReleaseWorkFolder(plan.stage);
    if (!ok)
        return -1;
    // Every backup file has been put back (one file may bring back several databases).
    if (restored.size() == source.backupFiles.size())
        return 0;
    QString lines =
        QStringLiteral("当前数据库部分还原失败。总共应还原数据库个数[%1],实际还原个数[%2]")
            .arg(source.backupFiles.size())
            .arg(restored.size());
    lines += QStringLiteral("\r\n当前的待还原的数据库列表如下：");
    for (int i = 0; i < source.backupFiles.size(); ++i)
        lines += QStringLiteral("\r\n%1 %2").arg(i + 1).arg(source.backupFiles[i]);
    fail(lines);
    return -1;
}

bool TRestorDB::listBackupFiles(TSource& source)
{
    // An all-database archive is read in place: each database's compressed file is unpacked
    // from it straight into its stage, and "<archive>/<entry>" names it here.
    const QString unpacked = QFileInfo(source.path).absolutePath() + QStringLiteral("/Tmp");
    if (QFileInfo(source.path).isFile() && IsAllDBArchive(source.path)) {
        source.archive = source.path;
        QString error;
        if (!KVZip::ListFiles(source.archive, source.archiveFiles, error)) {
            fail(QStringLiteral("UnZipFile 执行出错，[zip:%1,destDir:%2] %3")
                     .arg(source.archive, unpacked, error));
            return false;
        }
    }
    if (source.archive.isEmpty() && !QFileInfo(source.path).isDir()) {
        source.backupFiles << source.path;
        noteCarriedDatabases(source);
        return true;
    }
    QStringList names;
    for (const KVZip::ArchiveFile& file : std::as_const(source.archiveFiles))
        names << file.name;
    if (source.archive.isEmpty())
        names = QDir(source.path).entryList(QDir::Files, QDir::Name);
    else
        std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names))
        if (name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
            source.backupFiles << source.path + u'/' + name;
    if (!source.backupFiles.isEmpty()) {
        noteCarriedDatabases(source);
        return true;
    }
    fail(
        QStringLiteral("RestorDBByBakup 执行出错，发现待还原的数据库目录[%1]下未发现数据库相关文件")
            .arg(source.path));
    return false;
}

void TRestorDB::noteCarriedDatabases(TSource& source)
{
    // Backup files inside an all-database archive are compressed files of one database each.
    if (!source.archive.isEmpty())
        return;
    for (const QString& file : std::as_const(source.backupFiles)) {
        if (!file.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
            continue;
        QList<KVZip::ArchiveFile> entries;
        QString error;
        // One that cannot be read fails where its own database is unpacked.
        if (!KVZip::ListFiles(file, entries, error))
            continue;
        QStringList& names = source.carriedDatabases[file];
        for (const KVZip::ArchiveFile& entry : std::as_const(entries))
            names << entry.name;
    }
}

bool TRestorDB::convertOlderPortalDb(const TSource& source, QStringList& databaseBackups,
                                     QSet<QString>& restored)
{
    const QString unpacked = QFileInfo(source.path).absolutePath() + QStringLiteral("/Tmp");
    for (const QString& file : source.backupFiles) {
        const QString name = QFileInfo(file).fileName();
        if (!name.startsWith(QLatin1String("Backup_02_MainAppCon")))
            continue;
        QString local = file;
        QString error;
        if (!source.archive.isEmpty()) {
            local = unpacked + u'/' + name;
            if (!QDir().mkpath(unpacked) ||
                !KVZip::UnZipEntry(source.archive, name, local, error)) {
                fail(QStringLiteral("UnZipFile 执行出错，[zip:%1,destDir:%2] %3")
                         .arg(source.archive, unpacked, error));
                QDir(unpacked).removeRecursively();
                return false;
            }
        }
        TRestoreKVPortal20 conversion(local, m_root);
        const bool converted = conversion.Execute();
        if (!source.archive.isEmpty())
            QDir(unpacked).removeRecursively();
        if (!converted) {
            fail(QStringLiteral("门户2.0 到3.0 数据库还原失败。") + conversion.lastError());
            return false;
        }
        WriteDBBackupLog(QStringLiteral("门户2.0数据库还原成功[Dir:%1,src:%2,dest:%3]")
                             .arg(QFileInfo(file).absolutePath(), file, m_root));
        restored.insert(file);
        databaseBackups.removeOne(file);
        break;
    }
    return true;
}

TRestorDB::StagedDb TRestorDB::planWithSource(const TSubAppDB& db,
                                              const QStringList& databaseBackups,
                                              const QString& root, const TSource& source)
{
    StagedDb plan = planOneDb(db, databaseBackups, root, source.carriedDatabases);
    if (plan.backup.isEmpty())
        return plan;
    plan.archive = source.archive;
    plan.backupSize = QFileInfo(plan.backup).size();
    const auto inArchive = [&source](const QString& file) {
        const QString name = QFileInfo(file).fileName();
        return std::find_if(source.archiveFiles.cbegin(), source.archiveFiles.cend(),
                            [&name](const KVZip::ArchiveFile& each) { return each.name == name; });
    };
    if (!source.archive.isEmpty())
        plan.backupSize = inArchive(plan.backup)->storedSize;
    // The backup's own companions (older backups carry them) come with the database.
    for (const QString& companion : {QStringLiteral(".db-wal"), QStringLiteral(".db-shm")}) {
        const QString from = withExtension(plan.backup, companion);
        if (source.archive.isEmpty() ? QFileInfo::exists(from)
                                     : inArchive(from) != source.archiveFiles.cend())
            plan.companions << companion;
    }
    return plan;
}

bool TRestorDB::stageAndReplace(std::vector<StagedDb>& plans, const TSource& source,
                                QSet<QString>& restored)
{
    // Each database is staged and checked beside it, so that the live file is only touched by
    // renames; one record names every stage, for the next start to remove after a crash.
    QStringList stages;
    for (StagedDb& plan : plans)
        if (plan.note.isEmpty()) {
            plan.stage = QFileInfo(plan.database).absolutePath() + QStringLiteral("/.~restore") +
                         QUuid::createUuid().toString(QUuid::Id128) + u'/';
            stages << plan.stage;
        }
    KVRuntime::RecordWorkFolders(stages);
    // Unpacking a database is the slow part: all cores share it. The live files are replaced
    // afterwards, all together or none, once every staged database opens and passes its check.
    KVParallel::ForEachOnAllCores(int(plans.size()),
                                  [&](int i, bool) { stageOneDb(plans[size_t(i)]); });
    KVRuntime::CrashPoint(QStringLiteral("unpacked"));
    KVRuntime::RestoreReplace staged;
    int databases = 0;
    for (const StagedDb& plan : plans) {
        if (!plan.note.isEmpty()) {
            WriteDBBackupLog(plan.note);
            continue;
        }
        if (!plan.error.isEmpty()) {
            fail(plan.error);
            return false;
        }
        staged.AddDatabase(plan.stage + QFileInfo(plan.database).fileName(), plan.database, true,
                           restoreCheckFor(plan.backup));
        ++databases;
    }
    // Nothing of the backup matched a database here: the count of what was put back tells.
    if (databases == 0)
        return true;
    QString error;
    if (!(staged.Apply(error) && staged.Commit(error))) {
        const auto refused =
            std::find_if(plans.cbegin(), plans.cend(), [&staged](const StagedDb& plan) {
                return plan.database == staged.RefusedTarget();
            });
        if (refused != plans.cend())
            fail(QStringLiteral(
                     "[70021003]\r\n向目标磁盘目录[%1]解压文件[%2]失败！该文件的恢复将取消！%3")
                     .arg(QFileInfo(refused->database).absolutePath(), refused->backup, error));
        else
            fail(QStringLiteral("数据库还原失败，本次还原取消：%1").arg(error));
        return false;
    }
    for (const StagedDb& plan : plans)
        if (plan.note.isEmpty()) {
            WriteDBBackupLog(QStringLiteral("数据库还原成功[Dir:%1,src:%2,dest:%3]")
                                 .arg(QFileInfo(source.backupFiles.first()).absolutePath(),
                                      plan.backup, plan.database));
            restored.insert(plan.backup);
        }
    return true;
}

TRestorDB::StagedDb TRestorDB::planOneDb(const TSubAppDB& db, const QStringList& backupFiles,
                                         const QString& root,
                                         const QHash<QString, QStringList>& carried)
{
    StagedDb plan;
    plan.database = ResolveDBPath(db.path, root);
    if (!QFileInfo::exists(plan.database)) {
        plan.note = QStringLiteral("[70021013]\r\n数据库文件[%1]不存在！该文件的恢复将忽略")
                        .arg(plan.database);
        return plan;
    }
    const QFileInfo info(plan.database);
    const QString datMask = info.completeBaseName() + u'_' + db.code + QStringLiteral("_*.dat");
    const QString bakMask =
        QStringLiteral("Backup_") + db.code + u'_' + db.connectionName + QStringLiteral("_*.bak");
    for (const QString& mask : {datMask, bakMask}) {
        for (const QString& file : backupFiles)
            if (matchesMask(QFileInfo(file).fileName(), mask)) {
                plan.backup = file;
                break;
            }
        if (!plan.backup.isEmpty())
            break;
    }
    // The sub-application's automatic backup carries, beside the database of its connection,
    // its databases that no connection opens (the portal's account store), each in an entry of
    // its file name; a backup made before it carried them has no such entry.
    const QString carrierMask = QStringLiteral("Backup_") + db.code + QStringLiteral("_*.bak");
    for (const QString& file : backupFiles)
        if (plan.backup.isEmpty() && matchesMask(QFileInfo(file).fileName(), carrierMask) &&
            carried.value(file).contains(info.fileName()))
            plan.backup = file;
    if (plan.backup.isEmpty())
        plan.note = QStringLiteral("在数据库备份目录 %1 下,未找到与目标路径为%2 "
                                   "相匹配的数据库备份文件,匹配规则为[%3],本数据库还原操作将忽略。")
                        .arg(QFileInfo(backupFiles.first()).absolutePath(), plan.database, bakMask);
    return plan;
}

bool TRestorDB::enoughSpaceForStages(const std::vector<StagedDb>& plans)
{
    // Every database is staged before the first one is replaced, so each disk must hold the
    // stages of all its databases together. Disks are told apart by their device numbers:
    // looking up each folder's mount would read the whole mount table once per database.
    QHash<dev_t, qint64> needed;
    for (const StagedDb& plan : plans) {
        if (!plan.note.isEmpty())
            continue;
        const QByteArray folder = QFile::encodeName(QFileInfo(plan.database).absolutePath());
        struct stat where = {};
        struct statvfs disk = {};
        const bool known =
            ::stat(folder.constData(), &where) == 0 && ::statvfs(folder.constData(), &disk) == 0;
        qint64& need = needed[where.st_dev];
        need += plan.backupSize * 5 / 2;
        if (!known || qint64(disk.f_bavail) * qint64(disk.f_frsize) <= need) {
            fail(QStringLiteral("[70021015]\r\n目标磁盘[%1]空间不足！该文件的恢复将取消")
                     .arg(QStorageInfo(QFile::decodeName(folder)).rootPath()));
            return false;
        }
    }
    return true;
}

void TRestorDB::stageOneDb(StagedDb& plan)
{
    if (!plan.note.isEmpty())
        return;
    const QFileInfo info(plan.database);
    QFile::setPermissions(plan.database,
                          QFile::permissions(plan.database) | QFileDevice::WriteOwner);
    QString error;
    QStringList written;
    const QString staged = plan.stage + info.fileName();
    const QString entry = QFileInfo(plan.backup).fileName();
    const bool unpacked = plan.archive.isEmpty()
                              ? KVZip::UnZipFile(plan.backup, plan.stage, error, &written)
                              : KVZip::UnZipInner(plan.archive, entry, plan.stage, error, &written);
    // Only the database and its own companions land: whatever else the backup file carries (a
    // planted -wal among it) is dropped before the database is even opened.
    QStringList others;
    for (const QString& file : std::as_const(written))
        if (file != staged) {
            others << QFileInfo(file).fileName();
            QFile::remove(file);
        }
    if (unpacked && !written.contains(staged)) {
        error = QStringLiteral("备份文件中没有数据库文件[%1]").arg(info.fileName());
        if (!others.isEmpty())
            error += QStringLiteral("，只有[%1]").arg(others.join(QLatin1Char(',')));
    }
    if (!unpacked || !written.contains(staged)) {
        plan.error = QStringLiteral(
                         "[70021003]\r\n向目标磁盘目录[%1]解压文件[%2]失败！该文件的恢复将取消！%3")
                         .arg(info.absolutePath(), plan.backup, error);
        return;
    }
    for (const QString& companion : std::as_const(plan.companions)) {
        const QString from = withExtension(plan.backup, companion);
        const QString to = plan.stage + info.completeBaseName() + companion;
        if (plan.archive.isEmpty()
                ? !QFile::copy(from, to)
                : !KVZip::UnZipEntry(plan.archive, QFileInfo(from).fileName(), to, error)) {
            plan.error = QStringLiteral("CopyFile Err: src:%1, dest:%2").arg(from, plan.stage);
            return;
        }
    }
    // Flushed by this worker while the others still unpack and check theirs, rather than all
    // together once every database is staged: the disk writes and the checks overlap.
    if (!KVRuntime::SyncFile(staged))
        plan.error =
            QStringLiteral("[70021003]\r\n向目标磁盘目录[%1]写入文件[%2]失败！该文件的恢复将取消！")
                .arg(info.absolutePath(), staged);
}

} // namespace DataMgr
