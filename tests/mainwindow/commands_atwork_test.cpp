// The main window at work, offscreen: a module form becomes a tab of the window, a function
// request reaches the application container, and a close runs the shutdown, after which the
// window ignores every command.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/MessageRouter.h"
#include "uikit/f_CustomForm.h"

#include <QTabBar>
#include <gtest/gtest.h>

namespace {

LRESULT sendText(HWND window, quintptr code, const QString& text)
{
    QByteArray bytes = Gbk::encode(text);
    bytes.append('\0');
    return KVWin::sendCopyData(window, code, bytes);
}

} // namespace

TEST(MainFrameAtWork, HostsFormsRunsFunctionsAndShutsDown)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    QStringList calls;
    QList<int> exitCodes;
    TMainFrameServices services;
    services.opener.executeFuncPoint = [&](const QString& app, const QString& func, QString&) {
        calls << app + QLatin1Char(' ') + func;
        return 0;
    };
    services.logout = [&] { calls << QStringLiteral("logout"); };
    services.terminate = [&](int code) { exitCodes << code; };
    TMainFrameAtWork atWork(frame, services);
    const HWND window = atWork.Commands().Handle();
    frame.show();

    auto* page = new Tfrm_Custom(frame.pnl_Client());
    sendText(window, MainFrameCmd::OpenModuleForm,
             QStringLiteral("!00!|F|0101|申报|%1").arg(page->Handle()));
    ASSERT_EQ(atWork.Tabs().Count(), 1);
    EXPECT_EQ(frame.pcWindows()->count(), 1);
    EXPECT_TRUE(page->isVisible());

    EXPECT_EQ(
        sendText(window, MainFrameCmd::ExecAppsFunc, QStringLiteral("AppCode=ZZS;FunCode=0102;")),
        0);
    KVWin::sendMessage(window, MainFrameCmd::SysLogout, 0, 0);
    EXPECT_EQ(calls, QStringList({"ZZS 0102", "logout"}));

    // Closing is not allowed yet: the window stays.
    KVWin::sendMessage(window, MainFrameCmd::SysExit, 0, 0);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(exitCodes.isEmpty());

    atWork.Shutdown().SetCloseEnabled(true);
    KVWin::sendMessage(window, MainFrameCmd::CloseWindow, 0, 0);
    EXPECT_EQ(exitCodes, QList<int>({0}));
    EXPECT_TRUE(atWork.Commands().Closing());
    EXPECT_EQ(
        sendText(window, MainFrameCmd::ExecAppsFunc, QStringLiteral("AppCode=ZZS;FunCode=0103;")),
        0);
    EXPECT_EQ(calls.size(), 2);
}
