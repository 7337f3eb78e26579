// The account operations of the cloud workflow on a real company entry against the stand-in
// store: password recovery with the code "sent" to the registered mobile, password and mobile
// changes, and what the user is told for each answer of the service.
#include "CloudStoreFixture.h"
#include "cloud/CloudDataAccess.h"
#include "cloud/CloudInfObj.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace account_operations_test {

using namespace Cloud;

namespace {

using CloudTest::NoUser;
using CloudTest::OneEntry;

// Each test gets a company whose cloud backup is already on, reached through a single entry. The
// order of the members matters: access keeps working with entries and user and so comes after
// them, and object is destroyed before the database and machine its manager works on.
class CloudAccountOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data store is shared by the whole process, so it is emptied before and after each
        // test to keep one test's state out of the next.
        PubDataStore::instance().clear();
        CloudTest::CompanyOnMachine company(installation, QStringLiteral("m"), store);
        ASSERT_TRUE(CloudTest::EnableCloud(*company.mgnt));
        // The company is local to SetUp, so its parts are moved into the fixture; left behind, the
        // database would be closed and its connection gone before the test body runs.
        database = std::move(company.database);
        machine = std::move(company.machine);
        object = std::make_unique<CloudInfObj>(std::move(company.mgnt));
        // A plain pointer: object keeps the ownership. The access object was built while this was
        // still null, so the entry must be set before a test uses it.
        entries.entry = object.get();
    }
    void TearDown() override { PubDataStore::instance().clear(); }

    // The text of the one box the operation showed.
    template <typename Fn> QString Shown(Fn operation, bool expected)
    {
        // The recorder must exist before the operation runs. No box or more than one gives an
        // empty text, so a comparison with the expected message also checks that exactly one box
        // came up.
        KVTest::MessageBoxRecorder boxes;
        EXPECT_EQ(operation(), expected);
        return boxes.requests().size() == 1 ? boxes.requests()[0].text : QString();
    }

    KVTest::TempInstallation installation;
    CloudTest::CloudStoreFolder store;
    std::unique_ptr<CloudTest::CloudMachine> machine;
    std::unique_ptr<CloudTest::CloudDatabase> database;
    std::unique_ptr<CloudInfObj> object;
    OneEntry entries;
    NoUser user;
    CloudDataAccess access{entries, user,
                           CloudRegStateStore(installation.file("AppComs/Main/UserConfig.ini")),
                           [] { return CloudCompany{}; }};
};

TEST_F(CloudAccountOperations, AForgottenPasswordIsResetWithTheCodeSentToTheMobile)
{
    EXPECT_EQ(access.getCloudMobile("001"), "13900000000");
    ASSERT_TRUE(access.requestFindPasswordCode("001"));
    // The code is read from the store's message file, as the user would read it from the phone.
    const QString code = store.smsTo("13900000000");
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(Shown([&] { return access.resetCloudPassword("001", "000000", "pw-2"); }, false),
              QStringLiteral("验证码错误，请重新输入!"));
    // A wrong code uses the code up.
    EXPECT_EQ(Shown([&] { return access.resetCloudPassword("001", code, "pw-2"); }, false),
              QStringLiteral("验证码错误，请重新输入!"));
    ASSERT_TRUE(access.requestFindPasswordCode("001"));
    // The message is read again here because the second request produced a new code; the one kept
    // in `code` is spent.
    EXPECT_EQ(
        Shown([&] { return access.resetCloudPassword("001", store.smsTo("13900000000"), "pw-2"); },
              true),
        QStringLiteral("您已经成功重置密码，您可以使用新密码登录了！"));

    // The reset made "pw-2" the current password, so "pw-1" now counts as a wrong old password.
    EXPECT_EQ(Shown([&] { return access.changeCloudPassword("001", "pw-1", "pw-3"); }, false),
              QStringLiteral("您输入的旧密码错误！"));
    EXPECT_EQ(Shown([&] { return access.changeCloudPassword("001", "pw-2", "pw-3"); }, true),
              QStringLiteral("密码修改成功！"));
    // The manager's own password must follow the change, not only the one the service holds.
    EXPECT_EQ(object->verMgnt()->password(), "pw-3");
}

TEST_F(CloudAccountOperations, TheMobileChangesOnlyWithThePasswordAndTheNewNumbersCode)
{
    // The code goes to the new number, not to the registered one, which proves that the user holds
    // the new phone.
    ASSERT_TRUE(access.sendMobileVerifyCode("001", "13700000000"));
    const QString code = store.smsTo("13700000000");
    // The refusal for a wrong password does not use the code up: the same code succeeds in the
    // next call.
    EXPECT_EQ(
        Shown([&] { return access.changeCloudMobile("001", "bad", "13700000000", code); }, false),
        QStringLiteral("您输入的云备份密码错误，无法修改手机号码！"));
    EXPECT_EQ(
        Shown([&] { return access.changeCloudMobile("001", "pw-1", "13700000000", code); }, true),
        QStringLiteral("手机号码修改成功！"));
    EXPECT_EQ(access.getCloudMobile("001"), "13700000000");

    // An account the service does not know.
    EXPECT_TRUE(Shown([&] { return access.requestFindPasswordCode("999"); }, false)
                    .startsWith(QStringLiteral("获取手机验证码失败：[88880006]")));
    // For an unknown account the mobile is simply empty.
    EXPECT_EQ(access.getCloudMobile("999"), QString());
}

TEST_F(CloudAccountOperations, ACodeIsSentOnlyToANumber)
{
    // The store's parent, where "../x" from its sms/ folder would land.
    const QString parent = QFileInfo(store.path() + QStringLiteral("..")).canonicalFilePath();
    // The process ID in the name keeps files of other test runs from being taken for one written
    // by this test.
    const QString planted = QStringLiteral("planted-%1").arg(QCoreApplication::applicationPid());
    // The number becomes part of a file name in the store, sms/<number>.txt, so "../../" in front
    // would lead out of the store into its parent. The last two look almost like numbers: one has
    // a separator inside, the other ends in a line break, which a pattern closed with "$" may let
    // through.
    for (const QString& mobile :
         {QStringLiteral("../../") + planted, QStringLiteral("../") + planted,
          QStringLiteral("139/00000000"), QStringLiteral("13900000000\n")}) {
        KVTest::MessageBoxRecorder boxes;
        EXPECT_FALSE(access.sendMobileVerifyCode("001", mobile)) << mobile.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(parent + u'/' + planted + QStringLiteral(".txt")));
    EXPECT_FALSE(
        QFileInfo::exists(QFileInfo(parent).path() + u'/' + planted + QStringLiteral(".txt")));
    // A leading "+" with the country code is still a number, so the check may not insist on digits
    // alone.
    EXPECT_TRUE(access.sendMobileVerifyCode("001", "+8613700000000"));
}

TEST_F(CloudAccountOperations, TheStoreAndItsAccountsAreTheUsersAlone)
{
    // The mask covers reading and entering by group and others. Mode 755 leaves bits set under it,
    // while 700 gives 0.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup |
                        QFileDevice::ExeOther;
    // A store folder laid with the common mode is narrowed at the next call.
    ASSERT_TRUE(QFile::setPermissions(store.path(), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | others));
    // This call does the narrowing, so it has to come before the permissions are looked at.
    EXPECT_EQ(access.getCloudMobile("001"), "13900000000");
    EXPECT_EQ(QFileInfo(store.path()).permissions() & others, 0);
    // The search goes through the subfolders, so the test does not depend on where in the store
    // the account file lies.
    QDirIterator accounts(store.path(), {QStringLiteral("account.json")}, QDir::Files,
                          QDirIterator::Subdirectories);
    // Must hold before next() is called, and it keeps the test from passing when no account file
    // was found.
    ASSERT_TRUE(accounts.hasNext());
    EXPECT_EQ(QFileInfo(accounts.next()).permissions() & others, 0);
}

TEST_F(CloudAccountOperations, RecoveryOpensOnlyForAnAccountWithARegisteredMobile)
{
    // Gives the access object a known account, so that the check after the recovery can tell
    // whether it survived.
    access.setCloudAccount("001", "pw-1");
    QStringList windows;
    // Stands in for the recovery window and notes the mobile it was opened with. The last splash
    // entry must be the empty text of a close; when no splash was shown at all, the default "none"
    // makes the check fail too.
    const auto window = [&](const QString& mobile) {
        // The recovery window does not come up under a waiting text.
        EXPECT_EQ(user.splash.value(user.splash.size() - 1, QStringLiteral("none")), QString());
        windows << mobile;
        access.setCloudAccount("changed", "changed"); // what the window's operations may do
        return true;
    };
    EXPECT_TRUE(access.findCloudPassword("001", window));
    EXPECT_EQ(windows, QStringList{"13900000000"});
    // The window changed the account to "changed", yet "001" must be in place again once the
    // recovery returns.
    EXPECT_EQ(access.cloudAccount(), "001");
    EXPECT_TRUE(Shown([&] { return access.findCloudPassword("999", window); }, false)
                    .startsWith(QStringLiteral("系统异常！无法执行密码找回操作！")));
    // Still one: the unknown account was refused before the window was opened.
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(CloudAccountOperations, WithoutAnEntryNothingIsAsked)
{
    // With a null pointer the entry lookups return null and anyValid() is false, although the
    // company object still exists. Each operation must then return false with one box of its own
    // text.
    entries.entry = nullptr;
    // The window passed here would return true, so the false result shows that the missing entry
    // decided.
    EXPECT_EQ(
        Shown([&] { return access.findCloudPassword("001", [](const QString&) { return true; }); },
              false),
        QStringLiteral("系统异常！无法执行密码找回操作！"));
    EXPECT_EQ(Shown([&] { return access.requestFindPasswordCode("001"); }, false),
              QStringLiteral("系统异常！无法获取手机验证码！"));
    EXPECT_EQ(Shown([&] { return access.resetCloudPassword("001", "1", "p"); }, false),
              QStringLiteral("系统异常！无法重置密码！"));
    EXPECT_EQ(Shown([&] { return access.sendMobileVerifyCode("001", "1"); }, false),
              QStringLiteral("系统异常！无法发送验证码！"));
    EXPECT_EQ(Shown([&] { return access.changeCloudMobile("001", "p", "1", "1"); }, false),
              QStringLiteral("系统异常！无法执行手机号码修改操作！"));
    EXPECT_EQ(Shown([&] { return access.changeCloudPassword("001", "p", "q"); }, false),
              QStringLiteral("系统异常！无法执行密码修改操作！"));
    // The query for the mobile has no success flag; without an entry it gives an empty text.
    EXPECT_EQ(access.getCloudMobile("001"), QString());
}

} // namespace

} // namespace account_operations_test
