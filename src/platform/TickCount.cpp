/*
 * Computes milliseconds in 64 bits; only the final cast wraps, about every 49.7 days.
 */
#include "platform/TickCount.h"

#include <ctime>

uint32_t GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
