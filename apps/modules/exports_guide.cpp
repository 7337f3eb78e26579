// Exports of the new-company guide. Parameter texts are zero-terminated UTF-8 in the caller's
// buffer of the given capacity; the updated text is written back only when it fits.
#include "ExportGuard.h"
#include "company/f_NewCompanyGuide.h"
#include "platform/KVExport.h"

#include <cstddef>
#include <cstdint>

// The guide for the parameter string (first registration, a new company, the tax person, the
// user's login information); adds "newqyid".
KV_EXPORT_C bool RunNewCompanyGuide(intptr_t /*appHandle*/, char* params, size_t capacity)
{
    return ModuleExports::guardedWindow("[RunNewCompanyGuide]", false,
                                        [&] { return RunNewCompanyGuide(params, capacity); });
}

// The current user's login information; always 0, the buffer says whether it was changed.
KV_EXPORT_C int EditUserInfoEx(intptr_t /*appHandle*/, intptr_t /*parent*/, char* params,
                               size_t capacity)
{
    return ModuleExports::guardedWindow("[EditUserInfoEx]", 0,
                                        [&] { return EditUserInfoEx(params, capacity); });
}
