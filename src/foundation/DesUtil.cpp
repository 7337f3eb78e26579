#include "foundation/DesUtil.h"

#include "foundation/f_VundDESCryptFile.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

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
        if (code != crOk)
            return code;
        try {
            if (!TFileDES::prepareTarget(targetFile, TFileDES::Decrypt))
                return crDecryptFailed;
            QFile target(targetFile);
            if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                target.write(plain) != plain.size() || !target.flush()) {
                target.close();
                QFile::remove(targetFile);
                return crDecryptFailed;
            }
            target.close();
            return QFileInfo::exists(targetFile) ? crOk : crDecryptOutputEmpty;
        } catch (const std::exception&) {
            return crDecryptError;
        }
    } catch (const std::exception&) {
        return crDecryptOther;
    }
}

} // namespace DesUtil
