/*
 * Exercises message delivery inside one process: windows are lambdas tied to a QObject, a send
 * waits for the handler's result, a post waits for the event loop, and a handle dies with its
 * owner. The message box is tested through a replaceable answerer, called from the main thread and
 * from a worker, and the tick counter by a short sleep. Tests that post or send across threads
 * must pump events themselves, since no event loop runs here.
 */
#include "platform/KVMessageBox.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/TickCount.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

TEST(Router, SendRunsOnTheOwnersThreadAndReturnsItsResult)
{
    QObject owner;
    Qt::HANDLE handlerThread = nullptr;
    const HWND window =
        KVWin::registerWindow(&owner, "TTestWindow", "test", [&](UINT msg, WPARAM w, LPARAM) {
            handlerThread = QThread::currentThreadId();
            return static_cast<LRESULT>(msg + w);
        });
    ASSERT_NE(window, 0u);
    // An empty class or title matches anything; when both are given, both must fit.
    EXPECT_EQ(KVWin::findWindow("TTestWindow", ""), window);
    EXPECT_EQ(KVWin::findWindow("", "test"), window);
    EXPECT_EQ(KVWin::findWindow("TTestWindow", "other"), 0u);

    // From a worker: the call blocks until the main thread has run the handler.
    auto result =
        std::async(std::launch::async, [&] { return KVWin::sendMessage(window, 1000, 5, 0); });
    // Waiting on the future without processing events would deadlock: the worker waits for a
    // handler that only this thread can run.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(result.get(), 1005);
    EXPECT_EQ(handlerThread, QThread::currentThreadId());
}

TEST(Router, PostIsQueuedAndCopyDataCarriesItsPayload)
{
    QObject owner;
    QByteArray received;
    quintptr command = 0;
    int posts = 0;
    const HWND window =
        KVWin::registerWindow(&owner, "TCopy", "", [&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
            if (msg == KVMsg::WM_COPYDATA) {
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
                command = data->dwData;
                received = QByteArray(static_cast<const char*>(data->lpData), data->cbData);
                return 1;
            }
            ++posts;
            return 0;
        });
    EXPECT_EQ(KVWin::sendCopyData(window, KVMsg::SplashShowText, "正在启动"), 1);
    EXPECT_EQ(command, KVMsg::SplashShowText);
    EXPECT_EQ(QString::fromUtf8(received), QStringLiteral("正在启动"));

    EXPECT_TRUE(KVWin::postMessage(window, 2000, 0, 0));
    // Even on the owner's own thread a post does not call the handler directly.
    EXPECT_EQ(posts, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
}

TEST(Router, DestroyedOwnerReleasesItsHandle)
{
    // Declared outside the block so that the handle outlives its owner.
    HWND window;
    {
        QObject owner;
        window = KVWin::registerWindow(&owner, "TGone", "",
                                       [](UINT, WPARAM, LPARAM) { return LRESULT(7); });
        EXPECT_TRUE(KVWin::isWindow(window));
    }
    EXPECT_FALSE(KVWin::isWindow(window));
    // 0 rather than the handler's 7 shows that the handler no longer runs.
    EXPECT_EQ(KVWin::sendMessage(window, 1, 0, 0), 0);
    EXPECT_FALSE(KVWin::postMessage(window, 1, 0, 0));
}

TEST(MessageBox, AnswererReplacesTheBoxOnAnyThread)
{
    // Atomic because the answerer also runs for the worker's box.
    std::atomic<int> asked{0};
    KVMessageBox::setAnswerer([&](const KVMessageBox::Request& r) {
        ++asked;
        return r.buttons == KVMessageBox::Buttons::YesNo ? KVMessageBox::Yes : KVMessageBox::Ok;
    });
    EXPECT_TRUE(KVMessageBox::confirm("继续？"));
    auto fromWorker =
        std::async(std::launch::async, [] { return KVMessageBox::information("完成"); });
    EXPECT_EQ(fromWorker.get(), KVMessageBox::Ok);
    EXPECT_EQ(asked, 2);
    // The answerer refers to the local counter, so it must be removed before the test returns.
    KVMessageBox::setAnswerer({});
}

TEST(TickCount, IsMonotonic)
{
    const uint32_t a = GetTickCount();
    QThread::msleep(20);
    // For example, 0x0000000E - 0xFFFFFFFA gives 20.
    const uint32_t elapsed = GetTickCount() - a; // unsigned difference survives a wrap
    // The margin below 20 ms allows for a coarse tick.
    EXPECT_GE(elapsed, 15u);
}
