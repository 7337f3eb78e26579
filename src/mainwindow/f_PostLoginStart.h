// What the main window does after a login, a company change or a re-login: the timed start
// sequence (desktop assistant, start-up programs, the base view, the default sub-application,
// the function named on the command line, the background gatherings), and the two ways other
// code asks it to open a function. The real work belongs to the start-up and the application
// container; they install it here as hooks, and a hook left empty does nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// An execute-property action built from a parameter string (open mode "2").
struct TOpenAction
{
    QString appCode;
    int eventType = 0;
    int appType = 0;
    int execMode = 0;
    QString params;
};

// The application container's side of opening functions.
struct TFunctionOpener
{
    // Runs a function point; 0 when it ran. `params` may be completed by the container.
    std::function<int(const QString& appCode, const QString& funcCode, QString& params)>
        executeFuncPoint;
    // Walks the menu path of the application and runs the function; 0 when it ran.
    std::function<int(const QString& appCode, const QString& funcCode, QString& params,
                      const QString& menuPath)>
        runByMenuPath;
    std::function<void(const TOpenAction& action)> executeMenuAction;
    // Switches the main window to the application's channel; 0 when done.
    std::function<int(const QString& appCode, QString& params)> switchChannelView;
    // Whether the operator may use the function (of that sub-application, when it is named).
    std::function<bool(const QString& appCode, const QString& funcCode)> canUseFunction;
    // Stores the text as "MenuParams" of the sub-application (when it is known).
    std::function<void(const QString& appCode, const QString& params)> storeMenuParams;
    std::function<void(const QString& appCode, const QString& funcCode)> selectChannel;
    std::function<void(const QString& funcCode)> selectLeftMenu;
};

// Opens the function a parameter string names (an empty one: the VOVI values of the
// main-frame bag). Every branch checks the operator's right to the function first.
void OpenFuncByParams(const TFunctionOpener& opener, const QString& text);
// The run that WM_COPYDATA 1360 asks for: 0 when it ran, else -1. Answers through the reply
// channel when the text names one.
int DoExecuteFuncEx(const TFunctionOpener& opener, const QString& text);

// The start-up's side of the start sequence.
struct TPostLoginHooks
{
    std::function<void(bool busy)> setBusy; // other menu and function runs wait
    // The sequence's own openings (the command line's function, a pending locate request) run
    // through it: they pass the busy flag the sequence holds. Default: run them.
    std::function<void(const std::function<void()>& work)> runOwnWork;
    std::function<void(bool enabled)> enableLeftMenu;
    std::function<void(bool enabled)> enableWindow; // the window and the channel bar
    std::function<void()> writeMainFormHandle;
    std::function<void()> showUserInfo;
    std::function<void()> loadAgent;
    std::function<void()> applyAgentStyle;            // frame "A01"
    std::function<void(int occasion)> runStartupApps; // default: the start-up programs
    std::function<void()> startReminderThread;
    std::function<void()> activateBaseAppView;
    std::function<void()> loadDefaultSubApp;
    std::function<QString()> firstCommandLineParam;
    std::function<void(const QString& request)> doLocateOperation;
    std::function<void()> trackMessageData;     // frames "A01" and "A02"
    std::function<bool()> autoSearch3rdEnabled; // the base app's "EnableAutoSearch3rd"
    // Runs the search for outside programs; true when the sequence must end (with a message).
    std::function<bool(QString& resultMessage)> runAutoSearch3rd;
    std::function<void(const QString& text)> showMessage;
    std::function<void()> autoSetCA;
    std::function<void()> showDevicePanelAndGatherTimes;
    std::function<void()> phoneVerify;
    std::function<void()> runDeferredEvents;
    std::function<void()> gatherInstallInfo;
    std::function<void()> gatherCustomJSNoUsedFuncodes;
    std::function<void()> reportDecryptAppErrors;
};

class TPostLoginStart : public QObject
{
public:
    TPostLoginStart(TPostLoginHooks hooks, TFunctionOpener opener, QObject* parent = nullptr);

    // The start-up enables the sequence after each login or company change (100 ms).
    void Start();
    // The timer's event: the whole sequence.
    void tm_LoadDefaultTimer();

    bool Loaded() const { return m_loaded; }
    bool Busy() const { return m_busy; }
    void SetPendingLocateRequest(const QString& request) { m_pendingLocate = request; }
    QTimer& Timer() { return m_timer; }

    // The start-up programs of the main-frame (11) and after-upgrade (10) occasions run at
    // the first start of the process only.
    static void ResetFirstStartForTesting();

private:
    void runSequence();
    void endSequence();

    TPostLoginHooks m_hooks;
    TFunctionOpener m_opener;
    QTimer m_timer;
    QString m_handledCommandLine;
    QString m_pendingLocate;
    bool m_loaded = false;
    bool m_busy = false;
};
