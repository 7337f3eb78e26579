// The entries of the crypt-manage library (KVCryptManage.so, else the task library), which keeps
// every company's certificates, private keys and encryption passwords. Texts are zero-terminated
// UTF-8. `params` holds the caller's parameter string on entry and receives the answer (a
// parameter string, the reason of a failure under "ResultMsgStr"), written within `capacity`
// bytes, terminating zero included. True is success.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>

namespace KVCryptManageAbi {

// `list` receives one line per crypt type: its name, optionally "=" and its description.
using CryptListCall = bool (*)(HWND appHandle, const char* cryptCfgFile, char* list,
                               size_t listCapacity, char* params, size_t capacity);
// The entries that work for one company: GetCryptInfo, SetCaFile, SetCryptParams, CreateCAFile,
// GetCertFile, ChangeCAPassword, ValidateCert.
using CompanyCall = bool (*)(HWND appHandle, const char* cryptCfgFile, const char* cryptType,
                             const char* taxNo, char* params, size_t capacity);
// SetRevenueCAFile: the tax bureau's certificates of a crypt type.
using CryptTypeCall = bool (*)(HWND appHandle, const char* cryptCfgFile, const char* cryptType,
                               char* params, size_t capacity);

inline constexpr size_t ListCapacity = 20480;
inline constexpr size_t ParamsCapacity = 20480;
inline constexpr size_t CaFileParamsCapacity = 40960;

} // namespace KVCryptManageAbi
