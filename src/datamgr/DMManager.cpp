#include "datamgr/DMManager.h"

#include "datamgr/DMBackup.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMsgDlg.h"
#include "datamgr/DMNetworkTime.h"
#include "datamgr/DMOldBackupConvert.h"
#include "datamgr/DMProcessHelpers.h"
#include "datamgr/DMRecords.h"
#include "datamgr/DMRestore.h"
#include "datamgr/DMRunWindows.h"
#include "datamgr/DMSplash.h"
#include "datamgr/DMWorkerWait.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"
#include "runtime/KVConfig.h"
#include "runtime/KVOpenSsl.h"
#include "runtime/KVServices.h"
#include "runtime/KVStagedReplace.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

namespace DataMgr {
namespace {

constexpr char RunMutexName[] = "{60233B9E-5917-4A82-9435-CB4239E9701C}";

// Runs a job on a worker while the run's windows show, so that they stay responsive; where
// none can show, on this thread: nothing waits for its events, and a thread costs its start.
template <typename Work> void runShowingWindows(Work&& work)
{
    if (RunWindows().Visible())
        RunOnWorkerKeepingEventsFlowing(std::forward<Work>(work));
    else
        work();
}

int portalNotClosed(const QString& program, const QString& error)
{
    const QString line =
        QStringLiteral("结束进程失败[%1]，本次数据库恢复功能将取消,err:%2。").arg(program, error);
    WriteDBBackupLog(line);
    WriteStderr(line);
    return ExitPortalNotClosed;
}

} // namespace

QString UsageText()
{
    return QStringLiteral(
        "用法：\n"
        "  KVDataMgrTools QuenzorDBBackup\n"
        "      自动备份：按 AppComs/Main/AutoBackupConfig.ini 备份门户数据库\n"
        "  KVDataMgrTools QuenzorDBBackupManual\n"
        "      手工备份：备份到 ZUZAZazeve.ini [ManualBakup] ManualBakUpFilePath 指定的目录，\n"
        "      ManualBakUpParams 选择备份内容（ALL_ALLDBFILE 为全部数据库打包）\n"
        "  KVDataMgrTools QuenzorDBRestore\n"
        "      还原最近一次备份\n"
        "  KVDataMgrTools QuenzorDBRestoreSpecial\n"
        "      还原 ZUZAZazeve.ini [autoBakup] RestoreFileName 指定的备份文件\n"
        "  KVDataMgrTools QuenzorDBRestoreKV20\n"
        "      转换门户2.0的备份：ZUZAZazeve.ini [Restore] KVPortal20DBPath、KVPoratalPath30\n"
        "  KVDataMgrTools \"CallAppCode=<产品编码>;CallAppName=<产品名称>;OneDbCpbm=<编码,...>;"
        "excludeAppList=<编码,...>;IsOneDb=<true|false>[;RecoverFile=<备份文件>]"
        "[;IsAutoBackup=true][;ShowBackUpProgress=true]\"\n"
        "      一键数据备份窗口；RecoverFile 直接恢复该备份，IsAutoBackup 直接按设置备份\n"
        "  KVDataMgrTools --help\n"
        "      显示本说明\n"
        "退出码：0 成功，2 命令行错误，10 已有备份工具在运行，11 无法关闭门户，"
        "12 备份失败，13 备份被取消，14 还原失败，15 门户2.0数据转换失败，"
        "16 没有可用的显示，无法打开窗口，17 还原被取消\n");
}

WindowlessMode ParseMode(const QString& firstArgument)
{
    static const struct
    {
        const char* word;
        WindowlessMode mode;
    } words[] = {
        {"QuenzorDBBackup", WindowlessMode::Backup},
        {"QuenzorDBBackupManual", WindowlessMode::BackupManual},
        {"QuenzorDBRestore", WindowlessMode::Restore},
        {"QuenzorDBRestoreSpecial", WindowlessMode::RestoreSpecial},
        {"QuenzorDBRestoreKV20", WindowlessMode::RestoreKV20},
    };
    for (const auto& each : words)
        if (firstArgument.compare(QLatin1String(each.word), Qt::CaseInsensitive) == 0)
            return each.mode;
    return WindowlessMode::None;
}

bool AsksForUsage(const QString& firstArgument)
{
    return firstArgument == QLatin1String("--help") || firstArgument == QLatin1String("-h");
}

namespace {

// The first platform of QT_QPA_PLATFORM, without its options ("offscreen:fontengine=...").
QString firstPlatform()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM")
        .section(u';', 0, 0)
        .section(u':', 0, 0)
        .trimmed();
}

} // namespace

bool DisplayMissing()
{
    const QString first = firstPlatform();
    // A platform that draws without a display server (a frame buffer, VNC, memory) needs none.
    if (!first.isEmpty() && first != QLatin1String("xcb") &&
        !first.startsWith(QLatin1String("wayland")))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool WindowsCannotShow()
{
    const QString first = firstPlatform();
    return first == QLatin1String("offscreen") || first.startsWith(QLatin1String("minimal")) ||
           DisplayMissing();
}

namespace {

// Removes the backups past the rule after a successful backup; records that cannot be read
// (GetAllBakupInfo logs which) leave every backup in place.
void clearOldBackups(const QString& root, const TClearHistory& rule)
{
    WriteDBBackupLog(QStringLiteral("begin DelethisDB...."));
    WriteDBBackupLog(QStringLiteral("begin GetAllBakupInfo...."));
    QList<TBakUp> records;
    QString error;
    if (!GetAllBakupInfo(root, records, error))
        return;
    const QString counts =
        QStringLiteral("ReservMonths:%1, ReservDBCount:%2").arg(rule.months).arg(rule.count);
    WriteDBBackupLog(QStringLiteral("begin ClearHisDB [%1]....").arg(counts));
    ClearHisDB(records, rule);
    // The clean-up has no failure of its own: what it cannot remove or mark it logs as it goes.
    WriteDBBackupLog(QStringLiteral("End ClearHisDB [%1, Result:0]....").arg(counts));
    WriteDBBackupLog(QStringLiteral("End DelethisDB...."));
}

} // namespace

int BackupDatabases(const QString& root, bool manual, QString& error)
{
    TBakUpDB worker(root, manual);
    TBackupOutcome out;
    runShowingWindows([&] { out = worker.Run(); });
    error = out.error;
    if (out.result != 0) {
        WriteDBBackupLog(out.error);
        if (out.result != -2 && out.mode == 1) {
            if (out.showEndBox)
                ShowMsgDlg(MsgInfo, QStringLiteral("数据库备份失败，请重试。"));
            else
                WriteDBBackupLog(QStringLiteral("数据库备份失败，请重试。"));
        }
        return out.result;
    }
    const QDateTime now = GetNetworkTime(root + QStringLiteral("AppComs/Main/userconfig.ini"));
    KVRuntime::CrashPoint(QStringLiteral("backup-before-record"));
    QString recordError;
    const bool recorded =
        WriteProfile(root, out.resultPath, out.mode,
                     manual ? QStringLiteral("MANUAL") : QStringLiteral("AUTO"), now, recordError);
    if (!recorded)
        WriteDBBackupLog(recordError);
    if (!KeepRecordedFolder(out, recorded, error)) {
        WriteDBBackupLog(error);
        return -1;
    }
    clearOldBackups(root, {out.backupRoots, now, 5, out.keepCount});
    if (out.mode == 1 && out.showEndBox)
        ShowMsgDlg(
            MsgInfo,
            QStringLiteral("数据库备份成功。备份文件只用于用户数据恢复，请勿进行修改编辑操作。"));
    return 0;
}

namespace {

// Which backup a restore put back: its file and the time it was made (the file's time when
// no record names it).
QString restoredBackupText(const TBakUp& backup)
{
    const QString file = QString(backup.destDBPath).replace(u'\\', u'/');
    QString time = backup.bakUpTime;
    if (time.isEmpty())
        time = KVRuntime::ChinaTime(QFileInfo(file).lastModified().toUTC())
                   .toString(QLatin1String(TimeFormat));
    return QStringLiteral("已还原的备份：%1（备份时间：%2）").arg(file, time);
}

} // namespace

int RestoreDatabases(const QString& root, bool special, QString& error)
{
    TRestorDB restorer(root);
    int result = -1;
    runShowingWindows([&] { result = restorer.Restore(special); });
    if (result == 0) {
        const QString used = restoredBackupText(restorer.restoredBackup());
        WriteDBBackupLog(used);
        ShowMsgDlg(MsgInfo, QStringLiteral("数据库还原成功。\n") + used);
    } else {
        ShowMsgDlg(MsgInfo, QStringLiteral("数据库还原失败，请重试。"));
    }
    error = restorer.lastError();
    return result;
}

namespace {

int backup(const QString& root, bool manual)
{
    // The first opening of a keyed database would set OpenSSL up while every other opening
    // waits for it; set up beside the reading of the settings and the plan, the openings find it
    // done.
    const std::jthread cryptoSetUp(KVRuntime::SetUpOpenSslAhead);
    WriteDBBackupLog(QStringLiteral("开始进行数据备份操作。"));
    QString error;
    const int result = BackupDatabases(root, manual, error);
    if (result == 0) {
        WriteDBBackupLog(QStringLiteral("数据备份（门户3.0 ）成功"));
        return ExitDone;
    }
    WriteDBBackupLog(QStringLiteral("数据备份 出错：Err:%1").arg(error));
    WriteStderr(QStringLiteral("数据库备份失败：%1").arg(error));
    return result == -2 ? ExitBackupDeclined : ExitBackupFailed;
}

// Ends the portal of the installation and the program the settings name; false, logged, when
// one of them keeps running.
bool closePrograms(const QString& root, int& exitCode)
{
    QString error;
    const QString portal = root + KVPaths::programFileName(QStringLiteral("KVPortalnew.exe"));
    if (!KillAllProcessByFileName(portal, error)) {
        exitCode = portalNotClosed(portal, error);
        return false;
    }
    // A second program of the installation that must not run while databases are replaced.
    const QString outside = KVRuntime::GetSysConfigParam(
        QStringLiteral("DataMgr"), QStringLiteral("RestoreClosesProgram"), QString());
    if (!outside.isEmpty() && !KillAllProcessByFileNameLike(outside, error)) {
        exitCode = portalNotClosed(outside, error);
        return false;
    }
    return true;
}

int restore(const QString& root, bool special)
{
    WriteDBBackupLog(QStringLiteral("开始进行数据数据还原操作。"));
    int exitCode = ExitDone;
    if (!closePrograms(root, exitCode))
        return exitCode;
    QString error;
    if (RestoreDatabases(root, special, error) == 0) {
        WriteDBBackupLog(QStringLiteral("数据还原（门户3.0 ）成功"));
        return ExitDone;
    }
    WriteDBBackupLog(QStringLiteral("数据还原（门户3.0 ） 出错：Err:%1").arg(error));
    WriteStderr(QStringLiteral("数据库还原失败：%1").arg(error));
    return ExitRestoreFailed;
}

int convertOlderBackup(const QString& root)
{
    WriteDBBackupLog(QStringLiteral("开始进行数据数据还原(门户2.0 到门户3.0 )操作。"));
    int exitCode = ExitDone;
    if (!closePrograms(root, exitCode))
        return exitCode;
    QString error;
    if (RunRestoreKV20(error)) {
        WriteDBBackupLog(QStringLiteral("数据还原（门户2.0 到门户3.0）成功 "));
        ShowMsgDlg(MsgInfo, QStringLiteral("数据库还原成功。"));
        return ExitDone;
    }
    WriteDBBackupLog(QStringLiteral("数据还原（门户2.0 到门户3.0） 出错：Err:%1").arg(error));
    WriteStderr(QStringLiteral("门户2.0数据转换失败：%1").arg(error));
    ShowMsgDlg(MsgInfo, QStringLiteral("数据库还原失败，请重试。"));
    return ExitConversionFailed;
}

int runJob(WindowlessMode mode, const QString& root)
{
    switch (mode) {
    case WindowlessMode::Backup:
    case WindowlessMode::BackupManual:
        return backup(root, mode == WindowlessMode::BackupManual);
    case WindowlessMode::Restore:
    case WindowlessMode::RestoreSpecial:
        return restore(root, mode == WindowlessMode::RestoreSpecial);
    case WindowlessMode::RestoreKV20:
        return convertOlderBackup(root);
    case WindowlessMode::None:
        break;
    }
    return ExitBadCommandLine;
}

} // namespace

int RunWindowless(WindowlessMode mode)
{
    NamedMutex runMutex(QLatin1String(RunMutexName), true);
    if (!runMutex.isOwned()) {
        WriteDBBackupLog(QStringLiteral("发现自动备份工具实例已经在运行，本次启动将取消。"));
        // Said where a person sees it too: a scheduled or exit-time backup that does not happen
        // must not pass unnoticed.
        const bool backs = mode == WindowlessMode::Backup || mode == WindowlessMode::BackupManual;
        const QString why =
            QStringLiteral("发现自动备份工具实例已经在运行（进程 %1），本次的%2没有进行。")
                .arg(runMutex.ownerProcessId())
                .arg(backs ? QStringLiteral("数据备份") : QStringLiteral("数据还原"));
        WriteDBBackupLog(why);
        ShowMsgDlg(MsgInfo, why);
        FreeSplash();
        return ExitAlreadyRunning;
    }
    const int exitCode = runJob(mode, KVRuntime::GetAppPath());
    FreeSplash();
    return exitCode;
}

} // namespace DataMgr
