// The file-to-file side of the encrypted configuration files, as the modules library exports it
// to other modules: the DES file transform in both directions with the same-name route, the
// writer, and the reader that turns an encrypted configuration file into a plain file.
#pragma once

#include <QString>

namespace DesUtil {

// The file transform with the same-name route (see f_VundDESCryptFile::DesTransformFileSafe).
bool CommonEncryptFile(const QString& sourceFile, const QString& targetFile, const QString& key,
                       bool deleteSource);
bool CommonDecryptFile(const QString& sourceFile, const QString& targetFile, const QString& key,
                       bool deleteSource);

// The writer (codes 0, 11-15, -11).
int GetEncryptCfg(const QString& sourceFile, const QString& targetFile, const QString& key);
// Reads an encrypted configuration file into a plain file (codes 0-5, -1). The check code and
// the decryption run in memory; the target is created readable by the user alone. A valid file
// of an empty text gives an empty target and code 0.
int GetDecryptCfg(const QString& sourceFile, const QString& targetFile, const QString& key);

} // namespace DesUtil
