/*
 * Runs the portal's closing sequence: StandardShutdownSteps turns the hooks into an ordered list,
 * and TPortalShutdown runs that list, gives back the instance lock and ends the process.
 * FormCloseQuery can refuse a close, while EndWithoutAsking does not ask; both meet in
 * runStepsAndEnd, where m_running keeps the list from starting twice. Steps 2 and 11 process
 * events, so other code of the window can run in between. The safe-exit functions share one marker
 * file whose existence is the whole signal.
 */
#include "mainwindow/f_PortalShutdown.h"

#include "core/f_DataVO.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_ExcOnStartup.h"
#include "startup/f_ExitUpkeep.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <exception>
#include <unistd.h>

namespace {

constexpr char SafeExitEventName[] = "HZYT30_SafeExit";
constexpr int UsageFlushWaitMs = 500;
constexpr int MirrorRepairBufferSize = 1024;
constexpr int CertificateBackupBufferSize = 5120;

void shutdownLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

void callIfSet(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// processEvents returns as soon as nothing is pending, so the loop calls it again until the time
// is up. Clicks are delivered too: a second close that arrives here is refused by m_running.
void pumpFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
}

void backUpDeviceCertificates(const TShutdownHooks& hooks)
{
    if (!hooks.onPortableDevice || !hooks.onPortableDevice()) {
        shutdownLog(QStringLiteral("未运行WNBAppCABack"));
        return;
    }
    shutdownLog(QStringLiteral("WNBAppCABack"));
    // Without the hook the answer is empty, and the result line is still written.
    const QString answer =
        hooks.deviceCertificateBackup ? hooks.deviceCertificateBackup() : QString();
    shutdownLog(QStringLiteral("WNBAppCABack ret=") + answer);
}

void closeDatabases()
{
    ShowSplashStatus(QStringLiteral("正在关闭数据库，请勿强制终止软件 ..."));
    KVRuntime::CloseAllDBConn();
    CloseSplashStatus();
}

// Step 18 runs after step 16 has closed the databases, so nothing here may count on an open
// connection.
void rememberTaxpayerNumber()
{
    const QString number =
        KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    if (!KVRuntime::SetCommonUserConfigParam(QStringLiteral("Login"), QStringLiteral("Nsrsbh"),
                                             number))
        shutdownLog(QStringLiteral("FormCloseQuery 18: the taxpayer number was not stored"));
}

} // namespace

// Each step holds its own copy of the hooks, so the list outlives the caller's object. The place
// in the list decides the order; the number only goes into the log, where 0 and 1 are written by
// FormCloseQuery and runStepsAndEnd. Step 9 does no work and just keeps its log line.
std::vector<TShutdownStep> StandardShutdownSteps(const TShutdownHooks& hooks)
{
    const auto step = [](int number, std::function<void()> run) {
        return TShutdownStep{QStringLiteral("FormCloseQuery %1").arg(number), std::move(run)};
    };
    return {
        step(2,
             [hooks] {
                 callIfSet(hooks.endUsageReporting);
                 pumpFor(UsageFlushWaitMs);
             }),
        step(3, [hooks] { backUpDeviceCertificates(hooks); }),
        step(4, [hooks] { callIfSet(hooks.checkAndAutoEnableCloud); }),
        step(5, [hooks] { callIfSet(hooks.uploadModifiedData); }),
        step(6, [hooks] { callIfSet(hooks.closeAllSubAppViews); }),
        step(7,
             [hooks] { AutoBackupLocalDB(hooks.keepsDataOnDevice && hooks.keepsDataOnDevice()); }),
        step(8, [hooks] { callIfSet(hooks.keepOldTaxpayerList); }),
        step(9, [] {}),
        step(10,
             [hooks] {
                 WriteSubAppVerInfo();
                 callIfSet(hooks.destroyWindowParts);
             }),
        step(11,
             [hooks] {
                 // Events still waiting are handled before the window is told that it is closing.
                 QCoreApplication::processEvents();
                 callIfSet(hooks.setClosing);
             }),
        step(12, [hooks] { callIfSet(hooks.closeFloatingAssistant); }),
        step(13, [] { DoExcAppOnStartup(1); }),
        step(14, [hooks] { callIfSet(hooks.notifyEnvUpdateEnd); }),
        step(15, [] { NotifySafeExit(); }),
        step(16, [] { closeDatabases(); }),
        step(17, [hooks] { callIfSet(hooks.clearTempDirs); }),
        step(18, [] { rememberTaxpayerNumber(); }),
    };
}

QString SafeExitEventFile()
{
    return QDir(KVPlatform::runtimeSubFolder(QStringLiteral("events")))
        .filePath(KVPlatform::fileNameFor(QLatin1String(SafeExitEventName)));
}

bool SafeExitEventIsSet()
{
    return QFile::exists(SafeExitEventFile());
}

// A marker that is already gone is no error: the result of remove is not looked at.
void ResetSafeExitEvent()
{
    QFile::remove(SafeExitEventFile());
}

void NotifySafeExit()
{
    TAsyncExecProcess::DoSyncCompanyToQZCommon(QStringLiteral("RecordLoginNsr=0;"),
                                               TakeCompanySnapshot());
    QFile event(SafeExitEventFile());
    // Opening for writing creates the empty file, and nothing has to be written into it. A failure
    // is logged and the mirror copy below still gets its turn.
    if (!event.open(QIODevice::WriteOnly))
        shutdownLog(QStringLiteral("NotifySafeExit: %1 not set: %2")
                        .arg(QLatin1String(SafeExitEventName), event.errorString()));
    if (IsRunningFromDevice())
        BackUpMirrorToPrivate(ISRunAtQDK5(), [](QByteArray& buffer) {
            // The text only points into the buffer, which must be neither resized nor freed during
            // the call.
            KvOutsideText text{buffer.data(), uint32_t(buffer.size())};
            return GetWNBExtInterface().GetWNBRunRepairTool(&text);
        });
}

QString DeviceCertificateBackup(void* window)
{
    QByteArray buffer(CertificateBackupBufferSize, '\0');
    KvOutsideText text{buffer.data(), uint32_t(buffer.size())};
    (void)GetWNBExtInterface().GetWNBAppCABack(window, &text);
    return BufferText(buffer);
}

// The tool's code is logged, not judged. An exception skips the End line, so a log with begin but
// no End shows a tool that threw; an empty repairTool ends the same way, through
// std::bad_function_call.
void BackUpMirrorToPrivate(bool fifthGeneration,
                           const std::function<int(QByteArray& buffer)>& repairTool)
{
    shutdownLog(QStringLiteral("begin BackUpMirrorToPrivate...."));
    if (fifthGeneration) {
        try {
            QByteArray buffer(MirrorRepairBufferSize, '\0');
            const int code = repairTool(buffer);
            shutdownLog(QStringLiteral(" BackUpMirrorToPrivate Result:[%1]....").arg(code));
        } catch (const std::exception& e) {
            shutdownLog(QStringLiteral("WNBRunRepairTool 出现异常 Err: ") +
                        QString::fromUtf8(e.what()));
            return;
        }
    }
    shutdownLog(QStringLiteral("End BackUpMirrorToPrivate...."));
}

// An empty terminate is replaced here, so runStepsAndEnd can call m_terminate without a test.
TPortalShutdown::TPortalShutdown(std::vector<TShutdownStep> steps,
                                 std::function<void()> releaseInstanceLock,
                                 std::function<void(int)> terminate)
    : m_steps(std::move(steps)), m_releaseInstanceLock(std::move(releaseInstanceLock)),
      m_terminate(terminate ? std::move(terminate) : TerminatePortalProcess)
{
}

bool TPortalShutdown::FormCloseQuery()
{
    shutdownLog(QStringLiteral("FormCloseQuery 0"));
    if (!m_closeEnabled || m_running)
        return false;
    // Only Yes goes on; any other answer refuses the close and leaves m_running false, so the user
    // can try again.
    if (m_askBeforeClose &&
        KVRuntime::InforMsgA(QStringLiteral("101001"), QString(), QString(),
                             KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION) != KVMessageBox::Yes)
        return false;
    runStepsAndEnd(0);
    return true;
}

void TPortalShutdown::EndWithoutAsking(int exitCode)
{
    shutdownLog(QStringLiteral("EndWithoutAsking %1").arg(exitCode));
    if (!m_running)
        runStepsAndEnd(exitCode);
}

void TPortalShutdown::runStepsAndEnd(int exitCode)
{
    // Set before the first step and not reset, so a close or a forced end that arrives during the
    // steps does not start them again.
    m_running = true;
    shutdownLog(QStringLiteral("FormCloseQuery 1"));
    for (const TShutdownStep& step : m_steps) {
        shutdownLog(step.logLine);
        try {
            step.run();
        } catch (const std::exception& e) {
            // If step 7 throws "disk full", the log gets "FormCloseQuery 7 Err :disk full" and
            // step 8 follows.
            shutdownLog(step.logLine + QStringLiteral(" Err :") + QString::fromUtf8(e.what()));
        } catch (...) {
            shutdownLog(step.logLine + QStringLiteral(" Err :unknown"));
        }
    }
    shutdownLog(QStringLiteral("FormCloseQuery 1.1 "));
    try {
        callIfSet(m_releaseInstanceLock);
    } catch (const std::exception& e) {
        shutdownLog(QStringLiteral("FormCloseQuery 1.1 Err :") + QString::fromUtf8(e.what()));
    }
    // The same text as before the release: an Err line between the two means that the release
    // threw.
    shutdownLog(QStringLiteral("FormCloseQuery 1.1 "));
    m_terminate(exitCode);
}

// _exit also skips atexit handlers and leaves stdio buffers unwritten, so whatever must be kept
// has to be saved by a step.
void TerminatePortalProcess(int code)
{
    ::_exit(code);
}
