/*
 * Builds an installation for the encryption tests and puts process-wide state back afterwards. The
 * constructor copies the libraries in, addSubApp then registers sub-applications and writes their
 * crypt files, and the destructor clears the registry, company and version code that later tests
 * would otherwise inherit.
 */
#include "CryptFixtures.h"

#include "SettingsFixtures.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"

#include <QFile>

#include <gtest/gtest.h>

namespace CryptTest {

// Each attribute is split at its first equals sign, so "KEY=a=b" gives the name KEY and the value
// a=b. Values are escaped for use inside quotes; attribute names are written as given.
QString cryptElement(const QString& name, const QStringList& attributes)
{
    QString element = QStringLiteral("<Crypt Name=\"%1\"").arg(name.toHtmlEscaped());
    for (const QString& attribute : attributes)
        element +=
            QStringLiteral(" %1=\"%2\"")
                .arg(attribute.section(u'=', 0, 0), attribute.section(u'=', 1).toHtmlEscaped());
    return element + QStringLiteral("/>");
}

CryptInstallation::CryptInstallation()
{
    // QFile::copy does not overwrite, so an existing file has to be removed first.
    for (const char* library : {"KVCryptManage.so", "KVtask.so"}) {
        QFile::remove(install.file(library));
        EXPECT_TRUE(QFile::copy(KVTest::buildTree() + library, install.file(library)));
    }
    FreeCryptManageDll();
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
}

CryptInstallation::~CryptInstallation()
{
    // The body runs before the install member is destroyed, so the library is released while its
    // files still exist.
    FreeCryptManageDll();
    SubApps::Clear();
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), QString());
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
}

void CryptInstallation::addSubApp(const QString& code, const QString& name,
                                  const QStringList& cryptElements,
                                  const QStringList& sysConfigLines)
{
    // Registration comes first because it creates the sub-application's folder and its ini files.
    SettingsTest::registerSubApp(root(), code, name, sysConfigLines, {});
    if (cryptElements.isEmpty())
        return;
    // The elements are joined as they are, so they must already be well-formed, as cryptElement
    // returns them.
    KVTest::writeFile(cryptConfig(code),
                      (QStringLiteral("<CryptConfig>") + cryptElements.join(QString()) +
                       QStringLiteral("</CryptConfig>"))
                          .toUtf8());
    KVTest::writeFile(root() + code + QStringLiteral("/appcoms/Task/ComponentCfg.xml"),
                      "<Components/>");
}

QString CryptInstallation::cryptConfig(const QString& code) const
{
    return root() + code + QStringLiteral("/appcoms/crypt/cryptConfig.xml");
}

void CryptInstallation::setCompany(const QString& taxNo)
{
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), taxNo);
}

QString CryptInstallation::read(const QString& file, const QString& section,
                                const QString& key) const
{
    return IniFile::read(file, section, key);
}

} // namespace CryptTest
