// CA-key login against a SoftHSM token made by the test and a scripted real-name service.
#include "SoftToken.h"
#include "online_test_support.h"

#include "login/f_CALogin.h"

#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using KVTest::HttpRequest;
using KVTest::LocalHttpServer;
using OnlineTest::json;
using OnlineTest::setSysConfig;

namespace {

const char* const SoftHsmModule = KVTest::SoftToken::Module;
const char Pin[] = "123456";
// Goes into both the token and the scripted identity reply, and is expected back in the requests
// and the company list.
const char TaxpayerId[] = "91500000MA00TEST1X";

// Gives each test a token and a local server of its own. The members exist before SetUp runs,
// which then points the login settings at the PKCS#11 module and at that server.
class CALogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable token.
        ASSERT_TRUE(token.ready);
        setSysConfig(TCALogin_CQ::ModuleKey, SoftHsmModule);
        setSysConfig("LoginUrl", server.url(QString()));
        setSysConfig(TOnlineLoginDSGR_CQ::SignKeyKey, "k3y-elevenc");
        // The login takes two calls: caws hands out a challenge and an authcode, then casfyz
        // receives the signed challenge and names the user and company.
        server.setReply(
            "/dkdj/service/csslogin/caws",
            json({{"type", "SUCCESS"},
                  {"data", QJsonObject{{"strResult", "challenge-xyz"}, {"authcode", "AC1"}}}}));
        server.setReply("/dkdj/service/csslogin/casfyz",
                        json({{"type", "SUCCESS"},
                              {"data", QJsonObject{{"yhxm", "王五"},
                                                   {"nsrsbh", TaxpayerId},
                                                   {"nsrmc", "测试公司"},
                                                   {"djxh", "D9"},
                                                   {"zgsws", "150"}}}}));
    }

    KVTest::TempInstallation install;
    KVTest::SoftToken token{TaxpayerId, Pin};
    LocalHttpServer server;
};

} // namespace

TEST_F(CALogin, PinIsCheckedAndTheKeyAnswersTheServiceChallenge)
{
    TCALogin_CQ provider;
    ASSERT_TRUE(provider.initLogin());
    // A wrong PIN is noticed at the key, before any network call, which is why the server has seen
    // no request.
    EXPECT_EQ(provider.Login(QString(), "000000"), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "CA口令错误，请重新输入。");
    EXPECT_TRUE(server.requests().isEmpty());

    ASSERT_EQ(provider.Login(QString(), Pin), 0) << provider.GetLastErrMsg().toStdString();
    EXPECT_EQ(provider.GetAuthUserName(), "王五");
    EXPECT_EQ(provider.GetCANsrmc(), "测试公司");
    ASSERT_EQ(provider.GetCompanyCount(), 1);
    EXPECT_EQ(provider.GetCompanyList()[0].sQYSBH, TaxpayerId);

    const QList<HttpRequest> requests = server.requests();
    // The order counts: index 0 is the request for the challenge, index 1 the one that proves the
    // identity.
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject challenge = QJsonDocument::fromJson(requests[0].body).object();
    EXPECT_EQ(challenge.value("ca").toString(), "abcdef12");
    EXPECT_EQ(challenge.value("nsrsbh").toString(), TaxpayerId);
    EXPECT_EQ(challenge.value("cryptcode").toString().size(), 32);
    const QJsonObject identity = QJsonDocument::fromJson(requests[1].body).object();
    EXPECT_EQ(identity.value("authcode").toString(), "AC1");
    // The signature must cover this very challenge text, so one made over other data or with
    // another key does not verify.
    EXPECT_TRUE(
        token.verifies("challenge-xyz", identity.value("clientauth").toString().toLatin1()));

    // A refused identity leaves no company of the earlier login behind.
    server.setReply("/dkdj/service/csslogin/casfyz",
                    json({{"type", "FAIL"}, {"errorMessage", "证书已注销"}}));
    // The same provider is used again on purpose: a new one would start without companies and
    // prove nothing. The first call still succeeds, so the refusal comes from the second.
    EXPECT_EQ(provider.Login(QString(), Pin), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "证书已注销");
    EXPECT_EQ(provider.GetCompanyCount(), 0);
}

TEST_F(CALogin, AKeyRefusingThePinForAnotherReasonNamesTheStepAndItsCode)
{
    // Initialising the token again with its SO PIN leaves it without a user PIN.
    ASSERT_EQ(QProcess::execute("pkcs11-tool", {"--module", SoftHsmModule, "--init-token",
                                                "--label", "KVCA", "--so-pin", "654321"}),
              0);
    TCALogin_CQ provider;
    ASSERT_TRUE(provider.initLogin());
    EXPECT_EQ(provider.Login(QString(), Pin), -1);
    // 0x102 is CKR_USER_PIN_NOT_INITIALIZED in PKCS#11. It is kept apart from a wrong PIN, because
    // entering the PIN again would not help.
    EXPECT_EQ(provider.GetLastErrMsg(), "C_Login 失败(CKR 0x102)");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CALogin, ListeningRaisesKeyInAndKeyOutOnceEach)
{
    TCALogin_CQ provider;
    // At 50 ms per poll, the waits of 500 ms below leave room for about ten polls.
    provider.SetPollInterval(50);
    int keyIn = 0;
    int keyOut = 0;
    provider.StartListen([&] { ++keyIn; }, [&] { ++keyOut; });
    // qWaitFor keeps the event loop running and returns as soon as the condition holds; ten
    // seconds is only the upper bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyIn == 1; }, 10000));
    EXPECT_EQ(provider.GetCASerialNUM(), "abcdef12");
    // Polls that find the key still there raise nothing more.
    QTest::qWait(500);
    EXPECT_EQ(keyIn, 1);

    token.pull();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyOut == 1; }, 10000));
    // Several more polls without a key raise nothing more and leave the cache empty.
    QTest::qWait(500);
    EXPECT_EQ(keyIn, 1);
    EXPECT_EQ(keyOut, 1);
    EXPECT_EQ(provider.GetCASerialNUM(), "");
}

TEST_F(CALogin, PasswordResetOpensOnlyTheHttpsPageThePortalNames)
{
    setSysConfig(TCALogin_CQ::EtaxPortalKey, server.url(QString()));
    QStringList opened;
    // Records the addresses instead of opening them, and reports success to the caller.
    SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    // An unrelated entry comes first, so the address has to be found by its name and not by its
    // position.
    const auto urlItem = [](const char* value) {
        return QJsonArray{QJsonObject{{"name", "other"}, {"value", "x"}},
                          QJsonObject{{"name", "url"}, {"value", value}}};
    };
    // Each reply gets one check further than the one before: no JSON, no data, no url entry, an
    // address that is not https, and finally one that may be opened.
    const struct
    {
        KVTest::HttpReply reply;
        bool result;
        const char* error;
    } cases[] = {
        {OnlineTest::text("<html/>"), false, "返回报文格式不正确!"},
        {json({{"code", "0"}}), false, "服务端返回报文格式不正确!"},
        {json({{"data", QJsonArray{QJsonObject{{"name", "x"}}}}}), false, "服务端返回报文URL为空!"},
        {json({{"data", urlItem("file:///bin/sh")}}), false, "服务端返回报文URL不安全!"},
        {json({{"data", urlItem("https://etax.example/reset?k=1")}}), true, ""},
    };
    for (const auto& c : cases) {
        server.setReply("/ajax.sword", c.reply);
        // A new provider per case ensures that the error text belongs to this case.
        TCALogin_CQ provider;
        EXPECT_EQ(provider.ResetCAPassword(), c.result) << c.error;
        if (!c.result) {
            EXPECT_EQ(provider.GetLastErrMsg(), QString::fromUtf8(c.error));
        }
    }
    EXPECT_EQ(opened, QStringList{"https://etax.example/reset?k=1"});

    // The key's numbers never go in the clear to another machine: 0.0.0.0 reaches the local
    // server, yet is no loopback address.
    const QString portal = server.url(QString());
    setSysConfig(TCALogin_CQ::EtaxPortalKey,
                 QStringLiteral("http://0.0.0.0:%1").arg(server.port()));
    // The count is taken before the attempt to show that the refusal comes before anything is
    // sent, not after a failed reply.
    const qsizetype before = server.requests().size();
    TCALogin_CQ plain;
    EXPECT_FALSE(plain.ResetCAPassword());
    EXPECT_EQ(plain.GetLastErrMsg(), PlainAddressText());
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(opened.size(), 1);
    // With the usable address back, the refusals further down can only come from the missing key
    // or driver.
    setSysConfig(TCALogin_CQ::EtaxPortalKey, portal);
    // The recording opener refers to the local list opened. Replacing it keeps later calls from
    // writing to a list that no longer exists.
    SetUrlOpener([](const QString&) { return false; });

    // This is the request of the last loop case, since the attempt on the plain address sent none.
    const HttpRequest request = server.requests().last();
    EXPECT_EQ(request.target, "/ajax.sword?ctrl=WBLoginCtrl_cammcz");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    ASSERT_TRUE(request.body.startsWith("postData="));
    // "postData=" has nine characters, so the JSON starts at offset 9.
    const QJsonObject body = QJsonDocument::fromJson(request.body.mid(9)).object();
    EXPECT_EQ(body.value("nsrsbh").toString(), TaxpayerId);
    EXPECT_EQ(body.value("zsxlh").toString(), "abcdef12");
    EXPECT_FALSE(body.value("icnumber").toString().isEmpty());
    EXPECT_EQ(body.value("keyType").toString(), "MHWS");

    // Without a key, or without the key's driver, nothing is asked of the portal.
    const qsizetype asked = server.requests().size();
    token.pull();
    TCALogin_CQ provider;
    EXPECT_FALSE(provider.ResetCAPassword());
    EXPECT_EQ(provider.GetLastErrMsg(), "未获取到相关参数!");
    // The module path names a file that does not exist, and the caller gets the same message as
    // for a missing key.
    setSysConfig(TCALogin_CQ::ModuleKey, install.file("missing/libca.so"));
    TCALogin_CQ withoutDriver;
    EXPECT_FALSE(withoutDriver.ResetCAPassword());
    EXPECT_EQ(withoutDriver.GetLastErrMsg(), "未获取到相关参数!");
    EXPECT_EQ(server.requests().size(), asked);
}
