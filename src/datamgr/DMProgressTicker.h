// Keeps the progress moving while a long step gives no progress of its own (the unpacking of a
// device pack): the position rises by 5 each interval up to an end, and the hint shows one to
// six dots in turn.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace DataMgr {

// The passes of the ticker, apart from any thread.
class TTickerSteps
{
public:
    TTickerSteps(QString baseHint, int start, int end);
    // One pass: the position rises by 5 while below the end; the hint gets the next number of
    // dots, except in the pass after six dots, which keeps the hint and starts the dots over.
    void Next();
    const QString& Hint() const { return m_hint; }
    int Position() const { return m_position; }
    int End() const { return m_end; }

private:
    int m_dots = 1;
    QString m_baseHint;
    QString m_hint;
    int m_end;
    int m_position;
};

class TAutoIncPosThread
{
public:
    using Report = std::function<void(const QString& hint, int position, int end)>;

    // Starts at once. `report` runs on the thread that makes the ticker, from its event loop,
    // never on the ticker's own thread.
    TAutoIncPosThread(const QString& baseHint, Report report, int intervalMs, int start, int end);
    ~TAutoIncPosThread();
    TAutoIncPosThread(const TAutoIncPosThread&) = delete;
    TAutoIncPosThread& operator=(const TAutoIncPosThread&) = delete;

    // Stops the ticker and waits for its thread; once it returns, no report of the ticker runs
    // any more, also none that was already on its way. Called on the thread that made it.
    void Terminate();

private:
    void run(TTickerSteps steps, int intervalMs);

    Report m_report;
    std::unique_ptr<QObject> m_receiver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace DataMgr
