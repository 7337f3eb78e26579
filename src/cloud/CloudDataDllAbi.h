// The functions a sub-application's data library offers the cloud backup, by the names its
// CloudConfig.xml gives. Texts are zero-terminated UTF-8.
#pragma once

#include <cstddef>

extern "C" {
// Writes the business months that hold data, separated by ",", into `buffer` (zero-terminated,
// at most `capacity` bytes with the terminator); true when it did.
typedef bool (*KVCloudGetMonthsFn)(const char* djxh, const char* nsrsbh, int monthAmount,
                                   char* buffer, size_t capacity);
// Prepares the data of the months from .. to before an export; true when done.
typedef bool (*KVCloudMakeDataFn)(const char* djxh, const char* nsrsbh, const char* fromMonth,
                                  const char* toMonth);
// Hands an event of the cloud backup to the sub-application.
typedef void (*KVCloudDealEventFn)(int eventCode, const char* const* items, size_t count,
                                   const char* text);
}
