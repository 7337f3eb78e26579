/*
 * Carries one run of the tool from its first argument to the exit code. RunTool answers a call for
 * help, checks the installation, settles interrupted restores and then takes either the windowless
 * path or the runner it was given. RefuseWindowsWithoutDisplay has the signature of such a runner
 * and can be passed in its place.
 */
#include "datamgr/DMToolMain.h"

#include "datamgr/DMLog.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMToolBase.h"
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVStagedReplace.h"

#include <QCoreApplication>

#include <cstdio>

namespace DataMgr {

int RunTool(const WindowModeRunner& windowMode)
{
    QCoreApplication::setApplicationName(QStringLiteral("KVDataMgrTools"));
    const QStringList arguments = QCoreApplication::arguments();
    const QString first = arguments.size() > 1 ? arguments.at(1) : QString();
    // Comes before the installation check, so the help can be read even where that check would
    // fail.
    if (AsksForUsage(first)) {
        std::fputs(UsageText().toUtf8().constData(), stdout);
        return ExitDone;
    }
    QString error;
    if (!KVRuntime::EnsureInstallation(error))
        return KVRuntime::ReportStartFailure(QStringLiteral("KVDataMgrTools"), error);
    // The mode is needed before the recovery below, because it decides which log gets the
    // recovery's lines.
    const WindowlessMode mode = ParseMode(first);
    // A restore that a crash interrupted is finished or undone before anything reads the data.
    for (const QString& line : KVRuntime::RecoverInterruptedReplaces()) {
        if (mode != WindowlessMode::None)
            WriteDBBackupLog(line);
        else
            WriteDataMgrLog(line);
        WriteStderr(line);
    }
    if (mode != WindowlessMode::None) {
        WriteDBBackupLog(QStringLiteral("启动参数：%1").arg(arguments.at(1)));
        const int code = RunWindowless(mode);
        WriteDBBackupLog(QStringLiteral("运行结束，退出码：%1").arg(code));
        return code;
    }
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVDataMgrTools start, installation %1").arg(KVRuntime::GetAppPath()));
    // Without a runner, an argument that names no windowless mode ends as a bad command line.
    return windowMode ? windowMode(first) : ExitBadCommandLine;
}

// The argument is not looked at, so even a malformed one ends with ExitNoDisplay.
int RefuseWindowsWithoutDisplay(const QString& /*firstArgument*/)
{
    const QString line =
        QStringLiteral("没有可用的显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置），无法打开%1的窗口。"
                       "不需要窗口的备份和还原请用模式词运行，见 KVDataMgrTools --help。")
            .arg(QString::fromUtf8(ToolTitle));
    WriteDataMgrLog(line);
    WriteStderr(line);
    return ExitNoDisplay;
}

} // namespace DataMgr
