// The token, RSA-and-SMS and real-name providers against scripted local servers.
#include "online_test_support.h"

#include "login/f_OnlineLoginRealName.h"
#include "login/f_OnlineLoginRsa.h"
#include "login/f_OnlineLoginToken.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <openssl/hmac.h>

#include <gtest/gtest.h>

using KVTest::HttpRequest;
using KVTest::LocalHttpServer;
using OnlineTest::json;
using OnlineTest::queryValue;
using OnlineTest::setSysConfig;
using OnlineTest::TestRsaKey;
using OnlineTest::text;

namespace {

// The D- prefix makes the djxh differ from the number, so a mix-up of the two fields would show.
// The fixed fddbrxm value is what the tests expect to find in sBSY.
QJsonObject taxpayer(const QString& number, const QString& name)
{
    return {{"nsrsbhGs", number}, {"gsNsrmc", name},      {"djxh", "D-" + number},
            {"fddbrxm", "法人"},  {"gsSwjgDm", "150000"}, {"hyDm", "5179"}};
}

class OnlineProviders : public ::testing::Test
{
protected:
    // The server member already exists when SetUp runs, so its certificate is available. The
    // providers are created inside the test bodies, after the certificate has been set.
    void SetUp() override { KVHttp::setDefaultExtraCaFile(server.certificateFile()); }
    // Runs even when an ASSERT has ended the test early, so the setting does not reach the next
    // test.
    void TearDown() override { KVHttp::setDefaultExtraCaFile(QString()); }

    KVTest::TempInstallation install;
    LocalHttpServer server{LocalHttpServer::Scheme::Https};
};

} // namespace

TEST_F(OnlineProviders, TokenLoginPostsTheTokenAndReadsTheTaxpayers)
{
    // The instant is given as local time and converted to UTC. The token is expected to carry
    // local time again, so 03:04:05 comes back in whatever time zone the test runs.
    KVTest::FixedClockScope clock(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toUTC());
    setSysConfig(TOnlineLogin_CQ::UrlKey, server.url("/ssoserver/simpleLogin"));
    // Ten characters over the limit: the company list is expected to keep the first 40 of the 50.
    const QString longName = QString(50, u'名');
    // Here data is a string that itself holds a JSON document, not a nested object, so the
    // provider has to parse twice to reach nsrInfoList.
    server.setReply(
        "/ssoserver/simpleLogin",
        json({{"success", true},
              {"data",
               QString::fromUtf8(
                   QJsonDocument(QJsonObject{{"nsrInfoList", QJsonArray{taxpayer("N1", longName),
                                                                        taxpayer("N2", "二")}}})
                       .toJson())}}));
    TOnlineLogin_CQ provider;
    // The quote checks that the user name is escaped inside the token's JSON. The plus, slash and
    // equals sign in the password have to survive the later encodings too.
    const QString user = QStringLiteral("a\"b");
    ASSERT_EQ(provider.Login(user, "p+w/d="), 0) << provider.GetLastErrMsg().toStdString();

    const HttpRequest sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/ssoserver/simpleLogin");
    // Undoes the client's steps in reverse: take what follows the first equals sign, remove the
    // percent encoding, decode the base64, then parse the JSON.
    const QByteArray token =
        QByteArray::fromPercentEncoding(sent.body.mid(sent.body.indexOf('=') + 1));
    const QJsonObject decoded = QJsonDocument::fromJson(QByteArray::fromBase64(token)).object();
    EXPECT_EQ(decoded.value("username").toString(), user);
    EXPECT_EQ(decoded.value("password").toString(), "p+w/d=");
    EXPECT_EQ(decoded.value("nsrsbh").toString(), "");
    EXPECT_EQ(decoded.value("loginTime").toString(), "2024-01-02 03:04:05");
    // Base64 hides nothing, so a logged token would show the password.
    EXPECT_TRUE(KVTest::readFile(KVRuntime::DebugLogFile()).indexOf(token) < 0);

    // Stops the test on a wrong count, since the lines below index the first two entries.
    ASSERT_EQ(provider.GetCompanyCount(), 2);
    EXPECT_EQ(provider.GetCompanyList()[0].sQYSBH, "N1");
    EXPECT_EQ(provider.GetCompanyList()[0].sQYMC, QString(40, u'名'));
    EXPECT_EQ(provider.GetCompanyList()[1].sBSY, "法人");
    EXPECT_TRUE(provider.GetCompanyListJson().contains("\"sQYSBH\":\"N2\""));

    // A refusal returns its msgCode, but a msgCode of 0 becomes -1 so that it cannot pass for
    // success. Text that is not JSON gives -2, and an HTTP error gives its status. Success without
    // a taxpayer list is still 0, with no companies.
    struct Case
    {
        KVTest::HttpReply reply;
        int result;
        const char* message;
    } cases[] = {
        {json({{"success", false}, {"msgCode", 1001}, {"message", "密码错误"}}), 1001, "密码错误"},
        {json({{"success", false}, {"msgCode", 0}, {"message", "拒绝"}}), -1, "拒绝"},
        {text("not json"), -2, "服务端报文解析异常"},
        {text("busy", 503), 503, "网络通讯失败，请检查网络后重试。"},
        {json({{"success", true}, {"data", QJsonObject{}}}), 0, ""},
    };
    // The provider still holds the two companies of the login above, so the first round also shows
    // that a refused login clears them.
    for (const Case& c : cases) {
        server.setReply("/ssoserver/simpleLogin", c.reply);
        EXPECT_EQ(provider.Login("u", "wrong"), c.result) << c.message;
        EXPECT_EQ(provider.GetLastErrMsg(), QString::fromUtf8(c.message));
        EXPECT_EQ(provider.GetCompanyCount(), 0) << c.message;
        EXPECT_EQ(provider.GetNsrInfoListJson(), "") << c.message;
    }
}

TEST_F(OnlineProviders, RsaLoginEncryptsWithTheServiceKeyAndSendsCodeAndTicket)
{
    const TestRsaKey key;
    // Only the base address is configured; the provider adds the path of each step itself.
    setSysConfig("LoginUrl", server.url(QString()));
    // This reply and the next give success as the string "true", while the login reply uses a JSON
    // boolean. The provider has to accept both forms.
    server.setReply(
        "/login-web/base/getRsaPublicKey.do",
        json({{"success", "true"}, {"data", QJsonObject{{"pk", key.bareBase64PublicKey()}}}}));
    server.setReply("/login-web/auth/gs/sendVerifyCode.do",
                    json({{"success", "true"}, {"data", QJsonObject{{"dzswj_tgc", "TGC+1"}}}}));
    // A filled shxyDm takes precedence over nsrsbhGs, and an empty one falls back to it. The first
    // company is therefore listed as N1 and the second as S2, not N2.
    QJsonObject first = taxpayer("N1", "甲");
    first.insert("shxyDm", "");
    QJsonObject second = taxpayer("N2", "乙");
    second.insert("shxyDm", "S2");
    server.setReply(
        "/login-web/login",
        json({{"success", true},
              {"data", QJsonObject{{"ssoLoginInfo",
                                    QJsonObject{{"nsrInfoList", QJsonArray{first, second}}}}}}}));

    TOnlineLogin_GanS provider;
    EXPECT_FALSE(provider.IsYZMSent());
    ASSERT_TRUE(provider.GetYZM("user", "pass")) << provider.GetLastErrMsg().toStdString();
    EXPECT_TRUE(provider.IsYZMSent());
    // GetYZM fetches the public key first and then asks for the code, so the last request is the
    // one carrying the credentials.
    const HttpRequest sms = server.requests().last();
    // PKCS#1 encryption padding is random, so the same text encrypts differently each time. The
    // test decrypts the value instead of comparing ciphertexts.
    EXPECT_EQ(key.decrypt(queryValue(sms, "loginName")), "user");
    EXPECT_EQ(key.decrypt(queryValue(sms, "passWord")), "pass");

    // The code has to be set before Login, which sends it as captchCode.
    provider.SetYZM("123456");
    ASSERT_EQ(provider.Login("user", "pass"), 0) << provider.GetLastErrMsg().toStdString();
    const HttpRequest login = server.requests().last();
    EXPECT_EQ(queryValue(login, "qd"), "client");
    EXPECT_EQ(queryValue(login, "single"), "02");
    EXPECT_EQ(key.decrypt(queryValue(login, "username")), "user");
    EXPECT_EQ(key.decrypt(queryValue(login, "password")), "pass");
    // The code and the ticket are read without decrypting; only the user name and password are
    // encrypted. The ticket is the one that the reply to the code request handed out.
    EXPECT_EQ(queryValue(login, "captchCode"), "123456");
    EXPECT_EQ(queryValue(login, "dzswj_tgc"), "TGC+1");
    ASSERT_EQ(provider.GetCompanyCount(), 2);
    EXPECT_EQ(provider.GetCompanyList()[0].sQYSBH, "N1");
    EXPECT_EQ(provider.GetCompanyList()[1].sQYSBH, "S2");
    // The search would also match the parameter names passWord and password, so neither log may
    // contain the query of these requests.
    const QByteArray log = KVTest::readFile(KVRuntime::DebugLogFile()) +
                           KVTest::readFile(KVRuntime::FrameworkLogFile());
    EXPECT_TRUE(log.indexOf("pass") < 0);

    server.setReply("/login-web/login", json({{"success", false}, {"message", "密码错误"}}));
    // This refusal carries no msgCode, and the result is then -99 with the service's message.
    EXPECT_EQ(provider.Login("user", "bad"), -99);
    EXPECT_EQ(provider.GetLastErrMsg(), "密码错误");
    EXPECT_EQ(provider.GetCompanyCount(), 0);
    server.setReply("/login-web/login", json({{"success", true}, {"data", QJsonObject{}}}));
    EXPECT_EQ(provider.Login("user", "pass"), 0);
    EXPECT_EQ(provider.GetCompanyCount(), 0);
    // Neither a refused login nor a later successful one resets the mark that a code was sent.
    EXPECT_TRUE(provider.IsYZMSent());

    // One GetYZM and three Login calls have run on this provider. A single key request shows that
    // the key is kept after the first fetch.
    int keyRequests = 0;
    for (const HttpRequest& request : server.requests())
        keyRequests += request.path == "/login-web/base/getRsaPublicKey.do";
    EXPECT_EQ(keyRequests, 1);
}

TEST_F(OnlineProviders, RsaRefusalsGiveTheirTexts)
{
    setSysConfig("LoginUrl", server.url(QString()));
    server.setReply("/login-web/base/getRsaPublicKey.do",
                    json({{"success", "false"}, {"message", "维护中"}}));
    TOnlineLogin_GanS provider;
    EXPECT_FALSE(provider.GetYZM("u", "p"));
    EXPECT_EQ(provider.GetLastErrMsg().toStdString(),
              "GetRsaPublicKey 失败 Detail ErrMsg:[维护中]");
    // Login needs the key as well, so while the service refuses to give it, the login fails with
    // -1.
    EXPECT_EQ(provider.Login("u", "p"), -1);

    // A key that does not load: nothing is sent unencrypted.
    TOnlineLogin_GanS badKey;
    // The service reports success here, so the failure appears only when the key is loaded for
    // encryption.
    server.setReply("/login-web/base/getRsaPublicKey.do",
                    json({{"success", "true"}, {"data", QJsonObject{{"pk", "not-a-key"}}}}));
    EXPECT_FALSE(badKey.GetYZM("u", "p"));
    EXPECT_EQ(badKey.Login("u", "p"), -1);
    EXPECT_EQ(badKey.GetLastErrMsg(), "RSA加密失败，服务端公钥无效。");
    // Covers the calls of both providers so far: neither a code request nor a login went out
    // without a usable key.
    for (const HttpRequest& request : server.requests())
        EXPECT_EQ(request.path, "/login-web/base/getRsaPublicKey.do");

    const TestRsaKey key;
    server.setReply(
        "/login-web/base/getRsaPublicKey.do",
        json({{"success", "true"}, {"data", QJsonObject{{"pk", key.bareBase64PublicKey()}}}}));
    server.setReply("/login-web/auth/gs/sendVerifyCode.do",
                    json({{"success", "false"}, {"message", "号码未绑定"}}));
    // This provider was refused a key earlier, yet it now gets as far as the code request. A
    // failed key fetch is therefore not remembered, and the next call asks again.
    EXPECT_FALSE(provider.GetYZM("u", "p"));
    EXPECT_EQ(provider.GetLastErrMsg(), "服务端返回失败!详细信息： 号码未绑定");
    // Success is reported, but data is a string where an object with the ticket is needed, so the
    // step still counts as failed.
    server.setReply("/login-web/auth/gs/sendVerifyCode.do",
                    json({{"success", "true"}, {"data", "text"}}));
    EXPECT_FALSE(provider.GetYZM("u", "p"));
    EXPECT_EQ(provider.GetLastErrMsg(), "服务端返回报文 Data 格式不正确。");
    EXPECT_FALSE(provider.IsYZMSent());

    // A step the service does not answer says so, whichever step it is.
    const struct
    {
        const char* path;
        // True means that the failure must show in GetYZM, false that it must show in Login.
        bool codeStep;
    } unanswered[] = {
        {"/login-web/base/getRsaPublicKey.do", true},
        {"/login-web/auth/gs/sendVerifyCode.do", true},
        {"/login-web/login", false},
    };
    for (const auto& c : unanswered) {
        // The round before left its 503 on one path, so the good replies are put back first. The
        // override below has to come after them or it would be lost.
        server.setReply(
            "/login-web/base/getRsaPublicKey.do",
            json({{"success", "true"}, {"data", QJsonObject{{"pk", key.bareBase64PublicKey()}}}}));
        server.setReply("/login-web/auth/gs/sendVerifyCode.do",
                        json({{"success", "true"}, {"data", QJsonObject{{"dzswj_tgc", "T"}}}}));
        server.setReply(c.path, text("busy", 503));
        // A provider that already held the key would skip the key request, and the first case
        // would not fail.
        TOnlineLogin_GanS fresh;
        // Unlike the token login, this Login returns -1 and not the 503 itself; only the message
        // tells of the network failure.
        if (c.codeStep)
            EXPECT_FALSE(fresh.GetYZM("u", "p")) << c.path;
        else
            EXPECT_EQ(fresh.Login("u", "p"), -1) << c.path;
        EXPECT_EQ(fresh.GetLastErrMsg(), "网络通讯失败，请检查网络后重试。") << c.path;
        EXPECT_FALSE(fresh.IsYZMSent()) << c.path;
    }
}

TEST_F(OnlineProviders, RealNamePostsAreSignedOverTheExactBytesSent)
{
    const QByteArray signKey = "k3y-elevenc";
    setSysConfig("LoginUrl", server.url(QString()));
    const char* path = "/dkdj/service/csslogin/jygryhsf";
    // The answer names the person in user.yhxm, read back through GetAuthUserName, and lists the
    // companies in qhnsrdwrow, whose zgsws ends up in sZONECODE.
    server.setReply(
        path,
        json({{"type", "SUCCESS"},
              {"data", QJsonObject{{"user", QJsonObject{{"yhxm", "张三"}}},
                                   {"qhnsrdwrow", QJsonArray{QJsonObject{{"nsrsbh", "N1"},
                                                                         {"nsrmc", "甲"},
                                                                         {"djxh", "D1"},
                                                                         {"zgsws", "150"}}}}}}}));
    TOnlineLoginDSGR_CQ provider;

    // Without a configured key nothing is sent.
    EXPECT_EQ(provider.Login("u", "p"), -1);
    EXPECT_TRUE(server.requests().isEmpty());

    // The same provider succeeds once the key is written, so the setting is read at login and not
    // when the provider is created.
    setSysConfig(TOnlineLoginDSGR_CQ::SignKeyKey, QString::fromLatin1(signKey));
    provider.SetYZM("8888");
    ASSERT_EQ(provider.Login("person", "pa=ss&1"), 0) << provider.GetLastErrMsg().toStdString();
    EXPECT_EQ(provider.GetAuthUserName(), "张三");
    ASSERT_EQ(provider.GetCompanyCount(), 1);
    EXPECT_EQ(provider.GetCompanyList()[0].sZONECODE, "150");

    // Repeats the login unchanged so that the sequenceid values of two otherwise equal requests
    // can be compared.
    ASSERT_EQ(provider.Login("person", "pa=ss&1"), 0);
    const QList<HttpRequest> requests = server.requests();
    // Two and not three, because the login without a key sent nothing.
    ASSERT_EQ(requests.size(), 2);
    // The signed text holds the hex MD5 of the body's base64 form, not of the body itself, and the
    // Date value exactly as sent. Serialising the JSON again after signing could change a byte and
    // with it the whole signature.
    for (const HttpRequest& sent : requests) {
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        // The equals sign and ampersand arrive untouched because the body is JSON and not
        // form-encoded.
        EXPECT_EQ(body.value("password").toString(), "pa=ss&1");
        EXPECT_EQ(body.value("dtyzm").toString(), "8888");
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("TaxId"), "06");
        // The service's check: the signature over the received body and path.
        const QByteArray toSign =
            "POST\n" +
            QCryptographicHash::hash(sent.body.toBase64(), QCryptographicHash::Md5).toHex() +
            "\napplication/json\n" + sent.header("Date") + "\n" + path;
        // SHA-256 gives 32 bytes, which fills this buffer exactly. The header carries them as 44
        // base64 characters after the colon.
        unsigned char mac[32];
        unsigned length = 0;
        HMAC(EVP_sha256(), signKey.constData(), int(signKey.size()),
             reinterpret_cast<const unsigned char*>(toSign.constData()), size_t(toSign.size()), mac,
             &length);
        EXPECT_EQ(sent.header("Authorization"),
                  "mvtrpla_qx_bowenik:" +
                      QByteArray(reinterpret_cast<const char*>(mac), int(length)).toBase64());
        EXPECT_EQ(sent.header("sequenceid").size(), 32);
        EXPECT_EQ(sent.header("sequenceid"), sent.header("sequenceid").toUpper());
    }
    // The value must be new for each request, even when user, password and code are the same.
    EXPECT_NE(requests[0].header("sequenceid"), requests[1].header("sequenceid"));

    server.setReply(path, json({{"type", "FAIL"},
                                {"errorCode", "E101"},
                                {"errorMessage", "密码错误"},
                                {"reason", "bad password"}}));
    // The code E101 is text and cannot be the integer result, so Login returns -1 and the code is
    // read through LastErrCode.
    EXPECT_EQ(provider.Login("person", "wrong"), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "密码错误");
    EXPECT_EQ(provider.LastErrCode(), "E101");
    EXPECT_EQ(provider.LastErrReason(), "bad password");
    EXPECT_EQ(provider.GetCompanyCount(), 0);
    // The name and the company of the earlier successful login must not remain after a refusal.
    EXPECT_EQ(provider.GetAuthUserName(), "");
    server.setReply(path, text("<html>"));
    EXPECT_EQ(provider.Login("person", "p"), -1);
    EXPECT_EQ(provider.GetLastErrMsg(), "服务端报文解析出错");
}

TEST(OnlineRealName, SignedPathAndRegisterPageRandom)
{
    const QByteArray date = "20240102030405";
    const QByteArray signedHttp = TOnlineLoginDSGR_CQ::StringToSign(
        "http://host:7888/dkdj/service/csslogin/jygryhsf", "{}", date);
    // Scheme, host and port are dropped from the signed path, which keeps its leading slash. The
    // date is passed in, so the result can be predicted.
    EXPECT_TRUE(signedHttp.endsWith("\n20240102030405\n/dkdj/service/csslogin/jygryhsf"));
    EXPECT_EQ(TOnlineLoginDSGR_CQ::StringToSign("https://host:7888/a/b?x=1", "{}", date)
                  .split('\n')
                  .last(),
              "/a/b?x=1");
    EXPECT_EQ(TOnlineLoginDSGR_CQ::StringToSign("/relative/path", "{}", date).split('\n').last(),
              "/relative/path");
    // Fifty values of 18 characters make 900 in all, so a 9 that could occur would hardly be
    // missed by chance.
    for (int i = 0; i < 50; ++i) {
        const QString random = TOnlineLoginDSGR_CQ::RegisterPageRandom();
        EXPECT_EQ(random.size(), 18);
        EXPECT_FALSE(random.contains(u'9'));
    }
}
