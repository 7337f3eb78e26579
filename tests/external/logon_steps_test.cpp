// The login-step automation over a fake window tree: finding controls, typing, the attempts,
// and that only windows of the target program's processes are ever touched.
#include "ExternalFixtures.h"

#include "external/f_LogonSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace logon_steps_test {

using namespace Automation;

namespace {

// Runs the login-step automation against windows, keys and time that exist only in memory, so a
// login needs no real desktop and no real waiting. A test builds a window tree with
// FakeWindows::add, hands it to TExcuteLogonStep with a configuration, an account and the target's
// process ids, and then calls Execute or one of its helpers. The automation acts through the
// IWindowSystem calls, which change a window's text and record what reached it. The tests then
// read back those records, the trace and the elapsed fake time. The process lookup at the end is
// tested on a real child process instead.
constexpr qint64 TargetPid = 4242;
// Left out of the process ids handed to the automation, so a window carrying it must be passed
// over even when its class and caption fit.
constexpr qint64 OtherPid = 777;

// A desktop of windows kept in memory; every input is recorded per window.
class FakeWindows final : public IWindowSystem
{
public:
    struct Window
    {
        QString cls, text;
        qint64 pid = TargetPid;
        QList<WindowId> kids;
        bool password = false;
        bool visible = true;
        QStringList inputs;
        QStringList items; // a combo box's list, its text the chosen item
        // Whether typing reports success, and whether the field takes what is typed.
        enum class Typing { Confirmed, Unconfirmed, Ignored } typing = Typing::Confirmed;
    };

    // Creation order is meaningful: top windows are listed in the order they were added, so the
    // first one added lies topmost, and children keep their order too. Parent 0 makes a top
    // window.
    WindowId add(WindowId parent, const QString& cls, const QString& text = QString(),
                 qint64 pid = TargetPid)
    {
        // Counting up before use makes 1 the first id, which keeps 0 free to mean "no window".
        const WindowId id = ++m_next;
        m_windows[id] = {cls, text, pid, {}, false, true, {}, {}, Window::Typing::Confirmed};
        if (parent)
            m_windows[parent].kids << id;
        else
            m_tops << id;
        return id;
    }
    // Inserts a default window for an unknown id. The reference should be used at once, since
    // adding another window may move the hash's entries.
    Window& operator[](WindowId id) { return m_windows[id]; }
    // Takes the window off the top list only. Its entry and its children's stay in the hash, so a
    // test can still read their inputs after the dialog has gone.
    void close(WindowId top) { m_tops.removeAll(top); }

    QList<WindowId> topLevelWindows() const override { return m_tops; }
    // The getters read through value(), so an id that was never added answers like a default
    // Window: visible, without class, text or children, and with TargetPid as its process.
    QList<WindowId> children(WindowId w) const override { return m_windows.value(w).kids; }
    QString className(WindowId w) const override { return m_windows.value(w).cls; }
    QString windowText(WindowId w) const override { return m_windows.value(w).text; }
    qint64 processId(WindowId w) const override { return m_windows.value(w).pid; }
    bool isVisible(WindowId w) const override { return m_windows.value(w).visible; }
    bool isEnabled(WindowId) const override { return true; }
    bool isPasswordField(WindowId w) const override { return m_windows.value(w).password; }
    void setFocus(WindowId) override {}
    void bringToFront(WindowId w) override { m_windows[w].inputs << QStringLiteral("front"); }
    // Edits the text as a real control would. Only Return is recorded in inputs, so the Backspace
    // and arrow presses that prepare a field don't show up in the lists the tests compare.
    bool pressKey(WindowId w, Key key) override
    {
        Window& win = m_windows[w];
        // Comes before all key handling, so such a field swallows Return as well: no "enter" is
        // recorded and onEnter isn't called.
        if (win.typing == Window::Typing::Ignored)
            return true;
        if (key == Key::Backspace)
            win.text.chop(1);
        // The check for an empty list also protects the clamp below, whose upper bound would
        // otherwise be -1 and lie under its lower bound.
        if ((key == Key::Down || key == Key::Up) && !win.items.isEmpty()) {
            // Text that is not in the list gives index -1, so Down lands on item 0, and Up gives
            // -2, which the clamp lifts to item 0. At either end of the list a further press
            // changes nothing.
            const qsizetype at = win.items.indexOf(win.text) + (key == Key::Down ? 1 : -1);
            win.text = win.items.at(std::clamp<qsizetype>(at, 0, win.items.size() - 1));
        }
        if (key == Key::Return) {
            win.inputs << QStringLiteral("enter");
            if (onEnter)
                onEnter(w);
        }
        return true;
    }
    // Appends to the text as keystrokes do, so a field that wasn't cleared first keeps its old
    // content in front. The attempt is recorded even when the field ignores it.
    bool typeText(WindowId w, const QString& text) override
    {
        Window& win = m_windows[w];
        win.inputs << QStringLiteral("type:") + text;
        if (win.typing != Window::Typing::Ignored)
            win.text += text;
        return win.typing == Window::Typing::Confirmed;
    }
    // Replaces the whole text at once and pays no heed to the typing mode. The "set:" prefix lets
    // a test tell this route from typed input.
    bool setText(WindowId w, const QString& text) override
    {
        m_windows[w].text = text;
        m_windows[w].inputs << QStringLiteral("set:") + text;
        return true;
    }
    void click(WindowId w, int x, int y) override
    {
        m_windows[w].inputs << QStringLiteral("click:%1,%2").arg(x).arg(y);
        // Called after the click is recorded, so a handler may close the dialog as a real button
        // would.
        if (onClick)
            onClick(w);
    }

    // Optional hooks through which a test makes the tree react. Both are checked before the call,
    // so an unset one is simply passed over.
    std::function<void(WindowId)> onEnter, onClick;

private:
    WindowId m_next = 0;
    QList<WindowId> m_tops;
    QHash<WindowId, Window> m_windows;
};

// Time that passes only when the automation sleeps.
struct FakeTime
{
    qint64 now = 0;
    // Both functions capture this object, so the FakeTime has to outlive every automation holding
    // the clock. Sleeping 100 ms adds 100 to now at once; a loop that waited without sleeping
    // would never see time move.
    Clock clock()
    {
        return {[this] { return now; }, [this](int ms) { now += ms; }};
    }
};

// Builds one step for a window captioned 登录. The defaults ask for the first matching control
// directly below that window; depth 2 also reaches a control inside a panel, and index counts from
// 1.
TSysLoginStep step(const QString& cls, quint16 command, const QString& childClass = QString(),
                   int inputType = 1, quint8 depth = 1, quint16 index = 1)
{
    TSysLoginStep s;
    s.classname = cls;
    s.winname = QStringLiteral("登录");
    s.cmdidex = command;
    s.chwndclass = childClass;
    s.inputType = inputType;
    s.chwnddepth = depth;
    s.chwndclassindex = index;
    s.delay = 100;
    return s;
}

// Takes the steps in the order they are to run. An empty list is valid and serves the tests that
// call a helper directly.
T3rdPartConfig configWith(const QList<TSysLoginStep>& steps)
{
    T3rdPartConfig c;
    c.apppartname = QStringLiteral("税务端");
    c.sysLoginSteps = steps;
    return c;
}

// Login name, display name and password all differ, so the text found in a field shows which of
// the three was put there.
TThirdAccount logonAccount()
{
    TThirdAccount a;
    a.A3RD_DM = QStringLiteral("user1");
    a.A3RD_MC = QStringLiteral("张三");
    a.A3RD_PWD = QStringLiteral("Secr3t");
    return a;
}

} // namespace

// A pattern without a percent sign matches anywhere in the class name, a leading one ties it to
// the end and a trailing one to the start. Case and surrounding blanks don't count, and an empty
// pattern matches nothing.
TEST(ExternalLogonSteps, ClassPatternsFollowThePercentRules)
{
    struct Case
    {
        const char* pattern;
        const char* cls;
        bool match;
    };
    const Case cases[] = {
        {"Edit", "TEditBox", true}, {"%edit", "TRichEdit", true}, {"%edit", "EditBox", false},
        {"edit%", "EditBox", true}, {"edit%", "TEdit", false},    {"%dit%", "TEditBox", true},
        {" EDIT ", "tedit", true},  {"", "Edit", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWindowClass(QString::fromUtf8(c.pattern), QString::fromUtf8(c.cls)), c.match)
            << c.pattern << " / " << c.cls;
}

// Runs a whole login: name, password, button. Both edits sit inside a panel, so the steps need a
// depth above 1 to reach them, and the password step uses index 2 because its pattern fits the
// name field too.
TEST(ExternalLogonSteps, StepsTypeTheAccountIntoTheTargetsControls)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    const WindowId dialog = windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"));
    const WindowId panel = windows.add(dialog, QStringLiteral("TPanel"));
    const WindowId user = windows.add(panel, QStringLiteral("TEdit"), QStringLiteral("old"));
    const WindowId pass = windows.add(panel, QStringLiteral("TEdit"));
    windows[pass].password = true;
    const WindowId ok = windows.add(dialog, QStringLiteral("TButton"), QStringLiteral("确定"));
    // Closing the dialog on the button's click plays a login that was accepted; without it the
    // login window would still be there after the last step.
    windows.onClick = [&](WindowId w) {
        if (w == ok)
            windows.close(dialog);
    };
    FakeTime time;
    TExcuteLogonStep steps(
        windows,
        configWith({step(QStringLiteral("TLoginForm"), 1, QStringLiteral("TEdit"), 1, 2, 1),
                    step(QStringLiteral("TLoginForm"), 3, QStringLiteral("%edit"), 3, 100, 2),
                    step(QStringLiteral("TLoginForm"), 10, QStringLiteral("TButton"))}),
        false, logonAccount(), {TargetPid}, time.clock());
    steps.Execute();
    // The field began with "old", so an exact match also shows that it was emptied before typing.
    EXPECT_EQ(windows[user].text, QStringLiteral("user1"));
    EXPECT_TRUE(windows[user].inputs.contains(QStringLiteral("enter")));
    EXPECT_EQ(windows[pass].inputs.first(), QStringLiteral("set:Secr3t"));
    EXPECT_TRUE(windows[ok].inputs.contains(QStringLiteral("click:0,0")));
    EXPECT_TRUE(steps.trace().last().endsWith(QStringLiteral("->结束执行")));
    EXPECT_TRUE(steps.trace().filter(QStringLiteral("-> OK")).size() == 1);
    // The trace may be shown or kept, so the password must not appear in any of its lines.
    EXPECT_TRUE(steps.trace().filter(QStringLiteral("Secr3t")).isEmpty());
}

TEST(ExternalLogonSteps, WindowsOfOtherProcessesAreNeverTypedInto)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    // A look-alike login window of another program lies on top.
    const WindowId fake =
        windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"), OtherPid);
    const WindowId fakeEdit = windows.add(fake, QStringLiteral("TEdit"), QString(), OtherPid);
    FakeTime time;
    // The argument true says the program is already running. The target process owns no window
    // here, so the step can only time out, although the look-alike fits it in both class and
    // caption.
    TExcuteLogonStep steps(
        windows, configWith({step(QStringLiteral("TLoginForm"), 1, QStringLiteral("TEdit"))}), true,
        logonAccount(), {TargetPid}, time.clock());
    steps.Execute();
    EXPECT_TRUE(windows[fakeEdit].inputs.isEmpty());
    EXPECT_TRUE(windows[fakeEdit].text.isEmpty());
    // Already running: one attempt with a short wait for the first window.
    EXPECT_EQ(steps.trace().filter(QStringLiteral("NoFound")).size(), 1);
    // The bound adds up to 4700 ms of fake time.
    EXPECT_LE(time.now, 3000 + 1500 + 200);
}

// Top windows come topmost first: the first with the class and caption wins, else the first
// whose class the pattern matches, whatever its caption.
TEST(ExternalLogonSteps, TheStepsTopWindowIsTheFirstThatMatches)
{
    FakeWindows windows;
    windows.add(0, QStringLiteral("TLoginFormX"), QStringLiteral("登录"), OtherPid);
    const WindowId upper = windows.add(0, QStringLiteral("TLoginFormA"), QStringLiteral("提示"));
    const WindowId lower = windows.add(0, QStringLiteral("TLoginFormB"), QStringLiteral("登录"));
    const WindowId exact = windows.add(0, QStringLiteral("TMain"), QStringLiteral("登录"));
    // No clock is passed and Execute is not called: the search looks at the windows as they are
    // and doesn't wait for one to appear.
    TExcuteLogonStep steps(windows, configWith({}), false, logonAccount(), {TargetPid});
    // In the first row 登录 with "TLoginForm%" finds upper, though lower has that caption: the
    // caption pass takes the class literally, percent sign included, and only the fallback reads
    // it as a pattern. In the third row an empty class leaves the caption to decide, so lower
    // wins. The last row finds 0 because that window belongs to OtherPid.
    const struct
    {
        const char* caption;
        const char* cls;
        WindowId found;
    } rows[] = {
        {"登录", "TLoginForm%", upper}, {"登录", "tloginformb", lower}, {"登录", "", lower},
        {"登录", "TMain", exact},       {"提示", "TMain", exact},       {"", "TLoginFormA", upper},
        {"登录", "TLoginFormX", 0}};
    for (const auto& row : rows)
        EXPECT_EQ(
            steps.FindTargetTopWindow(QString::fromUtf8(row.caption), QString::fromUtf8(row.cls)),
            row.found)
            << row.caption << " / " << row.cls;
}

// The only edit fits the password step by class, depth and index, but isn't marked as a password
// field. The step must fail before anything reaches the control, so its list of inputs stays
// empty.
TEST(ExternalLogonSteps, PasswordsGoOnlyIntoPasswordFields)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    const WindowId dialog = windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"));
    const WindowId plain = windows.add(dialog, QStringLiteral("TEdit"));
    FakeTime time;
    TExcuteLogonStep steps(
        windows, configWith({step(QStringLiteral("TLoginForm"), 3, QStringLiteral("TEdit"))}),
        false, logonAccount(), {TargetPid}, time.clock());
    steps.Execute();
    EXPECT_TRUE(windows[plain].inputs.isEmpty());
    // The refused step makes every one of the three attempts start again.
    EXPECT_EQ(steps.trace().filter(QStringLiteral("需要重新再来")).size(), 3);
}

// The default-built step names no window and stands first, so every attempt has to get past it
// before the step with command 0 fails. Each of the three attempts leaves one iTryCnt= line and
// one line asking for a restart.
TEST(ExternalLogonSteps, CommandZeroFailsAndAStepWithoutWindowIsSkipped)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    const WindowId dialog = windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"));
    windows.add(dialog, QStringLiteral("TEdit"));
    TSysLoginStep empty;
    FakeTime time;
    TExcuteLogonStep steps(windows, configWith({empty, step(QStringLiteral("TLoginForm"), 0)}),
                           false, logonAccount(), {TargetPid}, time.clock());
    steps.Execute();
    EXPECT_EQ(steps.trace().filter(QStringLiteral("需要重新再来")).size(), 3);
    EXPECT_EQ(steps.trace().filter(QStringLiteral("iTryCnt=")).size(), 3);
}

TEST(ExternalLogonSteps, TypingClearsTheFieldFirstAndEntersAfterwards)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    const WindowId dialog = windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"));
    const WindowId edit = windows.add(dialog, QStringLiteral("TEdit"), QStringLiteral("previous"));
    FakeTime time;
    TExcuteLogonStep steps(windows, configWith({}), false, logonAccount(), {TargetPid},
                           time.clock());
    ASSERT_TRUE(steps.InputToWindow(edit, QStringLiteral("abc"), 1));
    EXPECT_EQ(windows[edit].text, QStringLiteral("abc"));
    // The key presses that clear "previous" are not recorded, so the list holds just the typing
    // and the Return after it.
    EXPECT_EQ(windows[edit].inputs,
              (QStringList{QStringLiteral("type:abc"), QStringLiteral("enter")}));
    ASSERT_TRUE(steps.InputToWindow(edit, QStringLiteral("xyz"), 4));
    // Input type 4 sets the text in one go, and as this is the last entry, no Return follows it.
    EXPECT_EQ(windows[edit].inputs.last(), QStringLiteral("set:xyz"));
    // Typing the desktop does not confirm counts when the field shows the text, and only then.
    windows[edit].typing = FakeWindows::Window::Typing::Unconfirmed;
    EXPECT_TRUE(steps.InputToWindow(edit, QStringLiteral("abc"), 2));
    windows[edit].typing = FakeWindows::Window::Typing::Ignored;
    // The field still shows "abc" from the call before. Asking for "xyz" therefore can't succeed
    // by chance, as asking for "abc" again could.
    EXPECT_FALSE(steps.InputToWindow(edit, QStringLiteral("xyz"), 2));
}

// A combo box is set by its arrow keys: up to its first items, then down to the item, case
// aside; at most eighty items down, and no further than the list's end.
TEST(ExternalLogonSteps, AComboBoxIsSteppedDownToItsItem)
{
    QStringList longList;
    for (int i = 1; i <= 100; ++i)
        longList << QStringLiteral("项%1").arg(i);
    const QStringList shortList = {QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                   QStringLiteral("Gamma")};
    const struct
    {
        QStringList items;
        const char* wanted;
        // "beta" is one step down from Alpha. "Delta" is missing, so the steps end on Gamma. 项60
        // is 59 steps down and is reached; 项95 would take 94, so the walk stops after 80, on 项81.
        const char* chosen;
    } rows[] = {{shortList, "beta", "Beta"},
                {shortList, "Delta", "Gamma"},
                {longList, "项60", "项60"},
                {longList, "项95", "项81"}};
    for (const auto& row : rows) {
        FakeWindows windows;
        const WindowId dialog =
            windows.add(0, QStringLiteral("TLoginForm"), QStringLiteral("登录"));
        const WindowId combo = windows.add(dialog, QStringLiteral("TComboBox"), row.items.first());
        windows[combo].items = row.items;
        FakeTime time;
        TExcuteLogonStep steps(windows, configWith({}), false, logonAccount(), {TargetPid},
                               time.clock());
        // True is expected in every row, also where the wanted item was not reached: the result
        // doesn't tell whether the choice fits.
        EXPECT_TRUE(steps.InputToWindow(combo, QString::fromUtf8(row.wanted), 5));
        EXPECT_EQ(windows[combo].text, QString::fromUtf8(row.chosen)) << row.wanted;
    }
}

// With no steps Execute returns before it writes a trace line or sleeps, so the fake clock stays
// at 0.
TEST(ExternalLogonSteps, AStepWithoutStepsEndsAtOnce)
{
    KVTest::TempInstallation install;
    FakeWindows windows;
    FakeTime time;
    TExcuteLogonStep steps(windows, configWith({}), false, logonAccount(), {TargetPid},
                           time.clock());
    steps.Execute();
    EXPECT_TRUE(steps.trace().isEmpty());
    EXPECT_EQ(time.now, 0);
}

TEST(ExternalLogonSteps, ARunningProgramIsFoundByItsFullPathOnly)
{
    // Declared before the process, so it is destroyed after it: if a check ends the test early,
    // the QProcess destructor kills the child before its folder is removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString running = folder.filePath(QStringLiteral("a/kvportalnew"));
    const QString sameName = folder.filePath(QStringLiteral("b/kvportalnew"));
    for (const QString& copy : {running, sameName}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
        // Two copies under one file name make the path the only difference between them.
        // QFile::copy carries the permissions over, so the copy can be run.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    }
    QProcess program;
    // Thirty seconds leaves time for the lookups; the test kills the process itself and doesn't
    // wait for it to run out.
    program.start(running, {QStringLiteral("30")});
    ASSERT_TRUE(program.waitForStarted());

    EXPECT_EQ(FindRunningProgram(running), program.processId());
    EXPECT_EQ(FindRunningProgram(sameName), 0) << "another copy with the same file name";
    EXPECT_NE(FindRunningProgram(QCoreApplication::applicationFilePath()),
              QCoreApplication::applicationPid())
        << "the caller is not the program it starts";
    program.kill();
    // Waiting collects the ended child, which otherwise could still be listed as a process when
    // the last lookup runs.
    program.waitForFinished();
    EXPECT_EQ(FindRunningProgram(running), 0);
}

} // namespace logon_steps_test
