/*
 * Checks the helpers that reach the main window by message, and the small windows shown beside it.
 * A FakeMainFrame in scope plays the main window and records what arrives; without one, the calls
 * have to answer -1 and run nothing. Work handed over from a worker thread must run on the main
 * thread and bring its result back. The remaining tests cover restoring minimised windows, balloon
 * placement and the splash status.
 */
#include "FakeMainFrame.h"
#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

QStringList g_debugLines;
// A Qt message handler is a plain function pointer and cannot capture, so the text goes into a
// list at file level, which a test clears before use.
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_debugLines << text;
}

} // namespace

TEST(MainFrameMessages, WithoutMainWindowNothingRunsAndAnswerIsMinusOne)
{
    // A main window of another process (another portal of the user) is not this process's.
    QProcess otherPortal;
    otherPortal.start(QStringLiteral(ROUTER_PEER), {"serve", KVRuntime::MainFrameClassName, ""});
    ASSERT_TRUE(otherPortal.waitForReadyRead(10000));
    const HWND other = HWND(otherPortal.readLine().trimmed().toULongLong());
    // Shows that a window of this class can be found at all. Without this check, the zero expected
    // from FindMainFrameWindow below could simply mean that the other process had not created its
    // window.
    ASSERT_EQ(KVWin::findWindow(QLatin1String(KVRuntime::MainFrameClassName), QString()), other);

    ASSERT_EQ(KVRuntime::FindMainFrameWindow(), HWND(0));
    bool ran = false;
    EXPECT_EQ(SendMainFrameMessage(KVMsg::HelpF1, 0, 0), -1);
    EXPECT_EQ(RunInMainThread([&]() -> LRESULT {
                  ran = true;
                  return 7;
              }),
              -1);
    EXPECT_FALSE(ran);
    SendCopyDataToMainFrame(KVMsg::PageZoom, QStringLiteral("max")); // must not crash

    otherPortal.kill();
    otherPortal.waitForFinished();
}

TEST(MainFrameMessages, RunInMainThreadFromWorkerRunsOnMainThreadAndReturnsResult)
{
    KVTest::FakeMainFrame mainFrame;
    QThread* ranOn = nullptr;
    LRESULT result = 0;
    KVTest::runOnWorker([&] {
        result = RunInMainThread([&]() -> LRESULT {
            ranOn = QThread::currentThread();
            return 42;
        });
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, qApp->thread());

    // On the main thread itself the procedure runs at once through the same message.
    EXPECT_EQ(RunInMainThread([]() -> LRESULT { return 5; }), 5);
}

TEST(MainFrameMessages, ThrowingProcedureYieldsMinusOneAndOneDebugLine)
{
    KVTest::FakeMainFrame mainFrame;
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    const LRESULT result = RunInMainThread([]() -> LRESULT { throw std::runtime_error("boom"); });
    // The old handler is put back before the checks, so later messages do not land in the list.
    // Comparing with a one-element list then tests both the text and that just one line was
    // written.
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_debugLines, QStringList{QStringLiteral("[Tfrm_MainFrame.WndProc]boom")});
    EXPECT_EQ(ExecuteMainThreadRequest(0, 0), -1);
}

TEST(MainFrameMessages, CopyDataCarriesCodeGbkTextWithZeroAndAppHandle)
{
    KVTest::FakeMainFrame mainFrame;
    KVRuntime::SetAppHandle(0x1234);
    SendCopyDataToMainFrame(KVMsg::PageDestroyed, QStringLiteral("功能01|77"));
    NotifyMainFrame(KVMsg::HelpF1);
    KVRuntime::SetAppHandle(0);

    const auto received = mainFrame.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].copyCode, quintptr(KVMsg::PageDestroyed));
    EXPECT_EQ(received[0].wParam, WPARAM(0x1234));
    // The text travels as GBK with a closing zero byte: two characters of two bytes each, five
    // ASCII characters and the zero make 10 bytes.
    EXPECT_EQ(received[0].copyBytes,
              Gbk::encode(QStringLiteral("功能01|77")) + QByteArray(1, '\0'));
    EXPECT_EQ(received[1].message, UINT(KVMsg::HelpF1));
}

TEST(MainFrameMessages, ForceForegroundRestoresMinimisedWindow)
{
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    QTest::qWait(10);
    ForceForegroundWindow(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
}

// A maximised window minimised comes back maximised, not at its normal size.
TEST(MainFrameMessages, ForceForegroundRestoresAMaximisedWindowMaximised)
{
    QWidget window;
    window.resize(200, 100);
    window.showMaximized();
    QTest::qWait(10);
    // Window states are flags, so adding the minimised one keeps the maximised one set; that
    // remaining flag tells how the window should come back.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QTest::qWait(10);
    ASSERT_TRUE(window.isMinimized());
    ForceForegroundWindow(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
}

TEST(BalloonPopup, PositionsUnderWindowByCode)
{
    TBalloonPopup popup;
    popup.offsetX = -20;
    popup.offsetY = -5;
    const QRect r(100, 50, 81, 30); // right edge at 181, bottom edge at 80
    struct Case
    {
        int position;
        QPoint expected;
    };
    // Code 0 matches the left edge plus offsetX, 100 - 20 = 80; code 3 the middle, 100 + 81 / 2 =
    // 140 in whole numbers; code 4 the right edge, 181. The unlisted code 9 gives x = 0. In each
    // case y is 76, one more than 80 - 5.
    const Case cases[] = {
        {0, {80, 76}}, {1, {85, 76}}, {2, {65, 76}}, {3, {140, 76}}, {4, {181, 76}}, {9, {0, 76}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popup.PointUnder(r, c.position), c.expected) << "position " << c.position;
}

TEST(BalloonPopup, WarningKindStaysForLaterBalloons)
{
    QWidget anchor;
    anchor.setGeometry(40, 40, 120, 24);
    anchor.show();
    TBalloonPopup& popup = GetBalloonPopup();
    popup.ShowWarningAtWindow(QStringLiteral("大写锁定已打开"), &anchor, 0);
    EXPECT_EQ(popup.kind, TBalloonPopup::Warning);
    popup.ShowAt(QStringLiteral("提示"), QStringLiteral("输入的密码区分大小写"), 10, 10);
    QWidget* balloon = CurrentBalloonWindow();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->property("balloonKind").toInt(), int(TBalloonPopup::Warning));
    EXPECT_EQ(balloon->pos(), QPoint(10, 10));
    balloon->grab().save(KVTest::outputFolder() + QStringLiteral("balloon_warning.png"));
    popup.Close();
    QTest::qWait(10);
    EXPECT_EQ(CurrentBalloonWindow(), nullptr);
    // The test holds a reference to a shared balloon object whose kind persists, so it is set back
    // to Hint for whoever uses it next.
    popup.kind = TBalloonPopup::Hint;
}

TEST(SplashStatus, ShownFromWorkerAndClosed)
{
    KVTest::runOnWorker(
        [] { ShowSplashStatus(QStringLiteral("正在进行数据备份操作，请稍候...")); });
    auto* status = qobject_cast<QLabel*>(CurrentSplashStatusWindow());
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("正在进行数据备份操作，请稍候..."));
    status->grab().save(KVTest::outputFolder() + QStringLiteral("splash_status.png"));
    // The window has to be gone as soon as this call returns; the balloon test, in contrast, lets
    // the event loop run after Close().
    CloseSplashStatus();
    EXPECT_EQ(CurrentSplashStatusWindow(), nullptr);
}
