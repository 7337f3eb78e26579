// The C interface of the account library, of the environment plug-in host and of the daemon
// beside the portals, all loaded with dlopen from the installation. Texts are zero-terminated
// UTF-8. An in/out text travels as a KvOutsideText: the caller's buffer and its capacity in bytes
// (terminating zero included). The library answers in place when its answer fits; otherwise it
// either fails with KvResultTooLarge (never writing past the capacity) or, where the entry allows
// it, points `data` at a block of its own with `capacity` set to that block's size, which the
// caller returns through the library's free function.
#pragma once

#include <cstdint>

extern "C" {

struct KvOutsideText
{
    char* data;
    uint32_t capacity;
};

// Results: 0 success, negative failures. -3 is the caller's own "no library or entry".
inline constexpr int32_t KvResultOk = 0;
inline constexpr int32_t KvResultFailed = -1;
inline constexpr int32_t KvResultNoLibrary = -3;
inline constexpr int32_t KvResultTooLarge = -4;

// ---- Account library ----
// Every entry takes the version-type code first. Parameter texts are answered in place only;
// list texts (JSON arrays) may come back in a block of the library, released with
// KvAccountFreeText.
using KvAccountFormA = int32_t (*)(const char* verType, KvOutsideText* params);
using KvAccountFormB = int32_t (*)(const char* verType, KvOutsideText* list, KvOutsideText* params);
using KvAccountFormC = int32_t (*)(const char* verType, const char* key, KvOutsideText* list,
                                   KvOutsideText* params);
// CheckUser: operator code and password digest.
using KvAccountFormU = int32_t (*)(const char* verType, const char* user, const char* password,
                                   KvOutsideText* params);
// InitDB: application folder and data folder.
using KvAccountFormD = int32_t (*)(const char* verType, const char* appPath, const char* dataPath,
                                   KvOutsideText* params);
using KvAccountFormN = void (*)();
using KvAccountFreeTextFn = void (*)(char* block);
inline constexpr char KvAccountFreeTextEntry[] = "KvAccountFreeText";

// ---- Environment plug-in host ----
// The reply is answered in place, or fails with KvResultTooLarge.
using KvEnvStartTaskFn = int32_t (*)(const char* pluginFile, const char* descriptionFile,
                                     const char* pluginId, KvOutsideText* reply);
using KvEnvPluginStopWorkFn = int32_t (*)(const char* pluginId, int32_t waitMs, uint8_t force,
                                          KvOutsideText* reply);

// ---- Plug-ins started by the host ----
using KvPluginStartWorkFn = int32_t (*)(const char* pluginId, const char* appPath);
using KvPluginStopWorkFn = int32_t (*)(const char* pluginId);

// ---- Daemon beside the portals ----
// Notices name their event: "CompanyChange" or "Shutdown". GotoPortal takes a frame code
// ("A01", "A02", "A03") and a parameter string naming what to open (may be empty).
using KvDaemonInitializeFn = int32_t (*)(const char* frameCode, int64_t processId);
using KvDaemonNotifyFn = int32_t (*)(const char* event, const char* frameCode, const char* text);
using KvDaemonGotoPortalFn = int32_t (*)(const char* frameCode, const char* params);
}
