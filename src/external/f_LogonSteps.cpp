/*
 * Signs a user on to another program by replaying configured steps: find a window, find a control
 * in it, then type a value or click. Start moves the object to its own thread, where Execute makes
 * up to three passes over the steps; RunStep waits for each control through WaitStepWindow and
 * passes it to RunCommand, which enters text through InputToWindow. Window searches accept only
 * processes in m_targets. Two locks apply: a named mutex for a whole pass, and keystrokeLock for
 * the input of a single step. Waiting and time go through m_clock.
 */
#include "external/f_LogonSteps.h"

#include "external/f_3rdSearch.h"
#include "platform/NamedMutex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <thread>

namespace Automation {
namespace {

// Keystrokes of all sign-ons of this process never interleave.
QMutex& keystrokeLock()
{
    static QMutex lock;
    return lock;
}

QString hex(quint64 value)
{
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Clock Clock::Real()
{
    // Negative waits are raised to 0, since the cast to ulong would turn them into an enormous
    // sleep.
    return {[] { return QDateTime::currentMSecsSinceEpoch(); },
            [](int ms) { QThread::msleep(ulong(std::max(ms, 0))); }};
}

// Compares without regard to case. "%edit" matches names ending in "edit", "edit%" those starting
// with it, and both "%edit%" and plain "edit" those containing it. An empty pattern matches
// nothing.
bool MatchWindowClass(const QString& pattern, const QString& className)
{
    QString p = pattern.trimmed().toLower();
    const QString name = className.trimmed().toLower();
    if (p.isEmpty())
        return false;
    const bool leading = p.startsWith(QLatin1Char('%'));
    // The size check keeps a lone "%" from counting as both ends; it is then a leading one with an
    // empty rest, which matches every name.
    const bool trailing = p.size() > 1 && p.endsWith(QLatin1Char('%'));
    if (leading && trailing)
        return name.contains(p.mid(1, p.size() - 2));
    if (leading)
        return name.endsWith(p.mid(1));
    if (trailing)
        return name.startsWith(p.left(p.size() - 1));
    return name.contains(p);
}

qint64 FindRunningProgram(const QString& programPath)
{
    // Only the very program file counts: another copy of a program with the same name (another
    // installation, or the calling program itself) is a different program.
    const QString wanted = QFileInfo(programPath).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Without this return, processes
    // whose exe link cannot be read, and so also yields an empty string, would match.
    if (wanted.isEmpty())
        return 0;
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        // The kernel's exe link holds the resolved path, which is why the wanted path had symbolic
        // links removed as well.
        if (QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget() == wanted)
            return pid;
    }
    return 0;
}

WindowId FindProcessMainWindow(IWindowSystem& windows, qint64 processId)
{
    if (processId == 0)
        return 0;
    // The first window that is both visible and enabled wins, so a main window disabled by a modal
    // dialog is passed over in favour of the dialog.
    for (WindowId w : windows.topLevelWindows())
        if (windows.processId(w) == processId && windows.isVisible(w) && windows.isEnabled(w))
            return w;
    return 0;
}

TExcuteLogonStep::TExcuteLogonStep(IWindowSystem& windows, const T3rdPartConfig& config,
                                   bool alreadyRunning, const TThirdAccount& account,
                                   QSet<qint64> targetProcesses, Clock clock)
    : m_windows(windows), m_clock(std::move(clock)), m_steps(config.sysLoginSteps),
      m_account(account), m_otherParms(config.otherParms), m_label(config.apppartname),
      m_alreadyRunning(alreadyRunning), m_bringToFront(config.BringToFront),
      m_firstWindowTimeoutMs(config.startdelay), m_targets(std::move(targetProcesses))
{
    if (!m_steps.isEmpty()) {
        const TSysLoginStep& first = m_steps.first();
        // Sign-ons with the same part name and first step get the same name and so take turns.
        // Without steps it stays empty, and Execute returns before using it.
        m_mutexName =
            (QStringLiteral("M_") + config.apppartname + QLatin1Char('_') + first.classname +
             QLatin1Char('_') + first.chwndclass + QLatin1Char('_') + first.winname);
    }
}

void TExcuteLogonStep::Start(std::unique_ptr<TExcuteLogonStep> steps)
{
    // The lambda owns the object, so it lives exactly as long as the thread needs it; the caller
    // has nothing left to delete or join.
    std::thread([owned = std::move(steps)] { owned->Execute(); }).detach();
}

void TExcuteLogonStep::log(const QString& text)
{
    m_trace << text;
    Write3rdSearchLog(text);
}

bool TExcuteLogonStep::belongsToTarget(WindowId window) const
{
    // An empty target set accepts no window, so nothing is typed anywhere.
    return window && m_targets.contains(m_windows.processId(window));
}

// An exact match of class and caption returns at once, with an empty criterion counting as met.
// Otherwise the first target window whose class fits as a pattern is used; that fallback does not
// look at the caption.
WindowId TExcuteLogonStep::FindTargetTopWindow(const QString& winname,
                                               const QString& classname) const
{
    const QString cls = classname.trimmed();
    WindowId byPattern = 0;
    for (WindowId w : m_windows.topLevelWindows()) {
        if (!belongsToTarget(w))
            continue;
        const bool classMatches = cls.isEmpty() || m_windows.className(w) == cls;
        const bool captionMatches = winname.isEmpty() || m_windows.windowText(w) == winname;
        if (classMatches && captionMatches)
            return w;
        if (!byPattern && !cls.isEmpty() && MatchWindowClass(cls, m_windows.className(w)))
            byPattern = w;
    }
    return byPattern;
}

WindowId TExcuteLogonStep::childByClassAtDepth(WindowId top, const TSysLoginStep& step) const
{
    WindowId node = top;
    // Goes down through the first child chwnddepth - 1 times: depth 1 searches the children of
    // top, depth 3 those of its first grandchild.
    for (int level = 1; level < step.chwnddepth && node; ++level) {
        const QList<WindowId> kids = m_windows.children(node);
        node = kids.isEmpty() ? 0 : kids.first();
    }
    if (!node)
        return 0;
    int seen = 0;
    for (WindowId w : m_windows.children(node))
        if (MatchWindowClass(step.chwndclass, m_windows.className(w)) &&
            ++seen == step.chwndclassindex)
            return w;
    return 0;
}

WindowId TExcuteLogonStep::childByCaption(WindowId top, const TSysLoginStep& step) const
{
    WindowId node = top;
    for (int level = 1; level < step.chwnddepth && node; ++level) {
        const QList<WindowId> kids = m_windows.children(node);
        node = kids.isEmpty() ? 0 : kids.first();
    }
    // An empty caption is refused because contains() is true for an empty string, so any child
    // would match.
    if (!node || step.chwndcap.isEmpty())
        return 0;
    int seen = 0;
    // Here chwndclassindex counts the children whose text contains the caption, whatever their
    // class.
    for (WindowId w : m_windows.children(node))
        if (m_windows.windowText(w).contains(step.chwndcap) && ++seen == step.chwndclassindex)
            return w;
    return 0;
}

WindowId TExcuteLogonStep::childByClassIndex(WindowId top, const TSysLoginStep& step) const
{
    QList<WindowId> pending = m_windows.children(top);
    int seen = 0;
    while (!pending.isEmpty()) {
        const WindowId w = pending.takeFirst();
        if (MatchWindowClass(step.chwndclass, m_windows.className(w)) &&
            ++seen == step.chwndclassindex)
            return w;
        // Putting the children in front makes this a depth-first walk: with A (holding A1 and A2)
        // and B under top, the order is A, A1, A2, B. chwndclassindex counts matches in that
        // order.
        pending = m_windows.children(w) + pending;
    }
    return 0;
}

// Sets top to the window found, or to 0. A step without chwndclass means the window itself;
// otherwise the control is sought by class, then by caption.
WindowId TExcuteLogonStep::FindStepWindow(const TSysLoginStep& step, WindowId& top, int childWaitMs)
{
    top = FindTargetTopWindow(step.winname, step.classname);
    if (!top)
        return 0;
    if (step.chwndclass.isEmpty())
        return top;
    // Gives a window that has just appeared time to create its controls. The pause applies to each
    // call, so callers that poll choose it with care.
    m_clock.sleep(childWaitMs);
    // Depths from 100 up are no real depth but select the search through the whole tree.
    if (step.chwnddepth >= 100) {
        log(QStringLiteral("findClassByEnum chwndclass") + step.chwndclass +
            QStringLiteral(" chwndclassindex=") + QString::number(step.chwndclassindex));
        return childByClassIndex(top, step);
    }
    if (const WindowId control = childByClassAtDepth(top, step))
        return control;
    return childByCaption(top, step);
}

WindowId TExcuteLogonStep::WaitStepWindow(const TSysLoginStep& step, WindowId& top)
{
    // The first step on a window class waits longer, as the window may still be building; later
    // steps on it wait 400 ms.
    const int childWait = m_sameWindowCount == 1 ? 900 : 400;
    // The step's delay counts only above 5000 ms: 2000 becomes 5000, 8000 stays. The deadline is
    // checked after a search, so at least one takes place.
    const qint64 deadline = m_clock.now() + std::max<int>(step.delay, 5000);
    for (;;) {
        if (const WindowId control = FindStepWindow(step, top, childWait))
            return control;
        if (m_clock.now() >= deadline)
            return 0;
        m_clock.sleep(100);
    }
}

bool TExcuteLogonStep::WaitFirstWindow(int timeoutMs)
{
    const qint64 deadline = m_clock.now() + timeoutMs;
    for (;;) {
        // Any step's window will do, so a sign-on that already stands at a later dialog is
        // recognised too.
        for (const TSysLoginStep& step : m_steps) {
            // With neither caption nor class, the search would accept the first window of the
            // target.
            if (step.winname.isEmpty() && step.classname.trimmed().isEmpty())
                continue;
            WindowId top = 0;
            if (FindStepWindow(step, top, 10))
                return true;
        }
        if (m_clock.now() >= deadline)
            return false;
        m_clock.sleep(100);
    }
}

bool TExcuteLogonStep::InputToWindow(WindowId control, const QString& text, int inputType,
                                     bool secret)
{
    bool done = true;
    // Types 1 and 2 send keystrokes, 3 and 4 set the text directly, 5 selects in a combo box; 1
    // and 3 also press Return afterwards. Other types do nothing and count as done.
    switch (inputType) {
    case 1:
    case 2:
        // Deletes after the caret and then before it, so up to 50 characters on each side go
        // wherever the caret stands. Focus is set again for each key in case another window took
        // it.
        for (int i = 0; i < 50; ++i) {
            m_windows.setFocus(control);
            m_windows.pressKey(control, Key::Delete);
        }
        for (int i = 0; i < 50; ++i) {
            m_windows.setFocus(control);
            m_windows.pressKey(control, Key::Backspace);
        }
        m_windows.setFocus(control);
        done = m_windows.typeText(control, text);
        break;
    case 3:
    case 4:
        m_windows.setFocus(control);
        done = m_windows.setText(control, text);
        break;
    case 5:
        return SelectComboText(control, text);
    default:
        return true;
    }
    // Logs handle, type and result but not the text, which may be a password.
    log(QStringLiteral("HD=") + hex(control) + QStringLiteral(" inputType=") +
        QString::number(inputType) + QStringLiteral("返回") +
        (done ? QStringLiteral("1") : QStringLiteral("0")));
    // A reported failure is overruled if the control is visible and its text is either unreadable
    // or equal to what was sent.
    if (!done) {
        done = m_windows.isVisible(control);
        // A password field shows no readable text to compare with.
        const QString shown = secret ? QString() : m_windows.windowText(control);
        if (done && !shown.isEmpty() && shown != text) {
            log(QStringLiteral("HD=") + hex(control) + QStringLiteral(" 数据错误！"));
            done = false;
        }
    }
    if (inputType == 1 || inputType == 3) {
        m_clock.sleep(100);
        m_windows.setFocus(control);
        m_windows.pressKey(control, Key::Return);
    }
    return done;
}

bool TExcuteLogonStep::SelectComboText(WindowId control, const QString& text)
{
    const QString wanted = text.trimmed().toLower();
    m_windows.setFocus(control);
    // Down and then 50 times Up brings the selection to the first entry, so the search below can
    // run in one direction.
    m_windows.pressKey(control, Key::Down);
    for (int i = 0; i < 50; ++i) {
        m_windows.setFocus(control);
        m_windows.pressKey(control, Key::Up);
    }
    QString current = m_windows.windowText(control);
    // Without readable text the entries cannot be compared, so visibility alone decides. This is
    // the one path that can return false.
    if (current.isEmpty())
        return m_windows.isVisible(control);
    int repeats = 0;
    for (int i = 0; i < 80; ++i) {
        if (current.trimmed().toLower() == wanted)
            return true;
        m_windows.setFocus(control);
        m_windows.pressKey(control, Key::Down);
        const QString next = m_windows.windowText(control);
        log(QStringLiteral("HD=") + hex(control) + QStringLiteral(" inputType=5 返回"));
        // An unchanged text after Down suggests the end of the list. The search stops at the
        // fourth such reading in total, as repeats is not reset, and the step still counts as
        // done.
        if (next == current && ++repeats >= 4) {
            log(QStringLiteral("HD=") + hex(control) + QStringLiteral(" inputType=5 BREAK"));
            return true;
        }
        current = next;
    }
    return true;
}

bool TExcuteLogonStep::RunCommand(const TSysLoginStep& step, WindowId control, WindowId top)
{
    const auto typed = [&](const QString& text, bool secret) {
        log(m_label + QStringLiteral(" Command：") + QString::number(step.cmdidex) +
            QStringLiteral(" HD=") + hex(control));
        return InputToWindow(control, text, step.inputType, secret);
    };
    switch (step.cmdidex) {
    case 0:
        return false;
    case 1:
        return typed(m_account.A3RD_DM, false);
    case 2:
        return typed(m_account.A3RD_MC, false);
    case 3:
        // The password goes only into a field that hides it.
        if (!m_windows.isPasswordField(control)) {
            log(m_label + QStringLiteral(" 目标控件不是密码框，不输入密码。"));
            return false;
        }
        return typed(m_account.A3RD_PWD, true);
    case 4:
    case 5:
    case 6: {
        // Commands 4, 5 and 6 use the extra parameters 0, 1 and 2. A parameter of another type or
        // without a value is skipped, and the step counts as done.
        const TLoginOtherParm parm = m_otherParms.value(step.cmdidex - 4);
        if (parm.type == 0 && !parm.value.isEmpty()) {
            WindowId again = top;
            // Looks the control up again, waiting if necessary. keystrokeLock is held during this
            // wait, so other sign-ons in the process wait as well.
            if (const WindowId target = WaitStepWindow(step, again))
                InputToWindow(target, parm.value, step.inputType, false);
        }
        return true;
    }
    case 10:
        m_windows.setFocus(control);
        m_windows.click(control, 0, 0);
        return true;
    case 11:
        m_windows.click(control, step.xpos, step.ypos);
        return true;
    default:
        return true;
    }
}

bool TExcuteLogonStep::RunStep(const TSysLoginStep& step)
{
    bool done = false;
    // Up to three tries, with triesLeft running 2, 1, 0. Only a control that was not found is
    // tried again; a command that failed on an existing control ends the step, so its text is not
    // entered twice.
    for (int triesLeft = 2; triesLeft >= 0 && !done; --triesLeft) {
        m_clock.sleep(100);
        WindowId top = 0;
        const WindowId control = WaitStepWindow(step, top);
        if (control) {
            // Taken after the control was found, so that the long wait does not hold up other
            // sign-ons. It spans raising the window and the input, which must not be separated.
            QMutexLocker lock(&keystrokeLock());
            if (m_bringToFront) {
                log(m_label + QStringLiteral(" 置前"));
                m_windows.bringToFront(top);
                m_clock.sleep(100);
            }
            done = RunCommand(step, control, top);
        } else {
            log(m_label + QStringLiteral(" GetTagHandle  失败"));
        }
        log(m_label + QStringLiteral(" Command：") + QString::number(step.cmdidex) +
            QStringLiteral("返回") + (done ? QStringLiteral("0") : QStringLiteral("-1")) +
            QStringLiteral(" 当前:") + QString::number(triesLeft));
        if (!control)
            continue;
        if (!done)
            break;
    }
    return done;
}

void TExcuteLogonStep::Execute()
{
    if (m_steps.isEmpty())
        return;
    NamedMutex mutex(m_mutexName, false);
    // The object's address tells the log lines of parallel sign-ons to the same program apart.
    m_label += QStringLiteral("[") + hex(quintptr(this)) + QStringLiteral("]");
    int attempts = 3;
    // A running program should show its window soon, so it gets one pass and 3 seconds. A newly
    // started one gets at least 10 seconds: a startdelay of 4000 becomes 10000, 20000 stays.
    if (m_alreadyRunning) {
        m_firstWindowTimeoutMs = 3000;
        attempts = 1;
    } else if (m_firstWindowTimeoutMs < 10'000) {
        m_firstWindowTimeoutMs = 10'000;
    }
    log(QStringLiteral("\r\n当前应用:") + m_label + QStringLiteral("步数:") +
        QString::number(m_steps.size()));
    bool passCompleted = false;
    bool everFailed = false;
    for (int a = 1; a <= attempts; ++a) {
        const QString attempt = QStringLiteral(" 当前:") + QString::number(a);
        if (WaitFirstWindow(m_firstWindowTimeoutMs)) {
            // Waiting for the window comes first, so the mutex is not held while the program is
            // still starting. A timeout here uses up one attempt.
            if (!mutex.lock(MutexWaitMs)) {
                log(m_label + attempt + QStringLiteral(" 等待登录窗口超时"));
                continue;
            }
            log(m_label + attempt + QStringLiteral("---------------------------- IN"));
            m_sameWindowCount = 0;
            m_lastClass.clear();
            bool failed = false;
            for (int i = 0; i < m_steps.size(); ++i) {
                const TSysLoginStep& step = m_steps[i];
                log(m_label + QStringLiteral(" Step = ") + QString::number(i));
                // Counts consecutive steps on one window class for WaitStepWindow: classes A, A, B
                // give 1, 2, 1. A first step with an empty class equals the cleared m_lastClass
                // and reaches 1 through the else branch.
                if (step.classname != m_lastClass) {
                    m_sameWindowCount = 1;
                    m_lastClass = step.classname;
                } else {
                    ++m_sameWindowCount;
                }
                if (step.winname.isEmpty() && step.classname.isEmpty())
                    continue;
                if (!RunStep(step)) {
                    log(QStringLiteral("需要重新再来"));
                    failed = everFailed = true;
                    // Later steps build on earlier ones, so a failed step ends the pass and the
                    // next attempt begins again with step 0.
                    break;
                }
                m_clock.sleep(50);
            }
            log(m_label + attempt + QStringLiteral("---------------------------- OUT"));
            (void)mutex.release();
            if (!failed && !everFailed) {
                passCompleted = true;
                m_clock.sleep(2000);
                WindowId top = 0;
                // A sign-on that worked makes the last step's control disappear. If it is still
                // there after two seconds, another pass follows while attempts remain.
                if (!FindStepWindow(m_steps.last(), top, 10)) {
                    log(m_label + QStringLiteral("-> OK"));
                    break;
                }
            }
        } else {
            log(m_label + attempt + QStringLiteral(" NoFound"));
            // No sign-on window after a completed pass means the program accepted it; before one,
            // the window is merely late and the next attempt waits again.
            if (passCompleted) {
                log(m_label + attempt + QStringLiteral(" 成功结束"));
                break;
            }
            m_clock.sleep(1500);
        }
        if (passCompleted)
            m_firstWindowTimeoutMs = 3000;
        log(m_label + QStringLiteral(" iTryCnt=") + QString::number(a) + QLatin1Char('/') +
            QString::number(attempts));
    }
    log(m_label + QStringLiteral("->结束执行"));
}

} // namespace Automation
