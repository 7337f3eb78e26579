// Runs a piece of work on a worker thread while the calling thread keeps processing its
// events, so a window of the calling thread stays responsive.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace DataMgr {

// `work` runs on its own thread; it must not touch windows. The caller polls every
// `pollMs` milliseconds and processes its events meanwhile; returns once the work ended.
template <typename Work> void RunOnWorkerKeepingEventsFlowing(Work&& work, int pollMs)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, pollMs);
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    worker.join();
}

} // namespace DataMgr
