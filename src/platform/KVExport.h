// Marks the API of the runtime shared library (platform stand-ins and process-wide services).
#pragma once

#define KVRT_API __attribute__((visibility("default")))
#define KV_EXPORT_C extern "C" __attribute__((visibility("default")))
