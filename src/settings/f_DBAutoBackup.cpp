#include "settings/f_DBAutoBackup.h"

#include "foundation/KVZip.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVLog.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVStagedReplace.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DbRestoreRequest.h"
#include "settings/f_SubAppDBPaths.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AutoBackup {
namespace {

constexpr char kSourceMissing[] = "[70021001]\r\n数据源文件不存在！";
constexpr char kNoSpace[] = "[70021002]\r\n目标磁盘空间不足！";
constexpr char kPackFailed[] = "[70021003]\r\n文件复制出错！";

} // namespace

QString PutPathEnd(const QString& path)
{
    return KVPaths::withTrailingSlash(path.trimmed());
}

QString AutoBackupFileName(const QString& folder, const QString& code, const QString& connection)
{
    return PutPathEnd(folder) +
           QStringLiteral("Backup_%1_%2_99999999999999.bak").arg(code, connection);
}

bool IsSubAppAutoBackupOn(const QString& code)
{
    const QString offered = SubApps::GetSubAppSysConfigParam(
        code, QStringLiteral("individuation"), QStringLiteral("UseAutoBackupLocalDB"));
    // A missing key reads as "0"; only a key present without a value reads as empty.
    const QString on = SubApps::GetSubAppUserConfigParam(
        code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackup"), QStringLiteral("0"));
    if (offered == u"1")
        return on == u"1";
    if (offered == u"2")
        return on == u"1" || on.isEmpty();
    return false;
}

namespace {

// The databases the automatic backup of `code` holds: the file of its first connection, and
// those the installation lists for it that none of its connections opens (the portal's account
// store, which the account library opens itself, goes with the portal's database: its
// operators and their posts are one set of data). Without the list, the connection's alone.
// False with the reason when two of them share a file name, which names their entries.
bool databasesToBackUp(const QString& code, const QList<SubApps::TDBConnInfo>& connections,
                       QStringList& files, QString& error)
{
    const auto clean = [](const QString& file) {
        return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    };
    files = {clean(connections.constFirst().file)};
    QStringList opened;
    for (const SubApps::TDBConnInfo& connection : connections)
        opened << clean(connection.file);
    std::vector<SubAppDBPaths::TSubAppDB> listed;
    QString unlisted;
    if (!SubAppDBPaths::GetSubAppDBPathLst(listed, unlisted))
        KVRuntime::WriteDebugLog(QStringLiteral("[BackupDBFile] ") + unlisted);
    QStringList names{QFileInfo(files.constFirst()).fileName()};
    for (const SubAppDBPaths::TSubAppDB& db : listed) {
        if (db.code.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        const QString file =
            clean(SubAppDBPaths::LocalDBFile(db.path, SubApps::GetSubAppPath(db.code)));
        if (opened.contains(file) || files.contains(file))
            continue;
        if (names.contains(QFileInfo(file).fileName(), Qt::CaseInsensitive)) {
            error = QStringLiteral("数据库[%1]与同一备份中的另一数据库同名").arg(file);
            return false;
        }
        files << file;
        names << QFileInfo(file).fileName();
    }
    return true;
}

} // namespace

bool BackupDBFile(const QString& code, const QString& folder, QString& message)
{
    message.clear();
    QList<SubApps::TDBConnInfo> connections;
    QString error;
    if (!SubApps::GetADOConNamePath(code, connections, error))
        return false;
    const SubApps::TDBConnInfo& first = connections.constFirst();
    const QString target = AutoBackupFileName(folder, code, first.name);
    if (first.dbType != QLatin1String(KVRuntime::DBTypeSQLite))
        return false;
    // The restore waiting for the close puts this very file back: written over now, it would
    // give back the data being replaced, and the backup the person chose would be gone.
    if (DbRestore::PendingRestoreReads(target)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("[BackupDBFile] %1 是待恢复的备份，本次自动备份不覆盖它。").arg(target));
        return false;
    }
    if (!QFileInfo(first.file).isFile()) {
        message = QString::fromUtf8(kSourceMissing);
        return false;
    }
    QStringList sources;
    if (!databasesToBackUp(code, connections, sources, error)) {
        message = QString::fromUtf8(kPackFailed);
        KVRuntime::WriteDebugLog(QStringLiteral("[BackupDBFile] %1: %2").arg(target, error));
        return false;
    }
    qint64 size = 0;
    for (const QString& source : std::as_const(sources)) {
        if (!QFileInfo(source).isFile()) {
            message = QString::fromUtf8(kSourceMissing);
            KVRuntime::WriteDebugLog(QStringLiteral("[BackupDBFile] %1: %2").arg(target, source));
            return false;
        }
        size += QFileInfo(source).size();
    }
    if (KVRuntime::MDiskFree(PutPathEnd(folder)) <= size) {
        message = QString::fromUtf8(kNoSpace);
        return false;
    }
    // The work folder lies beside the target, so that the last step is a rename on one volume,
    // and is recorded before it is made: the next start removes it after a crash.
    const QString work = target + QStringLiteral(".~work/");
    KVRuntime::RecordWorkFolder(work);
    const QString packed = work + QStringLiteral("packed.zip");
    QStringList snapshots;
    bool done = QDir().mkpath(work);
    for (const QString& source : std::as_const(sources)) {
        const QString snapshot = work + QFileInfo(source).fileName();
        // Keyed as every backup is, so that it comes back on another installation too.
        done = done && KVRuntime::SnapshotDatabase(source, snapshot, error,
                                                   KVRuntime::SnapshotDurability::Scratch, {},
                                                   KVRuntime::ArchiveDatabaseKey());
        snapshots << snapshot;
    }
    done = done && KVZip::ZipFiles(snapshots, packed, KVZip::ZipMethod::Deflate, error);
    for (const QString& source : std::as_const(sources))
        done = done && KVZip::VerifyArchive(packed, QFileInfo(source).fileName(), error);
    if (done) {
        KVRuntime::CrashPoint(QStringLiteral("auto-backup-packed"));
        // The previous backup stays whole until the new one, whole on disk, takes its place in
        // one step.
        done = KVRuntime::PlaceFileDurably(packed, target);
    }
    KVRuntime::ReleaseWorkFolder(work);
    if (!done) {
        message = QString::fromUtf8(kPackFailed);
        KVRuntime::WriteDebugLog(QStringLiteral("[BackupDBFile] %1: %2").arg(target, error));
    }
    return done;
}

void BackupAppDBOnAuto()
{
    ShowSplashStatus(QStringLiteral("正在进行数据备份操作，请稍候..."));
    QStringList codes = SubApps::GetALLSubAppCodeList();
    if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo())
        codes << frame->shortCode;
    for (const QString& code : codes) {
        if (!IsSubAppAutoBackupOn(code))
            continue;
        const QString folder = KVPaths::fromConfig(SubApps::GetSubAppUserConfigParam(
            code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackupPath"),
            QStringLiteral("C:\\Quenzor\\")));
        QDir().mkpath(folder);
        QString message;
        if (!BackupDBFile(code, folder, message) && !message.isEmpty())
            KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("0"),
                           QStringLiteral("数据自动备份失败：") + message);
    }
    CloseSplashStatus();
}

} // namespace AutoBackup
