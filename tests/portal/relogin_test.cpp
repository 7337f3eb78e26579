// The log-out of the main window (切换用户) joined to the login of the business component and
// the main window's shutdown: once the operator has left, a login that fails or is cancelled
// ends the portal and never shows his window again, and nothing of his reaches the next login.
// The business component is a real library whose exports the test scripts.
#include "KVEditionInstallation.h"
#include "company/f_AgencyMgr.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SecurityMgrDll.h"
#include "login/f_PrivilegeMgr.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalApplication.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVHost.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>

namespace relogin_test {
namespace {

class ReLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        QDir().mkpath(m_install.file("Modules"));
        const QString module = m_install.file("Modules/KVModules.so");
        ASSERT_TRUE(QFile::copy(RELOGIN_MODULES_FIXTURE, module));
        MainFrameModules::SetModules(
            {{BusinessComponentCode, QStringLiteral("Modules\\KVModules.dll"), true}});
        m_handle = ::dlopen(QFile::encodeName(module).constData(), RTLD_NOW);
        ASSERT_NE(m_handle, nullptr);
        m_script = reinterpret_cast<void (*)(const char*, const char*)>(
            ::dlsym(m_handle, "FixtureScript"));
        ASSERT_NE(m_script, nullptr);
        m_install.logIn("leaver", "Kv#2026unit");
        // The crypt-type library of this installation: its business component.
        FreeSecurityMgrDll();
    }

    // The portal's composition, its main window shown: the window with its own shutdown, whose
    // end of the process is recorded here, and the context with its own way to end the portal.
    void startPortal()
    {
        m_context.reset();
        m_frame.reset();
        m_exitCode.reset();
        TMainFrameServices services;
        services.terminate = [this](int code) { m_exitCode = code; };
        services.shutdown.releaseInstanceLock = [] {};
        m_frame = std::make_unique<TPortalMainFrame>(std::move(services));
        m_context = std::make_unique<TCompanyContext>(*m_frame);
        m_frame->AtWork().Shutdown().SetCloseEnabled(true);
        m_frame->Form().show();
    }

    void TearDown() override
    {
        m_context.reset();
        m_frame.reset();
        MainFrameModules::SetModules({});
        FreeSecurityMgrDll();
        FreeAppCompentMgr();
        SubApps::Clear();
        if (m_handle)
            ::dlclose(m_handle);
    }

    KVTest::EditionInstallation m_install{QStringLiteral("10"), {true, false}};
    void* m_handle = nullptr;
    void (*m_script)(const char*, const char*) = nullptr;
    std::unique_ptr<TPortalMainFrame> m_frame;
    std::unique_ptr<TCompanyContext> m_context;
    std::optional<int> m_exitCode;
};

// Three wrong passwords and the login window's close button answer alike, without a text; an
// operator whose data cannot be read answers with the reason, which is shown.
TEST_F(ReLogin, ALoginThatFailsAfterTheLogOutEndsThePortal)
{
    for (const char* login : {"false:", "false:获取操作员信息出错！"}) {
        SCOPED_TRACE(login);
        startPortal();
        m_script("LoadLoginForm", login);
        QString params;
        EXPECT_FALSE(m_context->ReLoginOrChangeCompany(params, true, false));
        EXPECT_EQ(m_exitCode, std::optional<int>(1)) << "the portal ends through its shutdown";
        EXPECT_FALSE(m_frame->Form().isVisible()) << "the leaving operator's window came back";
    }
}

// The new operator meets the password rule as at the start: one who does not change a weak
// password ends the portal before any company of his opens.
TEST_F(ReLogin, AWeakPasswordNotChangedAfterTheLoginEndsThePortal)
{
    startPortal();
    m_script("LoadLoginForm", "ok");
    m_script("DoCheckPwdEx", "false");
    QString params;
    EXPECT_FALSE(m_context->ReLoginOrChangeCompany(params, true, false));
    EXPECT_EQ(m_exitCode, std::optional<int>(1)) << "the portal ends through its shutdown";
    EXPECT_FALSE(m_frame->Form().isVisible()) << "the window came back to the unchanged password";
}

// The new operator's login, his password passing the rule, goes on to his company and his
// window.
TEST_F(ReLogin, ALoginThatSucceedsShowsTheWindowAgain)
{
    startPortal();
    m_script("LoadLoginForm", "ok");
    m_script("DoCheckPwdEx", "ok");
    QString params;
    EXPECT_TRUE(m_context->ReLoginOrChangeCompany(params, true, false));
    EXPECT_FALSE(m_exitCode.has_value());
    EXPECT_TRUE(m_frame->Form().isVisible());
}

// An error that escapes the reload after the new login (the company's crypt-type library throws)
// ends the portal with the error said: the event loop's guard would otherwise log it and keep
// the portal running with its window hidden.
TEST_F(ReLogin, AReloadThatFailsAfterTheLoginEndsThePortal)
{
    startPortal();
    KVTest::MessageBoxRecorder boxes;
    m_script("LoadLoginForm", "ok");
    m_script("DoCheckPwdEx", "ok");
    m_script("InitCurCompanyCryptType", "throw");
    QString params;
    EXPECT_FALSE(
        DeliverGuarded([&] { return m_context->ReLoginOrChangeCompany(params, true, false); }));
    EXPECT_EQ(m_exitCode, std::optional<int>(1)) << "the portal ends through its shutdown";
    EXPECT_FALSE(m_frame->Form().isVisible());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("加密类型初始化出错"));
}

// Nothing of the operator who logs out reaches the next login. The next one logs in without a
// typed password and without the window (handed over by another program), which writes no
// password marks and no login session: the leaving operator's weak-password marks must not make
// him change a password he never typed, the leaving operator's online session must not offer
// his companies, and neither the status bar nor the bags name the leaving operator's agency.
TEST_F(ReLogin, TheNextLoginFindsNothingOfTheLeavingOperator)
{
    // The leaving operator typed a weak password at his login and works for an agency.
    m_install.addOperator(QStringLiteral("leaver"), QStringLiteral("123456"), true);
    TOperatorInfo leaver;
    QString message;
    ASSERT_TRUE(TPrivilegeMgr().CheckLogin(QStringLiteral("leaver"), QStringLiteral("123456"),
                                           message, leaver, false))
        << message.toStdString();
    QString agency = SetFuncParamsValue(QString(), "nsrsbh", "AG001");
    agency = SetFuncParamsValue(agency, "qymc", QStringLiteral("甲代理"));
    ASSERT_EQ(m_install.accounts().AddAgent(agency), 0) << agency.toStdString();
    ASSERT_TRUE(SetGlobalAgentInfo(GetFuncParamsValue(agency, "QyID")));
    // His online login's session, as the login window leaves it.
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setStringParameter(QStringLiteral("LoginMode"), QStringLiteral("1"));
    frame->setStringParameter(QStringLiteral("AuthLoginCZY"), QStringLiteral("leaver-online"));
    frame->setStringParameter(QStringLiteral("onLineLoinQyList"),
                              QStringLiteral("[{\"nsrsbh\":\"91350100LEAVER\"}]"));
    frame->setStringParameter(QStringLiteral("onLineLoinQyCount"), QStringLiteral("1"));
    frame->setDateTimeParameter(QStringLiteral("LoginDateTime"), 46000.5);
    startPortal();
    m_context->Cache().Remember(QStringLiteral("AG001C1"), QStringLiteral("Q1"));
    m_frame->RefreshStatusBar();
    ASSERT_TRUE(m_frame->StatusLabel()->text().contains(QStringLiteral("甲代理")));

    m_script("LoadLoginForm", "ok");
    m_script("DoCheckPwdEx", "ok");
    QString params;
    ASSERT_TRUE(m_context->ReLoginOrChangeCompany(params, true, false));
    for (const char* mark : {"Need_chkPwd", "ORG_PwdStrong", "ORG_Pwd"})
        EXPECT_EQ(KVRuntime::GetUserInfoVO()->tagOf(QLatin1String(mark)), -1) << mark;
    EXPECT_FALSE(KVRuntime::CheckAgencyExist());
    EXPECT_TRUE(KVRuntime::gsAgencyInfo().isEmpty());
    EXPECT_FALSE(m_frame->StatusLabel()->text().contains(QStringLiteral("甲代理")))
        << m_frame->StatusLabel()->text().toStdString();
    for (const char* entry :
         {"LoginDateTime", "LoginMode", "onLineLoinQyList", "onLineLoinQyCount", "AuthLoginCZY"})
        EXPECT_EQ(frame->tagOf(QLatin1String(entry)), -1) << entry;
    for (const char* entry : {"DLJGXX", "GRDLXX"})
        EXPECT_EQ(PublishedAgencyManager(QLatin1String(entry)), nullptr) << entry;
    EXPECT_TRUE(KVRuntime::CompanyInfoValue("DLQYSBH").isEmpty());
    EXPECT_FALSE(m_context->Cache().Holds(QStringLiteral("AG001C1")))
        << "a company context set up for the leaving operator";
}

} // namespace
} // namespace relogin_test
