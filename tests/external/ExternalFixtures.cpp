/*
 * Builds the surroundings of the external-system tests. The constructor of Installation fills the
 * process-wide user and company records and, unless told otherwise, opens the portal database and
 * makes the account table; the destructor closes the connections and empties both lists of
 * registered systems. AddSystem then lays a configuration file into the installation and registers
 * it, taking its text as a rule from ConfigXml. It needs a live Installation, because the path it
 * writes to comes from the running application's folder.
 */
#include "ExternalFixtures.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "external/f_3rdAccountStore.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace ExternalTest {

Installation::Installation(bool withDatabase)
{
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), Operator);
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), Taxpayer);
    // The session values above are set in either case; a test that passes false can open the
    // database itself and meet it before EnsureTable has run.
    if (!withDatabase)
        return;
    QString error;
    EXPECT_TRUE(KVRuntime::PortalSchema::OpenPortalDatabase(error)) << error.toStdString();
    EXPECT_TRUE(AccountStore::EnsureTable(error)) << error.toStdString();
}

Installation::~Installation()
{
    // Members are destroyed after this body, so the connections close while m_install still
    // exists.
    KVRuntime::CloseAllDBConn();
    SubApps::Clear3rdApps();
    SubApps::Clear();
}

QString AddSystem(const QString& code, const QString& name, const QString& configXml)
{
    TSubAppInfo info;
    info.code = code;
    info.shortCode = code;
    info.name = name;
    // With the code "A" the folder ends in AppModules/ATrd/ and the file below becomes
    // AppModules/ATrd/AppComs/A3rdPartCfg.xml.
    info.path =
        KVRuntime::GetAppPath() + QStringLiteral("AppModules/") + code + QStringLiteral("Trd/");
    info.visible = true;
    info.enabled = true;
    KVTest::writeFile(info.path + QStringLiteral("AppComs/") + code +
                          QStringLiteral("3rdPartCfg.xml"),
                      Gbk::encode(configXml));
    // Copied before the record is handed over, so the answer is the path built here.
    const QString folder = info.path;
    SubApps::Add3rdApp(info);
    return folder;
}

QString ConfigXml(const QString& sysinfo, const QString& rest)
{
    // Both arguments go in as raw XML, so a caller escapes its own values. The declaration says
    // GBK, which becomes true when AddSystem encodes the text.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><sysinfo>") + sysinfo +
           QStringLiteral("</sysinfo>") + rest + QStringLiteral("</root>");
}

} // namespace ExternalTest
