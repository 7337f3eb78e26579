// The main window's command tables: handlers by code, defaults without handler, the logged
// commands, the reply channel, the closing flag, and what a second process may send.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace commands_test {

using namespace MainFrameCmd;

namespace {

// The terminator is appended explicitly because the one QByteArray keeps behind its data does not
// count towards its size, and the size is what gets sent.
QByteArray zeroTerminated(const QString& text)
{
    QByteArray bytes = Gbk::encode(text);
    bytes.append('\0');
    return bytes;
}

LRESULT sendText(HWND window, quintptr code, const QString& text)
{
    return KVWin::sendCopyData(window, code, zeroTerminated(text));
}

// Stands in for a procedure run through RunInMainThread, which passes it the address of its
// argument; that argument must stay alive until the send returns.
LRESULT timesTwo(void* data)
{
    return *static_cast<LRESULT*>(data) * 2;
}

// Each test gets a fresh set. The member order matters: the command table takes the frame's
// address, so the frame is built before it and destroyed after it, and the installation encloses
// both.
class Commands : public ::testing::Test
{
protected:
    KVTest::TempInstallation install;
    QWidget frame;
    TMainFrameCommands commands{&frame};
};

} // namespace

TEST_F(Commands, PublishesTheMainWindowAndRoutesEachCodeToItsHandler)
{
    EXPECT_EQ(KVRuntime::FindMainFrameWindow(), commands.Handle());
    QStringList seen;
    // Registration reports whether the code belongs to the table, hence the assertion. The handler
    // receives decoded text, not the raw bytes.
    ASSERT_TRUE(commands.OnCopyData(OpenModuleForm, [&](const QString& text) {
        seen << QStringLiteral("1282:") + text;
        return LRESULT(0);
    }));
    ASSERT_TRUE(commands.OnCopyData(SwitchCompanyContext, [&](const QString& text) {
        seen << QStringLiteral("2304:") + text;
        return LRESULT(0);
    }));
    ASSERT_TRUE(commands.OnMessage(QueryActiveForm, [&](WPARAM w, LPARAM l) {
        seen << QStringLiteral("1330:%1,%2").arg(w).arg(l);
        return LRESULT(77);
    }));
    // A code outside the tables is refused at registration, for text commands and plain messages
    // alike.
    EXPECT_FALSE(commands.OnCopyData(4711, [](const QString&) { return LRESULT(0); }));
    EXPECT_FALSE(commands.OnMessage(4711, [](WPARAM, LPARAM) { return LRESULT(0); }));

    // The text ends at its first zero, whatever size the sender names.
    QByteArray padded = zeroTerminated(QStringLiteral("!00!|F|01001|税务|42"));
    // These bytes lie behind the zero but within the size sent; the text expected below ends at
    // "42".
    padded.append("tail");
    EXPECT_EQ(KVWin::sendCopyData(commands.Handle(), OpenModuleForm, padded), 0);
    EXPECT_EQ(sendText(commands.Handle(), SwitchCompanyContext, QStringLiteral("QYID=1;")), 0);
    // The handler's result travels back to the sender, and 3 and 4 arrive in the order they were
    // sent.
    EXPECT_EQ(KVWin::sendMessage(commands.Handle(), QueryActiveForm, 3, 4), 77);
    EXPECT_EQ(seen, QStringList({QStringLiteral("1282:!00!|F|01001|税务|42"),
                                 QStringLiteral("2304:QYID=1;"), QStringLiteral("1330:3,4")}));
}

TEST_F(Commands, CodesWithoutHandlerAnswerTheirDefault)
{
    struct Case
    {
        quintptr code;
        LRESULT result;
    };
    // Four of the commands answer -1 when nobody handles them. OpenModuleForm answers 0, just like
    // 4711, which is in no table, so a 0 does not tell the sender that anything was done.
    for (const Case& c :
         {Case{ExecAppsFunc, -1}, Case{InitSubAppView, -1}, Case{IsSubAppCompanyInit, -1},
          Case{ReDiffer, -1}, Case{OpenModuleForm, 0}, Case{4711, 0}})
        EXPECT_EQ(sendText(commands.Handle(), c.code, QStringLiteral("a=1;")), c.result) << c.code;
}

TEST_F(Commands, LoggedCommandsWriteTheirBeginAndEndLinesAroundTheHandler)
{
    ASSERT_TRUE(commands.OnCopyData(ExecAppsFunc, [](const QString& text) {
        KVRuntime::WriteDebugLog(QStringLiteral("running ") + text);
        return LRESULT(0);
    }));
    EXPECT_EQ(sendText(commands.Handle(), ExecAppsFunc, QStringLiteral("FunCode=01;")), 0);
    // No handler is registered for this code, yet its two lines are still expected: the logging
    // does not depend on a handler.
    EXPECT_EQ(sendText(commands.Handle(), RelocateOperateAction, QStringLiteral("x=1;")), 0);
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    // Compared letter by letter, so the uneven wording is part of the expectation: the last line
    // starts with a capital "End" and omits the parameters.
    const QStringList expected = {
        QStringLiteral("begin  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:FunCode=01;"),
        QStringLiteral("running FunCode=01;"),
        QStringLiteral("end  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:FunCode=01;"),
        QStringLiteral("begin  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. Params:x=1;"),
        QStringLiteral("End  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. ")};
    // Walks the log once and moves on at each expected line, so other lines may lie between but
    // the order must hold. Matching line ends leaves room for a prefix. Reaching 5 means that all
    // were found.
    int at = 0;
    for (const QString& line : log)
        if (at < expected.size() && line.endsWith(expected[at]))
            ++at;
    EXPECT_EQ(at, expected.size()) << log.join('\n').toStdString();
}

TEST_F(Commands, RunInMainThreadNeedsAProcedure)
{
    LRESULT argument = 21;
    // Without a procedure the answer is -1 and the argument is not used.
    EXPECT_EQ(KVWin::sendMessage(commands.Handle(), RunInMainThread, 0,
                                 reinterpret_cast<LPARAM>(&argument)),
              -1);
    // The procedure's address goes in the first parameter and its argument's in the second; the
    // procedure's result, 21 * 2 = 42, becomes the answer.
    EXPECT_EQ(KVWin::sendMessage(commands.Handle(), RunInMainThread,
                                 reinterpret_cast<WPARAM>(&timesTwo),
                                 reinterpret_cast<LPARAM>(&argument)),
              42);
}

TEST_F(Commands, CurrentTaxpayerNumberAnswersThroughTheUserBag)
{
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                      QStringLiteral("91310000X"));
    // The send itself returns just 0. The answer is stored in the user bag under the name given in
    // the message, here "reply-7", where the sender picks it up. The parameter name has three n's
    // and must be sent that way.
    EXPECT_EQ(sendText(commands.Handle(), CurrentTaxpayerNumber,
                       QStringLiteral("innnerMsgParamUUID=reply-7;")),
              0);
    const QString reply = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("reply-7"));
    EXPECT_TRUE(reply.contains(QStringLiteral("RDCJNSRSBH=91310000X"))) << reply.toStdString();
}

TEST_F(Commands, NothingIsHandledOnceClosing)
{
    int calls = 0;
    // Both handlers would return 1 on their first call, so the zeros below show that they were
    // bypassed.
    ASSERT_TRUE(commands.OnCopyData(CloseTab, [&](const QString&) { return LRESULT(++calls); }));
    ASSERT_TRUE(commands.OnMessage(CloseWindow, [&](WPARAM, LPARAM) { return LRESULT(++calls); }));
    commands.SetClosing(true);
    EXPECT_EQ(sendText(commands.Handle(), CloseTab, QStringLiteral("k|1")), 0);
    EXPECT_EQ(KVWin::sendMessage(commands.Handle(), CloseWindow, 0, 0), 0);
    LRESULT argument = 1;
    // The closing flag also stops procedures: with an argument of 1 the procedure would have
    // answered 2.
    EXPECT_EQ(KVWin::sendMessage(commands.Handle(), RunInMainThread,
                                 reinterpret_cast<WPARAM>(&timesTwo),
                                 reinterpret_cast<LPARAM>(&argument)),
              0);
    EXPECT_EQ(calls, 0);
}

// Started by the next test: from another process, sends what a second instance sends and the
// codes that carry addresses, to the window named on the command line.
TEST(CommandsChild, DISABLED_SendsToTheMainWindowOfItsParent)
{
    // The DISABLED_ prefix keeps this out of ordinary runs, which lack the two extra arguments.
    // They are read from the end, runtime directory and then window handle, so the test flags in
    // front do not matter.
    const QStringList arguments = QCoreApplication::arguments();
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(arguments.at(arguments.size() - 2)));
    const HWND parent = arguments.last().toULongLong();
    ASSERT_TRUE(KVWin::isWindow(parent));
    // The 5 comes from the parent's recording handler, so the answer also makes its way back
    // between processes.
    EXPECT_EQ(sendText(parent, RelocateOperateAction, QStringLiteral("VOVI_funcode=01001;")), 5);
    // The results of the remaining sends are not checked here; what the parent recorded decides.
    sendText(parent, WebPageRequest, QStringLiteral("140737488355328"));
    sendText(parent, ExecAppsFunc, QStringLiteral("FunCode=01;"));
    KVWin::sendMessage(parent, OpenFuncByParams, 4096, 0);
    KVWin::sendMessage(parent, RunInMainThread, 4096, 0);
    // Sent last, so its arrival also shows that the refused codes before it do not block later
    // ones.
    sendText(parent, SwitchCompanyContext, QStringLiteral("QYID=9;"));
}

TEST_F(Commands, ASecondProcessReachesOnlyTheDeclaredCodes)
{
    QStringList seen;
    const auto record = [&](const QString& name) {
        // The name is captured by value because the parameter is gone once this returns, while the
        // list outlives the calls made in this test.
        return [&seen, name](const QString& text) {
            seen << name + text;
            return LRESULT(5);
        };
    };
    ASSERT_TRUE(commands.OnCopyData(RelocateOperateAction, record(QStringLiteral("3030:"))));
    ASSERT_TRUE(commands.OnCopyData(WebPageRequest, record(QStringLiteral("3031:"))));
    ASSERT_TRUE(commands.OnCopyData(ExecAppsFunc, record(QStringLiteral("1360:"))));
    ASSERT_TRUE(commands.OnCopyData(SwitchCompanyContext, record(QStringLiteral("2304:"))));
    ASSERT_TRUE(commands.OnMessage(OpenFuncByParams, [&](WPARAM, LPARAM) {
        seen << QStringLiteral("2313");
        return LRESULT(0);
    }));
    ASSERT_TRUE(commands.OnMessage(RunInMainThread, [&](WPARAM, LPARAM) {
        seen << QStringLiteral("1366");
        return LRESULT(0);
    }));

    QProcess child;
    // Lets the child's own test output appear with the parent's, so a failure there can be read.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs this same executable again, limited to the one child test. The runtime directory and
    // the handle must stay the last two arguments, in this order.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=CommandsChild.DISABLED_SendsToTheMainWindowOfItsParent"),
         QStringLiteral("--gtest_also_run_disabled_tests"),
         qEnvironmentVariable("KVPORTAL_RUNTIME_DIR"), QString::number(commands.Handle())});
    ASSERT_TRUE(child.waitForStarted());
    // The child's sends wait for answers from a window of this thread, so events must be handled
    // meanwhile; a plain blocking wait would stall both sides. The limit is 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
    // A failed check in the child gives a nonzero exit code and so fails this test too.
    EXPECT_EQ(child.exitCode(), 0);
    // Six codes were sent and all six have handlers, so the four that are absent were held back
    // because of their sender, not for want of a handler.
    EXPECT_EQ(seen, QStringList({QStringLiteral("3030:VOVI_funcode=01001;"),
                                 QStringLiteral("2304:QYID=9;")}));
}

} // namespace commands_test
