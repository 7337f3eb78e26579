/*
 * Gives out the time through one replaceable slot: ChinaNow asks Clock() on each call, so a clock
 * put in by SetClock governs it too.
 */
#include "runtime/KVClock.h"

#include "platform/KVServiceSlot.h"

#include <QElapsedTimer>
#include <QTimeZone>

namespace KVRuntime {
namespace {

class SystemClock final : public IKVClock
{
public:
    // The count starts when the clock is built, so only differences between two monotonicMs
    // readings mean anything.
    SystemClock() { m_timer.start(); }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

KVServiceSlot<IKVClock>& clockSlot()
{
    // Declared before the slot that refers to it, so it is built first and destroyed last.
    static SystemClock system;
    static KVServiceSlot<IKVClock> slot(system);
    return slot;
}

} // namespace

QDateTime ChinaTime(const QDateTime& utc)
{
    // A fixed offset of 28800 seconds needs no time zone database and knows no daylight saving.
    return utc.toTimeZone(QTimeZone(8 * 3600));
}

QDateTime ChinaNow()
{
    return ChinaTime(Services::Clock().nowUtc());
}

namespace Services {

IKVClock& Clock()
{
    return clockSlot().get();
}

void SetClock(std::shared_ptr<IKVClock> service)
{
    clockSlot().set(std::move(service));
}

} // namespace Services
} // namespace KVRuntime
