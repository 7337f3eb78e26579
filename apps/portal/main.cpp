// The portal program: lays its installation when needed, takes its command line, loads the
// application container's configuration, makes sure it runs once per user and frame code (a
// second start hands over to the first and ends; the installation joins the check only with
// "MutexByPath" 1 or 2), publishes its application window and goes on with its start. Without
// the micro portal's information the start ends there, silently; "KeepRunning=1" on the command
// line keeps the message loop running instead, until the application window is closed, so that
// other processes can talk to it while the later start-up steps and the main window are
// missing. With a micro portal the function configurations of the sub-applications are loaded
// before.
#include "PortalAppWindow.h"

#include "container/f_AppContainer.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_StartupHooks.h"
#include "startup/f_pubfuncs.h"

#include <QApplication>

namespace {

QString frameCodeFromCommandLine()
{
    const QString code = GetCmdLineParam(QStringLiteral("FrameCode")).trimmed().toUpper();
    return code.isEmpty() ? QStringLiteral("A01") : code;
}

// The function configurations: the portal's own with the external applications, then those of
// every sub-application.
bool loadFunctionConfigurations(QString& error)
{
    if (!ReadRestartControl())
        return false; // a pending restart ends this start without a message
    TAppContainer* container = GetAppContainer();
    if (!container->LoadBaseAppFuncsAnd3rdApps(error))
        return false;
    TraceTimeConsume(QStringLiteral("10 LoadAppContainerInfo consume："));
    if (!container->LoadAllSubAppFuncConfigs(error))
        return false;
    TraceTimeConsume(QStringLiteral("11 LoadSubAppInfo consume："));
    return true;
}

void showStartError(const QString& error)
{
    if (!error.isEmpty())
        KVRuntime::ErrorMsgBox(error);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KVPortalnew"));
    app.setQuitOnLastWindowClosed(false);

    QString error;
    if (!KVRuntime::EnsureInstallation(error))
        return KVRuntime::ReportStartFailure(QStringLiteral("KVPortalnew"), error);
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVPortalnew start, installation %1").arg(KVRuntime::GetAppPath()));

    StoreCmdLineParams();
    const QString frameCode = frameCodeFromCommandLine();
    KVRuntime::SetFrameAppCode(frameCode);

    // Windows of portals that were killed left their sockets behind.
    if (const int stale = KVWin::removeStaleWindowSockets())
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: removed %1 window socket(s) of ended processes")
                .arg(stale));

    // The sub-applications, the micro portal and the main frame's information.
    if (!GetAppContainer()->LoadBaseAppContainerInfo(error)) {
        showStartError(error);
        FreeAppContainer();
        return 1;
    }
    TraceTimeConsume(QStringLiteral("1.0 LoadBaseAppContainerInfo consume："));

    PortalAppWindow appWindow(GetAppTitle());
    KVRuntime::SetAppHandle(appWindow.handle());

    TAppInitFrame* initFrame = GetAppInitFrame();
    if (initFrame->CheckAppIsRun(SubApps::FrameInnerVersion(), frameCode)) {
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: another instance runs, handed over"));
        initFrame->ReleaseMutex();
        return 0;
    }
    if (!GetKVShareMemory()->WriteMainAppHandle())
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: application window not published in the shared block"));

    int result = 0;
    const bool microPortal = SubApps::GetMicroPortalInfo() != nullptr;
    if (microPortal && !loadFunctionConfigurations(error)) {
        showStartError(error);
        result = 1;
    } else if (microPortal || GetCmdLineParam(QStringLiteral("KeepRunning")) == u"1") {
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: running, application window %1").arg(appWindow.handle()));
        result = app.exec();
    } else {
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: no micro portal information, start ends"));
    }
    initFrame->ReleaseMutex();
    FreeAppInitFrame();
    FreeKVShareMemory();
    FreeAppContainer();
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew end"));
    return result;
}
