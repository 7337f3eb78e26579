#include "datamgr/DMBackup.h"

#include "core/AllCores.h"
#include "datamgr/DMBackupArchive.h"
#include "datamgr/DMDatabases.h"
#include "datamgr/DMFilesXml.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMsgDlg.h"
#include "datamgr/DMSplash.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "platform/KVPaths.h"
#include "runtime/KVServices.h"
#include "runtime/KVStagedReplace.h"
#include "settings/f_DBAutobakUpCfg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QUuid>

namespace DataMgr {
namespace {

QString nowStamp(const char* format)
{
    return KVRuntime::ChinaNow().toString(QLatin1String(format));
}

// A folder of a new name below `parent`.
QString guidFolder(const QString& parent)
{
    return QDir(parent).filePath(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()) + u'/';
}

// A new work folder below `parent`, recorded so that the next start removes it after a crash.
QString newGuidFolder(const QString& parent)
{
    const QString folder = guidFolder(parent);
    KVRuntime::RecordWorkFolder(folder);
    return folder;
}

} // namespace

bool IsAllSelection(const QString& selection)
{
    return selection.compare(QLatin1String("ALL_ALLDBFILE"), Qt::CaseInsensitive) == 0;
}

bool IsSubAppSelection(const QString& selection)
{
    return selection.indexOf(QLatin1String("ALL")) == 3;
}

bool IsSelected(const QString& selection, const QString& code, const QString& connection)
{
    if (selection.isEmpty() || IsAllSelection(selection))
        return true;
    if (IsSubAppSelection(selection))
        return selection.startsWith(code);
    return selection.compare(code + u'_' + connection, Qt::CaseInsensitive) == 0;
}

TBakUpDB::TBakUpDB(const QString& root, bool manual) : m_root(root), m_manual(manual) {}

void TBakUpDB::fail(const QString& error)
{
    m_out.error = error;
    WriteDBBackupLog(error);
}

bool TBakUpDB::prepareAutomatic()
{
    const ZUZAZazeve::TSettings settings = ZUZAZazeve::ReadLocalSettings(m_root);
    TAutoBakUpParam param(settings.automatic.autoBackupFile, false);
    const bool haveFile =
        !param.FileName().isEmpty() && QFileInfo::exists(param.FileName()) && param.LoadFromFile();
    if (!haveFile) {
        param.Enable = param.HintWhenBak = param.HintWhenBakEnd = param.AutoDelete = false;
        param.SaveLastCnt = 10;
    }
    m_askFirst = param.HintWhenBak;
    m_out.showEndBox = param.HintWhenBakEnd;
    if (param.Enable) {
        m_target =
            KVPaths::withTrailingSlash(ZUZAZazeve::LocalSettingPath(param.BackupPath, m_root));
        m_out.mode = 1;
        m_out.backupRoots = {m_target};
        if (param.AutoDelete)
            m_out.keepCount = param.SaveLastCnt;
    } else {
        // The largest fixed drive, looked for only here: it takes a look at every mounted one.
        const QString dataBackup =
            AutoBackupConfig::GetDefaultBackupDrive() + QStringLiteral("Quenzor/DataBackup");
        QString folder = dataBackup + u'/' + nowStamp("yyyyMMdd");
        for (int n = 0; QFileInfo::exists(folder); ++n)
            folder = dataBackup + u'/' + nowStamp("yyyyMMdd") + u'_' + QString::number(n);
        m_target = folder + u'/';
        m_out.mode = 0;
        m_out.backupRoots = {dataBackup};
        // The dated folder is a backup only once every database is in it; until then it is
        // work of this run, which the next start removes when the run is killed.
        KVRuntime::RecordWorkFolder(m_target);
    }
    if (!QDir().mkpath(m_target)) {
        fail(QStringLiteral("创建目录失败 路径：[%1]").arg(m_target));
        if (m_out.mode == 0)
            KVRuntime::ReleaseWorkFolder(m_target);
        return false;
    }
    return true;
}

int TBakUpDB::backupIntoDatedFolder()
{
    const int result = BackupAppDBOnAutoEx(m_target, QString());
    // A folder short of a database cannot restore the installation: it goes. A whole one stays
    // work of this run until its record is written (KeepRecordedFolder).
    if (result != 0) {
        KVRuntime::ReleaseWorkFolder(m_target);
    } else {
        m_out.resultPath = m_target;
        m_out.workUntilRecorded = true;
    }
    return result;
}

bool KeepRecordedFolder(const TBackupOutcome& out, bool recorded, QString& error)
{
    if (!out.workUntilRecorded)
        return true;
    if (recorded && KVRuntime::KeepWorkFolder(out.resultPath))
        return true;
    // A folder no record names is offered by no restore and removed by no clean-up.
    KVRuntime::ReleaseWorkFolder(out.resultPath);
    error = QStringLiteral("无法写入[%1]").arg(out.resultPath);
    return false;
}

TBackupOutcome TBakUpDB::Run()
{
    if (m_manual) {
        // A Windows path maps to its drive folder, a relative one lies in the installation.
        const ZUZAZazeve::TSettings settings = ZUZAZazeve::ReadLocalSettings(m_root);
        m_target = KVPaths::withTrailingSlash(settings.manual.filePath);
        m_selection = settings.manual.params;
        m_out.mode = 1;
        m_out.backupRoots = {m_target};
        if (m_target.isEmpty()) {
            fail(QStringLiteral("手工备份目录为空，请检查。"));
            return m_out;
        }
        if (IsAllSelection(m_selection) || IsSubAppSelection(m_selection)) {
            m_out.result = backupIntoArchive(m_selection);
        } else {
            m_out.result = BackupAppDBOnAutoEx(m_target, m_selection);
            m_out.resultPath = m_lastDat;
            if (m_out.result == 0 && m_lastDat.isEmpty()) {
                fail(QStringLiteral("未找到待备份的数据库[BakUpSubAppMark: %1]").arg(m_selection));
                m_out.result = -1;
            }
        }
        return m_out;
    }
    if (!prepareAutomatic())
        return m_out;
    if (m_askFirst && ShowMsgDlg(MsgYesNo, QStringLiteral("是否需要自动备份数据库？")) != 1) {
        if (m_out.mode == 0)
            KVRuntime::ReleaseWorkFolder(m_target);
        m_out.error = QStringLiteral("用户主动取消备份。");
        m_out.result = -2;
        return m_out;
    }
    m_out.result = m_out.mode == 1 ? backupIntoArchive(QString()) : backupIntoDatedFolder();
    return m_out;
}

int TBakUpDB::backupIntoArchive(const QString& selection)
{
    QString name;
    if (selection.isEmpty() || IsAllSelection(selection))
        name = QStringLiteral("Backup_ALL_ALLDBFILE_%1.dat").arg(nowStamp("yyyyMMddhhmmss"));
    else
        name = QStringLiteral("Backup_%1_%2.dat").arg(selection, nowStamp("yyyyMMddhhmmss"));
    if (!QDir().mkpath(m_target)) {
        fail(QStringLiteral("创建目录失败 路径：[%1]").arg(m_target));
        return -1;
    }
    const QString archive = m_target + name;
    // An archive no record names is offered by no restore and removed by no clean-up: a new one
    // is work of this run from before it takes its name until its record is written. One that
    // replaces an archive of the same name (made in the same second) is named by that one's
    // record already.
    const bool fresh = !QFileInfo::exists(archive);
    if (fresh)
        KVRuntime::RecordWorkFolder(archive);
    // The archive's work folder: the writing of the archive records it with the partial archive,
    // makes it while the first databases open, and removes it.
    const int result =
        BackupAppDBOnAutoEx(guidFolder(m_root + QStringLiteral("tmp")), selection, archive);
    if (result != 0 && fresh)
        KVRuntime::ReleaseWorkFolder(archive);
    m_out.resultPath = archive;
    m_out.workUntilRecorded = result == 0 && fresh;
    return result;
}

int TBakUpDB::BackupAppDBOnAutoEx(const QString& target, const QString& selection,
                                  const QString& archive)
{
    SplashStatus(QStringLiteral("正在进行数据备份，请勿关机"));
    std::vector<TSubAppDB> databases;
    if (!CallGetSubAppDBPathLst(databases))
        WriteDBBackupLog(QStringLiteral("获取子应用数据库列表失败，本次无数据库可备份。"));
    int result = 0;
    // Every copy's file name is chosen before any copy starts, so that no two share one.
    std::vector<TDbCopy> copies;
    QSet<QString> taken;
    // A folder not made yet is made on the disk of its nearest folder that exists.
    const QStorageInfo storage(TDbfileTools::NearestExistingFolder(target));
    for (const TSubAppDB& db : databases) {
        if (!IsSelected(selection, db.code, db.connectionName))
            continue;
        TDbCopy copy;
        QString error;
        if (!PlanOneDb(db.code, db.path, target, storage, taken, copy, error)) {
            fail(error);
            result = -1;
        } else if (!copy.dat.isEmpty()) {
            taken.insert(copy.dat);
            copies.push_back(copy);
        }
    }

    if (result != 0)
        return result;
    if (copies.empty()) {
        // An archive of nothing is no backup: say so rather than report success.
        if (archive.isEmpty())
            return 0;
        fail(QStringLiteral("没有要压缩的文件[%1]").arg(archive));
        return -1;
    }
    // Into one archive, each database packed in its own entry; or one backup file each.
    QString error;
    bool written = true;
    if (!archive.isEmpty()) {
        // `target` is the work folder of the archive.
        TBackupArchive all;
        for (const TDbCopy& copy : copies)
            all.AddDatabase(QFileInfo(copy.dat).fileName(), copy.source, true);
        written = all.Write(archive, target, error);
        if (!written)
            error = QStringLiteral("压缩文件出错：f_CompressUnit.ZipFile [src:%1,dest:%2] %3")
                        .arg(target, archive, error);
    } else {
        if (!QDir().mkpath(target)) {
            fail(QStringLiteral("创建目录失败 路径：[%1]").arg(target));
            return -1;
        }
        const QString work = newGuidFolder(m_root + QStringLiteral("tmp"));
        std::vector<QString> errors(copies.size());
        // On threads of its own that have wholly ended when this returns: a pool thread still
        // ending as the program exits frees its OpenSSL state while OpenSSL's exit handler frees
        // it too.
        KVParallel::ForEachOnAllCores(int(copies.size()), [&](int i, bool) {
            const TDbCopy& copy = copies[size_t(i)];
            TBackupArchive one;
            one.AddDatabase(QFileInfo(copy.source).fileName(), copy.source);
            (void)one.Write(copy.dat, work + QString::number(i), errors[size_t(i)]);
        });
        KVRuntime::ReleaseWorkFolder(work);
        for (const QString& each : errors)
            if (written && !each.isEmpty()) {
                written = false;
                error = each;
            }
    }
    if (!written) {
        fail(error);
        return -1;
    }
    m_lastDat = copies.back().dat;
    return 0;
}

bool TBakUpDB::PlanOneDb(const QString& code, const QString& path, const QString& target,
                         const QStorageInfo& storage, const QSet<QString>& taken, TDbCopy& copy,
                         QString& error)
{
    const QString file = ResolveDBPath(path, m_root);
    const QFileInfo info(file);
    if (!info.isFile()) {
        WriteDBBackupLog(
            QStringLiteral("[70021013]\r\n数据源文件[%1]不存在！该文件的备份将取消").arg(file));
        return true;
    }
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
    if (info.size() >= storage.bytesAvailable()) {
        error = QStringLiteral("[70021014]\r\n目标磁盘[%1]空间不足！该文件的备份将取消")
                    .arg(storage.rootPath());
        return false;
    }
    const QString stamp = u'_' + code + u'_' + nowStamp("yyyyMMddhhmmsszzz");
    QString dat = target + info.completeBaseName() + stamp + QStringLiteral(".dat");
    for (int n = 1; QFileInfo::exists(dat) || taken.contains(dat); ++n)
        dat =
            target + info.completeBaseName() + stamp + QString::number(n) + QStringLiteral(".dat");
    copy.source = file;
    copy.dat = dat;
    return true;
}

} // namespace DataMgr
