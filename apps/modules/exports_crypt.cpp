// Exports of the cipher family: encrypted configuration files and file transforms. Texts,
// names and keys are zero-terminated UTF-8.
#include "foundation/DesUtil.h"
#include "platform/KVExport.h"

#include <QString>

namespace {

QString utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// ---- Encrypted configuration files ----

KV_EXPORT_C int GetEncryptCfg(const char* sourceFile, const char* targetFile, const char* key)
{
    return DesUtil::GetEncryptCfg(utf8(sourceFile), utf8(targetFile), utf8(key));
}

KV_EXPORT_C int GetDecryptCfg(const char* sourceFile, const char* targetFile, const char* key)
{
    return DesUtil::GetDecryptCfg(utf8(sourceFile), utf8(targetFile), utf8(key));
}

KV_EXPORT_C bool CommonEncryptFile(const char* sourceFile, const char* targetFile, const char* key,
                                   bool deleteSource)
{
    return DesUtil::CommonEncryptFile(utf8(sourceFile), utf8(targetFile), utf8(key), deleteSource);
}

KV_EXPORT_C bool CommonDecryptFile(const char* sourceFile, const char* targetFile, const char* key,
                                   bool deleteSource)
{
    return DesUtil::CommonDecryptFile(utf8(sourceFile), utf8(targetFile), utf8(key), deleteSource);
}
