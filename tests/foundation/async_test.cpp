/*
 * Exercises the pool-call helper and the traced thread class under timing that the tests control.
 * Semaphores hold calls open on the pool while the main thread waits for or cancels them, and
 * atomics captured by reference show which calls ran. One test has a child process end with a call
 * still running; the last captures log output to compare the traces of two thread objects.
 */
#include "KVTestSupport.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "foundation/f_KVThread.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

TEST(AsyncCallsHelper, WaitAllWithoutCallsReturnsAtOnce)
{
    TAsyncCallsHelper helper;
    helper.WaitAll();
    EXPECT_EQ(helper.Count(), 0);
}

TEST(AsyncCallsHelper, WaitAllWaitsForItsOwnCallsOnly)
{
    QSemaphore release;
    std::atomic<bool> outsiderDone{false};
    // Started on the pool without the helper: WaitAll must not wait for it.
    IAsyncCall outsider = AsyncCall([&] {
        // The ten-second limit turns a WaitAll that wrongly waits for this call into a failed
        // check below instead of a hang.
        release.tryAcquire(1, 10000);
        outsiderDone = true;
    });

    TAsyncCallsHelper helper;
    std::atomic<int> done{0};
    for (int i = 0; i < 65; ++i)
        helper.AddAsyncCall(AsyncCall([&] { ++done; }));
    EXPECT_EQ(helper.Count(), 65);
    helper.WaitAll();
    EXPECT_EQ(done, 65);
    EXPECT_EQ(helper.Count(), 0);
    EXPECT_FALSE(outsiderDone);

    // The call uses semaphore and flag by reference, so it has to finish before they leave scope.
    release.release();
    outsider->Wait();
    EXPECT_TRUE(outsiderDone);
}

TEST(AsyncCallsHelper, CallThatWaitsForTheMainThreadFinishesDuringWaitAll)
{
    TAsyncCallsHelper helper;
    std::atomic<bool> ranOnMain{false};
    // The pool thread blocks until the main thread has run the inner lambda. WaitAll occupies the
    // main thread, so it has to process queued events while it waits, or both sides would block
    // for good.
    helper.AddAsyncCall(AsyncCall([&] {
        QMetaObject::invokeMethod(
            qApp, [&] { ranOnMain = QThread::currentThread() == qApp->thread(); },
            Qt::BlockingQueuedConnection);
    }));
    helper.WaitAll();
    EXPECT_TRUE(ranOnMain);
}

TEST(AsyncCallsHelper, CancelAllDropsCallsNotStartedAndWaitsForRunningOnes)
{
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> finished{0};
    std::atomic<bool> queuedRan{false};
    TAsyncCallsHelper helper;
    for (int i = 0; i < 2; ++i) // occupy both pool threads
        helper.AddAsyncCall(AsyncCall([&] {
            started.release();
            release.tryAcquire(1, 10000);
            ++finished;
        }));
    // Both tokens arrive once both calls are running, so the next call finds no free thread and
    // stays queued.
    ASSERT_TRUE(started.tryAcquire(2, 10000));
    IAsyncCall queued = AsyncCall([&] { queuedRan = true; });
    helper.AddAsyncCall(queued);

    // CancelAll blocks this thread, so another one must free the running calls. The 50 ms delay
    // lets CancelAll begin first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.release(2);
    });
    helper.CancelAll();
    releaser.join();
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(queued->Finished());
    // Draining the pool gives a call that was wrongly left in the queue its chance to run before
    // the flag is read.
    AsyncCallsPool()->waitForDone(10000);
    EXPECT_FALSE(queuedRan);
}

namespace {

class TTraceProbeThread : public TKVThread
{
    Q_OBJECT
protected:
    void run() override {}
};

QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

} // namespace

namespace {

// State that a call brings into being itself, as the caches and logs it uses do: it is
// destroyed before everything that existed when the call started.
struct AsyncTestLateState
{
    bool alive = true;
    ~AsyncTestLateState() { alive = false; }
};

AsyncTestLateState& asyncTestLateState()
{
    // Built on first use, hence inside the running call.
    static AsyncTestLateState state;
    return state;
}

} // namespace

// Started by the next test in a child process: a call nobody waits for is still running when
// the test program ends.
TEST(AsyncCallsChild, DISABLED_LeavesACallRunning)
{
    (void)AsyncCall([] {
        asyncTestLateState();
        QThread::msleep(300);
        // Ends the child with status 3 at once if static destruction overtook the call.
        if (!asyncTestLateState().alive)
            std::_Exit(3);
    });
}

TEST(AsyncCallsHelper, CallsStillRunningFinishBeforeTheProcessTearsDown)
{
    EXPECT_EQ(KVTest::runTestInChild("AsyncCallsChild.DISABLED_LeavesACallRunning", {}), 0);
}

TEST(KVThread, WritesOneCreationAndOneDestructionTracePerObject)
{
    g_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    TTraceProbeThread* running = NewKVThread<TTraceProbeThread>(false);
    TTraceProbeThread* suspended = NewKVThread<TTraceProbeThread>(true);
    const quint64 runningId = running->TraceId();
    const quint64 suspendedId = suspended->TraceId();
    running->wait();
    delete running;
    delete suspended;
    // Restored before the comparison, so that later messages do not reach the list.
    qInstallMessageHandler(previous);

    const QString created = QStringLiteral("+ [TTraceProbeThread:%1]线程[Suspended:%2]被 创建");
    const QString destroyed = QStringLiteral("- [TTraceProbeThread:%1]线程被 销毁");
    EXPECT_EQ(g_messages, (QStringList{created.arg(runningId).arg(QStringLiteral("False")),
                                       created.arg(suspendedId).arg(QStringLiteral("True")),
                                       destroyed.arg(runningId), destroyed.arg(suspendedId)}));
}

#include "async_test.moc"
