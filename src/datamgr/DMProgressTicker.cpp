/*
 * Posts a moving position and hint at a fixed interval from a worker thread to the thread that
 * made the ticker. The worker owns the TTickerSteps and queues copies of each pass's values to
 * m_receiver. Terminate stops and joins the worker before it drops the receiver.
 */
#include "datamgr/DMProgressTicker.h"

#include <QMetaObject>

#include <chrono>

namespace DataMgr {

TTickerSteps::TTickerSteps(QString baseHint, int start, int end)
    : m_baseHint(std::move(baseHint)), m_end(end), m_position(start)
{
}

// From 60 to 80 the position goes 65, 70, 75, 80 and then stays. Seven passes make one round of
// dots, the seventh repeating the six.
void TTickerSteps::Next()
{
    if (m_position < m_end)
        m_position += 5;
    if (m_dots > 6) {
        m_dots = 1;
        return;
    }
    m_hint = m_baseHint + QString(m_dots, QChar(0xFF0E)); // full-width full stop
    ++m_dots;
}

TAutoIncPosThread::TAutoIncPosThread(const QString& baseHint, Report report, int intervalMs,
                                     int start, int end)
    : m_report(std::move(report)), m_receiver(std::make_unique<QObject>())
{
    m_thread =
        std::thread(&TAutoIncPosThread::run, this, TTickerSteps(baseHint, start, end), intervalMs);
}

TAutoIncPosThread::~TAutoIncPosThread()
{
    Terminate();
}

void TAutoIncPosThread::Terminate()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // The lock is released by now: the worker needs it to return from its wait, so joining under
    // it would never end.
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Reports posted but not yet delivered go with their receiver.
    m_receiver.reset();
}

void TAutoIncPosThread::run(TTickerSteps steps, int intervalMs)
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        steps.Next();
        // The receiver lives until the thread has been joined, so posting to it is safe here.
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [report = m_report, hint = steps.Hint(), position = steps.Position(),
             end = steps.End()] { report(hint, position, end); },
            Qt::QueuedConnection);
        m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; });
    }
}

} // namespace DataMgr
