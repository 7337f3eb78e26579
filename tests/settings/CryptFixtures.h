// Shared set-up of the encryption tests: an installation with the crypt-manage and task
// library stand-ins, sub-applications with crypt configuration files and a current company.
#pragma once

#include "KVTestSupport.h"

#include <QString>
#include <QStringList>

namespace CryptTest {

inline constexpr char TaxNo[] = "91110000MA01CRYPT9";

// One <Crypt> element: the name and its attributes ("KEY=value" each).
QString cryptElement(const QString& name, const QStringList& attributes);

class CryptInstallation
{
public:
    CryptInstallation();
    ~CryptInstallation();
    CryptInstallation(const CryptInstallation&) = delete;
    CryptInstallation& operator=(const CryptInstallation&) = delete;

    QString root() const { return install.root(); }
    QString file(const QString& relative) const { return install.file(relative); }
    // Registers a sub-application root/<code>/; with crypt elements it gets a crypt
    // configuration file and a task component file.
    void addSubApp(const QString& code, const QString& name, const QStringList& cryptElements,
                   const QStringList& sysConfigLines = {});
    // The crypt configuration file of a registered sub-application.
    QString cryptConfig(const QString& code) const;
    void setCompany(const QString& taxNo);
    QString read(const QString& file, const QString& section, const QString& key) const;

    KVTest::TempInstallation install;
};

} // namespace CryptTest
