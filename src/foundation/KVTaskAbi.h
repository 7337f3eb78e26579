// The entries of the task library (KVtask.so) that carries business exchanges with the tax
// bureau. Texts are zero-terminated: file and task names and the parameter string in UTF-8,
// task packages as GBK XML. Every buffer comes with its capacity (terminating zero included);
// the library writes its answer parameters into `params` and its answer package into `data`,
// cut to fit. Result 0 is success.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace KVTaskAbi {

using DataCall = int32_t (*)(HWND appHandle, const char* cfgFile, const char* taskName,
                             const char* identity, const char* packageXml, char* data,
                             size_t dataCapacity, char* params, size_t paramsCapacity);
using DataCallEx = int32_t (*)(HWND appHandle, const char* cfgFile, const char* taskName,
                               const char* identity, const char* packageXml, int32_t n1, int32_t n2,
                               char* data, size_t dataCapacity, char* params,
                               size_t paramsCapacity);
using IsConnectedCall = bool (*)(HWND appHandle, const char* cfgFile, const char* taskName,
                                 char* params, size_t paramsCapacity);

inline constexpr size_t ParamsCapacity = 204800;
inline constexpr size_t DataCapacity = 20480000;
inline constexpr size_t ConnectedParamsCapacity = 20480;

} // namespace KVTaskAbi
