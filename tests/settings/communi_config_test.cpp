/*
 * Writes small XML files into a temporary installation and checks how TCommuniConfigMgr turns them
 * into TCommuniConfig objects and what it reports when a file is missing or malformed. Most input
 * is a fragment that document() wraps in the outer elements; a test writes it to disk, loads it
 * and looks at the results by index or by name. LoadUpgradeServers and LoadSubAppCommuniConfig are
 * then tried on files of the same format. The last of these tests also works on the process-wide
 * list of sub-applications, which it clears before and after.
 */
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CommuniConfig.h"

#include <gtest/gtest.h>

namespace {

// The fragment is pasted in as it is, without escaping or checking, so a test can pass comments,
// bad numbers or elements with nothing in them.
QByteArray document(const QByteArray& communications)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><COMMUNICATIONS>" + communications +
           "</COMMUNICATIONS></ROOT>";
}

// The four type elements hold different numbers, 3, 1, 2 and 4, so a value read into the wrong
// field is noticed. The comment among the servers, the extension without a name and the repeated
// readonly are there on purpose.
const QByteArray FullCommunication =
    "<C><NAME>AUTHCOMMUNICATION</NAME><DESCRIBE>认证</DESCRIBE>"
    "<SERVERS><S><SERVERIP>http://a.example</SERVERIP><PORT>8001</PORT>"
    "<SERVERACTION>/test</SERVERACTION></S>"
    "<!-- no server here --><S><PORT></PORT></S></SERVERS>"
    "<SERVERTYPE>3</SERVERTYPE><TIMEOUT>-30</TIMEOUT><COMMUNTYPE>1</COMMUNTYPE>"
    "<COMPRESSTYPE>2</COMPRESSTYPE><COMPRESSCOMPONENT>zip</COMPRESSCOMPONENT>"
    "<CRYPTTYPE>4</CRYPTTYPE><CRYPTCOMPONENT>aes</CRYPTCOMPONENT><SSLENABLE>1</SSLENABLE>"
    "<SSLMETHOD>tls</SSLMETHOD><SSLVERIFYPEER>1</SSLVERIFYPEER>"
    "<SSLFAILIFNOPEERCERT>1</SSLFAILIFNOPEERCERT><SSLVERIFYCLIENTONCE>0</SSLVERIFYCLIENTONCE>"
    "<SSLCERTDEPTH>9</SSLCERTDEPTH>"
    "<EXT><E name=\"readonly\" value=\"1\"/><E value=\"lost\"/><E name=\"Mode\" value=\"a\"/>"
    "<E name=\"READONLY\" value=\"0\"/></EXT></C>";

class CommuniConfigTest : public ::testing::Test
{
protected:
    KVTest::TempInstallation installation{false};
    // Built from installation, which therefore has to be declared before it.
    QString file = installation.file("test.ncc");
};

TEST_F(CommuniConfigTest, ReadsEveryElementOfACommunication)
{
    ASSERT_TRUE(KVTest::writeFile(file, document(FullCommunication)));
    TCommuniConfigMgr configs(true);
    QString message;
    ASSERT_TRUE(configs.LoadFromFile(file, message)) << message.toStdString();
    ASSERT_EQ(configs.Count(), 1);
    const TCommuniConfig& c = *configs.GetConfig(0);
    EXPECT_EQ(c.GetName(), "AUTHCOMMUNICATION");
    EXPECT_EQ(c.GetDescribe(), "认证");
    EXPECT_EQ(c.GetServerType(), 3);
    EXPECT_EQ(c.GetTimeOut(), -30);
    EXPECT_EQ(c.GetCommunType(), 1);
    EXPECT_EQ(c.GetCompressType(), 2);
    EXPECT_EQ(c.GetCompressComponent(), "zip");
    EXPECT_EQ(c.GetCryptType(), 4);
    EXPECT_EQ(c.GetCryptComponent(), "aes");
    EXPECT_EQ(c.GetSSLEnable(), 1);
    EXPECT_EQ(c.GetSSLMethod(), "tls");
    EXPECT_EQ(c.GetSSLVerifyPeer(), 1);
    EXPECT_EQ(c.GetSSLFailIfNoPeerCert(), 1);
    EXPECT_EQ(c.GetSSLVerifyClientOnce(), 0);
    EXPECT_EQ(c.GetSSLCertDepth(), 9);
    // A comment inside SERVERS is a server too; an empty PORT leaves the port at 0.
    ASSERT_EQ(c.GetServerCount(), 3);
    EXPECT_EQ(c.GetServer(0)->ServerIP, "http://a.example");
    EXPECT_EQ(c.GetServer(0)->Port, 8001);
    EXPECT_EQ(c.GetServer(0)->ServerAction, "/test");
    // Index 1 is the comment and index 2 the server with the empty PORT. An empty TIMEOUT is
    // treated differently and fails the load, as the outcomes table shows.
    for (int i : {1, 2}) {
        EXPECT_TRUE(c.GetServer(i)->ServerIP.isEmpty());
        EXPECT_EQ(c.GetServer(i)->Port, 0);
    }
    // Valid indexes run from 0 to 2. Outside them the result is null, so a caller has to check it.
    EXPECT_EQ(c.GetServer(3), nullptr);
    EXPECT_EQ(c.GetServer(-1), nullptr);
    // A nameless extension is ignored; a repeated name (any case) takes the last value.
    EXPECT_EQ(c.GetExt("readonly"), "0");
    EXPECT_EQ(c.GetExt("mode"), "a");
    // If the extension without a name had been kept under an empty one, its value "lost" would
    // come back here.
    EXPECT_TRUE(c.GetExt("").isEmpty());
}

TEST_F(CommuniConfigTest, LoadOutcomesTable)
{
    // Every failure text starts with the path of the file, and the rows add only the reason.
    const QString head = "网络配置文件[" + file + "]";
    struct Case
    {
        const char* name;
        QByteArray content; // empty: no file
        bool loaded;
        int count;
        QString message;
    };
    // The result and the count are separate matters. A comment after communication A fails the
    // load, yet A, read before it, stays in the list. A communication that is itself malformed is
    // not kept, even though its NAME was fine. A file without communications loads with none and
    // no message, and the element around each communication may have any name, as C and D show.
    const Case cases[] = {
        {"missing file", {}, false, 0, head + "不存在,请检查配置!"},
        {"not XML", "<ROOT><COMMUNICATIONS>", false, 0, head + "加载失败,请检查!"},
        {"root is COMMUNICATIONS",
         "<COMMUNICATIONS><C><NAME>X</NAME></C></COMMUNICATIONS>",
         true,
         0,
         {}},
        {"no COMMUNICATIONS", "<ROOT/>", true, 0, {}},
        {"comment in COMMUNICATIONS", document("<C><NAME>A</NAME></C><!-- c -->"), false, 1,
         head + "格式不正确,请检查!"},
        {"letters in PORT",
         document("<C><NAME>A</NAME><SERVERS><S><PORT>x1</PORT></S></SERVERS></C>"), false, 0,
         head + "格式不正确,请检查!"},
        {"empty integer element", document("<C><NAME>A</NAME><TIMEOUT/></C>"), false, 0,
         head + "格式不正确,请检查!"},
        {"two communications", document("<C><NAME>A</NAME></C><D><NAME>B</NAME></D>"), true, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file, so the missing-file row holds wherever it stands in the
        // table.
        QFile::remove(file);
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(KVTest::writeFile(file, c.content));
        }
        TCommuniConfigMgr configs(true);
        QString message;
        EXPECT_EQ(configs.LoadFromFile(file, message), c.loaded);
        EXPECT_EQ(configs.Count(), c.count);
        EXPECT_EQ(message, c.message);
    }
}

// The filter ignores case, so the lower-case name matches as well. The timeouts 1 and 2 tell the
// two matches apart and prove their order.
TEST_F(CommuniConfigTest, FilterKeepsEveryMatchingCommunicationInFileOrder)
{
    ASSERT_TRUE(KVTest::writeFile(
        file, document("<C><NAME>authcommunication</NAME><TIMEOUT>1</TIMEOUT></C>"
                       "<C><NAME>OTHER</NAME><TIMEOUT>bad</TIMEOUT></C>"
                       "<C><NAME>AUTHCOMMUNICATION</NAME><TIMEOUT>2</TIMEOUT></C>")));
    TCommuniConfigMgr configs(true);
    QString message;
    // The malformed communication is skipped by the filter before it is read.
    ASSERT_TRUE(configs.LoadFromFile(file, message, "AUTHCOMMUNICATION"));
    ASSERT_EQ(configs.Count(), 2);
    EXPECT_EQ(configs.GetConfig(0)->GetTimeOut(), 1);
    EXPECT_EQ(configs.GetConfig(1)->GetTimeOut(), 2);
    EXPECT_EQ(configs.GetConfig(2), nullptr); // one past the last
    EXPECT_EQ(configs.GetConfig(-1), nullptr);
}

TEST_F(CommuniConfigTest, UpgradeServersAreReadOnlyUnlessMarkedZero)
{
    // Only the exact text 0 lifts the protection. With no readonly entry it stays on, and so it
    // does with 00, although that is zero as a number.
    for (const auto& [ext, readOnly] : {std::pair<QByteArray, bool>{"", true},
                                        {"<EXT><E name=\"readonly\" value=\"0\"/></EXT>", false},
                                        {"<EXT><E name=\"readonly\" value=\"00\"/></EXT>", true}}) {
        ASSERT_TRUE(
            KVTest::writeFile(file, document("<C><NAME>AUTHCOMMUNICATION</NAME>" + ext + "</C>")));
        const TUpgradeServers servers = LoadUpgradeServers(file);
        ASSERT_NE(servers.auth, nullptr);
        EXPECT_EQ(servers.readOnly, readOnly) << ext.constData();
    }
    // Without a file there is no auth entry, so callers must expect null.
    EXPECT_EQ(LoadUpgradeServers(installation.file("none.ncc")).auth, nullptr);
}

TEST_F(CommuniConfigTest, SubApplicationFileFillsItsBagByName)
{
    // The list is shared by the whole process, so entries from other tests are dropped first.
    SubApps::Clear();
    TSubAppInfo app;
    app.code = "11111111111111";
    app.shortCode = "01001";
    app.path = installation.root() + "app/";
    // Written with a backslash, yet it has to find app/AppComs/Comm.ncc below the application's
    // path.
    app.comConfig = "AppComs\\Comm.ncc";
    SubApps::RegisterSubApp(app);
    ASSERT_TRUE(KVTest::writeFile(installation.file("app/AppComs/Comm.ncc"),
                                  document("<C><NAME>SB</NAME><TIMEOUT>1</TIMEOUT></C>"
                                           "<C><NAME>SB</NAME><TIMEOUT>2</TIMEOUT></C>")));
    const TSubAppInfo* registered = SubApps::GetpSubAppInfo(app.code);
    ASSERT_NE(registered, nullptr);
    LoadSubAppCommuniConfig(*registered);
    // The cast is not checked at run time, so it relies on the bag holding a TCommuniConfig under
    // this name. Of the two communications named SB, the later one wins, hence the timeout of 2.
    auto* config = static_cast<TCommuniConfig*>(registered->configs->getObjectParameter("SB"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetTimeOut(), 2);

    // A malformed file adds nothing, not even what came before the fault.
    ASSERT_TRUE(KVTest::writeFile(installation.file("app/AppComs/Comm.ncc"),
                                  document("<C><NAME>NEW</NAME></C><C/>")));
    // Here NEW, which precedes the faulty element, must not reach the bag, while the manager
    // itself keeps what it read before a fault.
    LoadSubAppCommuniConfig(*registered);
    EXPECT_EQ(registered->configs->getObjectParameter("NEW"), nullptr);
    SubApps::Clear();
}

} // namespace
