// The calls of the cloud storage library (QuenzorCloud.so) as the portal binds them by name.
// Texts are zero-terminated UTF-8. A reply buffer is owned by the caller: the library writes at
// most `capacity` bytes including the terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using QzDoService = int32_t (*)(const char* callToken, const char* accountId,
                                const char* loginToken, const char* serviceName,
                                const char* reserved, const char* parameters, int32_t reservedInt,
                                char* reply, size_t capacity);
using QzDoUploadFile = int32_t (*)(const char* callToken, const char* accountId,
                                   const char* loginToken, const char* localFile,
                                   const char* fileName, const char* serverDir,
                                   const char* serverPath, const char* customFileId,
                                   const char* mode, const char* storageType,
                                   const char* protectedStorageKey, uint8_t flag,
                                   int32_t reservedInt, char* reply, size_t capacity);
using QzDoDownloadFile = int32_t (*)(const char* callToken, const char* accountId,
                                     const char* loginToken, const char* fileId,
                                     const char* serverPath, const char* localFile,
                                     const char* protectedStorageKey, uint8_t flag,
                                     int32_t reservedInt);
using QzTestConn = int32_t (*)();
using QzGetErrorMessage = int32_t (*)(int32_t code, char* buffer, size_t capacity);
using QzInitNetworkConfig = int32_t (*)(const char* configuration);
}

namespace Cloud {

constexpr size_t kQzReplyCapacity = 4 * 1024 * 1024 + 1;
constexpr size_t kQzMessageCapacity = 261;

// Result codes the portal reacts to.
namespace QzCode {
constexpr int Ok = 0;
constexpr int CallFailed = -99;
constexpr int LoginRaised = 902;
constexpr int EmptyListing = 88880004;
constexpr int AccountExists = 88880005;
constexpr int NoAccount = 88880006;
constexpr int LoginExpired = 88880011;
constexpr int NotFound = 88880019;
constexpr int LoginExpired2 = 88880035;
constexpr int LoginExpired3 = 88880037;
constexpr int WrongPassword = 88880041;
constexpr int WrongCode = 88880042;
constexpr int LockedByOther = 88000001;
constexpr int LockOfOther = 88000002;
constexpr int NoTaxpayerAccount = 88000006;
} // namespace QzCode

} // namespace Cloud
