/*
 * Runs queued work on a small thread pool and tracks each call through a state guarded by that
 * call's own mutex. A pool thread takes a call from Queued to Running to Done; a cancel takes it
 * from Queued straight to Done, so begin() later refuses it. The helper holds shared handles and
 * works through them newest first.
 */
#include "foundation/f_AsyncCallsHelper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>

bool TAsyncCall::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Done;
}

void TAsyncCall::Cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Queued) {
        m_state = State::Done;
        m_changed.notify_all();
    }
}

bool TAsyncCall::begin()
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Queued)
        return false;
    m_state = State::Running;
    return true;
}

void TAsyncCall::end()
{
    std::lock_guard lock(m_mutex);
    m_state = State::Done;
    m_changed.notify_all();
}

void TAsyncCall::Wait()
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool onMainThread = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(m_mutex);
    while (m_state != State::Done) {
        if (!onMainThread) {
            m_changed.wait(lock);
            continue;
        }
        // The lock is released because a delivered invocation may query or cancel this same call,
        // and the mutex is not recursive.
        lock.unlock();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        lock.lock();
        // A posted invocation does not signal m_changed, so the short limit brings the loop back
        // to deliver it.
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
}

QThreadPool* AsyncCallsPool()
{
    static QThreadPool pool;
    static const bool prepared = [] {
        pool.setMaxThreadCount(2);
        // Calls nobody waits for finish while the application object goes, when everything
        // they use still exists: at static destruction they could meet objects already gone.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(prepared);
    return &pool;
}

IAsyncCall AsyncCall(std::function<void()> work)
{
    auto call = std::make_shared<TAsyncCall>();
    // The captured handle keeps the call alive when the caller drops its own.
    AsyncCallsPool()->start([call, work = std::move(work)] {
        if (!call->begin())
            return;
        try {
            work();
        } catch (...) {
        }
        call->end();
    });
    return call;
}

TAsyncCallsHelper::TAsyncCallsHelper()
{
    AsyncCallsPool(); // created first, so it outlives the process-wide helper
}

TAsyncCallsHelper::~TAsyncCallsHelper()
{
    CancelAll();
}

void TAsyncCallsHelper::AddAsyncCall(IAsyncCall call)
{
    if (call)
        m_calls.push_back(std::move(call));
}

void TAsyncCallsHelper::WaitAll()
{
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        (*it)->Wait();
    m_calls.clear();
}

void TAsyncCallsHelper::CancelAll()
{
    // Every call is cancelled before the first wait, so none still queued can start during it.
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        (*it)->Cancel();
    WaitAll();
}

TAsyncCallsHelper* GetAsyncCallsHelper()
{
    static TAsyncCallsHelper helper;
    return &helper;
}
