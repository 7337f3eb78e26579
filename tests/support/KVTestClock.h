// A clock for the runtime's service locator that stands where a test puts it.
#pragma once

#include "runtime/KVServices.h"

namespace KVTest {

class SettableClock final : public KVRuntime::IKVClock
{
public:
    QDateTime nowUtc() const override { return utc; }
    qint64 monotonicMs() const override { return 0; }
    // 17:30 UTC: already the next day in China.
    QDateTime utc = QDateTime(QDate(2026, 6, 1), QTime(17, 30), Qt::UTC);
};

} // namespace KVTest
