// The runtime's one clock, for countdowns, rate limits, date rules and server-time checks: the
// system's, or one a test puts in its place.
#pragma once

#include "platform/KVExport.h"

#include <QDateTime>
#include <memory>

namespace KVRuntime {

class IKVClock
{
public:
    virtual ~IKVClock() = default;
    virtual QDateTime nowUtc() const = 0;
    // Milliseconds of a clock that never goes back.
    virtual qint64 monotonicMs() const = 0;
};

// Wall time in China Standard Time (UTC+8), whatever the machine's time zone.
KVRT_API QDateTime ChinaTime(const QDateTime& utc);
KVRT_API QDateTime ChinaNow();

namespace Services {

// Never null: the system's clock unless one was set.
KVRT_API IKVClock& Clock();
// Replaces the clock; nullptr restores the system's. The caller keeps the object alive until
// it is replaced again.
KVRT_API void SetClock(std::shared_ptr<IKVClock> service);

} // namespace Services
} // namespace KVRuntime
