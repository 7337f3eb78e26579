// Runs a piece of work on a worker thread while the calling thread keeps processing its
// events, so a window of the calling thread stays responsive.
#pragma once

#include <QEventLoop>

#include <thread>

namespace DataMgr {

// `work` runs on its own thread; it must not touch windows. The caller serves its events
// meanwhile and returns as soon as the work ended.
template <typename Work> void RunOnWorkerKeepingEventsFlowing(Work&& work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so a work that ends before the loop runs still ends it once it does.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

} // namespace DataMgr
