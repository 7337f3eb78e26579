#include "datamgr/DMOldBackupConvert.h"

#include "datamgr/DMLog.h"
#include "datamgr/DMOldPortalMigration.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/DMWorkerWait.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/KVZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace DataMgr {
namespace {

// A new folder below `parent` named by a GUID without braces; empty when it cannot be made.
QString newConversionFolder(const QString& parent)
{
    const QString folder =
        WithSlash(parent) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'/';
    return QDir().mkpath(folder) ? folder : QString();
}

// SQLite companions left beside a database of `data` whose saved copy had none: they belong to
// the database that was replaced and would be replayed into the saved one.
void removeStaleCompanions(const QString& data, const QString& saved)
{
    QDirIterator it(data,
                    {QStringLiteral("*-wal"), QStringLiteral("*-shm"), QStringLiteral("*-journal")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(data).relativeFilePath(file);
        if (!QFileInfo::exists(QDir(saved).filePath(relative)))
            QFile::remove(file);
    }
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
    const TUnzipProc unzip = procedure ? procedure : TUnzipProc(DefaultUnzipProc);
    bool result = false;
    QString text;
    RunOnWorkerKeepingEventsFlowing([&] { result = unzip(archive, folder, text); }, 20);
    message = text;
    return result;
}

TRestoreKVPortal20::TRestoreKVPortal20(const QString& backupFile, const QString& portalFolder)
    : m_backupFile(backupFile), m_portalFolder(WithSlash(portalFolder)),
      m_softType(InstalledSoftType())
{
}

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
    const QString data = m_portalFolder + QStringLiteral("Data");
    const QString emptySet = GetExeFolder() + QStringLiteral("EmptyDB/Db_01.dat");
    if (!QFileInfo(emptySet).isFile())
        return fail(QStringLiteral("未找到原始门户空库[path:%1]，请检查。").arg(emptySet));
    QString message;
    if (!RunUnzipThread(emptySet, data, message)) {
        WriteDBBackupLog(message);
        return fail(QStringLiteral("门户空库解压还原失败，[path:%1,dest:%2]，请检查。")
                        .arg(emptySet, data));
    }
    QString error;
    const TTransmitResult result =
        DoDataTransmit({workFolder, m_portalFolder, m_softType, m_openOldDb}, error);
    if (result == TTransmitResult::Failed)
        return fail(error);
    if (result == TTransmitResult::AlreadyMigrated) {
        // The installation already holds its data: the saved Data folder goes back whole
        // rather than leaving the empty set in its place.
        WriteDBBackupLog(error);
        if (!rollBack())
            return false;
    }
    return true;
}

bool TRestoreKVPortal20::rollBack()
{
    const QString data = m_portalFolder + QStringLiteral("Data");
    QString why;
    if (!CopyFolderFiles(m_savedData, data, QStringLiteral("*"), &why)) {
        WriteDBBackupLog(why);
        return fail(
            QStringLiteral("拷贝目录失败[src:%1,dest:%2]，请检查。").arg(m_savedData, data));
    }
    removeStaleCompanions(data, m_savedData);
    return true;
}

bool TRestoreKVPortal20::Execute()
{
    m_error.clear();
    const QString workFolder = newConversionFolder(GetExeFolder());
    const QString workData = workFolder.isEmpty() ? QString() : workFolder + QStringLiteral("Data");
    if (!workFolder.isEmpty())
        QDir().mkpath(workData);
    bool ok = unpackBackup(workData);
    if (ok) {
        m_savedData = newConversionFolder(GetExeFolder());
        const QString data = m_portalFolder + QStringLiteral("Data");
        QString why;
        if (m_savedData.isEmpty() ||
            !CopyFolderFiles(data, m_savedData, QStringLiteral("*"), &why)) {
            WriteDBBackupLog(why);
            ok = fail(QStringLiteral("备份门户数据库失败， 拷贝目录失败[src:%1,dest:%2]，请检查。")
                          .arg(data, m_savedData));
        } else if (!layEmptySetAndMigrate(workFolder)) {
            const QString error = m_error;
            ok = false;
            if (rollBack())
                m_error = error;
        }
    }
    for (const QString& folder : {workFolder, m_savedData})
        DiscardWorkFolder(folder);
    m_savedData.clear();
    return ok;
}

bool RunRestoreKV20(QString& error)
{
    const ZUZAZazeve::TRestore settings =
        ZUZAZazeve::ReadSettings(ZUZAZazeve::SettingsFile(GetExeFolder())).restore;
    const QString portal =
        settings.portalPath30.isEmpty() ? GetExeFolder() : LocalPath(settings.portalPath30);
    TRestoreKVPortal20 conversion(LocalPath(settings.portal20DBPath), portal);
    if (conversion.Execute())
        return true;
    error = conversion.lastError();
    return false;
}

} // namespace DataMgr
