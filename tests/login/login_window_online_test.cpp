// The login window's online, real-name and CA logins. The product's own providers run against
// the login service on the loopback (SMS countdowns on a fake clock, the company list handed on,
// the local operator taken) and, for the CA login, a SoftHSM token. Scripted providers show the
// window's own checks: the picture code checked locally, the key's events.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"
#include "SoftToken.h"
#include "online_test_support.h"

#include "company/f_CommonSettings.h"
#include "core/f_DataVO.h"
#include "login/f_CALogin.h"
#include "login/f_LoginForm.h"
#include "login/f_OnlineLoginProviders.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// A real-name provider that answers as the test says and records what it was asked.
class ScriptedLogin : public TBaseOnlineLogin
{
public:
    // Writes down the user, the password and the code held in the base's m_yzm before anything can
    // fail, so a refused login is recorded too. A non-zero loginResult returns with its error text
    // set and leaves m_companyList unfilled; zero hands over the companies.
    int Login(const QString& user, const QString& pwd) override
    {
        calls << QStringLiteral("Login %1 %2 %3").arg(user, pwd, m_yzm);
        BeginLogin();
        if (loginResult != 0) {
            SetLastErrMsg(error);
            return loginResult;
        }
        m_companyList = companies;
        return 0;
    }
    bool GetYZM(const QString& user, const QString&) override
    {
        calls << QStringLiteral("GetYZM %1").arg(user);
        // IsYZMSent() reports this flag, so a failed request also clears an earlier success.
        sent = yzmOk;
        return yzmOk;
    }
    bool IsYZMSent() override { return sent; }
    bool QueryYZMChannel(const QString& user, bool& needYzm) override
    {
        calls << QStringLiteral("QueryYZMChannel %1").arg(user);
        // The answer goes out through the reference, while the return value says that the query
        // itself worked. With the default false the window uses the picture code.
        needYzm = smsChannel;
        return true;
    }
    quint8 GetLoginType() override { return 1; }
    QString GetAuthUserName() override { return QStringLiteral("张三"); }
    bool OpenUnlockPage() override { return record("OpenUnlockPage"); }
    bool OpenGetPwdPage() override { return record("OpenGetPwdPage"); }
    bool OpenRegisterPage() override { return record("OpenRegisterPage"); }
    bool OpenCAHelp() override { return record("OpenCAHelp"); }
    bool doBeforeLogin() override { return record("doBeforeLogin"); }
    // Returning true lets each page-opening override be a single line that both records and
    // succeeds.
    bool record(const char* call)
    {
        calls << QLatin1String(call);
        return true;
    }

    // Kept in call order. Tests compare the whole list, so an extra or repeated call fails them as
    // well as a lacking one.
    QStringList calls;
    int loginResult = 0;
    QString error;
    bool yzmOk = true;
    bool sent = false;
    bool smsChannel = false;
    TCompanyAllInfoList companies;
};

// The CA provider's key monitor, driven by the test instead of a key.
class ScriptedCALogin : public ScriptedLogin, public ICAKeyMonitor
{
public:
    // Stands for "key and driver are there". The window asks this when the certificate page is
    // chosen and starts the monitor if it is true.
    bool initLogin() override { return keyIn; }
    // Keeps the callbacks instead of watching a device. The test calls them itself, so their
    // effect on the window can be checked on the next line without waiting.
    void StartListen(Event onKeyIn, Event onKeyOut) override
    {
        keyInEvent = std::move(onKeyIn);
        keyOutEvent = std::move(onKeyOut);
    }
    QString GetCANsrmc() override { return QStringLiteral("测试科技有限公司"); }

    bool keyIn = false;
    // Empty until StartListen is called, which is how a test sees whether the window has started
    // the monitor.
    Event keyInEvent;
    Event keyOutEvent;
};

// The number is plain ASCII and goes through QLatin1String. The name comes as a QString because
// Chinese text in UTF-8 would be garbled by that conversion.
TCompanyAllInfo company(const char* nsrsbh, const QString& name)
{
    TCompanyAllInfo info;
    info.sQYSBH = QLatin1String(nsrsbh);
    info.sQYMC = name;
    return info;
}

class OnlineLoginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two local operators, told apart by the last argument. The successful online logins below
        // must end as admin, which shows that the account is chosen by its kind and not by being
        // added first.
        install.addOperator(QStringLiteral("clerk"), QStringLiteral("Clerk1234"), false);
        install.addOperator(QStringLiteral("admin"), QStringLiteral("Admin123"), true);
        TSubAppInfo frame;
        frame.code = QStringLiteral("07620100010000");
        frame.shortCode = QStringLiteral("01001");
        frame.path = install.root();
        SubApps::SetMainFrameInfo(frame);
        individuation("LoginMode", "1");
        individuation("checkServerTime", "0");
        skin("MulLoginMode", "edtYZMVisible", "1");
        // Starts with the control page off. Tests of the real-name and CA pages write "1" over it
        // before they make their window.
        skin("loginview", "LoginControlPageVisible", "0");
        ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "SelLoginMode", "1"));
        personal->companies = {company("91500000000000001A", QStringLiteral("甲公司")),
                               company("91500000000000002B", QStringLiteral("乙公司"))};
        // Emptied so that text found here after a login was put there by that login, and an empty
        // value after a failure means that nothing was handed on.
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                                            QString());
        // A marker no login would write. Finding it intact afterwards proves that the parameter
        // was not touched, which an empty value could not show.
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("Need_chkPwd"),
                                                       QStringLiteral("unchanged"));

        // The login service on the loopback, named by the system configuration.
        KVHttp::setDefaultExtraCaFile(service.certificateFile());
        OnlineTest::setSysConfig("LoginType", "1");
        // The base address alone; the paths at the end of the fixture are what the requests must
        // then arrive at.
        OnlineTest::setSysConfig("LoginUrl", service.url(QString()));
        // Hands out the public half of the test's key pair. The private half stays in key, so
        // tests can decrypt what the provider sent and compare the plain text.
        service.setReply(
            KeyPath, OnlineTest::json({{"success", "true"},
                                       {"data", QJsonObject{{"pk", key.bareBase64PublicKey()}}}}));
        // The token given with the SMS code has to come back in the login request, which ties the
        // two requests together.
        service.setReply(
            CodePath,
            OnlineTest::json({{"success", "true"}, {"data", QJsonObject{{"dzswj_tgc", "TGC-7"}}}}));
        QJsonArray taxpayers;
        for (const auto& [number, name] :
             {std::pair{"91500000000000001A", "甲公司"}, std::pair{"91500000000000002B", "乙公司"}})
            taxpayers.append(
                QJsonObject{{"nsrsbhGs", number}, {"gsNsrmc", QString::fromUtf8(name)}});
        // Kept in a member because a test that replaces the login reply with a refusal needs to
        // put the good one back later.
        companiesAnswer = OnlineTest::json(
            {{"success", true},
             {"data", QJsonObject{{"ssoLoginInfo", QJsonObject{{"nsrInfoList", taxpayers}}}}}});
        service.setReply(LoginPath, companiesAnswer);
        // The online login is shared between windows: a code got in one window still counts in the
        // next. Releasing it before and after each test keeps a code sent by one test from
        // satisfying the check in another.
        ReleaseOnlineLogin();
    }
    void TearDown() override
    {
        ReleaseOnlineLogin();
        // The extra CA file is a process-wide default, so it is cleared before the next test
        // starts a service of its own.
        KVHttp::setDefaultExtraCaFile(QString());
        SubApps::Clear();
    }

    // Matches the path without its query, in order of arrival. Callers assert the size before
    // taking last(), which must not be called on an empty list.
    QList<KVTest::HttpRequest> requestsTo(const char* path) const
    {
        QList<KVTest::HttpRequest> found;
        for (const KVTest::HttpRequest& request : service.requests())
            if (request.path == path)
                found << request;
        return found;
    }

    // A failed ASSERT leaves this helper but not the test that called it; the test goes on and is
    // marked as failed.
    void individuation(const char* key, const char* value)
    {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "individuation",
                                   QLatin1String(key), QLatin1String(value)));
    }
    void skin(const char* section, const char* key, const char* value)
    {
        // mkpath also succeeds when the folder is already there, so a test may call this again
        // after SetUp.
        ASSERT_TRUE(QDir().mkpath(install.file("AppComs/Skins")));
        ASSERT_TRUE(IniFile::write(install.file("AppComs/Skins/SysSkin.ini"),
                                   QLatin1String(section), QLatin1String(key),
                                   QLatin1String(value)));
    }

    // The window as the product makes it.
    std::unique_ptr<Tfrm_Login> shown() { return shownWith(TLoginFormOptions::Standard()); }
    // The same with the product's own real-name and CA providers from a factory of this test's
    // own: the process-wide factory keeps the providers it made first for the whole process, and
    // they keep the key device and the trusted certificate of the test that made them.
    std::unique_ptr<Tfrm_Login> shownWithOwnProviders()
    {
        TLoginFormOptions options = TLoginFormOptions::Standard();
        // The lambda holds this, so the window must go before the fixture does. It does, as each
        // window is a local of its test body.
        options.providers.byType = [this](quint8 type) { return ownFactory.GetLogin(type); };
        return shownWith(std::move(options));
    }
    // With the real-name and CA providers scripted.
    std::unique_ptr<Tfrm_Login> shownWithScriptedKinds()
    {
        TLoginFormOptions options = TLoginFormOptions::Standard();
        // The return type is spelled out because the branches give pointers to two different
        // classes, from which a common type could not be deduced.
        options.providers.byType = [this](quint8 type) -> IOnlineLoginPtr {
            if (type == 2)
                return personal;
            return type == 3 ? ca : nullptr;
        };
        return shownWith(std::move(options));
    }
    // All the ways of making a window end here. It returns once the login button is enabled, so a
    // test does not act on a window that is still starting.
    std::unique_ptr<Tfrm_Login> shownWith(TLoginFormOptions options)
    {
        auto form = std::make_unique<Tfrm_Login>(std::move(options));
        form->show();
        QPushButton* login = KVTest::namedChild<QPushButton>(*form, "imgbtn_login");
        // qWaitFor runs the event loop while it waits, which lets the window's queued work finish.
        // This is an EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }));
        return form;
    }

    // Fills the boxes of the online page; the real-name and CA pages have boxes of their own. The
    // company list test expects these two values at the service after decryption.
    void typeAccount(Tfrm_Login& form)
    {
        KVTest::namedChild<QLineEdit>(form, "edtOperatorID")
            ->setText(QStringLiteral("13800000000"));
        KVTest::namedChild<QLineEdit>(form, "edtOperatorPwd")->setText(QStringLiteral("Secret99"));
    }

    // Texts of the message boxes since the test began, from all its windows and in order.
    // Comparing with a one-element list therefore also says that no other box came up.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& request : boxes.requests())
            texts << request.text;
        return texts;
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    // Built from apps, so apps has to stay declared before it.
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
    // Code that reads this clock sees 02:00 UTC until a test moves it, so countdowns can be
    // checked without real waiting.
    KVTest::FixedClockScope clock{QDateTime(QDate(2026, 6, 1), QTime(2, 0), Qt::UTC)};
    KVTest::LocalHttpServer service{KVTest::LocalHttpServer::Scheme::Https};
    const OnlineTest::TestRsaKey key;
    KVTest::HttpReply companiesAnswer;
    // Shared with the window through the provider pointer, while the test keeps this handle to set
    // the answers and read the calls.
    std::shared_ptr<ScriptedLogin> personal = std::make_shared<ScriptedLogin>();
    std::shared_ptr<ScriptedCALogin> ca = std::make_shared<ScriptedCALogin>();
    // Made anew with each fixture object, and so for each test. Members are destroyed in reverse
    // order, so the factory goes before the service its providers talk to.
    TLoginSingletonFactory ownFactory = [] {
        TLoginSingletonFactory factory;
        RegisterOnlineLoginProviders(factory);
        return factory;
    }();

    // The five /dkdj paths serve the personal and CA logins, and the three /login-web paths the
    // online login with an SMS code. Replies are registered and requests looked up by the same
    // constant, so a test cannot prepare one path and check another.
    static constexpr char ChannelPath[] = "/dkdj/service/csslogin/cxdtyzmsyqk";
    static constexpr char PersonalCodePath[] = "/dkdj/service/csslogin/hqdtyzm";
    static constexpr char PersonalPath[] = "/dkdj/service/csslogin/jygryhsf";
    static constexpr char ChallengePath[] = "/dkdj/service/csslogin/caws";
    static constexpr char IdentityPath[] = "/dkdj/service/csslogin/casfyz";
    static constexpr char KeyPath[] = "/login-web/base/getRsaPublicKey.do";
    static constexpr char CodePath[] = "/login-web/auth/gs/sendVerifyCode.do";
    static constexpr char LoginPath[] = "/login-web/login";
};

TEST_F(OnlineLoginWindow, SmsCountdownFollowsTheClockAndIsCappedAtSixtySeconds)
{
    const struct
    {
        // Text as it stands in the ini file: 120 is cut to 60, 30 is below the cap and kept, and a
        // word that is no number falls back to 60.
        const char* waitTime;
        int seconds;
    } cases[] = {{"120", 60}, {"30", 30}, {"soon", 60}};
    for (const auto& c : cases) {
        individuation("YZMWaitTime", c.waitTime);
        // The round before left the clock at the end of its countdown, so it is set back before
        // the new window starts counting.
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0), Qt::UTC));
        auto form = shown();
        typeAccount(*form);
        auto* getCode = KVTest::namedChild<QPushButton>(*form, "btnGetYZM");
        form->btnGetYZMClick();
        EXPECT_EQ(getCode->text(), QStringLiteral("剩余%1秒").arg(c.seconds)) << c.waitTime;
        EXPECT_FALSE(getCode->isEnabled());
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0).addSecs(c.seconds - 1), Qt::UTC));
        // The timer's handler is called by hand, once for a jump of up to 59 seconds. It must show
        // 1 second left: 60 minus 59 elapsed, or 30 minus 29. A countdown that took one off per
        // tick would show 59 or 29.
        form->tmrGetYZMTimer();
        EXPECT_EQ(getCode->text(), QStringLiteral("剩余1秒")) << c.waitTime;
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0).addSecs(c.seconds), Qt::UTC));
        // At exactly the full time the button gets its caption back and can be pressed again, with
        // no "0 seconds" shown in between.
        form->tmrGetYZMTimer();
        EXPECT_EQ(getCode->text(), QStringLiteral("获取验证码")) << c.waitTime;
        EXPECT_TRUE(getCode->isEnabled());
    }
    // A fresh provider for every code request, which takes the service's key anew.
    EXPECT_EQ(requestsTo(KeyPath).size(), 3);
    EXPECT_EQ(requestsTo(CodePath).size(), 3);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("手机验证码获取成功！")));
}

TEST_F(OnlineLoginWindow, NoCodeRequestedNoBureauCall)
{
    auto form = shown();
    typeAccount(*form);
    form->sBtnLoginClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请您先获取手机验证码！")});
    // No request at all, not even for the public key: the missing code is noticed before the
    // provider contacts the service.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(OnlineLoginWindow, CompanyListIsHandedOnAndTheSystemAccountTaken)
{
    auto form = shown();
    typeAccount(*form);
    form->btnGetYZMClick();
    ASSERT_EQ(requestsTo(CodePath).size(), 1);
    // The phone number travels encrypted with the key the service handed out, so it is compared
    // after decryption.
    EXPECT_EQ(key.decrypt(OnlineTest::queryValue(requestsTo(CodePath).last(), "loginName")),
              "13800000000");
    // The service's reply is fixed, so the digits are arbitrary. What counts is that the same ones
    // arrive in the request below.
    KVTest::namedChild<QLineEdit>(*form, "edtYZM")->setText(QStringLiteral("654321"));
    form->sBtnLoginClick();
    ASSERT_EQ(form->result(), QDialog::Accepted) << boxTexts().join('\n').toStdString();
    ASSERT_EQ(requestsTo(LoginPath).size(), 1);
    // User name and password are decrypted before comparing, while the code and the token travel
    // as plain query values.
    const KVTest::HttpRequest login = requestsTo(LoginPath).last();
    EXPECT_EQ(key.decrypt(OnlineTest::queryValue(login, "username")), "13800000000");
    EXPECT_EQ(key.decrypt(OnlineTest::queryValue(login, "password")), "Secret99");
    EXPECT_EQ(OnlineTest::queryValue(login, "captchCode"), "654321");
    EXPECT_EQ(OnlineTest::queryValue(login, "dzswj_tgc"), "TGC-7");
    // The phone number identifies the user to the bureau; the local session runs as the system
    // account instead.
    EXPECT_EQ(form->operatorCode(), "admin");

    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    const QString json = frame->getStringParameter(QStringLiteral("onLineLoinQyList"));
    EXPECT_TRUE(json.contains(QStringLiteral("91500000000000002B")));
    EXPECT_TRUE(json.contains(QStringLiteral("乙公司")));
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("onLineLoinQyCount")), "2");
    // The list is handed on twice, as a parameter and as a file, and both must hold the same JSON
    // text.
    QFile file(install.file("Data/loginQylist.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), json);
    // The list names the user's companies, so the file must not be readable by group or others,
    // nor writable by others. Masking leaves just those bits, and none may be set.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // What is remembered for the next login is the typed phone number, not the admin account the
    // session took.
    EXPECT_EQ(GetOnlinePrevOperatorID(), "13800000000");
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "SelLoginMode"), "1");
    // An online login never publishes anything about a typed password.
    EXPECT_EQ(KVRuntime::GetUserInfoVO()->getStringParameter("Need_chkPwd"), "unchanged");
}

TEST_F(OnlineLoginWindow, FailuresKeepTheWindowOpen)
{
    // The service refuses; then it accepts without companies; then no local system account.
    service.setReply(LoginPath, OnlineTest::json({{"success", false}, {"message", "密码错误"}}));
    auto form = shown();
    typeAccount(*form);
    form->btnGetYZMClick();
    KVTest::namedChild<QLineEdit>(*form, "edtYZM")->setText(QStringLiteral("123456"));
    form->sBtnLoginClick();
    // Accepted, but data has no company list. The window has to treat this as a failure although
    // the service reports success.
    service.setReply(LoginPath, OnlineTest::json({{"success", true}, {"data", QJsonObject{}}}));
    // The same window tries again with the code it already has; a refusal does not ask the user to
    // fetch a new one.
    form->sBtnLoginClick();
    service.setReply(LoginPath, companiesAnswer);
    // Turns all local accounts into another type, so the third attempt gets its companies and then
    // finds no system account to take.
    LoginTest::ExecAccountStore(QStringLiteral("UPDATE accounts SET accountType='1'"));
    // This window requests no code itself. It gets past that check because the code sent for the
    // first window still counts.
    auto withoutSystem = shown();
    typeAccount(*withoutSystem);
    KVTest::namedChild<QLineEdit>(*withoutSystem, "edtYZM")->setText(QStringLiteral("123456"));
    withoutSystem->sBtnLoginClick();

    const QStringList texts = boxTexts();
    ASSERT_EQ(texts.size(), 4); // code sent, refused, no companies, no system account
    EXPECT_EQ(texts[1], QStringLiteral("密码错误"));
    EXPECT_EQ(texts[2], QStringLiteral("当前账号未绑定企业信息，请先绑定企业，再重新登录。"));
    EXPECT_TRUE(texts[3].contains(QStringLiteral("系统管理员账号")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(withoutSystem->isVisible());
    EXPECT_TRUE(withoutSystem->operatorCode().isEmpty());
    // Refusals of an online login do not add to the window's failure count.
    EXPECT_EQ(form->failureCount(), 0);
    // Stays empty even though the third attempt received two companies: the list is handed on
    // after a local operator has been found, not before.
    EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()->getStringParameter("onLineLoinQyList").isEmpty());

    // Each refusal by the bureau ran the upgrade check through the modules library's export.
    QStringList lines;
    for (const QString& name : QDir(install.file("Log")).entryList({"Debug_*.log"}))
        lines += KVTest::readLines(install.file("Log/") + name);
    // Three attempts, two lines. The refusal and the answer without companies count, while the
    // missing local account is no refusal by the bureau. The pattern's space before the end is
    // part of the logged line.
    EXPECT_EQ(
        lines.filter(QRegularExpression(QStringLiteral(" begin DoCallUpgradeControl $"))).size(), 2)
        << lines.join(u'\n').toStdString();
}

TEST_F(OnlineLoginWindow, PersonalLoginAsksTheCodesChannelAsThePasswordBoxTakesTheKeys)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shownWithScriptedKinds();
    // With the control page on, the window opens on the personal page, so type 2 is the first
    // provider.
    ASSERT_EQ(form->currentProvider(), personal);
    auto* name = KVTest::namedChild<QLineEdit>(*form, "edtName_GRYH");
    auto* password = KVTest::namedChild<QLineEdit>(*form, "edtPwd_GRYH");
    // Once for each name typed, not again for the same one, never for none.
    for (const char* typed : {"zhangsan", "zhangsan", "", "lisi"}) {
        // The status window of a query took the activation; a person's click gives it back.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->windowHandle())) << typed;
        // Moves the focus out of the password box, where the previous round left it. Without this
        // the later click would not enter the box anew and no query could start.
        KVTest::clickThroughWindow(name);
        name->setText(QLatin1String(typed));
        KVTest::clickThroughWindow(password);
    }
    // Four rounds, two queries: the second zhangsan and the empty name add nothing. A changed name
    // asks again because the channel belongs to the account.
    EXPECT_EQ(personal->calls, (QStringList{QStringLiteral("QueryYZMChannel zhangsan"),
                                            QStringLiteral("QueryYZMChannel lisi")}));
}

TEST_F(OnlineLoginWindow, PersonalLoginChecksThePictureCodeLocally)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shownWithScriptedKinds();
    ASSERT_EQ(form->currentProvider(), personal);
    KVTest::namedChild<QLineEdit>(*form, "edtName_GRYH")->setText(QStringLiteral("zhangsan"));
    KVTest::namedChild<QLineEdit>(*form, "edtPwd_GRYH")->setText(QStringLiteral("Secret99"));
    // Calls the focus handler directly, as the real focus change has its own test. It has to come
    // before the login, since its answer decides which kind of code is used.
    form->edtPwd_GRYHEnter();
    EXPECT_EQ(personal->calls, QStringList{QStringLiteral("QueryYZMChannel zhangsan")});
    const QString code = form->pictureCode();
    ASSERT_EQ(code.size(), 4);
    // The digits run from 0 to 8, so a 9 would be an error here.
    for (const QChar digit : code)
        EXPECT_TRUE(digit >= u'0' && digit <= u'8');

    // Guarantees a wrong code whatever was drawn: 0000 is wrong unless the picture shows it, and
    // then 1111 is.
    KVTest::namedChild<QLineEdit>(*form, "edtPersonYZM")
        ->setText(code == u"0000" ? "1111" : "0000");
    form->btnLogin_GRYHClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("验证码输入错误，请确认。")});
    // Still just the channel query from before, so the wrong code was caught without calling the
    // provider's Login.
    EXPECT_EQ(personal->calls.size(), 1);

    // The code read before the wrong try is typed now and accepted, so a failed try does not draw
    // a new one.
    KVTest::namedChild<QLineEdit>(*form, "edtPersonYZM")->setText(code);
    form->btnLogin_GRYHClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "AuthMode"), "GRYH");
    // The name comes from the provider's GetAuthUserName(), not from what was typed.
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("AuthLoginCZY"),
              QStringLiteral("张三"));
}

TEST_F(OnlineLoginWindow, CAKeyEventsUpdateTheNameBox)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shownWithScriptedKinds();
    form->rbCertificateClick();
    ASSERT_EQ(form->currentProvider(), ca);
    auto* tip = KVTest::namedChild<QLabel>(*form, "lblCATip");
    auto* name = KVTest::namedChild<QLineEdit>(*form, "edtName_DWYH");
    // isHidden() reads the label's own flag, so the result does not depend on whether the page
    // around it is showing.
    EXPECT_FALSE(tip->isHidden()); // no key yet
    ASSERT_FALSE(ca->keyInEvent);  // the monitor starts only with a key and driver

    ca->keyIn = true;
    // Choosing the page again repeats the initLogin() check. This time it succeeds and the monitor
    // is started.
    form->rbCertificateClick();
    // Both callbacks must be set before the test calls them below.
    ASSERT_TRUE(ca->keyInEvent && ca->keyOutEvent);
    ca->keyInEvent();
    EXPECT_EQ(name->text(), QStringLiteral("测试科技有限公司"));
    EXPECT_TRUE(tip->isHidden());
    // Set before the event, so a handler that asks the provider again finds the key gone.
    ca->keyIn = false;
    ca->keyOutEvent();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(tip->isHidden());

    // Unit login without the key's driver.
    KVTest::namedChild<QLineEdit>(*form, "edtPwd_DWYH")->setText(QStringLiteral("12345678"));
    // keyIn is false once more. The login stops with a message and an empty call list, so neither
    // doBeforeLogin nor Login was reached.
    form->btnLogin_DWYHClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请先安装CA证书驱动程序。")});
    EXPECT_TRUE(ca->calls.isEmpty());
}

TEST_F(OnlineLoginWindow, LinksOfTheRealNamePagesOpenTheProvidersPages)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shownWithScriptedKinds();
    // Sends a real mouse click to the label, which also tests that the link is wired to its
    // handler. The visibility test comes first because a click on a hidden label would not be what
    // a user can do.
    const auto click = [&](const char* link) {
        QLabel* label = KVTest::namedChild<QLabel>(*form, link);
        EXPECT_TRUE(label->isVisibleTo(form.get())) << link;
        QTest::mouseClick(label, Qt::LeftButton);
    };
    click("lblUnlocker");
    click("lblGetPWD");
    click("btnReg");
    EXPECT_TRUE(form->grab().save(KVTest::outputFolder() + "login_window_personal_links.png"));
    EXPECT_EQ(personal->calls,
              (QStringList{"OpenUnlockPage", "OpenGetPwdPage", "OpenRegisterPage"}));

    form->rbCertificateClick();
    // The label is a link as well as a hint: clicking it calls doBeforeLogin on the CA provider.
    click("lblCATip"); // no key yet: the tip leads to the driver check
    click("lblLoadCAHelp");
    EXPECT_TRUE(form->grab().save(KVTest::outputFolder() + "login_window_unit_links.png"));
    EXPECT_EQ(ca->calls, (QStringList{"doBeforeLogin", "OpenCAHelp"}));
    // Unchanged since the personal page, so clicks on the certificate page go to the CA provider
    // alone.
    EXPECT_EQ(personal->calls.size(), 3);
}

TEST_F(OnlineLoginWindow, PersonalLoginOfTheProductByPictureOrSmsCode)
{
    skin("loginview", "LoginControlPageVisible", "1");
    OnlineTest::setSysConfig(TOnlineLoginDSGR_CQ::SignKeyKey, "k3y-elevenc");
    // The one taxpayer here has a name found in no other reply, so seeing it in the handed-on list
    // proves that the list came from this login.
    service.setReply(
        PersonalPath,
        OnlineTest::json(
            {{"type", "SUCCESS"},
             {"data", QJsonObject{{"user", QJsonObject{{"yhxm", "张三"}}},
                                  {"qhnsrdwrow", QJsonArray{QJsonObject{{"nsrsbh", "91500000P1"},
                                                                        {"nsrmc", "丙公司"},
                                                                        {"djxh", "D1"},
                                                                        {"zgsws", "150"}}}}}}}));
    service.setReply(PersonalCodePath, OnlineTest::json({{"type", "SUCCESS"}, {"data", true}}));
    const struct
    {
        bool smsChannel;
        const char* user;
    } cases[] = {{false, "zhangsan"}, {true, "lisi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The boolean in data is the whole answer: false leads to the picture code and true to the
        // SMS code.
        service.setReply(ChannelPath,
                         OnlineTest::json({{"type", "SUCCESS"}, {"data", c.smsChannel}}));
        // Marks how many requests came before this round. The service keeps them all, so
        // mid(asked) later picks out the round's own.
        const qsizetype asked = service.requests().size();
        auto form = shownWithOwnProviders();
        ASSERT_TRUE(std::dynamic_pointer_cast<TOnlineLoginDSGR_CQ>(form->currentProvider()));
        KVTest::namedChild<QLineEdit>(*form, "edtName_GRYH")->setText(QLatin1String(c.user));
        KVTest::namedChild<QLineEdit>(*form, "edtPwd_GRYH")->setText(QStringLiteral("Secret99"));
        form->edtPwd_GRYHEnter();
        auto* smsButton = KVTest::namedChild<QPushButton>(*form, "btnPersonYZM");
        // The two kinds of code exclude each other: the SMS button shows exactly when the channel
        // is SMS, and the picture panel exactly when it is not.
        EXPECT_EQ(!smsButton->isHidden(), c.smsChannel);
        EXPECT_EQ(!KVTest::namedChild<QWidget>(*form, "pnlPictureCode")->isHidden(), !c.smsChannel);
        QString code = form->pictureCode();
        if (c.smsChannel) {
            form->btnPersonYZMClick();
            // One request over both rounds, because the picture round before it asks for no SMS
            // code.
            ASSERT_EQ(requestsTo(PersonalCodePath).size(), 1);
            EXPECT_EQ(QJsonDocument::fromJson(requestsTo(PersonalCodePath).last().body)
                          .object()
                          .value("username")
                          .toString(),
                      c.user);
            // Replaces the picture code. The service accepts any digits, so the check is that
            // these are the ones sent.
            code = QStringLiteral("246810");
        }
        KVTest::namedChild<QLineEdit>(*form, "edtPersonYZM")->setText(code);
        form->btnLogin_GRYHClick();
        ASSERT_EQ(form->result(), QDialog::Accepted) << boxTexts().join('\n').toStdString();

        const QList<KVTest::HttpRequest> sent = service.requests().mid(asked);
        ASSERT_FALSE(sent.isEmpty());
        // The channel query opens the round and the login closes it; in the SMS round the request
        // for the code lies between them.
        EXPECT_EQ(sent.first().path, ChannelPath);
        EXPECT_EQ(sent.last().path, PersonalPath);
        const QJsonObject login = QJsonDocument::fromJson(sent.last().body).object();
        EXPECT_EQ(login.value("username").toString(), c.user);
        EXPECT_EQ(login.value("password").toString(), "Secret99");
        // The same field carries either kind of code, so a picture code that was already checked
        // locally is sent along too.
        EXPECT_EQ(login.value("dtyzm").toString(), code);
        EXPECT_EQ(form->operatorCode(), "admin");
        EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "AuthMode"), "GRYH");
        EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("AuthLoginCZY"),
                  QStringLiteral("张三"));
        EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()
                        ->getStringParameter("onLineLoinQyList")
                        .contains(QStringLiteral("丙公司")));
    }
}

TEST_F(OnlineLoginWindow, CALoginOfTheProductWithAKeyThatComesAndGoes)
{
    const QString taxpayerId = QStringLiteral("91500000MA00TEST1X");
    // The token holds a certificate for this taxpayer and opens with the second argument as its
    // PIN.
    KVTest::SoftToken token(taxpayerId, QStringLiteral("123456"));
    // Stops here if the token could not be set up, since the rest would then fail for reasons
    // unrelated to the login.
    ASSERT_TRUE(token.ready);
    skin("loginview", "LoginControlPageVisible", "1");
    OnlineTest::setSysConfig(TCALogin_CQ::ModuleKey, KVTest::SoftToken::Module);
    OnlineTest::setSysConfig(TOnlineLoginDSGR_CQ::SignKeyKey, "k3y-elevenc");
    // The challenge the key has to sign. A fixed text lets the test check the signature
    // afterwards.
    service.setReply(
        ChallengePath,
        OnlineTest::json({{"type", "SUCCESS"},
                          {"data", QJsonObject{{"strResult", "nonce-1"}, {"authcode", "AC1"}}}}));
    service.setReply(IdentityPath, OnlineTest::json({{"type", "SUCCESS"},
                                                     {"data", QJsonObject{{"yhxm", "王五"},
                                                                          {"nsrsbh", taxpayerId},
                                                                          {"nsrmc", "测试公司"},
                                                                          {"djxh", "D9"},
                                                                          {"zgsws", "150"}}}}));

    auto form = shownWithOwnProviders();
    form->rbCertificateClick();
    ASSERT_TRUE(std::dynamic_pointer_cast<TCALogin_CQ>(form->currentProvider()));
    auto* name = KVTest::namedChild<QLineEdit>(*form, "edtName_DWYH");
    auto* tip = KVTest::namedChild<QLabel>(*form, "lblCATip");
    // The key's listener names the company of the certificate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text() == u"测试公司"; }, 10000));
    EXPECT_TRUE(tip->isHidden());

    auto* password = KVTest::namedChild<QLineEdit>(*form, "edtPwd_DWYH");
    // A wrong PIN. The key itself rejects it, so the login ends before a challenge is fetched from
    // the service.
    password->setText(QStringLiteral("000000"));
    form->btnLogin_DWYHClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("CA口令错误，请重新输入。")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(service.requests().isEmpty());

    password->setText(QStringLiteral("123456"));
    form->btnLogin_DWYHClick();
    ASSERT_EQ(form->result(), QDialog::Accepted) << boxTexts().join('\n').toStdString();
    ASSERT_EQ(requestsTo(IdentityPath).size(), 1);
    // The request must carry a signature over the exact challenge, made with the token's private
    // key. Checking it with the token proves that the key took part, which comparing fixed text
    // could not.
    EXPECT_TRUE(
        token.verifies("nonce-1", QJsonDocument::fromJson(requestsTo(IdentityPath).last().body)
                                      .object()
                                      .value("clientauth")
                                      .toString()
                                      .toLatin1()));
    EXPECT_EQ(form->operatorCode(), "admin");
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "AuthMode"), "DWYH");
    // The company comes from the identity reply, which named the same taxpayer as the certificate.
    EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()
                    ->getStringParameter("onLineLoinQyList")
                    .contains(taxpayerId));

    // Pulling the key empties the name box and shows the tip again.
    token.pull();
    // The window has been accepted but still exists, and its listener goes on reporting. Removal
    // is noticed with a delay, hence the wait before the tip is checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text().isEmpty(); }, 10000));
    EXPECT_FALSE(tip->isHidden());
}

} // namespace
