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
    const QFileInfo source(first.file);
    if (!source.isFile()) {
        message = QString::fromUtf8(kSourceMissing);
        return false;
    }
    if (KVRuntime::MDiskFree(PutPathEnd(folder)) <= source.size()) {
        message = QString::fromUtf8(kNoSpace);
        return false;
    }
    // The work folder lies beside the target, so that the last step is a rename on one volume,
    // and is recorded before it is made: the next start removes it after a crash.
    const QString work = target + QStringLiteral(".~work/");
    KVRuntime::RecordWorkFolder(work);
    const QString snapshot = work + source.fileName();
    const QString packed = work + QStringLiteral("packed.zip");
    bool done = QDir().mkpath(work) &&
                KVRuntime::SnapshotDatabase(source.absoluteFilePath(), snapshot, error,
                                            KVRuntime::SnapshotDurability::Scratch) &&
                KVZip::ZipFiles({snapshot}, packed, KVZip::ZipMethod::Deflate, error) &&
                KVZip::VerifyArchive(packed, source.fileName(), error);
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
