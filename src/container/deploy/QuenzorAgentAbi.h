// The C interface of the desktop assistant's library (QuenzorAgent/QuenzorAgent.so), bound by
// name with dlsym. Texts are zero-terminated UTF-8; an in/out text travels as a KvOutsideText
// (the caller's buffer and its capacity), which the library may rewrite within the capacity.
#pragma once

#include "startup/KvOutsideAbi.h"

#include <cstdint>

extern "C" {

// Callbacks handed over by InitMonitor, each called with the object given beside it.
// The host window and its context parameters.
using QzContextCallback = void (*)(void* object, void** window, KvOutsideText* params);
// Kind 0: the extension-tool list (JSON) in text; kind 1: an item click.
using QzNotifyCallback = void (*)(void* object, int32_t kind, const char* text,
                                  KvOutsideText* params);
// The user runs a registered function (id).
using QzExecCallback = int32_t (*)(void* object, int32_t kind, const char* id,
                                   KvOutsideText* params);

struct QzCallbacks
{
    QzContextCallback context;
    void* contextObject;
    QzNotifyCallback notify;
    void* notifyObject;
    QzExecCallback exec;
    void* execObject;
};

using QzIntIntFn = void (*)(int32_t, int32_t);
using QzVoidFn = void (*)();
using QzIntFn = void (*)(int32_t);
using QzTextFn = void (*)(const char*);
using QzTextTextFn = void (*)(const char*, const char*);
using QzGetAppRegListInfoFn = void (*)(int32_t, KvOutsideText* list, KvOutsideText* params);
using QzExecAppRegFuncFn = int32_t (*)(int32_t, int32_t, const char* id, KvOutsideText* params);
using QzInOutFn = void (*)(KvOutsideText*);
using QzCheckFuncDisplayFn = uint8_t (*)(const char*, KvOutsideText*);
using QzExecFuncodeFn = void (*)(int32_t, const char*, KvOutsideText*);
using QzGetItemIDByCodeFn = void (*)(const char*, KvOutsideText*);
using QzInitMonitorFn = void (*)(void* window, const QzCallbacks* callbacks, KvOutsideText* params);
using QzSetApplicationHandleFn = int32_t (*)(int32_t, int32_t);
using QzShowDialogFn = void (*)(const char*, const char*, const char*);
using QzShowDialogExFn = void (*)(uint8_t flag, const char* text, const char* const* texts,
                                  int32_t highIndex);
using QzMoveFn = void (*)(int32_t, int32_t, uint8_t);
using QzSetCustomFn = void (*)(int32_t, const char*, const char*);
using QzSetApplicationHandleExFn = int32_t (*)(void* application, void* mainForm,
                                               KvOutsideText* params);
}
