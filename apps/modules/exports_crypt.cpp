// Exports of the cipher family: encrypted configuration files and file transforms, encrypted
// registry values, the printable string cipher. Texts, names and keys are zero-terminated
// UTF-8; every buffer is written within the capacity the caller gives.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "foundation/DesUtil.h"
#include "foundation/TCrypt.h"
#include "foundation/f_RegCrypt.h"
#include "platform/KVExport.h"

#include <QString>

#include <cstring>

namespace {

// Writes bytes and a terminator into a buffer of `capacity` bytes, only when they fit.
bool writeIfFits(char* buffer, int capacity, const QByteArray& bytes)
{
    if (!buffer || capacity <= 0 || bytes.size() >= capacity)
        return false;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

} // namespace

// ---- Encrypted configuration files ----

KV_EXPORT_C int GetEncryptCfg(const char* sourceFile, const char* targetFile, const char* key)
{
    return ModuleExports::guarded("[GetEncryptCfg]", -11, [&] {
        return DesUtil::GetEncryptCfg(QString::fromUtf8(sourceFile), QString::fromUtf8(targetFile),
                                      QString::fromUtf8(key));
    });
}

KV_EXPORT_C int GetDecryptCfg(const char* sourceFile, const char* targetFile, const char* key)
{
    return ModuleExports::guarded("[GetDecryptCfg]", -1, [&] {
        return DesUtil::GetDecryptCfg(QString::fromUtf8(sourceFile), QString::fromUtf8(targetFile),
                                      QString::fromUtf8(key));
    });
}

KV_EXPORT_C bool CommonEncryptFile(const char* sourceFile, const char* targetFile, const char* key,
                                   bool deleteSource)
{
    return ModuleExports::guarded("[CommonEncryptFile]", [&] {
        return DesUtil::CommonEncryptFile(QString::fromUtf8(sourceFile),
                                          QString::fromUtf8(targetFile), QString::fromUtf8(key),
                                          deleteSource);
    });
}

KV_EXPORT_C bool CommonDecryptFile(const char* sourceFile, const char* targetFile, const char* key,
                                   bool deleteSource)
{
    return ModuleExports::guarded("[CommonDecryptFile]", [&] {
        return DesUtil::CommonDecryptFile(QString::fromUtf8(sourceFile),
                                          QString::fromUtf8(targetFile), QString::fromUtf8(key),
                                          deleteSource);
    });
}

// ---- Encrypted registry values (current user, "Software\doravivi\" + sub-key) ----

KV_EXPORT_C int RegSetStr(const char* subKey, const char* valueName, const char* text)
{
    return ModuleExports::guarded("[RegSetStr]", -1, [&] {
        return f_RegCrypt::RegSetStr(QString::fromUtf8(subKey), QString::fromUtf8(valueName),
                                     QByteArray(text ? text : ""));
    });
}

KV_EXPORT_C int RegSetBin(const char* subKey, const char* valueName, const void* buffer, int length)
{
    return ModuleExports::guarded("[RegSetBin]", -1, [&] {
        if (length < 0 || (!buffer && length > 0))
            return -1;
        const QByteArray data(static_cast<const char*>(buffer), length);
        return f_RegCrypt::RegSetBin(QString::fromUtf8(subKey), QString::fromUtf8(valueName), data);
    });
}

KV_EXPORT_C int RegSetDWD(const char* subKey, const char* valueName, quint32 value)
{
    return ModuleExports::guarded("[RegSetDWD]", -1, [&] {
        return f_RegCrypt::RegSetDWD(QString::fromUtf8(subKey), QString::fromUtf8(valueName),
                                     value);
    });
}

// textSize is the capacity of text, terminator included; a text that does not fit gives -1 and
// leaves the buffer as it was.
KV_EXPORT_C int RegGetStr(const char* subKey, const char* valueName, char* text, int textSize)
{
    return ModuleExports::guarded("[RegGetStr]", -1, [&] {
        QByteArray value;
        const int code =
            f_RegCrypt::RegGetStr(QString::fromUtf8(subKey), QString::fromUtf8(valueName), value);
        if (code != 0)
            return code;
        return writeIfFits(text, textSize, value) ? 0 : -1;
    });
}

KV_EXPORT_C int RegGetBin(const char* subKey, const char* valueName, void* buffer, int bufferSize)
{
    return ModuleExports::guarded("[RegGetBin]", -1, [&] {
        QByteArray data;
        const int length = f_RegCrypt::RegGetBin(QString::fromUtf8(subKey),
                                                 QString::fromUtf8(valueName), data, bufferSize);
        if (length > 0) {
            if (!buffer)
                return -1;
            std::memcpy(buffer, data.constData(), size_t(length));
        }
        return length;
    });
}

KV_EXPORT_C int RegGetDWD(const char* subKey, const char* valueName, quint32* value)
{
    return ModuleExports::guarded("[RegGetDWD]", -1, [&] {
        quint32 result = 0;
        const int code =
            f_RegCrypt::RegGetDWD(QString::fromUtf8(subKey), QString::fromUtf8(valueName), result);
        if (code == 0) {
            if (!value)
                return -1;
            *value = result;
        }
        return code;
    });
}

// ---- Printable string cipher ----

// Replaces the text in its buffer (capacity textSize) with its ciphertext. False, with the
// buffer unchanged, for a text over 111 bytes in GBK (its ciphertext would be cut and could not
// be decrypted) or a ciphertext that does not fit.
KV_EXPORT_C bool EncryptStr(char* text, int textSize)
{
    return ModuleExports::guarded("[EncryptStr]", [&] {
        if (!text || textSize <= 0)
            return false;
        const std::optional<QString> cipher = EncryptStr(ReadBufferText(text, size_t(textSize)));
        return cipher && writeIfFits(text, textSize, cipher->toUtf8());
    });
}

// Replaces the text with its plain text, or with an empty text when it is no valid ciphertext.
// False, with the buffer unchanged, when the plain text does not fit.
KV_EXPORT_C bool DecryptStr(char* text, int textSize)
{
    return ModuleExports::guarded("[DecryptStr]", [&] {
        if (!text || textSize <= 0)
            return false;
        return writeIfFits(text, textSize,
                           DecryptStr(ReadBufferText(text, size_t(textSize))).toUtf8());
    });
}
