#include "datamgr/DMWindowMode.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMHandOver.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMMainForm.h"
#include "datamgr/DMManager.h"
#include "platform/NamedMutex.h"
#include "uikit/f_ProgressCake.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace DataMgr {
namespace {

void hideProgress()
{
    GetProgressCake()->HideProgress(true);
}

void bringToFront()
{
    if (Tfrm_main* form = MainForm()) {
        form->showNormal();
        form->raise();
        form->activateWindow();
    }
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
    return ExitRestoreFailed;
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
    TProgressCake* progress = GetProgressCake();
    switch (message.value(QStringLiteral("type")).toInt(-1)) {
    case 0:
        if (message.value(QStringLiteral("ShowProgess")).toBool()) {
            const qint64 total = message.value(QStringLiteral("Total")).toInteger();
            const qint64 index = message.value(QStringLiteral("CurIndex")).toInteger();
            progress->ShowProgress(total == 0 ? 0 : int(index * 100 / total),
                                   message.value(QStringLiteral("HintMsg")).toString());
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return QString();
    case 1: {
        const bool wasShowing = progress->Form()->isVisible();
        if (wasShowing)
            progress->Form()->hide();
        const bool yes = ShowHintYesNo(message.value(QStringLiteral("HintMsg")).toString()) == 6;
        if (wasShowing)
            progress->Form()->show();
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

int RunWindowMode(const QString& argument)
{
    TCallParams& params = CallParams();
    if (argument.isEmpty() || !ParseCallParams(argument, params)) {
        std::fputs(UsageText().toUtf8().constData(), stdout);
        std::fflush(stdout);
        ShowHintOk(QStringLiteral("命令行参数错误，无法运行。"));
        return ExitBadCommandLine;
    }
    std::unique_ptr<NamedMutex> instance;
    if (!CheckSingleInstance(instance, params.RecoverFile, params.IsAutoBackup))
        return 0;
    SetToolHost({ToolCallback, ShowHintYesNo, ShowHintOk, hideProgress, bringToFront});
    THandOverServer server(handOver);
    if (!server.listen())
        WriteDataMgrLog(QStringLiteral("无法接收其他实例的请求：%1").arg(HandOverSocketName()));
    Tfrm_main main;
    if (!params.RecoverFile.isEmpty()) {
        bringToFront();
        return restoreNamedFile(params.RecoverFile);
    }
    if (params.IsAutoBackup) {
        bringToFront();
        return autoBackup();
    }
    main.show();
    QObject::connect(&main, &QDialog::finished, qApp, &QApplication::quit);
    return QApplication::exec();
}

} // namespace DataMgr
