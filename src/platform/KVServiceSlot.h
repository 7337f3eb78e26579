// One replaceable service of the locator: the object set by the programs or a test, else the
// default the slot was made with.
#pragma once

#include <QMutex>

#include <memory>

namespace KVRuntime {

template <typename Service> class KVServiceSlot
{
public:
    explicit KVServiceSlot(Service& fallback) : m_fallback(fallback) {}

    Service& get()
    {
        QMutexLocker lock(&m_mutex);
        return m_service ? *m_service : m_fallback;
    }
    // nullptr restores the default.
    void set(std::shared_ptr<Service> service)
    {
        QMutexLocker lock(&m_mutex);
        m_service = std::move(service);
    }

private:
    QMutex m_mutex;
    Service& m_fallback;
    std::shared_ptr<Service> m_service;
};

} // namespace KVRuntime
