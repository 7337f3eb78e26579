// Calls run on the suite's small async pool (at most 2 threads), and a helper that collects
// their handles so that a caller can wait for all of them or cancel them together.
#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TAsyncCall
{
public:
    bool Finished() const;
    // A call that has not started yet never runs; a running call runs to its end.
    void Cancel();
    // Waits until the call finished or was cancelled before it started. On the main thread,
    // queued invocations sent to it keep being delivered, so a call that waits for the main
    // thread can finish.
    void Wait();

private:
    friend std::shared_ptr<TAsyncCall> AsyncCall(std::function<void()> work);
    enum class State { Queued, Running, Done };
    bool begin();
    void end();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Queued;
};

using IAsyncCall = std::shared_ptr<TAsyncCall>;

// Queues work on the async pool; exceptions it raises end the call quietly.
IAsyncCall AsyncCall(std::function<void()> work);
// The async pool: at most 2 threads.
QThreadPool* AsyncCallsPool();

class TAsyncCallsHelper
{
public:
    TAsyncCallsHelper();
    // Cancels what has not started and waits for the rest.
    ~TAsyncCallsHelper();
    TAsyncCallsHelper(const TAsyncCallsHelper&) = delete;
    TAsyncCallsHelper& operator=(const TAsyncCallsHelper&) = delete;

    void AddAsyncCall(IAsyncCall call);
    // Waits for every call added since the last wait, newest first; calls started on the pool
    // without the helper are not waited for.
    void WaitAll();
    void CancelAll();
    // Calls added since the last WaitAll or CancelAll.
    int Count() const { return static_cast<int>(m_calls.size()); }

private:
    std::vector<IAsyncCall> m_calls;
};

// The process-wide helper, created on first use.
TAsyncCallsHelper* GetAsyncCallsHelper();
