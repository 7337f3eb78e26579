// The portal's binding of the cloud-backup switch against the built modules library.
#include "KVTestSupport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "startup/f_CompanyMgrDll.h"

#include <gtest/gtest.h>

namespace CloudEnableBindingTest {
namespace {

// Runs the wrapper call end to end: build-tree programs are laid into a temporary installation,
// the binding is made there, and the ini switch is flipped between calls. Both the returned answer
// and the last debug log line must follow the switch. The binding is shared by the process, so it
// is freed at both ends.
TEST(CloudEnableBinding, TheModulesLibraryAnswersForTheTaxpayerNumberHandedOver)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
    FreeCompanyDllBinding();
    ASSERT_TRUE(GetCompanyDllBinding()->FileName().endsWith(u"Modules/KVModules.so"));
    // Checked first, since an unresolved entry could make the expected false answers meaningless.
    ASSERT_TRUE(GetCompanyDllBinding()->IsQuenzorCloudEnable);

    const struct
    {
        const char* enableCloud;
        bool expected;
    } cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enableCloud);
        // The binding stays loaded between rounds, so going from "1" to "0" also shows that the
        // first answer is not kept.
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
            QStringLiteral("EnableCloud"), QString::fromLatin1(c.enableCloud)));
        EXPECT_EQ(CompanyDllIsQuenzorCloudEnable(QStringLiteral("91110000MA01"),
                                                 QStringLiteral("CheckRunAtQdk5=0;")),
                  c.expected);
        const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
        // QStringList::last() must not be called on an empty list.
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(QStringLiteral("IsQuenzorCloudEnable Result:[%1],Nsrsbh:"
                                                       "[91110000MA01]")
                                            .arg(c.expected ? u"True" : u"False")))
            << log.last().toStdString();
    }
    // A taxpayer number that does not fit its buffer is not passed on cut.
    EXPECT_FALSE(CompanyDllIsQuenzorCloudEnable(QString(1024, u'9'), QString()));
    FreeCompanyDllBinding();
}

} // namespace
} // namespace CloudEnableBindingTest
