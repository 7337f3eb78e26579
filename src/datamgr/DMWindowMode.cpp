#include "datamgr/DMWindowMode.h"

#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMHandOver.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMainForm.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMOtherMgr.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_ProgressCake.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace DataMgr {
namespace {

void hideWindowModeProgress()
{
    ProgressCakeForm::HideProgress(true);
}

// Brings the window a person has open in front of the others; a job run without the window
// (a restore or backup named at the start) keeps it hidden.
void bringToFront()
{
    Tfrm_main* form = MainForm();
    if (!form || !form->isVisible())
        return;
    if (form->isMinimized())
        form->showNormal();
    form->raise();
    form->activateWindow();
}

// Restores the archive a caller named; the exit code of the run.
int restoreNamedFile(const QString& archive)
{
    QString restartList, error;
    const int result = RecoverFromBackupFile(archive, restartList, error, 0);
    if (result != 0 && result != -2 && !error.isEmpty())
        ShowHintOk(error);
    RestartClosedApps(restartList);
    if (result == 0)
        return ExitDone;
    WriteStderr(result == -2 ? QStringLiteral("数据恢复已取消。")
                             : QStringLiteral("数据恢复失败：%1").arg(error));
    return result == -2 ? ExitRestoreDeclined : ExitRestoreFailed;
}

int autoBackup()
{
    QString error;
    const int result = RunAutoBackup(&error);
    if (result == 0)
        return ExitDone;
    WriteStderr(result == -2 ? QStringLiteral("数据备份已取消。")
                             : QStringLiteral("数据备份失败：%1").arg(error));
    return result == -2 ? ExitBackupDeclined : ExitBackupFailed;
}

// What a second start handed over.
void handOver(int code, const QString& text)
{
    bringToFront();
    if (code == HandOverAutoBackup)
        autoBackup();
    else if (code == HandOverRestore)
        restoreNamedFile(text);
}

} // namespace

QString ToolCallback(const QString& request)
{
    const QJsonObject message = QJsonDocument::fromJson(request.toUtf8()).object();
    switch (message.value(QStringLiteral("type")).toInt(-1)) {
    case 0:
        if (message.value(QStringLiteral("ShowProgess")).toBool()) {
            const qint64 total = message.value(QStringLiteral("Total")).toInteger();
            const qint64 index = message.value(QStringLiteral("CurIndex")).toInteger();
            if (!ProgressCakeForm::IsProgressShowing())
                ProgressCakeForm::ShowProgressWithOwner(MainForm());
            ProgressCakeForm::ShowProgress(total == 0 ? 0 : int(index * 100 / total),
                                           message.value(QStringLiteral("HintMsg")).toString());
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return QString();
    case 1: {
        // The question is asked over an enabled window, without the progress in front of it.
        const bool wasShowing = ProgressCakeForm::IsProgressShowing();
        if (wasShowing)
            ProgressCakeForm::HideProgress(true);
        const bool yes = ShowHintYesNo(message.value(QStringLiteral("HintMsg")).toString()) == 6;
        if (wasShowing)
            ProgressCakeForm::ShowProgressWithOwner(MainForm());
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("SelectResult"), yes}})
                                     .toJson(QJsonDocument::Compact));
    }
    case 2:
        if (Tfrm_main* form = MainForm(); form && form->isVisible()) {
            form->RefreshFreeSpace();
            QApplication::processEvents();
        }
        return QString();
    default:
        return QString();
    }
}

void InstallWindowModeHost()
{
    SetToolHost({ToolCallback, ShowHintYesNo, ShowHintOk, hideWindowModeProgress, bringToFront});
}

bool RefusedOnThisDevice()
{
    // The portable device's older software cannot host the tool; an unreachable device
    // interface (-1) counts as such.
    return IsRunAtDevice() && GetWNBExtInterface().GetWNB5Sign() != 0;
}

int RunWindowMode(const QString& argument)
{
    QApplication::setApplicationDisplayName(QString::fromUtf8(ToolTitle));
    if (RefusedOnThisDevice()) {
        WriteDBBackupLog(
            QStringLiteral("发现当前环境是岚芯匣环境，则不为岚芯匣5.0 ，本程序不支持澄仓宁操作，"
                           "程序将直接退出"));
        return ExitDone;
    }
    TCallParams& params = CallParams();
    if (argument.isEmpty() || !ParseCallParams(argument, params)) {
        std::fputs(UsageText().toUtf8().constData(), stdout);
        std::fflush(stdout);
        ShowHintOk(QStringLiteral("命令行参数错误，无法运行。"));
        return ExitBadCommandLine;
    }
    // The product name becomes the name of the backup archive in the backup folder.
    if (!KVPaths::isSingleFileName(params.CallAppName)) {
        const QString message =
            QStringLiteral("命令行参数错误：产品名称[%1]不能为空，也不能含路径分隔符、盘符或“..”，"
                           "无法运行。")
                .arg(params.CallAppName);
        WriteDBBackupLog(message);
        WriteStderr(message);
        ShowHintOk(message);
        return ExitBadCommandLine;
    }
    const QString rule(60, u'=');
    WriteDBBackupLog(rule);
    WriteDBBackupLog(
        QStringLiteral("===============澄仓宁V1.0==================================="));
    WriteDBBackupLog(rule);
    std::unique_ptr<NamedMutex> instance;
    QString why;
    switch (CheckSingleInstance(instance, params.RecoverFile, params.IsAutoBackup, why)) {
    case THandOverOutcome::Run:
        break;
    case THandOverOutcome::HandedOver:
        WriteDBBackupLog(QStringLiteral("发现进程已经存在，自动退出。"));
        return ExitDone;
    case THandOverOutcome::Busy:
    case THandOverOutcome::NotAnswering:
        // A backup or restore that does not happen is said where a person or a script sees it.
        WriteDBBackupLog(why);
        WriteStderr(why);
        ShowHintOk(why);
        return ExitAlreadyRunning;
    }
    InstallWindowModeHost();
    THandOverServer server(handOver, BackupOrRestoreRunning);
    if (!server.listen())
        WriteDataMgrLog(QStringLiteral("无法接收其他实例的请求：%1").arg(HandOverSocketName()));
    // Made hidden: a restore or backup named on the command line runs without it.
    Tfrm_main main;
    int exitCode = ExitDone;
    if (!params.RecoverFile.isEmpty()) {
        WriteDBBackupLog(QStringLiteral("执行自动还原。还原文件：%1").arg(params.RecoverFile));
        exitCode = restoreNamedFile(params.RecoverFile);
    } else if (params.IsAutoBackup) {
        WriteDBBackupLog(QStringLiteral("执行自动备份。"));
        exitCode = autoBackup();
    } else {
        WriteDBBackupLog(QStringLiteral("程序正常运行。"));
        main.show();
        QObject::connect(&main, &QDialog::finished, qApp, &QApplication::quit);
        exitCode = QApplication::exec();
    }
    instance.reset();
    WriteDBBackupLog(QStringLiteral("程序退出。"));
    return exitCode;
}

} // namespace DataMgr
