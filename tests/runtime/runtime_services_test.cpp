/*
 * Drives the runtime's everyday services against a temporary installation: its folder tree,
 * settings, download limits, message boxes, path names, logs and skin values. Each test makes its
 * TempInstallation first, because the runtime looks up its configuration and log files below that
 * root. Settings are written to the real ini file and read back through the runtime's functions,
 * so a change has to show at the next call. Message tests use a MessageBoxRecorder, which answers
 * the boxes and keeps their requests in order. The operator's data from GetUserInfoVO outlives a
 * single call, so the test that sets it removes it again.
 */
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "desktop/KVSkin.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Install, EmptyRootGetsTheDefaultTreeAndKeepsWhatItHas)
{
    // The argument false leaves the root without the default tree, which the other tests here get
    // by leaving the argument out.
    KVTest::TempInstallation install(false);
    EXPECT_FALSE(KVRuntime::HasInstallation(install.root()));

    // A file the user already has is never overwritten.
    QDir().mkpath(install.file("AppComs/Main"));
    ASSERT_TRUE(IniFile::write(install.file("AppComs/Main/UserConfig.ini"), "Mine", "k", "v"));

    QString error;
    ASSERT_TRUE(KVRuntime::EnsureInstallation(error)) << error.toStdString();
    EXPECT_TRUE(KVRuntime::HasInstallation(install.root()));
    EXPECT_EQ(IniFile::read(install.file("AppComs/Main/UserConfig.ini"), "Mine", "k"), "v");
    // Settings are written into the installation's files later on, so a file laid out read-only
    // would make those writes fail.
    EXPECT_TRUE(QFileInfo(install.file("AppComs/Main/KVCommon.ini")).isWritable());
    EXPECT_EQ(KVRuntime::GetSysConfigParam("SysCofig", "DisplayCompanyName"),
              QStringLiteral("单位名称"));
}

TEST(Config, ReadersGiveDefaultsAndUserSettingsFollowTheOperator)
{
    KVTest::TempInstallation install;
    EXPECT_EQ(KVRuntime::GetAppPath(), install.root());
    EXPECT_EQ(KVRuntime::GetSysConfigParam("NoSection", "NoKey", "d"), "d");
    EXPECT_EQ(KVRuntime::GetKVStaticParam("AppNo"), "03350100030000");
    // The same value is reached by a path relative to the installation, with backslashes, and by
    // the key in lower case where the line above has AppNo.
    EXPECT_EQ(KVRuntime::ReadIniValueStr("AppComs\\Main\\KVSTATIC.cfg", "staticinfo", "appno"),
              "03350100030000");
    int value = 5;
    EXPECT_FALSE(KVRuntime::ReadIniValueInt("missing.ini", "s", "k", value));
    // A failed read leaves the variable alone, so a caller may put its default there beforehand
    // and ignore the result.
    EXPECT_EQ(value, 5);

    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter("CZY_DM", "op01");
    EXPECT_TRUE(KVRuntime::SetUserConfigParam("View", "Tab", "2"));
    // The operator's code becomes part of the file name, op01 giving UserConfig_op01.ini, so
    // operators do not overwrite each other's settings. The common reader does not look there and
    // returns its default.
    EXPECT_TRUE(QFile::exists(install.file("AppComs/Main/UserConfig_op01.ini")));
    EXPECT_EQ(KVRuntime::GetCommonUserConfigParam("View", "Tab", "none"), "none");
    // A code with path separators would name a file outside the folder, so it is not used and the
    // shared UserConfig.ini is taken instead.
    user->setStringParameter("CZY_DM", "../../evil");
    EXPECT_EQ(KVRuntime::GetUserConfigFile(), install.file("AppComs/Main/UserConfig.ini"));
    user->delParameter("CZY_DM");
}

// A download may grow to the size the server announced, else to the configured ceiling, else
// to 2 GiB.
TEST(Config, DownloadsStopAtTheAnnouncedSizeElseTheConfiguredCeiling)
{
    KVTest::TempInstallation install;
    // The LL suffix makes the product 64 bits wide: 2147483648 is one more than a 32-bit int can
    // hold.
    constexpr qint64 TwoGiB = 2LL * 1024 * 1024 * 1024;
    EXPECT_EQ(KVRuntime::DownloadLimitBytes(0), TwoGiB) << "not configured";
    // An announced size above zero wins in both directions: against a ceiling of 65536, 1 gives 1
    // and 70000 gives 70000. With 0 or -1 announced the ceiling counts, blanks around it ignored,
    // and a ceiling that is zero, negative or no number falls back to 2 GiB.
    const struct
    {
        const char* configured;
        qint64 announced;
        qint64 limit;
    } cases[] = {
        {"65536", 0, 65536}, {" 4096 ", -1, 4096}, {"65536", 1, 1},     {"65536", 70000, 70000},
        {"0", 0, TwoGiB},    {"-5", 0, TwoGiB},    {"lots", 0, TwoGiB},
    };
    for (const auto& c : cases) {
        // Each row overwrites the same key, so the limit has to be read from the file at every
        // call; a remembered value would fail from the second row on.
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "SysCofig", "DownloadMaxBytes",
                                   c.configured));
        EXPECT_EQ(KVRuntime::DownloadLimitBytes(c.announced), c.limit)
            << c.configured << " announced " << c.announced;
    }
}

TEST(Messages, TableTextsAreFilledAndShownThroughTheBoxService)
{
    KVTest::TempInstallation install;
    // The values travel separated by the character 1, as modules built elsewhere pass them.
    const QString params = QStringLiteral("70017001\u0001LoadLoginForm\u0001/x/KVModules.so");
    // The values fill the text's places in the order given: the number in brackets, then the
    // function's name, then the file at the end.
    EXPECT_EQ(KVRuntime::GetMsg("101008", params),
              QStringLiteral("[70017001]LoadLoginForm：业务组件文件不存在！/x/KVModules.so"));
    // A code without a text still gives something to report: the code in brackets, followed by the
    // parameters.
    EXPECT_EQ(KVRuntime::GetMsg("999999", "a"), "[999999]a");

    const QString listFile = install.file("sub/Msg.ini");
    QDir().mkpath(install.file("sub"));
    ASSERT_TRUE(IniFile::write(listFile, "Messages", "101008", QStringLiteral("子系统：%s")));
    QString error;
    EXPECT_TRUE(KVRuntime::InitMsgList("01021", listFile, error));
    // Code 101008 has a text in the common table as well; the list registered for 01021 goes first
    // when that number is passed.
    EXPECT_EQ(KVRuntime::GetMsgA("101008", "01021", "x"), QStringLiteral("子系统：x"));
    EXPECT_FALSE(KVRuntime::InitMsgList("01022", install.file("none.ini"), error));
    EXPECT_FALSE(error.isEmpty());

    // The recorder answers No to each box, which is why InforMsgA returns No and ConfirmMsgBoxA
    // gives false below.
    KVTest::MessageBoxRecorder boxes(KVMessageBox::No);
    EXPECT_EQ(KVRuntime::InforMsgA("101008", "01021", "y",
                                   KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION),
              KVMessageBox::No);
    EXPECT_FALSE(KVRuntime::ConfirmMsgBoxA("确认？"));
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("子系统：y"));
    EXPECT_EQ(boxes.requests()[0].buttons, KVMessageBox::Buttons::YesNo);
    EXPECT_EQ(boxes.requests()[0].icon, KVMessageBox::Icon::Question);
}

// The buttons come from the low nibble of the flags and the icon from the next one, each
// whatever the other is.
TEST(Messages, TheFlagsChooseTheBoxsButtonsAndIcon)
{
    KVTest::TempInstallation install;
    using KVMessageBox::Buttons;
    using KVMessageBox::Icon;
    // The rows with no icon flag expect Information, whatever their buttons are.
    const struct
    {
        unsigned flags;
        Buttons buttons;
        Icon icon;
    } cases[] = {
        {KVRuntime::MB_OK, Buttons::Ok, Icon::Information},
        {KVRuntime::MB_OK | KVRuntime::MB_ICONERROR, Buttons::Ok, Icon::Error},
        {KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING, Buttons::Ok, Icon::Warning},
        {KVRuntime::MB_OK | KVRuntime::MB_ICONINFORMATION, Buttons::Ok, Icon::Information},
        {KVRuntime::MB_OKCANCEL | KVRuntime::MB_ICONQUESTION, Buttons::OkCancel, Icon::Question},
        {KVRuntime::MB_YESNOCANCEL | KVRuntime::MB_ICONWARNING, Buttons::YesNoCancel,
         Icon::Warning},
        {KVRuntime::MB_YESNO, Buttons::YesNo, Icon::Information},
    };
    KVTest::MessageBoxRecorder boxes;
    for (const auto& c : cases)
        (void)KVRuntime::InforMsgA("101008", QString(), QString(), c.flags);
    // Stops the test if a call showed no box or two, since the loop below pairs requests with
    // cases by index and would otherwise read past the end.
    ASSERT_EQ(boxes.requests().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].flags);
        EXPECT_EQ(boxes.requests()[i].buttons, cases[i].buttons);
        EXPECT_EQ(boxes.requests()[i].icon, cases[i].icon);
    }
}

// A folder name typed or configured is given back absolute and clean, drive letters mapped, or
// empty when no file may have that name.
TEST(PathNames, AUsableNameIsMadeAbsoluteAndCleanAndAnyOtherIsEmpty)
{
    KVTest::TempInstallation install;
    // The fourth row shows the whole path: outer blanks go, D: becomes its mapped folder, Data\..
    // cancels out and the last separator is dropped. A null character is refused because the
    // system would end the name there and use "Backup". A relative name is placed below the
    // installation's root.
    const struct
    {
        QString typed;
        QString validated;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("Backup") + QChar(0) + QStringLiteral("x"), QString()},
        {QStringLiteral("  D:\\Data\\..\\Backup\\  "), KVPaths::driveFolder(u'D') + "Backup"},
        {QStringLiteral("/tmp/kv//backup/"), QStringLiteral("/tmp/kv/backup")},
        {QStringLiteral("Backup/day"), install.file(QStringLiteral("Backup/day"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVRuntime::ValidatePathName(c.typed), c.validated) << c.typed.toStdString();
}

TEST(Log, LinesLandInTheirMonthlyFiles)
{
    KVTest::TempInstallation install;
    KVRuntime::WriteDebugLog(QStringLiteral("1 SystemInit_GlobalParam consume：3"));
    KVRuntime::Log(KVRuntime::LogLevel::Warn, "unit", QStringLiteral("警告"));
    KVRuntime::WriteDBDebugLog("MainAppCon", "[eror]SQL:x");

    EXPECT_TRUE(KVRuntime::DebugLogFile().startsWith(install.file("Log/Debug_")));
    const QStringList debug = KVTest::readLines(KVRuntime::DebugLogFile());
    // Exactly one line here and in the other two files shows that no writer's text lands in
    // another's log. Only the line's end is compared, leaving the log free to put its own prefix
    // before the text.
    ASSERT_EQ(debug.size(), 1);
    EXPECT_TRUE(debug[0].endsWith(QStringLiteral("1 SystemInit_GlobalParam consume：3")));
    const QStringList framework = KVTest::readLines(KVRuntime::FrameworkLogFile());
    ASSERT_EQ(framework.size(), 1);
    EXPECT_TRUE(framework[0].endsWith(QStringLiteral("[WARN] [unit] 警告")));
    EXPECT_EQ(KVTest::readLines(KVRuntime::DBLogFile()).size(), 1);
}

TEST(Skin, ConfiguredValuesOrDefaults)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Skin", "TopBarColor", "#102030"));
    ASSERT_TRUE(
        IniFile::write(KVRuntime::GetSysConfigFile(), "Skin", "ModuleBackColor", "not a colour"));
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Skin", "FormTitleBarLogImg",
                               "Skin\\logo.png"));
    EXPECT_EQ(KVRuntime::gclTopBarColor(), QColor(0x10, 0x20, 0x30));
    // A value that is no colour is treated like a missing one and gives the default.
    EXPECT_EQ(KVRuntime::gclModuleBackColor(), QColor("#F5F7FA"));
    EXPECT_EQ(KVRuntime::gclFormTitleBarLogImg(), install.file("Skin/logo.png"));
    EXPECT_EQ(KVRuntime::gclFormTitleBarBackImg(), "");
    EXPECT_EQ(KVRuntime::giSysFontSize(), 9);
    // The title bar's picture is stretched unless the skin says otherwise.
    EXPECT_TRUE(KVRuntime::gclFormTitleBarBackImgStretch());
    // The switch was already read once above, so this also shows that a skin value is not held on
    // to after its first use.
    ASSERT_TRUE(
        IniFile::write(KVRuntime::GetSysConfigFile(), "Skin", "FormTitleBarBackImgStretch", "0"));
    EXPECT_FALSE(KVRuntime::gclFormTitleBarBackImgStretch());
}
