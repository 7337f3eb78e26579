// Fixtures of the external-system tests: a temporary installation with the portal database
// open, a logged-in operator and a current company, and external systems laid into it.
#pragma once

#include "KVTestSupport.h"

#include <QString>

namespace ExternalTest {

inline const QString Operator = QStringLiteral("0001");
inline const QString Taxpayer = QStringLiteral("91330100TEST'01");

class Installation
{
public:
    // With the portal database ("MainAppCon") and KV_CZY3RD.
    explicit Installation(bool withDatabase = true);
    ~Installation();
    QString root() const { return m_install.root(); }
    QString file(const QString& relative) const { return m_install.file(relative); }

private:
    KVTest::TempInstallation m_install;
};

// Writes <code>3rdPartCfg.xml (GBK) into AppModules/<code>Trd/AppComs/ and registers the
// system with the framework. Answers the system's folder.
QString AddSystem(const QString& code, const QString& name, const QString& configXml);

// A configuration file with the given children of sysinfo and of the root.
QString ConfigXml(const QString& sysinfo, const QString& rest = QString());

} // namespace ExternalTest
