// The login steps on a real desktop: an X server of the test's own with the accessibility bus,
// a real Qt program with a login window started by the sign-on, its controls found on the bus
// and driven through XTest as the configured steps say.
#include "ExternalFixtures.h"

#include "core/f_GlobalDefine.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdPartLogin.h"
#include "external/f_3rdSearch.h"
#include "external/f_X11Windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace logon_desktop_test {

using namespace ExternalTest;

namespace {

// The steps of the probe's window: the user field (cleared, typed, Enter), the password field
// (typed), then a click on the button.
QString LoginSteps()
{
    const QString window = QStringLiteral("<wndcap winname=\"登录测试\" classname=\"%probe%\"/>");
    return QStringLiteral("<syslogin count=\"3\">"
                          "<step1 cmdidex=\"1\">%1<chwndclass>text%</chwndclass>"
                          "<inputType>1</inputType></step1>"
                          "<step2 cmdidex=\"3\">%1<chwndclass>password text</chwndclass>"
                          "<inputType>2</inputType></step2>"
                          "<step3 cmdidex=\"10\">%1<chwndclass>push button</chwndclass></step3>"
                          "</syslogin>")
        .arg(window);
}

// A desktop whose accessibility is off, as many are: toolkits then show no controls unless the
// automation turns it on.
void TurnOffDesktopAccessibility()
{
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                QStringLiteral("variant:boolean:false")});
    ASSERT_TRUE(send.waitForFinished(15'000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
}

QString SearchLog()
{
    QFile file(SearchLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DesktopLogonSteps, TheConfiguredStepsSignOnInARealLoginWindow)
{
    TurnOffDesktopAccessibility();
    Installation install;
    const QString output = install.file(QStringLiteral("login-probe.txt"));
    AddSystem(
        QStringLiteral("L1"), QStringLiteral("登录测试"),
        ConfigXml(QStringLiteral("<apppartname>登录测试</apppartname><apppath>%1</apppath>"
                                 "<entrypath>login_window_probe</entrypath>"
                                 "<runparams>%2</runparams><loginsetting>True</loginsetting>")
                      .arg(QFileInfo(QStringLiteral(LOGIN_WINDOW_PROBE)).absolutePath(), output),
                  LoginSteps()));
    TThirdAccount account;
    account.CZY_DM = Operator;
    account.XT_DM = QStringLiteral("L1");
    account.A3RD_DM = QStringLiteral("user01");
    account.A3RD_MC = QStringLiteral("user01");
    account.A3RD_PWD = QStringLiteral("Pw密码!9");
    account.isDefault = true;
    QString error;
    ASSERT_TRUE(AccountStore::UpsertAccount(account, Taxpayer, error)) << error.toStdString();

    TThirdAppLogin login(QStringLiteral("L1"));
    QString message;
    ASSERT_TRUE(login.Login(message)) << message.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output); }, 60'000))
        << SearchLog().toStdString();
    EXPECT_EQ(KVTest::readLines(output),
              QStringList({QStringLiteral("user=user01"), QStringLiteral("password=Pw密码!9"),
                           QStringLiteral("enter=1")}));
    // The window is gone after the last step: the run ends at once as done.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return SearchLog().contains(QStringLiteral("->结束执行")); }, 30'000));
    const QString log = SearchLog();
    EXPECT_TRUE(log.contains(QStringLiteral("-> OK"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("需要重新再来"))) << log.toStdString();
    // The password is never written to the log.
    EXPECT_FALSE(log.contains(QStringLiteral("Pw密码"))) << log.toStdString();
}

// The steps look only at windows on the screen, and only a control on the accessibility bus
// takes a text.
TEST(DesktopLogonSteps, AHiddenWindowIsNoTopWindowAndAWindowTakesNoText)
{
    const std::unique_ptr<Automation::IWindowSystem> desktop = Automation::OpenX11Windows();
    ASSERT_TRUE(desktop);
    QWidget window;
    window.setWindowTitle(QStringLiteral("登录测试"));
    window.resize(240, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto id = Automation::WindowId(window.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->topLevelWindows().contains(id); }, 10'000));
    EXPECT_FALSE(desktop->setText(id, QStringLiteral("user01")));
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desktop->topLevelWindows().contains(id); }, 10'000));
}

} // namespace logon_desktop_test
