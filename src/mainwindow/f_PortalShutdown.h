// Closing the main window ends the portal: a fixed sequence of logged steps that saves, backs
// up, notifies and cleans up, then the process ends itself. Each step runs guarded on its own,
// so a failing step is logged and the later ones (backup on exit, the safe-exit signal,
// closing the databases) still run. The single-instance lock is released last, once the
// databases are closed, so a second portal cannot start on data still being written. A normal
// close ends the process with exit code 0.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// The outside work of the shutdown, installed by the start-up; an empty slot does nothing.
struct TShutdownHooks
{
    std::function<void()> endUsageReporting;          // end every open tab's usage, flush records
    std::function<bool()> onPortableDevice;           // either device edition check
    std::function<QString()> deviceCertificateBackup; // the device's answer
    std::function<void()> checkAndAutoEnableCloud;
    std::function<void()> uploadModifiedData;
    std::function<void()> closeAllSubAppViews;
    std::function<bool()> keepsDataOnDevice; // the run-time data backup instead of the modules'
    std::function<void()> keepOldTaxpayerList;
    std::function<void()> destroyWindowParts; // detach tab events, notify, end browsers
    std::function<void()> setClosing;         // the window ignores its command tables
    std::function<void()> closeFloatingAssistant;
    std::function<void()> notifyEnvUpdateEnd;
    std::function<void()> clearTempDirs;
    std::function<void()> releaseInstanceLock;
};

// One step: the debug line written before it and its work.
struct TShutdownStep
{
    QString logLine;
    std::function<void()> run;
};

// The steps in order, the standard routines of the start-up for what the hooks leave open:
// the automatic backup on exit, the version marks, the start-up programs of the closing
// occasion, the safe-exit signal, closing every database connection and remembering the
// company's taxpayer number. The instance lock is not among them: it goes after them.
std::vector<TShutdownStep> StandardShutdownSteps(const TShutdownHooks& hooks);

// The end of the portal process after its close: at once, with the code.
[[noreturn]] void TerminatePortalProcess(int code);

// Writes "RecordLoginNsr=0" into the shared company file and sets the named event
// "HZYT30_SafeExit" that tells watchers the portal ended on purpose; on the portable device
// the device mirror then goes back to the device's private area.
void NotifySafeExit();
// The device mirror back to the device's private area, on a fifth-generation device only:
// the device library's repair tool with a zero-filled 1024-byte buffer, its answer logged.
// A failing tool is logged and ends the copy.
void BackUpMirrorToPrivate(bool fifthGeneration,
                           const std::function<int(QByteArray& buffer)>& repairTool);
// The device's certificate back-up for the window: its answer text, read from a zero-filled
// 5120-byte buffer (empty when the device library or its entry is missing).
QString DeviceCertificateBackup(void* window);
// The stand-in for the named event: a marker in the user's runtime folder, set until the next
// start clears it.
QString SafeExitEventFile();
bool SafeExitEventIsSet();
void ResetSafeExitEvent();

class TPortalShutdown
{
public:
    // terminate: ends the process with that code (default: at once, like the system's own
    // end of a process; destructors do not run).
    TPortalShutdown(std::vector<TShutdownStep> steps, std::function<void()> releaseInstanceLock,
                    std::function<void(int)> terminate = {});

    // Off until the start-up allows closing; while off, a close is refused.
    void SetCloseEnabled(bool enabled) { m_closeEnabled = enabled; }
    // On: the user is asked (message 101001, default No) before closing.
    void SetAskBeforeClose(bool ask) { m_askBeforeClose = ask; }

    // False when the close is refused; otherwise runs the steps and ends the process.
    bool FormCloseQuery();
    // The portal cannot go on (a log-out whose login failed, a company that could not be set
    // up): runs the steps without asking, closing allowed or not, and ends the process with the
    // code. Nothing when the steps already run.
    void EndWithoutAsking(int exitCode);

private:
    void runStepsAndEnd(int exitCode);

    std::vector<TShutdownStep> m_steps;
    std::function<void()> m_releaseInstanceLock;
    std::function<void(int)> m_terminate;
    bool m_closeEnabled = false;
    bool m_askBeforeClose = false;
    bool m_running = false;
};
