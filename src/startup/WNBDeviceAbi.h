// The C interface of the portable tax device's API library, loaded with dlopen from the
// installation. Every entry answers a 32-bit result, 0 meaning success. Texts are
// zero-terminated UTF-8; an in/out text travels as a KvOutsideText (the caller's buffer and its
// capacity), answered in place within the capacity. Parameter texts use the ";"-separated
// name=value form.
#pragma once

#include "KvOutsideAbi.h"

#include <cstdint>

extern "C" {

// A procedure the device calls back with one text.
using WNBCallback = void (*)(const char* text);

using WNBTextFn = int32_t (*)(KvOutsideText* text);
using WNBWindowTextFn = int32_t (*)(void* window, KvOutsideText* text);
using WNBWindowCallbackTextFn = int32_t (*)(void* window, WNBCallback callback,
                                            KvOutsideText* text);
using WNBControlShowFn = int32_t (*)(void* window, void* parent, KvOutsideText* text);
using WNBNoArgFn = int32_t (*)();
using WNBCodeTextFn = int32_t (*)(const char* code, KvOutsideText* text);
using WNBExistAppFn = int32_t (*)(const char* appId, const char* reserved, KvOutsideText* answer);
using WNBAddAppFn = int32_t (*)(void* window, uint8_t flag, WNBCallback callback,
                                KvOutsideText* text);

// The device's private-area library. Every call works on a context of VundContextSize
// zero-filled bytes that Vund_Init prepares and Vund_Free releases; files in the area are named
// by plain names.
inline constexpr uint32_t VundContextSize = 1024;
using VundInitFn = int32_t (*)(const char* options, void* context);
using VundSelectDeviceFn = int32_t (*)(int32_t index, void* context);
using VundFileIsExistFn = int32_t (*)(const char* name, uint8_t* exists, void* context);
// Copies the area's file to a file of the computer.
using VundReadFileFn = int32_t (*)(const char* name, const char* localFile, void* context);
using VundFreeFn = void (*)(void* context);
}
