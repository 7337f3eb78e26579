// The data manager tool: a mode word runs a windowless backup or restore of the installation;
// anything else is the window program's argument list.
#include "datamgr/DMBackup.h"
#include "datamgr/DMLog.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/DMWindowMode.h"
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVStagedReplace.h"
#include "uikit/f_QtChineseTexts.h"
#include "uikit/f_UikitAccessible.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

int main(int argc, char* argv[])
{
    ::umask(077); // what the program writes is the user's alone
    const bool windowless = argc > 1 && DataMgr::ParseMode(QString::fromLocal8Bit(argv[1])) !=
                                            DataMgr::WindowlessMode::None;
    // A windowless run that can show no window (a service, a remote shell, a platform drawing
    // into memory) needs no GUI application: the splash and the boxes then only go to the log
    // and to stderr, and the run spares the platform's start and its fonts' teardown.
    std::unique_ptr<QCoreApplication> app;
    if (windowless && DataMgr::WindowsCannotShow()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // A display that cannot be reached after all leaves a windowless run without windows.
        if (windowless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                           ? "xcb;offscreen"
                                           : "wayland;xcb;offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        (void)KVQtChineseTexts::Install(); // the folder chooser and the boxes speak Chinese
        KVUikitAccessible::Install();      // before any window: the application's interface too
    }
    app->setApplicationName(QStringLiteral("KVDataMgrTools"));

    const QStringList arguments = QCoreApplication::arguments();
    const QString first = arguments.size() > 1 ? arguments.at(1) : QString();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(DataMgr::UsageText().toUtf8().constData(), stdout);
        return DataMgr::ExitDone;
    }
    QString error;
    if (!KVRuntime::EnsureInstallation(error))
        return KVRuntime::ReportStartFailure(QStringLiteral("KVDataMgrTools"), error);
    const DataMgr::WindowlessMode mode = DataMgr::ParseMode(first);
    // A restore that a crash interrupted is finished or undone before anything reads the data.
    for (const QString& line : KVRuntime::RecoverInterruptedReplaces()) {
        if (mode != DataMgr::WindowlessMode::None)
            DataMgr::WriteDBBackupLog(line);
        else
            DataMgr::WriteDataMgrLog(line);
        DataMgr::WriteStderr(line);
    }
    if (mode != DataMgr::WindowlessMode::None) {
        DataMgr::WriteDBBackupLog(QStringLiteral("启动参数：%1").arg(arguments.at(1)));
        const int code = DataMgr::RunWindowless(mode);
        DataMgr::WriteDBBackupLog(QStringLiteral("运行结束，退出码：%1").arg(code));
        return code;
    }
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVDataMgrTools start, installation %1").arg(KVRuntime::GetAppPath()));
    return DataMgr::RunWindowMode(first);
}
