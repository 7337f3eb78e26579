// The login window's online, real-name and CA logins: as the product composes it, against the
// login service on the loopback; with scripted providers, SMS countdowns on a fake clock, the
// company list handed on, the local operator taken, the CA key's events.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"
#include "online_test_support.h"

#include "company/f_CommonSettings.h"
#include "core/f_DataVO.h"
#include "login/f_CALogin.h"
#include "login/f_LoginForm.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// A provider that answers as the test says and records what it was asked.
class ScriptedLogin : public TBaseOnlineLogin
{
public:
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
        sent = yzmOk;
        return yzmOk;
    }
    bool IsYZMSent() override { return sent; }
    bool QueryYZMChannel(const QString& user, bool& needYzm) override
    {
        calls << QStringLiteral("QueryYZMChannel %1").arg(user);
        needYzm = smsChannel;
        return true;
    }
    quint8 GetLoginType() override { return 1; }
    QString GetAuthUserName() override { return QStringLiteral("张三"); }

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
    bool initLogin() override { return keyIn; }
    void StartListen(Event onKeyIn, Event onKeyOut) override
    {
        keyInEvent = std::move(onKeyIn);
        keyOutEvent = std::move(onKeyOut);
    }
    QString GetCANsrmc() override { return QStringLiteral("测试科技有限公司"); }

    bool keyIn = false;
    Event keyInEvent;
    Event keyOutEvent;
};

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
        skin("loginview", "LoginControlPageVisible", "0");
        ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "SelLoginMode", "1"));
        main->companies = {company("91500000000000001A", QStringLiteral("甲公司")),
                           company("91500000000000002B", QStringLiteral("乙公司"))};
        personal->companies = main->companies;
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                                            QString());
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("Need_chkPwd"),
                                                       QStringLiteral("unchanged"));
    }
    void TearDown() override { SubApps::Clear(); }

    void individuation(const char* key, const char* value)
    {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "individuation",
                                   QLatin1String(key), QLatin1String(value)));
    }
    void skin(const char* section, const char* key, const char* value)
    {
        ASSERT_TRUE(QDir().mkpath(install.file("AppComs/Skins")));
        ASSERT_TRUE(IniFile::write(install.file("AppComs/Skins/SysSkin.ini"),
                                   QLatin1String(section), QLatin1String(key),
                                   QLatin1String(value)));
    }

    std::unique_ptr<Tfrm_Login> shown()
    {
        TLoginFormOptions options = TLoginFormOptions::Standard();
        options.mulLoginMode = true;
        options.providers.defaultLogin = [this] { return main; };
        options.providers.releaseDefault = [this] { ++releases; };
        options.providers.byType = [this](quint8 type) -> IOnlineLoginPtr {
            if (type == 2)
                return personal;
            return type == 3 ? ca : nullptr;
        };
        auto form = std::make_unique<Tfrm_Login>(options);
        form->show();
        QPushButton* login = KVTest::namedChild<QPushButton>(*form, "imgbtn_login");
        EXPECT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }));
        return form;
    }

    void typeAccount(Tfrm_Login& form)
    {
        KVTest::namedChild<QLineEdit>(form, "edtOperatorID")
            ->setText(QStringLiteral("13800000000"));
        KVTest::namedChild<QLineEdit>(form, "edtOperatorPwd")->setText(QStringLiteral("Secret99"));
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& request : boxes.requests())
            texts << request.text;
        return texts;
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
    KVTest::FixedClockScope clock{QDateTime(QDate(2026, 6, 1), QTime(2, 0), Qt::UTC)};
    std::shared_ptr<ScriptedLogin> main = std::make_shared<ScriptedLogin>();
    std::shared_ptr<ScriptedLogin> personal = std::make_shared<ScriptedLogin>();
    std::shared_ptr<ScriptedCALogin> ca = std::make_shared<ScriptedCALogin>();
    int releases = 0;
};

TEST_F(OnlineLoginWindow, AsTheProductMakesItTheCodeAndTheCompaniesComeFromTheLoginService)
{
    // The login service on the loopback, named by the system configuration as the product reads
    // it; the window takes its providers from the product's own factory.
    KVTest::LocalHttpServer service{KVTest::LocalHttpServer::Scheme::Https};
    KVHttp::setDefaultExtraCaFile(service.certificateFile());
    const OnlineTest::TestRsaKey key;
    OnlineTest::setSysConfig("LoginType", "1");
    OnlineTest::setSysConfig("LoginUrl", service.url(QString()));
    service.setReply("/login-web/base/getRsaPublicKey.do",
                     OnlineTest::json({{"success", "true"},
                                       {"data", QJsonObject{{"pk", key.bareBase64PublicKey()}}}}));
    service.setReply(
        "/login-web/auth/gs/sendVerifyCode.do",
        OnlineTest::json({{"success", "true"}, {"data", QJsonObject{{"dzswj_tgc", "TGC-7"}}}}));
    QJsonArray taxpayers;
    for (const auto& [number, name] :
         {std::pair{"91500000000000001A", "甲公司"}, std::pair{"91500000000000002B", "乙公司"}})
        taxpayers.append(QJsonObject{{"nsrsbhGs", number}, {"gsNsrmc", QString::fromUtf8(name)}});
    service.setReply(
        "/login-web/login",
        OnlineTest::json(
            {{"success", true},
             {"data", QJsonObject{{"ssoLoginInfo", QJsonObject{{"nsrInfoList", taxpayers}}}}}}));

    ReleaseOnlineLogin();
    {
        Tfrm_Login form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return KVTest::namedChild<QPushButton>(form, "imgbtn_login")->isEnabled(); }));
        typeAccount(form);
        form.btnGetYZMClick();
        ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("手机验证码获取成功！")});
        const KVTest::HttpRequest codeRequest = service.requests().last();
        EXPECT_EQ(codeRequest.path, "/login-web/auth/gs/sendVerifyCode.do");
        EXPECT_EQ(key.decrypt(OnlineTest::queryValue(codeRequest, "loginName")), "13800000000");

        KVTest::namedChild<QLineEdit>(form, "edtYZM")->setText(QStringLiteral("654321"));
        form.sBtnLoginClick();
        ASSERT_EQ(form.result(), QDialog::Accepted) << boxTexts().join('\n').toStdString();
        const KVTest::HttpRequest login = service.requests().last();
        EXPECT_EQ(login.path, "/login-web/login");
        EXPECT_EQ(key.decrypt(OnlineTest::queryValue(login, "username")), "13800000000");
        EXPECT_EQ(key.decrypt(OnlineTest::queryValue(login, "password")), "Secret99");
        EXPECT_EQ(OnlineTest::queryValue(login, "captchCode"), "654321");
        EXPECT_EQ(OnlineTest::queryValue(login, "dzswj_tgc"), "TGC-7");
        EXPECT_EQ(form.operatorCode(), "admin");
    }
    const QString companies =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("onLineLoinQyList"));
    EXPECT_TRUE(companies.contains(QStringLiteral("乙公司"))) << companies.toStdString();
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("onLineLoinQyCount"), "2");
    ReleaseOnlineLogin();
    KVHttp::setDefaultExtraCaFile(QString());
}

TEST_F(OnlineLoginWindow, SmsCountdownFollowsTheClockAndIsCappedAtSixtySeconds)
{
    const struct
    {
        const char* waitTime;
        int seconds;
    } cases[] = {{"120", 60}, {"30", 30}, {"soon", 60}};
    for (const auto& c : cases) {
        individuation("YZMWaitTime", c.waitTime);
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0), Qt::UTC));
        auto form = shown();
        typeAccount(*form);
        auto* getCode = KVTest::namedChild<QPushButton>(*form, "btnGetYZM");
        form->btnGetYZMClick();
        EXPECT_EQ(getCode->text(), QStringLiteral("剩余%1秒").arg(c.seconds)) << c.waitTime;
        EXPECT_FALSE(getCode->isEnabled());
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0).addSecs(c.seconds - 1), Qt::UTC));
        form->tmrGetYZMTimer();
        EXPECT_EQ(getCode->text(), QStringLiteral("剩余1秒")) << c.waitTime;
        clock.set(QDateTime(QDate(2026, 6, 1), QTime(2, 0).addSecs(c.seconds), Qt::UTC));
        form->tmrGetYZMTimer();
        EXPECT_EQ(getCode->text(), QStringLiteral("获取验证码")) << c.waitTime;
        EXPECT_TRUE(getCode->isEnabled());
    }
    // A fresh provider for every code request.
    EXPECT_EQ(releases, 3);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("手机验证码获取成功！")));
}

TEST_F(OnlineLoginWindow, NoCodeRequestedNoBureauCall)
{
    auto form = shown();
    typeAccount(*form);
    form->sBtnLoginClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请您先获取手机验证码！")});
    EXPECT_TRUE(main->calls.isEmpty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(OnlineLoginWindow, CompanyListIsHandedOnAndTheSystemAccountTaken)
{
    auto form = shown();
    typeAccount(*form);
    form->btnGetYZMClick();
    KVTest::namedChild<QLineEdit>(*form, "edtYZM")->setText(QStringLiteral("123456"));
    form->sBtnLoginClick();
    ASSERT_EQ(form->result(), QDialog::Accepted) << boxTexts().join('\n').toStdString();
    EXPECT_EQ(main->calls.last(), QStringLiteral("Login 13800000000 Secret99 123456"));
    EXPECT_EQ(form->operatorCode(), "admin");

    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    const QString json = frame->getStringParameter(QStringLiteral("onLineLoinQyList"));
    EXPECT_EQ(json, main->GetCompanyListJson());
    EXPECT_TRUE(json.contains(QStringLiteral("乙公司")));
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("onLineLoinQyCount")), "2");
    QFile file(install.file("Data/loginQylist.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), json);
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(GetOnlinePrevOperatorID(), "13800000000");
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "SelLoginMode"), "1");
    // An online login never publishes anything about a typed password.
    EXPECT_EQ(KVRuntime::GetUserInfoVO()->getStringParameter("Need_chkPwd"), "unchanged");
}

TEST_F(OnlineLoginWindow, FailuresKeepTheWindowOpen)
{
    // The bureau refuses; then it accepts without companies; then no local system account.
    main->loginResult = 5;
    main->error = QStringLiteral("密码错误");
    auto form = shown();
    typeAccount(*form);
    form->btnGetYZMClick();
    KVTest::namedChild<QLineEdit>(*form, "edtYZM")->setText(QStringLiteral("123456"));
    form->sBtnLoginClick();
    main->loginResult = 0;
    const TCompanyAllInfoList companies = std::exchange(main->companies, {});
    form->sBtnLoginClick();
    main->companies = companies;
    LoginTest::ExecAccountStore(QStringLiteral("UPDATE accounts SET accountType='1'"));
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
    EXPECT_EQ(form->failureCount(), 0);
    EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()->getStringParameter("onLineLoinQyList").isEmpty());
}

TEST_F(OnlineLoginWindow, PersonalLoginChecksThePictureCodeLocally)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shown();
    ASSERT_EQ(form->currentProvider(), personal);
    KVTest::namedChild<QLineEdit>(*form, "edtName_GRYH")->setText(QStringLiteral("zhangsan"));
    KVTest::namedChild<QLineEdit>(*form, "edtPwd_GRYH")->setText(QStringLiteral("Secret99"));
    form->edtPwd_GRYHEnter();
    EXPECT_EQ(personal->calls, QStringList{QStringLiteral("QueryYZMChannel zhangsan")});
    const QString code = form->pictureCode();
    ASSERT_EQ(code.size(), 4);
    for (const QChar digit : code)
        EXPECT_TRUE(digit >= u'0' && digit <= u'8');

    KVTest::namedChild<QLineEdit>(*form, "edtPersonYZM")
        ->setText(code == u"0000" ? "1111" : "0000");
    form->btnLogin_GRYHClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("验证码输入错误，请确认。")});
    EXPECT_EQ(personal->calls.size(), 1);

    KVTest::namedChild<QLineEdit>(*form, "edtPersonYZM")->setText(code);
    form->btnLogin_GRYHClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "AuthMode"), "GRYH");
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("AuthLoginCZY"),
              QStringLiteral("张三"));
}

TEST_F(OnlineLoginWindow, CAKeyEventsUpdateTheNameBox)
{
    skin("loginview", "LoginControlPageVisible", "1");
    auto form = shown();
    form->rbCertificateClick();
    ASSERT_EQ(form->currentProvider(), ca);
    auto* tip = KVTest::namedChild<QLabel>(*form, "lblCATip");
    auto* name = KVTest::namedChild<QLineEdit>(*form, "edtName_DWYH");
    EXPECT_FALSE(tip->isHidden()); // no key yet
    ASSERT_FALSE(ca->keyInEvent);  // the monitor starts only with a key and driver

    ca->keyIn = true;
    form->rbCertificateClick();
    ASSERT_TRUE(ca->keyInEvent && ca->keyOutEvent);
    ca->keyInEvent();
    EXPECT_EQ(name->text(), QStringLiteral("测试科技有限公司"));
    EXPECT_TRUE(tip->isHidden());
    ca->keyIn = false;
    ca->keyOutEvent();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(tip->isHidden());

    // Unit login without the key's driver.
    KVTest::namedChild<QLineEdit>(*form, "edtPwd_DWYH")->setText(QStringLiteral("12345678"));
    form->btnLogin_DWYHClick();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请先安装CA证书驱动程序。")});
    EXPECT_TRUE(ca->calls.isEmpty());
}

} // namespace
