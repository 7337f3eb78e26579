// The post-login start: its log lines in order, the first-start occasions once per process,
// the command line opened once, the early end of the outside-program search; and the decision
// tables of opening functions, with the operator's right checked on every branch.
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_PostLoginStart.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records what the application container was asked to do.
struct RecordingOpener
{
    // One entry per recorded hook call, in call order. The tests compare the whole list, so a
    // missing, extra or swapped call fails them.
    QStringList calls;
    // The answer of the three hooks that return a number. 0 counts as success: with 5,
    // DoExecuteFuncEx hands the 5 back and selects nothing afterwards.
    int result = 0;
    // Function codes the operator may not use. The application code plays no part in the check.
    QStringList forbidden;

    // The hooks capture this recorder by address, so it must stay in place and outlive whatever
    // object keeps the returned opener.
    TFunctionOpener opener()
    {
        TFunctionOpener o;
        o.executeFuncPoint = [this](const QString& app, const QString& func, QString& params) {
            calls << QStringLiteral("point %1 %2").arg(app, func);
            // The parameters come in by reference, so this addition reaches the caller. The test
            // of the user bag looks for it at the end of the stored reply.
            params += QStringLiteral("done=1;");
            return result;
        };
        o.runByMenuPath = [this](const QString& app, const QString& func, QString&,
                                 const QString& path) {
            calls << QStringLiteral("path %1 %2 %3").arg(app, func, path);
            return result;
        };
        // This hook returns nothing, so result has no effect on a menu action. The numbers are
        // recorded after parsing, which shows what became of a text such as ExecMode=x.
        o.executeMenuAction = [this](const TOpenAction& a) {
            calls << QStringLiteral("action %1 %2 %3")
                         .arg(a.appCode)
                         .arg(a.eventType)
                         .arg(a.execMode);
        };
        o.switchChannelView = [this](const QString& app, QString&) {
            calls << QStringLiteral("channel ") + app;
            return result;
        };
        // The question itself is not recorded. A refused function therefore leaves an empty list,
        // provided nothing was opened or selected before the check.
        o.canUseFunction = [this](const QString&, const QString& func) {
            return !forbidden.contains(func);
        };
        o.storeMenuParams = [this](const QString& app, const QString&) {
            calls << QStringLiteral("menuparams ") + app;
        };
        o.selectChannel = [this](const QString& app, const QString& func) {
            calls << QStringLiteral("select %1 %2").arg(app, func);
        };
        o.selectLeftMenu = [this](const QString& func) { calls << QStringLiteral("left ") + func; };
        return o;
    }
};

// "yyyy-MM-dd hh:mm:ss.zzz " before each line of the debug log.
constexpr int TimestampLength = 24;

// Keeps only the lines of the start sequence, in file order, and cuts off the timestamp, which
// differs from run to run. Lines that other code writes to the same log do not disturb the
// comparison.
QStringList sequenceLines()
{
    QStringList lines;
    for (const QString& line : KVTest::readLines(KVRuntime::DebugLogFile()))
        if (line.contains(QStringLiteral("tm_LoadDefaultTimer")) ||
            line.contains(QStringLiteral("QuenzorAgentHelper")))
            lines << line.mid(TimestampLength);
    return lines;
}

// The hooks write into the fixture's own members and read the switches at the time of the call, so
// a test may change commandLine, autoSearch or autoSearchEnds between two runs. The installation
// is declared first, so it is set up before the other members and removed after them.
class PostLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mark for the first-start occasions belongs to the process, and several tests can
        // share one process. Without the reset, only the first test to run would see occasions 11
        // and 10.
        TPostLoginStart::ResetFirstStartForTesting();
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        hooks.runStartupApps = [this](int occasion) { occasions << occasion; };
        hooks.enableWindow = [this](bool on) { enabled = on; };
        hooks.firstCommandLineParam = [this] { return commandLine; };
        hooks.doLocateOperation = [this](const QString& r) {
            recorded << QStringLiteral("locate ") + r;
        };
        hooks.gatherInstallInfo = [this] { recorded << QStringLiteral("gather"); };
        hooks.autoSearch3rdEnabled = [this] { return autoSearch; };
        // The message goes out through the parameter, while the return value decides whether the
        // start ends here. The early-end test then finds the text in recorded, put there by
        // showMessage.
        hooks.runAutoSearch3rd = [this](QString& message) {
            ++searches;
            message = QStringLiteral("已找到");
            return autoSearchEnds;
        };
        hooks.showMessage = [this](const QString& text) { recorded << text; };
    }

    KVTest::TempInstallation install;
    TPostLoginHooks hooks;
    RecordingOpener container;
    QList<int> occasions;
    // Locate requests, the gather step and shown messages share this list, so their order relative
    // to one another is visible too.
    QStringList recorded;
    QString commandLine;
    // Starts as true, so a false at the end of a test would mean the window was disabled and not
    // enabled again.
    bool enabled = true;
    bool autoSearch = false;
    bool autoSearchEnds = false;
    int searches = 0;
};

} // namespace

TEST_F(PostLogin, TheTimerRunsTheSequenceWithItsLogLinesInOrder)
{
    // Taken before the start so that the stored tick can be checked from both sides.
    const quint32 before = GetTickCount();
    TPostLoginStart start(hooks, container.opener());
    // The request text comes back in square brackets in the DoLocateOperation log line, which
    // shows that it reached that step.
    start.SetPendingLocateRequest(QStringLiteral("Func=0101"));
    start.Start();
    // The sequence runs from a timer, so the test has to keep events flowing until Loaded turns
    // true. Reading the log straight after Start could find it incomplete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return start.Loaded(); }));
    // The whole list is compared, spaces included. Occasion 11 comes before the search for outside
    // programs and occasion 10 after it, an order the early-end test depends on. The
    // LoadDefaultSubApp line is expected twice.
    EXPECT_EQ(sequenceLines(), QStringList({
                                   "tm_LoadDefaultTimer Enter.",
                                   "begin QuenzorAgentHelper.LoadAgent.",
                                   "end QuenzorAgentHelper.LoadAgent.",
                                   "begin QuenzorAgentHelper.ChangeQuenzorAgentStyle.",
                                   "end QuenzorAgentHelper.ChangeQuenzorAgentStyle.",
                                   "tm_LoadDefaultTimer  InitMonitor  End .",
                                   "tm_LoadDefaultTimer  DoExcAppOnStartup(11)  End .",
                                   "tm_LoadDefaultTimer  TMyThread.Create  End .",
                                   "tm_LoadDefaultTimer  Const_BaseAppCode  InitMenuModel  End .",
                                   "tm_LoadDefaultTimer  LoadDefaultSubApp   End .",
                                   "tm_LoadDefaultTimer  LoadDefaultSubApp   End .",
                                   "tm_LoadDefaultTimer  DoLocateOperation [Func=0101] End",
                                   "tm_LoadDefaultTimer  TrackMessageData   End",
                                   "tm_LoadDefaultTimer  EnableAutoSearch3rd   End",
                                   "tm_LoadDefaultTimer  NavigatorChannelBar   End",
                                   "tm_LoadDefaultTimer  DoExcAppOnStartup(10)   End",
                                   "tm_LoadDefaultTimer  AppAutoSetCA   End",
                                   "tm_LoadDefaultTimer  GatherKVPortalRuningTime   End",
                                   "tm_LoadDefaultTimer  PhoneVerify   End",
                                   "tm_LoadDefaultTimer  RunEvents   End",
                                   "tm_LoadDefaultTimer  GatherKVPortalInstallInfo   End",
                                   "tm_LoadDefaultTimer  GatherCustomJSNoUsedFuncodes   End",
                                   "tm_LoadDefaultTimer  TrackDecryptAppCfg   End",
                                   "tm_LoadDefaultTimer End.",
                               }));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(start.Busy());
    // The start's timings read the tick as a handle value, like "BeginMainFrameTime".
    const quint32 after =
        KVRuntime::GetMainFrameDataVO()->getHandleParameter(QStringLiteral("AfterMainFrameTime"));
    // The tick must lie between the reading before Start and one taken now, so it must have been
    // stored during this run.
    EXPECT_GE(after, before);
    EXPECT_LE(after, GetTickCount());
}

// Two kinds of "once" are told apart here. Three runs on two objects yield occasions 11 and 10 a
// single time, because their mark outlives the object. The command-line function ZZS 0101 is
// opened twice, so it is not held back for the whole process, and GS 0909 from the frame's
// parameters is opened once.
TEST_F(PostLogin, FirstStartOccasionsRunOncePerProcessAndTheCommandLineOnce)
{
    commandLine = QStringLiteral("OpenInKVMode=1;AppCode=ZZS;FuncCode=0101;");
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_Appcode"),
                                                        QStringLiteral("GS"));
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_funccode"),
                                                        QStringLiteral("0909"));
    TPostLoginStart start(hooks, container.opener());
    start.tm_LoadDefaultTimer();
    start.tm_LoadDefaultTimer(); // a company change
    // A second object in the same process, without a reset in between, stands for a new login.
    TPostLoginStart relogin(hooks, container.opener());
    relogin.tm_LoadDefaultTimer();
    EXPECT_EQ(occasions, QList<int>({11, 10}));
    EXPECT_EQ(container.calls, QStringList({"point ZZS 0101", "point GS 0909", "point ZZS 0101"}));
}

// A search that answers true stops the sequence at that step. Loaded stays false and occasion 10
// and the gather step, which come later, do not run, but the window must still end up enabled.
TEST_F(PostLogin, AnOutsideProgramSearchThatReportsTrueEndsTheStartEarly)
{
    autoSearch = true;
    autoSearchEnds = true;
    TPostLoginStart start(hooks, container.opener());
    start.tm_LoadDefaultTimer();
    EXPECT_FALSE(start.Loaded());
    EXPECT_TRUE(enabled);
    EXPECT_EQ(recorded, QStringList({"已找到"}));
    EXPECT_EQ(occasions, QList<int>({11}));

    // The same object runs again with the search answering false. Now the sequence gets to its
    // end, and the user configuration holds "1" for the search afterwards.
    autoSearchEnds = false;
    start.tm_LoadDefaultTimer();
    EXPECT_TRUE(start.Loaded());
    EXPECT_EQ(KVRuntime::GetUserConfigParam(QStringLiteral("AppInfo"),
                                            QStringLiteral("IsRunAutoSearch3rdProgram")),
              u"1");
    // Emptied so that only the next run counts. The hook still reports the search as switched on,
    // so the missing message is due to the stored "1", while the gather step runs again.
    recorded.clear();
    start.tm_LoadDefaultTimer(); // searched once: not again
    EXPECT_EQ(recorded, QStringList({"gather"}));

    // Switched off, there is no search, not even before the first one.
    ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("AppInfo"),
                                              QStringLiteral("IsRunAutoSearch3rdProgram"),
                                              QStringLiteral("0")));
    // The stored value is back at "0", so an earlier search can no longer be what prevents this
    // one. Only the hook's answer of false is left to do it.
    autoSearch = false;
    // The counter goes up on the call itself, so even a search that showed no message would be
    // noticed.
    const int searched = searches;
    start.tm_LoadDefaultTimer();
    EXPECT_EQ(searches, searched);
}

TEST(OpenFunctions, OpenFuncByParamsDecidesByItsKeys)
{
    KVTest::TempInstallation install;
    // One recorder serves the whole table, so the count after the loop covers the boxes of the
    // rows together.
    KVTest::MessageBoxRecorder boxes;
    struct Case
    {
        QString text;
        QStringList calls;
    };
    // Mode 2 with lookForPath=1 stores the menu parameters and then opens by path. Mode 2 without
    // it becomes a menu action, where ExecMode=x is no number and arrives as 0; the lower-case key
    // appcode is accepted. Mode 1 with lookForPath=2 ignores the menu path and opens the function
    // directly. The rows with the forbidden code NO must reach no recorded hook.
    const Case cases[] = {
        {"OpenInKVMode=2;lookForPath=1;menuPath=a|b;AppCode=ZZS;FuncCode=0101;",
         {"menuparams ZZS", "path ZZS 0101 a|b"}},
        {"OpenInKVMode=2;appcode=ZZS;EventType=3;ExecMode=x;", {"action ZZS 3 0"}},
        {"OpenInKVMode=1;AppCode=ZZS;FuncCode=0101;lookForPath=2;menuPath=m;", {"point ZZS 0101"}},
        {"OpenInKVMode=1;AppCode=ZZS;FuncCode=0101;", {"point ZZS 0101"}},
        {"OpenInKVMode=1;AppCode=ZZS;FuncCode=NO;", {}},
        {"OpenInKVMode=1;lookForPath=1;menuPath=m;FuncCode=NO;", {}},
    };
    for (const Case& c : cases) {
        // A new recorder for each row keeps the calls of one row out of the next.
        RecordingOpener container;
        container.forbidden = {QStringLiteral("NO")};
        ::OpenFuncByParams(container.opener(), c.text);
        EXPECT_EQ(container.calls, c.calls) << c.text.toStdString();
    }
    // The two rows with NO account for one box each. The assertion stops the test before the list
    // is indexed if there is none.
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].text, u"您没有该功能点[NO]的使用权限.");
}

// DoExecuteFuncEx reads the function code from FunCode, whereas the rows for OpenFuncByParams
// spell the key FuncCode.
TEST(OpenFunctions, DoExecuteFuncExAnswersAndRepliesThroughTheUserBag)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    struct Case
    {
        QString text;
        // What the container's hooks return, as opposed to result, which is what DoExecuteFuncEx
        // must answer.
        int containerResult;
        int result;
        QStringList calls;
    };
    // emView=1 wins over a menu path and switches the channel view. lookForPath=2 answers -1
    // without a call, unlike in OpenFuncByParams. After a direct opening, a selection follows only
    // on request and only on success: the row with 5 ends after "point". Opening by path selects
    // the function without being asked.
    const Case cases[] = {
        {"emView=1;AppCode=ZZS;lookForPath=1;menuPath=m;", 0, 0, {"channel ZZS"}},
        {"lookForPath=2;menuPath=m;FunCode=0101;", 0, -1, {}},
        {"AppCode=ZZS;FunCode=0101;NeedSelNavbar=1;", 0, 0, {"point ZZS 0101", "select ZZS 0101"}},
        {"AppCode=ZZS;FunCode=0101;MenuSelect=1;", 0, 0, {"point ZZS 0101", "left 0101"}},
        {"AppCode=ZZS;FunCode=0101;NeedSelNavbar=1;", 5, 5, {"point ZZS 0101"}},
        {"AppCode=ZZS;FunCode=0101;lookForPath=1;menuPath=m;",
         0,
         0,
         {"menuparams ZZS", "path ZZS 0101 m", "select ZZS 0101"}},
        {"AppCode=ZZS;FunCode=NO;", 0, -1, {}},
        {"AppCode=ZZS;FunCode=NO;lookForPath=1;menuPath=m;", 0, -1, {}},
    };
    for (const Case& c : cases) {
        RecordingOpener container;
        container.result = c.containerResult;
        container.forbidden = {QStringLiteral("NO")};
        EXPECT_EQ(DoExecuteFuncEx(container.opener(), c.text), c.result) << c.text.toStdString();
        EXPECT_EQ(container.calls, c.calls) << c.text.toStdString();
    }
    // Three rows answer -1 but only two boxes appear in all.
    EXPECT_EQ(boxes.requests().size(), 2u);

    // innnerMsgParamUUID names the parameter of the user information under which the changed
    // parameters are stored. The text must end with what the container added, which proves it was
    // stored after the call.
    RecordingOpener container;
    EXPECT_EQ(DoExecuteFuncEx(container.opener(),
                              QStringLiteral("AppCode=ZZS;FunCode=0101;innnerMsgParamUUID=r1;")),
              0);
    EXPECT_TRUE(KVRuntime::GetUserInfoVO()
                    ->getStringParameter(QStringLiteral("r1"))
                    .endsWith(QStringLiteral("done=1;")));
}
