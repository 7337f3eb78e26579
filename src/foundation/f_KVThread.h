// Base of the suite's worker threads: a trace line at creation and at destruction shows
// thread leaks in the debug output.
#pragma once

#include <QString>
#include <QThread>

#include <utility>

class TKVThread : public QThread
{
    Q_OBJECT
public:
    explicit TKVThread(QObject* parent = nullptr);
    // Asks the thread to stop and waits for it, then writes the destruction trace.
    ~TKVThread() override;

    // Writes the creation trace and starts the thread unless it is to stay suspended. Called
    // once the object is complete (NewKVThread does it), so the trace names the real class.
    void AfterConstruction(bool suspended);
    void Resume() { start(); }
    void Terminate() { requestInterruption(); }
    bool Terminated() const { return isInterruptionRequested(); }

    // Number of this thread object in the process, used in its trace lines.
    quint64 TraceId() const { return m_traceId; }

private:
    QString m_className;
    quint64 m_traceId;
};

// Creates a thread of class T and writes its creation trace; started unless suspended.
template <class T, class... Args> T* NewKVThread(bool suspended, Args&&... args)
{
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction(suspended);
    return thread;
}
