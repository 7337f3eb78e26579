// Portal functions run by code: handlers registered under a function code and called with a
// parameter string in a caller's buffer.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <cstddef>
#include <functional>

namespace KVRuntime {

// Reads the request from params and writes the reply back into it.
using FuncHandler = std::function<bool(void* control, QString& params)>;

KVRT_API void RegisterFunc(const QString& funcCode, FuncHandler handler);
KVRT_API void UnregisterFunc(const QString& funcCode);

// Runs the function with the request in *buffer (capacity bytes, UTF-8) and writes the reply
// back. An unknown code, or a reply that does not fit, fails with "ExecuteMsg" in the reply.
KVRT_API bool ExecuteFunc(void* control, const QString& funcCode, char** buffer, size_t capacity);
// The same, answering 0 when the function ran and succeeded, -1 otherwise.
KVRT_API int ExecuteFuncEx(const QString& appCode, const QString& funcCode, char** buffer,
                           size_t capacity);

} // namespace KVRuntime

// Runs a portal function through a 102,400-byte call buffer; params carries the request in and
// the reply out, also when the function fails. A request that does not fit the buffer runs
// nothing: the call fails and params holds only "ExecuteMsg" with the reason.
KVRT_API bool ExecuteFuncWithBuffer(void* control, const QString& funcCode, QString& params);
KVRT_API int ExecuteFuncExWithBuffer(const QString& appCode, const QString& funcCode,
                                     QString& params);
