/*
 * Checks how a service address is chosen between two forms by the network type in IPD.DAT, and how
 * the address getters read the system configuration file of a temporary installation.
 */
#include "KVTestSupport.h"
#include "runtime/KVConfig.h"
#include "settings/f_ServiceUrls.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceUrlsTest, NetworkTypeChoosesBetweenTheTwoForms)
{
    KVTest::TempInstallation installation(false);
    const QString ipd = installation.file("IPD.DAT");
    struct Case
    {
        const char* netType; // nullptr: no IPD.DAT
        QString first, second, expected;
    };
    // No file, -1 and 0 take the first form, 1 and 7 the second. An empty pick falls back to the
    // other form, so 1 with "dx" and an empty second gives "dx".
    const Case cases[] = {
        {nullptr, "dx", "plain", "dx"}, {"-1", "dx", "plain", "dx"},   {"0", "dx", "plain", "dx"},
        {"1", "dx", "plain", "plain"},  {"7", "dx", "plain", "plain"}, {"1", "", "plain", "plain"},
        {"0", "", "plain", "plain"},    {"1", "dx", "", "dx"},         {"1", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.netType ? c.netType : "no file");
        // Otherwise a row without a file would read the type an earlier row left.
        QFile::remove(ipd);
        if (c.netType) {
            ASSERT_TRUE(
                KVTest::writeFile(ipd, QByteArray("[MAIN]\r\nNETTYPE=") + c.netType + "\r\n"));
        }
        EXPECT_EQ(SelectUrlByNetType(c.first, c.second), c.expected);
    }
}

TEST(ServiceUrlsTest, AddressesComeFromTheSystemConfiguration)
{
    KVTest::TempInstallation installation(false);
    ASSERT_TRUE(KVTest::writeFile(KVRuntime::GetSysConfigFile(),
                                  "[SysCofig]\r\nQuenzorNet=http://127.0.0.1:1/a\r\n"
                                  "HelpOnline_DX=http://127.0.0.1:1/h\r\n"));
    EXPECT_EQ(GetServiceNetUrl(false), "http://127.0.0.1:1/a");
    EXPECT_FALSE(GetServiceNetUrl(true).isEmpty()); // the built-in stand-in
    EXPECT_EQ(GetHelpOnlineUrl(true), "http://127.0.0.1:1/h");
    // Only HelpOnline_DX is set, and nothing fills in for the other form.
    EXPECT_TRUE(GetHelpOnlineUrl(false).isEmpty());
}

} // namespace
