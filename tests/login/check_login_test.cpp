// The login decision against the account library (loaded with dlopen) and the keyed portal
// database, and what it leaves in the user bag.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"
#include "online_test_support.h"

#include "company/f_CommonUnit.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "login/f_AccountInput.h"
#include "login/f_OnlineLogin.h"
#include "login/f_OnlineLoginProviders.h"
#include "login/f_OnlineLoginToken.h"
#include "login/f_PrivilegeMgr.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using KVTest::EditionInstallation;

namespace {

// gtest builds a new fixture object for each test, so each one starts on an installation of its
// own with these accounts. admin is a system account, zhang and locked are ordinary ones. Members
// are built in the order they are declared: apps has to stand before guard and privileges, which
// take it as an argument.
class CheckLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install.addOperator(QStringLiteral("admin"), QStringLiteral("Admin123"), true);
        install.addOperator(QStringLiteral("zhang"), QStringLiteral("zhang123"), false, QString(),
                            QStringLiteral("BUSINESS"));
        // Added like the others and then switched off by SQL in the store, so that a login with
        // the right password can fail for the account's status alone.
        install.addOperator(QStringLiteral("locked"), QStringLiteral("Locked123"), false);
        LoginTest::ExecAccountStore(
            QStringLiteral("UPDATE accounts SET status='0' WHERE account='locked'"));
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
    TPrivilegeMgr privileges{apps};
};

TEST_F(CheckLogin, TypedPasswords)
{
    // A switched-off account answers with the same code as an unknown one, 104003, even for its
    // right password. 104002 is kept for a wrong password on a usable account.
    const struct
    {
        const char* code;
        const char* password;
        bool result;
        const char* message; // of the host's message table
    } cases[] = {
        {"zhang", "zhang123", true, ""},
        {"zhang", "zhang124", false, "104002"},   // a wrong password
        {"nobody", "zhang123", false, "104003"},  // no such account
        {"locked", "Locked123", false, "104003"}, // an account switched off
    };
    for (const auto& c : cases) {
        TOperatorInfo rec;
        QString message;
        EXPECT_EQ(privileges.CheckLogin(QLatin1String(c.code), QLatin1String(c.password), message,
                                        rec, false),
                  c.result)
            << c.code << " " << c.password;
        EXPECT_EQ(message, c.result ? QString() : KVRuntime::GetMsg(QLatin1String(c.message)))
            << c.code;
    }
}

TEST_F(CheckLogin, TypedPasswordIsJudgedButNeverPublished)
{
    TOperatorInfo rec;
    QString message;
    ASSERT_TRUE(privileges.CheckLogin(QStringLiteral("zhang"), QStringLiteral("zhang123"), message,
                                      rec, false));
    // The caller's record holds the MD5 digest of the typed text. The bag gets no password under
    // ORG_Pwd, just two flags: zhang123 has eight characters of two kinds, letters and digits, and
    // so counts as strong.
    EXPECT_EQ(rec.PWD, GetMD5Str(QStringLiteral("zhang123")));
    EXPECT_EQ(rec.JS_DM, QStringLiteral("BUSINESS"));
    EXPECT_EQ(KVRuntime::UserInfoValue("ORG_Pwd"), QString());
    EXPECT_EQ(KVRuntime::UserInfoValue("ORG_PwdStrong"), QStringLiteral("1"));
    EXPECT_EQ(KVRuntime::UserInfoValue("Need_chkPwd"), QStringLiteral("1"));

    // A stored digest is no password.
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("admin"),
                                       GetMD5Str(QStringLiteral("Admin123")), message, rec, false));
    ASSERT_TRUE(privileges.CheckLogin(QStringLiteral("admin"), QStringLiteral("Admin123"), message,
                                      rec, false));

    ASSERT_TRUE(privileges.SetGlobalUserInfo(rec, true));
    EXPECT_EQ(KVRuntime::UserInfoValue("CZY_LB"), QStringLiteral("0"));
    EXPECT_EQ(KVRuntime::UserInfoValue("YXBZ"), QStringLiteral("-1"));
    // The digest stays with the session, out of the bag modules and pages are handed.
    const QString digest = GetMD5Str(QStringLiteral("Admin123"));
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), digest);
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    // Walks through the whole bag instead of asking for one known name, so the digest would be
    // found under whatever name it was stored.
    for (int i = 0; i < user->getCount(); ++i) {
        const QString name = user->GetParamName(i);
        EXPECT_NE(user->getStringParameter(name), digest) << name.toStdString();
    }
    ASSERT_NE(CurrentPSession(), nullptr);
    EXPECT_EQ(CurrentPSession()->GetLastLoginTime(), QStringLiteral("——"));
}

// The last argument of CheckLogin asks for a login without a password. It succeeds for the
// operator named by a hand-over accepted beforehand, and for one login.
TEST_F(CheckLogin, IgnoreLoginNeedsAnAcceptedHandOver)
{
    TOperatorInfo rec;
    QString message;
    // Neither a named operator, nor the remembered one, nor a system account gets in unasked.
    EXPECT_FALSE(privileges.CheckLogin(QString(), QString(), message, rec, true));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("admin"), QString(), message, rec, true));
    EXPECT_TRUE(rec.JS_DM.isEmpty());

    QString error;
    QByteArray secret;
    // Create returns a name and fills in the secret; Accept needs both and gives back the
    // operator's code. The CheckLogin calls that follow are measured against this accepted
    // hand-over.
    const QString name = KVRuntime::HandOver::Create(QStringLiteral("zhang"), secret, &error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    QString handedOver;
    ASSERT_TRUE(KVRuntime::HandOver::Accept(name, secret, handedOver, &error))
        << error.toStdString();
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("admin"), QString(), message, rec, true))
        << "the hand-over names another operator";
    ASSERT_TRUE(KVRuntime::HandOver::Accept(
        KVRuntime::HandOver::Create(QStringLiteral("zhang"), secret), secret, handedOver));
    // The same call is made twice: the first uses up the hand-over, so the second has nothing left
    // to rely on.
    EXPECT_TRUE(privileges.CheckLogin(QStringLiteral("zhang"), QString(), message, rec, true));
    EXPECT_EQ(rec.JS_DM, QStringLiteral("BUSINESS"));
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("zhang"), QString(), message, rec, true))
        << "a hand-over is used once";
}

TEST_F(CheckLogin, HandedOverOperatorUnknownHereNeedsTheServerLogin)
{
    // Makes and accepts a hand-over for wang, whom the fixture does not add. It runs before each
    // attempt below because a hand-over serves one login. The lambda returns nothing, as
    // ASSERT_TRUE requires; a failed assertion leaves the lambda, not the test.
    const auto handOver = [] {
        QString code;
        QByteArray secret;
        const QString name = KVRuntime::HandOver::Create(QStringLiteral("wang"), secret);
        ASSERT_TRUE(KVRuntime::HandOver::Accept(name, secret, code));
    };
    const auto setConfig = [](const char* section, const char* key, const char* value) {
        ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                                   QLatin1String(section), QLatin1String(key),
                                                   QLatin1String(value)));
    };
    TOperatorInfo rec;
    QString message;
    handOver();
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("wang"), QString(), message, rec, true));
    EXPECT_NE(rec.CZY_DM, QStringLiteral("admin")) << "no fall-back to a system account";

    // Server login with no login service configured: refused, and the user is told why.
    setConfig("individuation", "LoginMode", "1");
    setConfig("SysCofig", "LoginType", "9");
    // Released after the settings are written and once more at the end, so that an online login
    // set up under other settings is not carried over.
    ReleaseOnlineLogin();
    handOver();
    // The count taken beforehand is also the index of the first new box; the ASSERT_GT below makes
    // sure that this box exists before it is read.
    const size_t boxesBefore = boxes.requests().size();
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("wang"), QString(), message, rec, true));
    ASSERT_GT(boxes.requests().size(), boxesBefore);
    EXPECT_EQ(boxes.requests()[boxesBefore].text, NoOnlineLoginText());
    EXPECT_NE(rec.CZY_DM, QStringLiteral("admin"));
    ReleaseOnlineLogin();
}

// In server-login mode the login service vouches for a handed-over operator this installation
// does not know: its first system account works for him, and the service's companies are kept.
TEST_F(CheckLogin, HandedOverOperatorUnknownHereLogsInThroughTheLoginService)
{
    // The server's own certificate has to be set as an extra CA file before the client accepts it.
    // That default holds for the whole process, so the guard takes it back even when an ASSERT
    // ends the test early.
    KVTest::LocalHttpServer server{KVTest::LocalHttpServer::Scheme::Https};
    KVHttp::setDefaultExtraCaFile(server.certificateFile());
    const auto resetCa = qScopeGuard([] { KVHttp::setDefaultExtraCaFile(QString()); });
    for (const auto& [key, value] :
         {std::pair{"LoginType", QStringLiteral("0")},
          std::pair{TOnlineLogin_CQ::UrlKey, server.url("/ssoserver/simpleLogin")}})
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"), QLatin1String(key), value));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("individuation"),
                                               QStringLiteral("LoginMode"), QStringLiteral("1")));
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setStringParameter(QStringLiteral("VOVI_User"), QStringLiteral("wang"));
    frame->setStringParameter(QStringLiteral("VOVI_password"), QStringLiteral("secret"));
    ReleaseOnlineLogin();
    const auto release = qScopeGuard([] { ReleaseOnlineLogin(); });
    const QString listFile = KVRuntime::GetAppPath() + QStringLiteral("Data/loginQylist.json");

    const auto answer = [&server](const QJsonObject& object) {
        server.setReply("/ssoserver/simpleLogin", OnlineTest::json(object));
    };
    // One complete attempt with its own hand-over. It returns a bool, so it has to use
    // EXPECT_TRUE: ASSERT_TRUE contains a plain return and would not compile here.
    const auto logIn = [this](TOperatorInfo& rec, QString& message) {
        QString code;
        QByteArray secret;
        const QString name = KVRuntime::HandOver::Create(QStringLiteral("wang"), secret);
        EXPECT_TRUE(KVRuntime::HandOver::Accept(name, secret, code));
        return privileges.CheckLogin(QStringLiteral("wang"), QString(), message, rec, true);
    };

    // The texts of the message boxes shown since the last call.
    size_t seen = 0;
    // seen is captured by reference and keeps its value between calls. If one attempt shows two
    // boxes, it moves from 0 to 2 and the next call starts at index 2.
    const auto shown = [this, &seen] {
        QStringList texts;
        for (; seen < boxes.requests().size(); ++seen)
            texts << boxes.requests()[seen].text;
        return texts;
    };

    answer({{"success", false}, {"msgCode", 1001}, {"message", "密码错误"}});
    TOperatorInfo rec;
    QString message;
    EXPECT_FALSE(logIn(rec, message));
    EXPECT_TRUE(shown().contains(QStringLiteral("密码错误")));
    EXPECT_FALSE(QFile::exists(listFile));

    answer({{"success", true}, {"data", QJsonObject{}}});
    EXPECT_FALSE(logIn(rec, message)) << "no company";
    EXPECT_TRUE(shown().contains(QStringLiteral("获取服务端企业列表为空，无法登录！")));
    EXPECT_NE(rec.CZY_DM, QStringLiteral("admin"));

    const QJsonObject taxpayer{{"nsrsbhGs", "91500000MA00000001"}, {"gsNsrmc", "甲公司"}};
    // data is sent here as a string that contains JSON, not as a nested object: the taxpayer list
    // is serialised first and then put into the reply as text.
    answer({{"success", true},
            {"data",
             QString::fromUtf8(
                 QJsonDocument(QJsonObject{{"nsrInfoList", QJsonArray{taxpayer}}}).toJson())}});
    ASSERT_TRUE(logIn(rec, message)) << message.toStdString();
    EXPECT_EQ(rec.CZY_DM, QStringLiteral("admin"));
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("onLineLoinQyCount")), QStringLiteral("1"));
    EXPECT_TRUE(KVTest::readFile(listFile).contains("91500000MA00000001"));
    // The mask keeps the read and write bits of group and others, and an empty result means that
    // none of them is set. The owner's bits are not compared.
    EXPECT_EQ(QFile::permissions(listFile) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << "the taxpayers of the user are his alone";
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile()).filter("91500000MA00000001").isEmpty())
        << "nor copied into the debug log";
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("onLineLoinQyList")).toUtf8(),
              KVTest::readFile(listFile));
    // The body has the form name=value. The value starts behind the first equals sign and is
    // percent-decoded before it is base64-decoded, because signs of the base64 text may themselves
    // be percent-encoded. The result is a JSON object.
    const QByteArray sent = server.requests().last().body;
    const QJsonObject token =
        QJsonDocument::fromJson(QByteArray::fromBase64(QByteArray::fromPercentEncoding(
                                    sent.mid(sent.indexOf('=') + 1))))
            .object();
    EXPECT_EQ(token.value("username").toString(), QStringLiteral("wang"))
        << "the main frame's user is vouched for";
    for (const char* key : {"VOVI_User", "VOVI_password", "onLineLoinQyCount", "onLineLoinQyList"})
        frame->delParameter(QLatin1String(key));
}

TEST(PasswordStrength, EightCharactersOfTwoKinds)
{
    // The call asks for 2 kinds and 8 characters. abc1234 has 7 characters and gets -1 instead of
    // a count. Letters, digits and other signs are the three kinds, with capitals and small
    // letters as one: Ab1!"'xy gives 3, not 4. The value 4 marks a character that is not accepted,
    // such as the space in abc 1234, which is refused although it has 8 characters.
    const struct
    {
        const char* password;
        bool strong;
        int kinds;
    } cases[] = {
        {"abc1234", false, -1}, {"abcdefgh", false, 1}, {"abcdefg1", true, 2},
        {"12345678!", true, 2}, {"abc 1234", false, 4}, {"Ab1!\"'xy", true, 3},
    };
    for (const auto& c : cases) {
        int kinds = 0;
        EXPECT_EQ(CheckPwdStrength(QLatin1String(c.password), 2, kinds, 8), c.strong) << c.password;
        EXPECT_EQ(kinds, c.kinds) << c.password;
    }
    int kinds = 0;
    // Two Chinese characters and six others make 8, so the length is met and the refusal comes
    // from the characters themselves.
    EXPECT_FALSE(CheckPwdStrength(QStringLiteral("密码abc123"), 2, kinds, 8));
    EXPECT_EQ(kinds, 4);
}

} // namespace

TEST(AccountInput, OnlyTheFirstLineOfARegularFileCarriesAnAccountAndOnlyOnce)
{
    QTemporaryDir folder;
    const auto fileWith = [&](const char* name, const QByteArray& text) {
        const QString path = folder.filePath(QLatin1String(name));
        EXPECT_TRUE(KVTest::writeFile(path, text));
        return path;
    };
    // Reads twice through the same descriptor and expects nothing the second time, whether the
    // first call found an account or not.
    const auto readFrom = [](const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        EXPECT_GE(fd, 0);
        std::optional<TInputAccount> first = ReadAccountFromInput(fd);
        const bool again = ReadAccountFromInput(fd).has_value();
        ::close(fd);
        EXPECT_FALSE(again) << "what was read is not read again";
        return first;
    };

    // In the password &lim% stands for a semicolon and &eq% for an equals sign, since the bare
    // signs separate the items. Pw&lim%&eq%42 x therefore becomes Pw;=42 x: the 42 and the blank
    // are plain text, and the semicolon after x ends the password.
    const auto given = readFrom(fileWith("ok", "CZY_DM=u1;PWD=Pw&lim%&eq%42 x;\nCZY_DM=u2;\n"));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->operatorCode, QStringLiteral("u1"));
    EXPECT_EQ(given->password, QStringLiteral("Pw;=42 x"));
    EXPECT_FALSE(readFrom(fileWith("none", "PWD=x;\n")).has_value());
    EXPECT_FALSE(readFrom(fileWith("empty", "")).has_value());
    // The account stands at the very start, but the line runs to 8,010 bytes without a break, and
    // it is refused as a whole instead of being cut off.
    EXPECT_FALSE(readFrom(fileWith("long", "CZY_DM=u1;" + QByteArray(8000, 'x'))).has_value());

    // A pipe may never end: it is not read at all.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // 11 counts the ten characters of CZY_DM=u1; and the line break, without the closing zero. The
    // write end stays open during the call, so a reader waiting for the end of the input would
    // hang.
    ASSERT_EQ(::write(pipeEnds[1], "CZY_DM=u1;\n", 11), 11);
    EXPECT_FALSE(ReadAccountFromInput(pipeEnds[0]).has_value());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}
