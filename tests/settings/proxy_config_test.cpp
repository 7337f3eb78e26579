#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "foundation/KVProxySettings.h"
#include "platform/IniFile.h"
#include "settings/f_ProxyConfig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace proxy_config_test {
namespace {

using namespace ProxyConfig;

// A private installation and system drive, and a recording environment updater.
class ProxyConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
        KVRuntime::Services::SetEnvUpdate(updater);
    }
    void TearDown() override
    {
        KVRuntime::Services::SetEnvUpdate(nullptr);
        qunsetenv("KVPORTAL_DRIVES");
    }
    static TProxyInfor sample()
    {
        TProxyInfor proxy;
        proxy.Enable = true;
        proxy.Mode = 2;
        proxy.Server = "127.0.0.1";
        proxy.Port = 1081;
        proxy.Author = true;
        proxy.User = "u1";
        proxy.Password = "密码;=x";
        return proxy;
    }
    static void expectSame(const TProxyInfor& a, const TProxyInfor& b)
    {
        EXPECT_EQ(a.Enable, b.Enable);
        EXPECT_EQ(a.Mode, b.Mode);
        EXPECT_EQ(a.Server, b.Server);
        EXPECT_EQ(a.Port, b.Port);
        EXPECT_EQ(a.Author, b.Author);
        EXPECT_EQ(a.User, b.User);
        EXPECT_EQ(a.Password, b.Password);
    }
    static TProxyInfor load(const QString& section)
    {
        TProxyInfor proxy;
        LoadProxyInfor(section, QString(), proxy);
        return proxy;
    }

    KVTest::TempInstallation installation{false};
    QTemporaryDir drives;
    std::shared_ptr<KVTest::RecordingEnvUpdate> updater =
        std::make_shared<KVTest::RecordingEnvUpdate>();
};

TEST_F(ProxyConfigTest, DefaultsWithoutFileOrSection)
{
    TProxyInfor proxy = load(PortalSection);
    EXPECT_FALSE(proxy.Enable);
    EXPECT_EQ(proxy.Port, 8080);
    ASSERT_TRUE(KVTest::writeFile(
        GetProxyIniPath(), "[system]\r\nProxyUseType=0\r\n[PortalNetWork]\r\nProxyEnable=2\r\n"
                           "ProxyPassword=NOTHEX\r\n"));
    EXPECT_EQ(load(BusinessSection).Port, 80);
    proxy = load(PortalSection);
    EXPECT_FALSE(proxy.Enable); // only "1" is on
    EXPECT_TRUE(proxy.Password.isEmpty());

    QFile::remove(GetProxyIniPath());
    const TProxyDisplay display = LoadProxyForDisplay(QString());
    EXPECT_EQ(display.useTypeItems.size(), 3);
    EXPECT_EQ(display.useTypeIndex, 0);
    EXPECT_EQ(display.proxy.Port, 8080);
}

TEST_F(ProxyConfigTest, SaveByUseTypeWritesTheSectionsOfTheTable)
{
    TProxyInfor reset;
    ResetProxyInfor(reset);
    for (int useType : {0, 1, 2}) {
        SCOPED_TRACE(useType);
        const TProxyInfor proxy = sample();
        ASSERT_TRUE(SaveProxyByUseType(proxy, useType));
        EXPECT_EQ(GetProxyUseType(UseTypeSection), useType);
        expectSame(load(PortalSection), useType == 2 ? reset : proxy);
        expectSame(load(BusinessSection), useType == 1 ? reset : proxy);

        // The user configuration always gets the window's record, the password in "(*)" form.
        const IniFile user(GetUserConfigIniPath());
        EXPECT_EQ(user.readString("NetWork", "ProxyPort"), "1081");
        const QString stored = user.readString("NetWork", "ProxyPassword");
        EXPECT_TRUE(stored.startsWith("(*)"));
        EXPECT_EQ(KVRuntime::ProxySettings::DecodeUserPassword(stored), proxy.Password);

        // The updater gets no proxy when only system management uses one.
        EXPECT_EQ(updater->proxy.enabled, useType != 1);
        EXPECT_EQ(updater->proxy.server, useType == 1 ? QString() : proxy.Server);
        EXPECT_EQ(updater->proxy.port, useType == 1 ? 80 : 1081);

        const TProxyDisplay display = LoadProxyForDisplay(QString());
        EXPECT_EQ(display.useTypeIndex, useType);
        expectSame(display.proxy, proxy);
    }
}

TEST_F(ProxyConfigTest, EmptyPasswordForms)
{
    TProxyInfor proxy = sample();
    proxy.Password.clear();
    ASSERT_TRUE(SaveProxyByUseType(proxy, 0));
    // The key is written even then; the cipher of the empty text is itself empty.
    EXPECT_TRUE(IniFile(GetProxyIniPath()).valueExists("NetWork", "ProxyPassword"));
    const QString common = IniFile(GetProxyIniPath()).readString("NetWork", "ProxyPassword");
    EXPECT_TRUE(common.isEmpty());
    EXPECT_EQ(KVRuntime::ProxySettings::DecodeCommonPassword(common), QString());
    EXPECT_TRUE(IniFile(GetUserConfigIniPath()).valueExists("NetWork", "ProxyPassword"));
    EXPECT_TRUE(IniFile(GetUserConfigIniPath()).readString("NetWork", "ProxyPassword").isEmpty());
}

// A field holding a line break cannot be stored in the ini files: both saves say so, whichever
// field it is, and no other key comes out of it.
TEST_F(ProxyConfigTest, AFieldWithALineBreakIsNotSaved)
{
    for (auto field : {&TProxyInfor::Server, &TProxyInfor::User}) {
        TProxyInfor proxy = sample();
        proxy.*field = QStringLiteral("x\r\nProxyEnable=0");
        EXPECT_FALSE(SaveProxyInfor(proxy, QLatin1String(PortalSection), QString()));
        EXPECT_FALSE(SaveProxyToUserConfig(proxy, QString()));
        EXPECT_TRUE(load(PortalSection).Enable);
    }
}

// A file that cannot be written (its folder is taken by a plain file) fails each save.
TEST_F(ProxyConfigTest, ASaveThatCannotWriteItsFileSaysSo)
{
    const QString blocker = installation.file(QStringLiteral("taken"));
    ASSERT_TRUE(KVTest::writeFile(blocker, "not a folder"));
    const QString file = blocker + QStringLiteral("/proxy.ini");
    EXPECT_FALSE(SaveProxyInfor(sample(), QLatin1String(PortalSection), file));
    EXPECT_FALSE(SaveProxyToUserConfig(sample(), file));
    EXPECT_FALSE(SetProxyUseType(1, QLatin1String(UseTypeSection), file));
}

// The connection test of the settings windows, directly and through the local proxy with each
// proxy kind.
TEST_F(ProxyConfigTest, ConnectionTestDirectAndThroughTheLocalProxy)
{
    KVTest::LocalHttpServer server;
    server.setReply("/ping", {200, {}, "pong"});
    KVTest::LocalProxy proxy("u1", "p1");

    TServerInfo info;
    info.Host = "127.0.0.1";
    info.Port = QString::number(server.port());
    info.Path = "/ping";
    QString status;
    EXPECT_TRUE(TestServerConnect(info, status, 10000)) << status.toStdString();
    EXPECT_TRUE(proxy.uses().isEmpty());

    for (quint8 mode : {quint8(0), quint8(1), quint8(2)}) {
        SCOPED_TRACE(int(mode));
        info.Proxy = TProxyInfor{true, mode, "127.0.0.1", proxy.port(), true, "u1", "p1"};
        const qsizetype before = proxy.uses().size();
        EXPECT_TRUE(TestServerConnect(info, status, 10000)) << status.toStdString();
        ASSERT_GT(proxy.uses().size(), before);
        EXPECT_TRUE(proxy.uses().last().accepted);
    }

    // A proxy that refuses the credentials fails the test.
    info.Proxy.Mode = 2;
    info.Proxy.Password = "wrong";
    EXPECT_FALSE(TestServerConnect(info, status, 10000));
}

} // namespace
} // namespace proxy_config_test
