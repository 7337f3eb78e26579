// The portal program: lays its installation when needed, takes its command line and runs the
// start-up chain up to the main window. A start that cannot go on ends with a non-zero exit
// code; a second start that handed over to the running portal, or a start that a process point
// or a pending restart ended on purpose, ends with 0. Closing the main window ends the process
// through the main window's shutdown.
#include "BulletinJoin.h"
#include "PortalAppWindow.h"

#include "container/browser/f_BrowserEngine.h"
#include "container/f_WebShowSeam.h"
#include "desktop/KVWindowsFonts.h"
#include "external/f_X11Windows.h"
#include "mainwindow/f_GuideTour.h"
#include "mainwindow/f_PortalApplication.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/KVHttpClient.h"
#include "platform/MessageRouter.h"
#include "portal/f_InitFrame.h"
#include "portal/f_PortalComposition.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVOpenSsl.h"
#include "runtime/KVSession.h"
#include "runtime/KVStagedReplace.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_StartAhead.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_QtChineseTexts.h"
#include "uikit/f_UikitAccessible.h"

#include <QScopeGuard>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <thread>

int main(int argc, char* argv[])
{
    // Network requests and database workers run on threads that may still be ending at exit.
    KVRuntime::LeaveOpenSslStateToProcessEnd();
    ::umask(077); // what the program writes is the user's alone
    // First of all, so no program this one starts inherits it.
    KVRuntime::HandOver::ReceiveInheritedSecret();
    KVHttp::skipUnusedTlsSetUp(); // before anything loads libcurl
    // Passwords and tokens given on the command line stay readable to this process only: other
    // programs of the machine read a process's arguments from /proc.
    WipeCredentialArguments(argc, argv);
    // Read while the window system and the settings load.
    TFontsAhead fonts;
    const std::jthread crypto(KVRuntime::SetUpOpenSslAhead);
    TPortalApplication app(argc, argv);
    KVWindowsFonts::Install(); // the fonts read ahead are those of the application's font
    fonts.ApplicationMade();
    const auto fontsDone = qScopeGuard([&fonts] { fonts.Wait(); }); // before the application goes
    app.setApplicationName(QStringLiteral("KVPortalnew"));
    app.setQuitOnLastWindowClosed(false);
    KVUikitAccessible::Install(); // before any window: the application's own interface too
    if (!KVQtChineseTexts::Install())
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: Qt's Chinese texts are not installed"));

    QString error;
    // A root without the programs gets no default tree: it is most likely the wrong folder.
    if (!InstallationHasPrograms(error) || !KVRuntime::EnsureInstallation(error))
        return KVRuntime::ReportStartFailure(QStringLiteral("KVPortalnew"), error);
    KVRuntime::RecoverInterruptedReplaces(); // a restore cut short by a crash: finish or undo it
    KVRuntime::WriteDebugLog(
        QStringLiteral("KVPortalnew start, installation %1").arg(KVRuntime::GetAppPath()));
    KVRuntime::WriteDebugLog(
        QStringLiteral("+ [%1]主线程被 创建").arg(quintptr(QThread::currentThreadId())));
    // The block the portals of the user share lives in the user's private runtime folder; when
    // it cannot be had (another account's object under its name), the start says why and ends.
    if (const QString problem = GetKVShareMemory()->Problem(); !problem.isEmpty()) {
        KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew: ") + problem);
        return KVRuntime::ReportStartFailure(QStringLiteral("KVPortalnew"), problem);
    }
    StoreCmdLineParams();
    JoinPortalProcess();
    InstallBrowserEngineOnDemand();
    InstallPortalBulletins();
    InstallFunNavigation({[](const QString& url, const QString& options) {
                              if (!IncMultiProcWebBrowser({url, true, options, QString()}))
                                  KVRuntime::WriteDebugLog(QStringLiteral("向导打开网址失败:") +
                                                           url);
                          },
                          {},
                          Automation::X11DesktopIcons()});

    // Windows of portals that were killed left their sockets behind.
    if (const int stale = KVWin::removeStaleWindowSockets())
        KVRuntime::WriteDebugLog(
            QStringLiteral("KVPortalnew: removed %1 window socket(s) of ended processes")
                .arg(stale));

    std::unique_ptr<PortalAppWindow> appWindow;
    TPortalStart start({[&appWindow] {
                            appWindow = std::make_unique<PortalAppWindow>(GetAppTitle());
                            KVRuntime::SetAppHandle(appWindow->handle());
                        },
                        [&fonts] { fonts.WaitUntilRead(); }});
    const bool started = start.InitSystem();
    // Whether or not the start made an exchange, a library that loads GnuTLS from here on finds
    // it set up as usual.
    KVHttp::endUnusedTlsSetUpSkip();
    int result = 0;
    if (started) {
        result = app.exec();
    } else {
        result = start.Failed() ? 1 : 0;
        // Only the instance may tidy the temporary folders another start could be using.
        if (start.HoldsInstanceLock())
            ClearAppTempDirs();
        NotifySafeExit();
        KVRuntime::CloseAllDBConn();
    }
    GetAppInitFrame()->ReleaseMutex();
    FreeKVShareMemory();
    KVRuntime::WriteDebugLog(QStringLiteral("KVPortalnew end, exit code %1").arg(result));
    return result;
}
