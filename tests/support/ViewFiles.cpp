/*
 * Produces encrypted view files for tests and locates the modules library in the build tree.
 */
#include "ViewFiles.h"

#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"

namespace KVTest {

QByteArray encryptedViewText(const QString& xml)
{
    // Encoding comes first because the cipher works on bytes, so decrypting yields GBK text.
    return f_VundDESCryptFile::EncryptCfgData(Gbk::encode(xml), CipherSettings::ConfigFileKey());
}

bool writeViewFile(const QString& path, const QString& xml)
{
    return writeFile(path, encryptedViewText(xml));
}

QString modulesLibrary()
{
    return buildTree() + QStringLiteral("Modules/KVModules.so");
}

} // namespace KVTest
