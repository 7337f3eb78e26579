/*
 * Both directions use the same key, so FileDecrypt can open what FileEncrypt stored; error is
 * written only on failure.
 */
#include "startup/ConfigFileCipher.h"

#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"

using namespace f_VundDESCryptFile;

bool FileDecrypt(const QString& file, QByteArray& content, QString& error)
{
    QByteArray data;
    // A file that cannot be loaded gets one fixed message, whatever the cause; decryption failures
    // below keep the message of their own code.
    if (!LoadFileToString(file, data)) {
        error = GetEncryptDecryptRetMsg(crNoDecryptSource);
        return false;
    }
    const int code = GetDecryptCfgMemToMem(data, CipherSettings::ConfigFileKey(), content);
    if (code != crOk) {
        error = GetEncryptDecryptRetMsg(code);
        return false;
    }
    return true;
}

bool FileEncrypt(const QString& file, const QByteArray& content, QString& error)
{
    // SaveStringToFile writes a temporary file beside the target and renames it over it.
    if (!SaveStringToFile(file, EncryptCfgData(content, CipherSettings::ConfigFileKey()))) {
        error = GetEncryptDecryptRetMsg(crEncryptFailed);
        return false;
    }
    return true;
}
