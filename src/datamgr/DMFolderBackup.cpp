/*
 * Wraps the backup and restore engine in the steps a user-facing call needs: logging, a lock,
 * checks of the input, the run itself, and an error text with a result code. The automatic backup
 * decides from the settings whether to ask, and then goes through the same folder backup as a
 * direct call. The window program plugs its own boxes and progress in through one shared host
 * record, which should be set before an operation starts. Exceptions of the engine end here as
 * result -1 with their message. The dated archives are recognised by name alone, and that name
 * also gives the order in which old ones are removed.
 */
#include "datamgr/DMFolderBackup.h"

#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMDeviceArea.h"
#include "platform/KVMessageBox.h"
#include "platform/KVPaths.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

namespace DataMgr {
namespace {

TToolHost& host()
{
    static TToolHost instance;
    return instance;
}

// Recursive, so a backup started further down the stack of the same thread does not block itself;
// another thread waits until the running one has finished.
QRecursiveMutex& backupLock()
{
    static QRecursiveMutex lock;
    return lock;
}

QRecursiveMutex& restoreLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// A count and not a flag, because operations can nest: when an inner one ends, 2 drops to 1 and
// the outer one still reads as running.
std::atomic<int> runningOperations{0};

// Counts a backup or restore as running for its lifetime.
class TRunningOperation
{
public:
    TRunningOperation() { ++runningOperations; }
    ~TRunningOperation() { --runningOperations; }
    TRunningOperation(const TRunningOperation&) = delete;
    TRunningOperation& operator=(const TRunningOperation&) = delete;
};

// Brings both ways of asking to the same codes, 6 for yes and 7 for no, so callers need only
// compare with 6.
int askYesNo(const QString& text)
{
    if (host().askYesNo)
        return host().askYesNo(text);
    return KVMessageBox::confirm(text) ? 6 : 7;
}

void showOk(const QString& text)
{
    if (host().showOk)
        host().showOk(text);
    else
        KVMessageBox::information(text);
}

void hideProgress()
{
    if (host().hideProgress)
        host().hideProgress();
}

} // namespace

void SetToolHost(TToolHost value)
{
    host() = std::move(value);
}

const TToolHost& ToolHost()
{
    return host();
}

// Result stays -1 on every refusal before the engine runs, so each of those branches only has to
// set the error text.
int BackupToFolder(const QString& folderText, QString& error)
{
    int result = -1;
    WriteDataMgrLog(QStringLiteral("开始备份数据,路径：%1").arg(folderText));
    QMutexLocker lock(&backupLock());
    // Counted only once the lock is held, so a thread that is still waiting for its turn does not
    // read as a running operation.
    const TRunningOperation running;
    TConfigMgr& config = GetConfigMgr();
    const QString folder = WithSlash(LocalPath(folderText.trimmed()));
    if (CallParams().CallAppCode == QLatin1String(AgencyProductCode) && config.GetUserType() == 0) {
        error = QStringLiteral("您还未注册用户，无法备份。");
    } else if (folder.isEmpty()) {
        error = QStringLiteral("路径不能为空。");
    } else if (!CheckPath(folder)) {
        error = QStringLiteral("[%1]路径错误或无法创建，请检查。").arg(folderText);
    } else {
        try {
            TDataMgrTool engine(CallParams(), host().callback);
            const QString base = engine.ZipBaseName();
            // The name may carry a company's name: it must stay one file in the backup folder.
            if (!KVPaths::isSingleFileName(base))
                throw std::runtime_error(
                    QStringLiteral("备份文件名[%1]含路径分隔符、盘符或“..”，无法备份。")
                        .arg(base)
                        .toStdString());
            // The base name goes into both the archive's name and the cleaning mask below, so the
            // two have to change together.
            const QString archive = MakeBackupZipName(folder, base);
            result = engine.BackupDb(archive, config.GetUserType(), error);
            // The date and the cleaning depend on success: a failed or declined backup neither
            // postpones the next reminder nor costs an older archive.
            if (result == 0) {
                config.SetLastBackupDate(QDateTime::currentDateTime());
                WriteDataMgrLog(QStringLiteral("开始清理备份文件量,FileNumMax：%1")
                                    .arg(config.GetFileNumMax()));
                TBakFileMgr::CleanOldBackups(folder + QStringLiteral("%1_*.zip").arg(base),
                                             config.GetFileNumMax());
                if (IsRunAtDevice()) {
                    WriteDataMgrLog(QStringLiteral("开始写文件到岚芯匣,ZipName：%1").arg(archive));
                    // Replaces the result of the folder backup, so a failed write to the device is
                    // reported as a failure although the archive stays in the folder.
                    result = WriteBackupToDevice(archive, error);
                }
            }
        } catch (const std::exception& failure) {
            // The texts thrown above were made with toStdString, which gives UTF-8, so they are
            // read back the same way.
            error = QString::fromUtf8(failure.what());
            result = -1;
        }
        // Reached after a normal end and after an exception alike, so the progress display does
        // not outlive the engine.
        hideProgress();
    }
    WriteDataMgrLog(QStringLiteral("备份数据结束,result：%1,错误信息：%2").arg(result).arg(error));
    return result;
}

// Counts changes of the calendar date, not spans of 24 hours: from 23:50 on the 1st to 00:10 on
// the 2nd is one day, so a limit of 1 is already met.
bool ReminderDue(const QDateTime& lastBackup, const QDateTime& now, int reminderDays)
{
    return lastBackup.daysTo(now) >= reminderDays;
}

int RunAutoBackup(QString* failure)
{
    TConfigMgr& config = GetConfigMgr();
    int result = 0;
    QString error;
    const auto front = [] {
        if (host().bringToFront)
            host().bringToFront();
    };
    // Type 1 asks each time, 2 backs up without asking, 3 asks only when the reminder is switched
    // on and due; other values do nothing. Answering no leaves the result at 0, the same as when
    // nothing was due.
    switch (config.GetBackupSettingType()) {
    case 1:
        front();
        if (askYesNo(QStringLiteral("是否立即进行数据备份？")) == 6)
            result = BackupToFolder(config.GetBackupPath(), error);
        break;
    case 2:
        result = BackupToFolder(config.GetBackupPath(), error);
        break;
    case 3:
        if (config.GetIsReminder() &&
            ReminderDue(config.GetLastBackupDate(), QDateTime::currentDateTime(),
                        config.GetReminderDay())) {
            front();
            if (askYesNo(QStringLiteral("您已经超过%1天未进行数据备份，是否立即进行数据备份？")
                             .arg(config.GetReminderDay())) == 6)
                result = BackupToFolder(config.GetBackupPath(), error);
        }
        break;
    default:
        break;
    }
    // A backup the user declined (-2) needs no box, but its text, if there is one, still reaches
    // the caller through `failure`.
    if (result != 0 && result != -2 && !error.isEmpty())
        showOk(error);
    if (failure)
        *failure = error;
    return result;
}

bool BackupOrRestoreRunning()
{
    return runningOperations > 0;
}

int RecoverFromBackupFile(const QString& archive, QString& restartList, QString& error, int kind)
{
    int result = -1;
    WriteDataMgrLog(QStringLiteral("开始还原数据,文件：%1").arg(archive));
    QMutexLocker lock(&restoreLock());
    const TRunningOperation running;
    // Without a file the backup comes from the device's private area.
    QString file = archive;
    // The read fills `file` with the path to restore from, which then passes the same existence
    // check as a path given by the caller.
    if (file.isEmpty() && ReadBackupFromDevice(file, error) != 0) {
        WriteDataMgrLog(QStringLiteral("从岚芯匣读取备份失败：%1").arg(error));
        // The detailed reason is already in the log; the user gets this simpler message in its
        // place.
        error = QStringLiteral("岚芯匣私密区里没有备份记录。");
    } else if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("选择要恢复的备份文件不存在，请检查：%1").arg(file);
    } else {
        try {
            TDataMgrTool engine(CallParams(), host().callback);
            result = engine.Recover(file, GetConfigMgr().GetUserType(), restartList, error, kind);
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
            result = -1;
        }
        hideProgress();
    }
    WriteDataMgrLog(QStringLiteral("还原数据结束,result：%1,错误信息：%2").arg(result).arg(error));
    return result;
}

namespace TBakFileMgr {

// For "A_20240131093005.zip" the underscore is at 1 and the last dot at 16, so the 14 characters
// between them become "2024-01-31 09:30:05". Without a dot after the underscore the stamp runs to
// the end of the name.
QString BackupTimeOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int underscore = name.indexOf(u'_');
    if (underscore < 0)
        return QString();
    const int dot = name.lastIndexOf(u'.');
    const QString stamp =
        name.mid(underscore + 1, (dot > underscore ? dot : name.size()) - underscore - 1);
    bool ok = false;
    const qint64 value = stamp.toLongLong(&ok);
    // Length and number are checked, but not the calendar, so month 13 would pass. A second "_"
    // inside the stamp makes the conversion fail and the file count as undated.
    if (stamp.size() != 14 || !ok || value <= 1)
        return QString();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(stamp.mid(0, 4), stamp.mid(4, 2), stamp.mid(6, 2), stamp.mid(8, 2), stamp.mid(10, 2),
             stamp.mid(12, 2));
}

// QFileInfo splits the mask into folder and name pattern. Matching files without a valid stamp are
// left out, which keeps them from being removed by the cleaning.
QStringList ListDatedFiles(const QString& mask)
{
    QStringList files;
    const QFileInfo pattern(mask);
    const QDir folder(pattern.path());
    for (const QFileInfo& entry :
         folder.entryInfoList({pattern.fileName()}, QDir::Files | QDir::Hidden | QDir::System))
        if (!BackupTimeOf(entry.filePath()).isEmpty())
            files << entry.filePath();
    return files;
}

void CleanOldBackups(const QString& mask, int keep)
{
    // A negative number switches the cleaning off, while 0 removes every dated match.
    if (keep < 0)
        return;
    QStringList files = ListDatedFiles(mask);
    // The matches share folder and prefix and their stamps have a fixed width, so the order of the
    // names is the order in time, oldest first.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // With five files and `keep` 3 the two oldest go. The entry leaves the list even when its file
    // cannot be removed, so the loop ends in any case.
    while (files.size() > keep)
        QFile::remove(files.takeFirst());
}

QList<TShellObjectData> ListBackups(const QString& folder)
{
    QList<TShellObjectData> list;
    const QString local = LocalPath(folder);
    if (local.isEmpty() || !QFileInfo(local).isDir())
        return list;
    // Takes archives of any name, dated or not; the time shown is the file's last modification and
    // not the stamp in its name.
    for (const QFileInfo& entry : QDir(local).entryInfoList(
             {QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden | QDir::System))
        list.append(
            {entry.filePath(), KVRuntime::ChinaTime(entry.lastModified().toUTC()), entry.size()});
    // Stable, so archives with equal times keep the order in which the folder listed them.
    std::stable_sort(
        list.begin(), list.end(),
        [](const TShellObjectData& a, const TShellObjectData& b) { return a.time > b.time; });
    return list;
}

} // namespace TBakFileMgr

} // namespace DataMgr
