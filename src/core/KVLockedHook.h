// A process-wide hook (a function, factory, provider or helper) that the program sets once it is
// composed and any thread may read: set and taken under one lock, and handed out as a copy, so a
// caller runs it without the lock while another thread replaces it.
#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <utility>

template <class Hook> class KVLockedHook
{
public:
    void Set(Hook hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }
    Hook Get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_hook;
    }

private:
    mutable QMutex m_mutex;
    Hook m_hook{};
};
