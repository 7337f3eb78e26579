/*
 * Passes the file transforms and the configuration writer on to f_VundDESCryptFile, and carries
 * out the configuration read itself. That read loads the source, checks and decrypts it in memory,
 * and only then creates the target, with result codes that tell at which stage it failed. No state
 * is kept between calls.
 */
#include "foundation/DesUtil.h"

#include "foundation/f_VundDESCryptFile.h"
#include "platform/ExclusiveFile.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

#include <unistd.h>

using namespace f_VundDESCryptFile;

namespace DesUtil {

bool CommonEncryptFile(const QString& sourceFile, const QString& targetFile, const QString& key,
                       bool deleteSource)
{
    return DesTransformFileSafe(sourceFile, targetFile, key, deleteSource, TFileDES::Encrypt);
}

bool CommonDecryptFile(const QString& sourceFile, const QString& targetFile, const QString& key,
                       bool deleteSource)
{
    return DesTransformFileSafe(sourceFile, targetFile, key, deleteSource, TFileDES::Decrypt);
}

int GetEncryptCfg(const QString& sourceFile, const QString& targetFile, const QString& key)
{
    return EncryptCfgFile(sourceFile, targetFile, key);
}

int GetDecryptCfg(const QString& sourceFile, const QString& targetFile, const QString& key)
{
    if (!QFileInfo(sourceFile).isFile())
        return crNoDecryptSource;
    try {
        QByteArray data;
        LoadFileToString(sourceFile, data); // an unreadable file fails the check below
        QByteArray plain;
        const int code = GetDecryptCfgMemToMem(data, key, plain);
        // Returning before the target is created leaves a file already at targetFile untouched
        // when the source is bad.
        if (code != crOk)
            return code;
        // Exceptions while writing give crDecryptError; those from loading or decrypting reach the
        // outer handler as crDecryptOther.
        try {
            // The plain text goes through the descriptor that created the target.
            const int fd = TFileDES::createTarget(targetFile, TFileDES::Decrypt);
            if (fd < 0)
                return crDecryptFailed;
            const bool written = KVPlatform::writeAll(fd, plain);
            // close stands first so that the descriptor is released even after a failed write; its
            // own failure counts too, since a write error may surface only there.
            if (::close(fd) != 0 || !written) {
                QFile::remove(targetFile);
                return crDecryptFailed;
            }
            return QFileInfo::exists(targetFile) ? crOk : crDecryptOutputEmpty;
        } catch (const std::exception&) {
            return crDecryptError;
        }
    } catch (const std::exception&) {
        return crDecryptOther;
    }
}

} // namespace DesUtil
