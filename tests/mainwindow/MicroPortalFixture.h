// A micro portal registered in a temporary installation, with its system file beside it.
#pragma once

#include "KVTestSupport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace MicroPortalFixture {

// The micro portal "01011" in the installation's "portal/" folder, its system file "sys.ini".
inline TSubAppInfo registerMicroPortal(const KVTest::TempInstallation& install)
{
    TSubAppInfo portal;
    portal.code = portal.shortCode = QStringLiteral("01011");
    portal.path = install.file(QStringLiteral("portal/"));
    portal.sysConfigFile = QStringLiteral("sys.ini");
    SubApps::RegisterSubApp(portal);
    SubApps::SetMicroPortalCode(portal.shortCode);
    return portal;
}

inline void setIndividuation(const TSubAppInfo& portal, const QString& key, const QString& value)
{
    ASSERT_TRUE(KVRuntime::WriteIniValueString(portal.path + portal.sysConfigFile,
                                               QStringLiteral("individuation"), key, value));
}

} // namespace MicroPortalFixture
