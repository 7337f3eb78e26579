// The exports a sub-application's module library offers to the portal, under the names its
// view entity gives (the init export defaults to "InitSubApp"), and the external sign-on export
// of the modules library. Plain C types only: the libraries link nothing of the suite. Every
// text buffer is zero-terminated UTF-8 of the stated capacity, owned by the portal; a library
// writes its answer into it within that capacity.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Init, free and free-company exports: message receives a failure text.
using TSubAppViewExport = bool (*)(char* message, size_t capacity);
// Show export of a form view: places the view's form into hostForm (a QWidget*); params holds
// the parameter string in and may be rewritten.
using TSubAppShowFormExport = bool (*)(const char* appCode, void* hostForm, char* params,
                                       size_t capacity, const char* childViewId);
// Show export of a web view: writes the page address and the plug-in function list.
using TSubAppBrowseWebExport = bool (*)(const char* appCode, char* url, size_t urlCapacity,
                                        char* plugIns, size_t plugInsCapacity, char* params,
                                        size_t capacity, const char* childViewId);
// Init-company export: the company parameter string in, possibly rewritten.
using TSubAppInitCompanyExport = bool (*)(char* params, size_t capacity);
// The external sign-on of the modules library: application handle, parent control and the
// address of the portal's 5,120-byte buffer (request in, answer out).
using TLogin3rdPartSysExExport = bool (*)(std::uintptr_t appHandle, void* parent, char** buffer);
}

// Capacity of the message and address buffers handed to the view exports.
inline constexpr size_t SubAppTextCapacity = 4096;
// Capacity of the parameter buffer handed to the show and init-company exports.
inline constexpr size_t SubAppParamsCapacity = 524288;
