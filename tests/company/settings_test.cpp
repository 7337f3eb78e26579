// Settings shared through files: the frame's user configuration and the remembered login.
#include "KVTestSupport.h"

#include "company/f_CommonSettings.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "foundation/AES.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

namespace {

// A skin file in the folder that offers the given login options.
void writeSkin(const QString& folder, const char* remember, const char* autoLogin)
{
    // The path is joined without a separator, so the folder must end with a slash.
    const QString skin = folder + "AppComs/Skins/SysSkin.ini";
    ASSERT_TRUE(KVTest::writeFile(skin, QByteArray()));
    ASSERT_TRUE(IniFile::write(skin, "loginview", "ShowRememberLogin", QLatin1String(remember)));
    ASSERT_TRUE(IniFile::write(skin, "loginview", "ShowAutoLogin", QLatin1String(autoLogin)));
}

// The portal's record with a skin file that offers the given login options.
void offerLoginOptions(const KVTest::TempInstallation& install, const char* remember,
                       const char* autoLogin)
{
    // The remembered login is offered only when a registered application has a skin that allows
    // it, so the frame's path has to be the folder that receives the skin.
    TSubAppInfo frame;
    frame.code = QStringLiteral("07620100010000");
    frame.shortCode = QStringLiteral("01001");
    frame.path = install.root();
    SubApps::SetMainFrameInfo(frame);
    writeSkin(install.root(), remember, autoLogin);
}

// The text exactly as it stands in the user configuration, sealed or not; GetRememberLoginInfo is
// what gives the readable password.
QString storedPassword()
{
    return KVRuntime::GetUserConfigParam("LoginInfo", "Pwd");
}

} // namespace

// SubApps is reached through static calls, so what one test registers would still be there for the
// next. Each test gets a new installation and starts without registered applications.
class RememberedLogin : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so no registration is left pointing to a folder that
    // is already gone.
    void TearDown() override { SubApps::Clear(); }
    KVTest::TempInstallation install;
};

TEST_F(RememberedLogin, RoundTripKeepsThePasswordSealed)
{
    offerLoginOptions(install, "1", "0");
    // The blanks around the password are there on purpose: it is trimmed, and the login read back
    // below holds it without them.
    SaveRememberLoginInfo(true, false, true, QStringLiteral("admin"), QStringLiteral(" 口令Pa55 "));
    const QString stored = storedPassword();
    EXPECT_TRUE(KVRuntime::Secrets::IsSealed(stored));
    // Searches the raw bytes of the file for the ASCII part of the password, which looks the same
    // whether the file is in GBK or UTF-8.
    EXPECT_FALSE(KVTest::readFile(KVRuntime::GetUserConfigFile()).contains("Pa55"));

    const TRememberedLogin login = GetRememberLoginInfo();
    EXPECT_TRUE(login.remember);
    EXPECT_FALSE(login.autoLogin);
    EXPECT_EQ(login.code, "admin");
    EXPECT_EQ(login.password, "口令Pa55");

    // Without `save` the code stays; with remembering unticked the sealed password goes.
    SaveRememberLoginInfo(false, false, false, QStringLiteral("other"), QStringLiteral("x"));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "Code"), "admin");
    EXPECT_EQ(storedPassword(), "");
    EXPECT_FALSE(GetRememberLoginInfo().remember);
    // The local page saves always, yet a password not remembered is not stored.
    SaveRememberLoginInfo(false, false, true, QStringLiteral("admin"), QStringLiteral("Pa55word"));
    EXPECT_EQ(storedPassword(), "");
}

// Reading has a side effect: an entry in the old form is opened and written back sealed at once,
// so the old form is gone after the first read.
TEST_F(RememberedLogin, AnEntryUnderTheOldKeyIsReadOnceAndSealedAnew)
{
    offerLoginOptions(install, "0", "1");
    // Builds an entry in the old form: the password's GBK bytes, encrypted with a fixed key.
    const QString legacy =
        EncryptString(Gbk::encode(QStringLiteral("旧密码1")), "$%^7781QKRM", true);
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "Pwd", legacy));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "Code", "old"));

    // Offering only automatic login still reads the remembered entry.
    EXPECT_EQ(GetRememberLoginInfo().password, "旧密码1");
    const QString rewritten = storedPassword();
    EXPECT_TRUE(KVRuntime::Secrets::IsSealed(rewritten));
    EXPECT_EQ(GetRememberLoginInfo().password, "旧密码1");
    // The second read opened the sealed text and left it as it was; only the old form causes a
    // rewrite.
    EXPECT_EQ(storedPassword(), rewritten);

    // A stored text that is neither form gives no password.
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "Pwd", "not hex"));
    EXPECT_EQ(GetRememberLoginInfo().password, "");
}

TEST_F(RememberedLogin, PlaceholderIsNeverStoredAndNothingIsOfferedWithoutTheSkin)
{
    offerLoginOptions(install, "1", "1");
    // This password is the placeholder text. It is dropped while the code and both flags are
    // saved, so automatic login can be on with an empty password.
    SaveRememberLoginInfo(true, true, true, QStringLiteral("admin"), QStringLiteral("密码"));
    EXPECT_EQ(storedPassword(), "");
    const TRememberedLogin login = GetRememberLoginInfo();
    EXPECT_TRUE(login.autoLogin);
    EXPECT_EQ(login.password, "");

    // Without a registered frame there is no skin to look in. The configuration still holds the
    // ticked flags and the code, but none of it is handed out.
    SubApps::Clear();
    const TRememberedLogin none = GetRememberLoginInfo();
    EXPECT_FALSE(none.remember);
    EXPECT_TRUE(none.code.isEmpty());
}

TEST_F(RememberedLogin, TheMicroPortalsOwnSkinComesBeforeTheFrames)
{
    offerLoginOptions(install, "1", "0");
    // Sets the saved flag directly and leaves it alone from here on, so a change in the result can
    // come only from the choice of skin.
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "Remember", "1"));
    TSubAppInfo portal;
    portal.code = QStringLiteral("07620100020000");
    portal.shortCode = QStringLiteral("01002");
    // The closing slash is needed, as writeSkin appends to this path.
    portal.path = install.file("micro/");
    SubApps::RegisterSubApp(portal);
    SubApps::SetMicroPortalCode(portal.shortCode);

    // A micro portal without a skin of its own shows the frame's options.
    EXPECT_TRUE(GetRememberLoginInfo().remember);
    // The micro portal's skin now exists and offers neither option. It wins over the frame's skin,
    // which still offers remembering.
    writeSkin(portal.path, "0", "0");
    EXPECT_FALSE(GetRememberLoginInfo().remember);
}

TEST(SharedSettings, FrameUserConfigurationFallsBackToTheInstallationCopy)
{
    KVTest::TempInstallation install;
    // Stands for the user's own folder, apart from the installation. It has no configuration file
    // at first, so reads and writes go to the installation's copy.
    QTemporaryDir users;
    TSubAppInfo frame;
    frame.code = QStringLiteral("07620100010000");
    frame.shortCode = QStringLiteral("01001");
    frame.userPath = users.path() + "/";
    SubApps::SetMainFrameInfo(frame);

    EXPECT_EQ(GetFrameUserConfigFile(), install.file("AppComs/Main/UserConfig.ini"));
    ASSERT_TRUE(SetYyzxNewFlag("91110000X", true));
    EXPECT_TRUE(HasYyzxNewFlag("91110000X"));
    EXPECT_EQ(IniFile::read(install.file("AppComs/Main/UserConfig.ini"), "Yyzx", "91110000X"), "1");

    // The new copy has the section but not the key. The flag then reads as unset although the
    // installation's copy still says 1: the choice falls on a whole file, not key by key.
    ASSERT_TRUE(KVTest::writeFile(users.path() + "/AppComs/Main/UserConfig.ini", "[Yyzx]\n"));
    EXPECT_FALSE(HasYyzxNewFlag("91110000X")) << "the user folder's copy is read once it exists";
    // Clearing the flag writes 0 to the file now in use and does not remove the key.
    ASSERT_TRUE(SetYyzxNewFlag("91110000X", false));
    EXPECT_EQ(IniFile::read(users.path() + "/AppComs/Main/UserConfig.ini", "Yyzx", "91110000X"),
              "0");
    // Done by hand, because this test does not use the fixture that clears the registrations.
    SubApps::Clear();
}

TEST(SharedSettings, DisplayMacros)
{
    KVTest::TempInstallation install;
    // Macro names match in any mix of cases, and without a configured name the built-in texts are
    // used.
    EXPECT_EQ(ReplaceDisplayMacros("%SYSTEMNAME% / %companyname%"),
              "瀚舟云台 / 睿衡软件集团股份有限公司");
    // A name in the system configuration takes the place of the built-in one, and it counts from
    // the next call on.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "SysCofig", "FrameDisplay", "云台"));
    EXPECT_EQ(ReplaceDisplayMacros("关于%systemName%"), "关于云台");
}

namespace {

// Two entries share one name, so the name alone does not pick the target. The first carries
// readonly twice, 0 and then 1, and must count as read-only; the second has no such mark and is
// writable. The literal is UTF-8 although its header says GBK, so the tests encode it before
// writing.
const char kCommunication[] = R"(<?xml version="1.0" encoding="GBK"?>
<ROOT>
  <COMMUNICATIONS>
    <ITEM>
      <NAME>AUTHCOMMUNICATION</NAME>
      <EXT><P name="readonly" value="0"/><P name="readonly" value="1"/></EXT>
      <SERVERS><SERVER><SERVERIP>10.0.0.1</SERVERIP><PORT>80</PORT></SERVER></SERVERS>
    </ITEM>
    <ITEM>
      <NAME>AUTHCOMMUNICATION</NAME>
      <DESC>认证服务</DESC>
      <SERVERS><SERVER><SERVERIP>10.0.0.2</SERVERIP><PORT>81</PORT></SERVER></SERVERS>
    </ITEM>
  </COMMUNICATIONS>
</ROOT>
)";

} // namespace

TEST(SharedSettings, AuthServerGoesToTheFirstWritableEntry)
{
    KVTest::TempInstallation install;
    const QString file = install.file("MainCommunication.ncc");
    ASSERT_TRUE(KVTest::writeFile(file, Gbk::encode(QString::fromUtf8(kCommunication))));

    // The blanks around both values are trimmed before they reach the user configuration and the
    // file.
    EXPECT_TRUE(SaveAuthCommunicationServer(" 127.0.0.9 ", " 7001 "));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("AUTHCOMMUNICATION", "ip"), "127.0.0.9");
    EXPECT_EQ(KVRuntime::GetUserConfigParam("AUTHCOMMUNICATION", "port"), "7001");
    const QString saved = Gbk::decode(KVTest::readFile(file));
    EXPECT_TRUE(saved.contains("<SERVERIP>10.0.0.1</SERVERIP>")) << "the read-only entry stays";
    EXPECT_TRUE(saved.contains("<SERVERIP>127.0.0.9</SERVERIP>"));
    EXPECT_TRUE(saved.contains("<PORT>7001</PORT>"));
    EXPECT_TRUE(saved.contains("认证服务")) << "the file keeps its GBK encoding";
}

TEST(SharedSettings, OnlyReadOnlyEntriesLeaveTheFileAlone)
{
    KVTest::TempInstallation install;
    const QString file = install.file("MainCommunication.ncc");
    QString text = QString::fromUtf8(kCommunication);
    // Puts a read-only mark in place of the description, so that neither entry is writable.
    text.replace("<DESC>认证服务</DESC>", "<EXT><P name=\"readonly\" value=\"1\"/></EXT>");
    ASSERT_TRUE(KVTest::writeFile(file, Gbk::encode(text)));
    const QByteArray before = KVTest::readFile(file);

    // False refers to the communication file only. The address still goes to the user
    // configuration, as the last check shows.
    EXPECT_FALSE(SaveAuthCommunicationServer("127.0.0.9", "7001"));
    EXPECT_EQ(KVTest::readFile(file), before);
    EXPECT_EQ(KVRuntime::GetUserConfigParam("AUTHCOMMUNICATION", "ip"), "127.0.0.9");
}
