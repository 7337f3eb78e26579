// Driving an external program's login window from outside: the thread that waits for the
// program's windows, finds each step's control by class, caption or position and types the
// account into it or clicks it, as the syslogin steps of the system's configuration say. Windows
// are reached through a window-automation seam and only those of the target program's
// processes are ever touched.
#pragma once

#include "external/f_3rdPartAppInfo.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Automation {

using WindowId = quint64;
enum class Key { Delete, Backspace, Return, Down, Up };

// The windows of the desktop as an automation interface sees them.
class IWindowSystem
{
public:
    virtual ~IWindowSystem() = default;
    // Top-level windows from the top of the stacking order down.
    virtual QList<WindowId> topLevelWindows() const = 0;
    virtual QList<WindowId> children(WindowId window) const = 0;
    virtual QString className(WindowId window) const = 0;
    virtual QString windowText(WindowId window) const = 0;
    virtual qint64 processId(WindowId window) const = 0;
    virtual bool isVisible(WindowId window) const = 0;
    virtual bool isEnabled(WindowId window) const = 0;
    // An edit that hides what is typed into it.
    virtual bool isPasswordField(WindowId window) const = 0;
    virtual void setFocus(WindowId window) = 0;
    virtual void bringToFront(WindowId window) = 0;
    // False when the window did not take the input.
    virtual bool pressKey(WindowId window, Key key) = 0;
    virtual bool typeText(WindowId window, const QString& text) = 0;
    virtual bool setText(WindowId window, const QString& text) = 0;
    virtual void click(WindowId window, int x, int y) = 0;
};

// Time as the automation waits for it; tests pass a clock that only pretends to sleep.
struct Clock
{
    std::function<qint64()> now;
    std::function<void(int ms)> sleep;
    static Clock Real();
};

// Class-name patterns: "%x" ends with x, "x%" begins with x, "%x%" and "x" contain x; both
// sides trimmed and compared in lower case; an empty pattern matches nothing.
bool MatchWindowClass(const QString& pattern, const QString& className);

// Another process running this very program file (compared by its full path); 0 when none.
qint64 FindRunningProgram(const QString& programPath);
// The first visible, enabled top-level window of the process; 0 when it has none.
WindowId FindProcessMainWindow(IWindowSystem& windows, qint64 processId);

class TExcuteLogonStep
{
public:
    // targetProcesses: the processes of the program the suite started or found; no window of
    // any other process is looked at.
    TExcuteLogonStep(IWindowSystem& windows, const T3rdPartConfig& config, bool alreadyRunning,
                     const TThirdAccount& account, QSet<qint64> targetProcesses,
                     Clock clock = Clock::Real());

    // Runs the attempts on the calling thread.
    void Execute();
    // Runs Execute on a thread of its own, which frees the object when it ends.
    static void Start(std::unique_ptr<TExcuteLogonStep> steps);

    // What the run traced, also written to the search log.
    const QStringList& trace() const { return m_trace; }
    // How long a mutex holder is waited for before the attempt gives up.
    static constexpr int MutexWaitMs = 120'000;

    // Exposed for tests of single steps.
    WindowId FindTargetTopWindow(const QString& winname, const QString& classname) const;
    WindowId FindStepWindow(const TSysLoginStep& step, WindowId& top, int childWaitMs);
    // Types the text into the control the way inputType says; false when the control shows
    // other text afterwards. A secret is never read back from the control.
    bool InputToWindow(WindowId control, const QString& text, int inputType, bool secret = false);

private:
    bool belongsToTarget(WindowId window) const;
    WindowId childByClassAtDepth(WindowId top, const TSysLoginStep& step) const;
    WindowId childByCaption(WindowId top, const TSysLoginStep& step) const;
    WindowId childByClassIndex(WindowId top, const TSysLoginStep& step) const;
    WindowId WaitStepWindow(const TSysLoginStep& step, WindowId& top);
    bool WaitFirstWindow(int timeoutMs);
    bool RunStep(const TSysLoginStep& step);
    bool RunCommand(const TSysLoginStep& step, WindowId control, WindowId top);
    bool SelectComboText(WindowId control, const QString& text);
    void log(const QString& text);

    IWindowSystem& m_windows;
    Clock m_clock;
    QList<TSysLoginStep> m_steps;
    TThirdAccount m_account;
    QList<TLoginOtherParm> m_otherParms;
    QString m_label;
    QString m_mutexName;
    bool m_alreadyRunning;
    bool m_bringToFront;
    int m_firstWindowTimeoutMs;
    int m_sameWindowCount = 0;
    QString m_lastClass;
    QSet<qint64> m_targets;
    QStringList m_trace;
};

} // namespace Automation
