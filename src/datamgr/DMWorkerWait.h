// Runs a piece of work on a worker thread while the calling thread keeps processing its
// events, so a window of the calling thread stays responsive.
#pragma once

#include <QEventLoop>

#include <atomic>
#include <thread>

namespace DataMgr {

// `work` runs on its own thread; it must not touch windows. The caller serves its events
// meanwhile, sleeping between them, and returns as soon as the work ended. No event loop is
// run, because an application that quits ends running loops early, and the work may still
// wait for a call to the caller's thread.
template <typename Work> void RunOnWorkerKeepingEventsFlowing(Work&& work)
{
    QEventLoop events; // lives in the calling thread, which it gives an event dispatcher
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        // Wakes the caller, wherever it waits for its next event.
        QMetaObject::invokeMethod(
            &events, [] {}, Qt::QueuedConnection);
    });
    while (!done)
        events.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
}

} // namespace DataMgr
