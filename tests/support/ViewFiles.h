// Encrypted view files for the tests of the e-tax views: XML text written as GBK and
// encrypted with the configuration-file key, as the sub-applications ship them.
#pragma once

#include <QByteArray>
#include <QString>

namespace KVTest {

// The encrypted form of a view text.
QByteArray encryptedViewText(const QString& xml);
// Writes the view file (creating missing folders); a failure is reported to the running test.
bool writeViewFile(const QString& path, const QString& xml);
// The modules library of the build tree.
QString modulesLibrary();

} // namespace KVTest
