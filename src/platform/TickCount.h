// Milliseconds of the monotonic clock as an unsigned 32-bit count, wrapping like a tick count.
#pragma once

#include "platform/KVExport.h"

#include <cstdint>

KVRT_API uint32_t GetTickCount();
