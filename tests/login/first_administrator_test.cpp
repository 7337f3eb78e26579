// The first administrator of a fresh installation, on a real account store (the account
// library loaded with dlopen) and the keyed portal database: who gets added, with which
// password, and that the first login with it forces a password change.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_FirstAdministrator.h"
#include "login/f_LoginFlow.h"
#include "login/f_LoginWindowSeam.h"
#include "login/f_OperatorMgr.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// Codes of the accounts in the store, either the system accounts alone or ordinary operators as
// well. The tests pass false where they must show that nothing else was added.
QStringList accountCodes(bool onlySystem)
{
    QList<TOperatorBaseInfo> list;
    EXPECT_TRUE(TOperatorMgr().LoadAccountList(list, onlySystem));
    QStringList codes;
    for (const TOperatorBaseInfo& entry : list)
        codes << entry.CZY_DM;
    return codes;
}

// Every log file of the installation, read whole.
QByteArray allLogs(const QString& root)
{
    QByteArray logs;
    // Subfolders are searched too, because the test that uses this claims that the password is in
    // none of the logs. The root has to end with a separator, since the folder name is appended
    // directly.
    QDirIterator files(root + QStringLiteral("Log"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        logs += KVTest::readFile(files.next());
    return logs;
}

// A login window that logs in with the typed credentials through the privilege manager, as
// the real window does.
class TypingWindow : public ILoginWindow
{
public:
    TypingWindow(QString code, QString password)
        : m_code(std::move(code)), m_password(std::move(password))
    {
    }
    void SetAutoLoginAllowed(bool) override {}
    bool ExecLogin(TOperatorInfo& rec) override
    {
        QString message;
        // Goes through a privilege manager of its own, not the one the flow was given. The final
        // false asks for a real password check, so no hand-over is needed.
        return TPrivilegeMgr().CheckLogin(m_code, m_password, message, rec, false);
    }

private:
    QString m_code;
    QString m_password;
};

// A login window that writes down the accounts the flow hands it and is then closed.
class AccountsWindow : public ILoginWindow
{
public:
    // The list belongs to the test and is held by reference: the factory gives the window away,
    // and the test reads the list after the flow has returned.
    explicit AccountsWindow(QStringList& handed) : m_handed(handed) {}
    void SetAutoLoginAllowed(bool) override {}
    void SetAccounts(const QList<TOperatorBaseInfo>& accounts) override
    {
        for (const TOperatorBaseInfo& entry : accounts)
            m_handed << entry.CZY_DM;
    }
    bool ExecLogin(TOperatorInfo&) override { return false; }

private:
    QStringList& m_handed;
};

// A password dialog in which the change fails at each showing. The counter lives in the test, so
// it goes on counting even if the factory is asked for a new dialog each time.
class NeverChangingDialog : public IModifyPwdDialog
{
public:
    explicit NeverChangingDialog(int& shows) : m_shows(shows) {}
    bool ExecModifyPwd() override
    {
        ++m_shows;
        return false;
    }

private:
    int& m_shows;
};

// The installation starts without an account; a test that needs one adds it before the
// administrator is ensured.
class FirstAdministrator : public ::testing::Test
{
protected:
    // The factories and the user bag outlive the fixture. A factory left behind could still refer
    // to local variables of a finished test, and a leftover operator or digest would make the next
    // test start as if somebody were logged in.
    void TearDown() override
    {
        SetLoginWindowFactory({});
        SetModifyPwdDialogFactory({});
        for (const char* key : {"CZY_DM", "CZY_LB", "ORG_PwdStrong", "Need_chkPwd"})
            KVRuntime::GetUserInfoVO()->delParameter(QLatin1String(key));
        KVRuntime::SetLoginPasswordDigest(QString());
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
};

} // namespace

TEST_F(FirstAdministrator, FreshInstallationGetsAdminWhoseFirstLoginForcesAChange)
{
    QString error;
    ASSERT_TRUE(EnsureFirstAdministrator(error)) << error.toStdString();
    EXPECT_EQ(accountCodes(true), QStringList{QStringLiteral("admin")});
    TOperatorMgr operators;
    TOperatorInfo admin;
    ASSERT_TRUE(LoadOperatorInfo(operators, QStringLiteral("admin"), admin));
    EXPECT_TRUE(admin.ISSysUser);
    EXPECT_TRUE(admin.Status);
    EXPECT_EQ(admin.JS_DM, QStringLiteral("0"));
    EXPECT_FALSE(admin.USERID.isEmpty()) << "the administrator has a person behind the account";
    const QByteArray logs = allLogs(install.root());
    // The log has to name the account that was added, so the check below for the missing password
    // does not pass merely because nothing was logged.
    EXPECT_TRUE(logs.contains("first administrator \"admin\" was added")) << logs.toStdString();
    EXPECT_FALSE(logs.contains("123456")) << "the password is never logged";

    TPrivilegeMgr privileges{apps};
    TOperatorInfo rec;
    QString message;
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("admin"), QStringLiteral("admin"), message,
                                       rec, false));
    ASSERT_TRUE(privileges.CheckLogin(QStringLiteral("admin"), QStringLiteral("123456"), message,
                                      rec, false))
        << message.toStdString();
    EXPECT_EQ(KVRuntime::UserInfoValue("Need_chkPwd"), QStringLiteral("1"));
    // 123456 has six characters of one kind and is weak by length and by variety. The login itself
    // is accepted; it is this 0 together with Need_chkPwd at 1 that brings up the password dialog
    // below.
    EXPECT_EQ(KVRuntime::UserInfoValue("ORG_PwdStrong"), QStringLiteral("0"));
    int shows = 0;
    SetModifyPwdDialogFactory([&shows] { return std::make_unique<NeverChangingDialog>(shows); });
    EXPECT_FALSE(CheckLoginPasswordStrength()) << "the initial password must be changed";
    // The dialog reports failure each time, and the check gives up after the third showing.
    EXPECT_EQ(shows, 3);

    // Once there, nothing is added again.
    ASSERT_TRUE(EnsureFirstAdministrator(error)) << error.toStdString();
    EXPECT_EQ(accountCodes(false), QStringList{QStringLiteral("admin")});
}

TEST_F(FirstAdministrator, OperatorsWithoutSystemAccountDoNotCount)
{
    install.addOperator(QStringLiteral("zhang"), QStringLiteral("zhang123"), false, QString(),
                        QStringLiteral("BUSINESS"));
    QString error;
    ASSERT_TRUE(EnsureFirstAdministrator(error)) << error.toStdString();
    EXPECT_EQ(accountCodes(true), QStringList{QStringLiteral("admin")});
}

TEST_F(FirstAdministrator, NoneIsAddedBesideAnExistingSystemAccount)
{
    install.addOperator(QStringLiteral("boss"), QStringLiteral("Boss1234"), true);
    QString error;
    ASSERT_TRUE(EnsureFirstAdministrator(error)) << error.toStdString();
    // Ordinary accounts are listed too, so an admin added with any status as operator would show
    // up here.
    EXPECT_EQ(accountCodes(false), QStringList{QStringLiteral("boss")});
}

TEST_F(FirstAdministrator, InitialPasswordIsASetting)
{
    // Written before the administrator is ensured, because the setting decides the password the
    // account is created with. The default 123456 must then fail.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
        QStringLiteral("FirstAdminPassword"), QStringLiteral("Start#2024")));
    QString error;
    ASSERT_TRUE(EnsureFirstAdministrator(error)) << error.toStdString();
    TPrivilegeMgr privileges{apps};
    TOperatorInfo rec;
    QString message;
    EXPECT_FALSE(privileges.CheckLogin(QStringLiteral("admin"), QStringLiteral("123456"), message,
                                       rec, false));
    EXPECT_TRUE(privileges.CheckLogin(QStringLiteral("admin"), QStringLiteral("Start#2024"),
                                      message, rec, false));
}

TEST_F(FirstAdministrator, LoginOfAFreshInstallationFindsTheAdministrator)
{
    // The test does not call EnsureFirstAdministrator itself: the typed login can succeed just
    // because the flow adds the account before it runs the window.
    SetLoginWindowFactory([] {
        return std::make_unique<TypingWindow>(QStringLiteral("admin"), QStringLiteral("123456"));
    });
    TPrivilegeMgr privileges{apps};
    TLoginFlow flow(privileges, TLoginModes{});
    QString reply;
    ASSERT_TRUE(flow.LoadLoginForm(TLoginRequest{}, reply)) << reply.toStdString();
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("CZY_DM")), QStringLiteral("admin"));
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("CZY_LB")), QStringLiteral("0"));
    EXPECT_EQ(KVRuntime::UserInfoValue("ORG_PwdStrong"), QStringLiteral("0"));
}

// The window looks operators up in the accounts the flow read: the administrator it has just
// added is among them.
TEST_F(FirstAdministrator, TheWindowGetsTheAccountsWithTheAddedAdministrator)
{
    QStringList handed;
    SetLoginWindowFactory([&handed] { return std::make_unique<AccountsWindow>(handed); });
    TPrivilegeMgr privileges{apps};
    TLoginFlow flow(privileges, TLoginModes{});
    QString reply;
    // The window counts as cancelled, so the flow fails. The accounts must have reached it all the
    // same, which shows that they are handed over before the login is run.
    EXPECT_FALSE(flow.LoadLoginForm(TLoginRequest{}, reply));
    EXPECT_EQ(handed, QStringList{QStringLiteral("admin")});
}
