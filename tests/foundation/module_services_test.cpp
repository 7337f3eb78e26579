// Install paths, the browser-program launcher, the main-window hand-over and the data manager
// tool parameters of the modules library.
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/KVRegistry.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "runtime/KVStartedBrowsers.h"
#include "runtime/KVSubApps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Drives and the user's registry live in temporary folders for the whole test.
class ModuleServices : public ::testing::Test
{
protected:
    // The folders are members, so they exist before this runs and are removed only after TearDown
    // has unset the variables that point to them.
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(m_drives.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void TearDown() override
    {
        qunsetenv("KVPORTAL_DRIVES");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Creates an empty file along with its parent folders. A failed ASSERT leaves only this
    // helper, not the test that called it.
    static void touch(const QString& file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    KVTest::TempInstallation m_install;
    QTemporaryDir m_drives;
    QTemporaryDir m_config;
};

TEST_F(ModuleServices, InstalledProductFallsBackFromTheListToTheRegistry)
{
    // Drive C: is the folder C below KVPORTAL_DRIVES, so Windows paths in the list and the
    // registry lead into the temporary folder.
    EXPECT_EQ(GetInstallPathIniFile(), m_drives.path() + "/C/QuenZor/common/installpath.ini");
    const QString code = "07620100010000";
    IniFile list(GetInstallPathIniFile());
    ASSERT_TRUE(list.writeString(code, "AppPath", "C:\\Quenzor\\Old"));
    ASSERT_TRUE(list.writeString(code, "FileName", "Portal.exe"));
    QDir().mkpath(GetQuenzorCommonDir());
    ASSERT_TRUE(list.save());
    EXPECT_EQ(GetInstalledAppFile(code, "none"), "none"); // listed, but gone, and no registry

    const QString key = "Software\\QuenZor\\" + code;
    // This path ends in a backslash and the one in the list does not; both forms must be joined
    // correctly with the file name.
    ASSERT_TRUE(KVRegistry::writeString(KVRegistry::Root::CurrentUser, key, "AppPath",
                                        "C:\\Quenzor\\New\\"));
    ASSERT_TRUE(
        KVRegistry::writeString(KVRegistry::Root::CurrentUser, key, "FileName", "Portal.exe"));
    // The file is created without ".exe", although the entry says Portal.exe: the lookup has to
    // translate the Windows program name.
    touch(m_drives.path() + "/C/Quenzor/New/Portal");
    EXPECT_EQ(GetInstalledAppFile(code, "none"), m_drives.path() + "/C/Quenzor/New/Portal");

    // Now both programs exist, and the one from the list must win over the one from the registry.
    touch(m_drives.path() + "/C/Quenzor/Old/Portal");
    EXPECT_EQ(GetInstalledAppFile(code, "none"), m_drives.path() + "/C/Quenzor/Old/Portal");
}

TEST_F(ModuleServices, BrowserProgramGetsModeUrlAndExtraAsSeparateArguments)
{
    (void)KVRuntime::TakeStartedBrowsers();
    // The started browsers were taken just before, which empties the list, so the count of two
    // further down covers this test alone.
    EXPECT_EQ(OpenUrlInZIVuredov("http://127.0.0.1/a", "", false, ""), 0); // not installed

    const QString program = m_install.file("CefLib/ZIVuredov");
    QDir().mkpath(m_install.file("CefLib"));
    // QFile::copy does not create folders, hence the mkpath before it.
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "CefLib/ZIVuredov", program));
    // The extra text is split at spaces, except inside quotes: "张 三" stays one argument. ";rm" and
    // "-rf" must arrive as ordinary arguments, which shows that no shell reads the line.
    EXPECT_EQ(OpenUrlInZIVuredov("http://127.0.0.1/税务 页面?a=1", "离线 页", false,
                                 "--user \"张 三\" ;rm -rf"),
              1);
    EXPECT_EQ(OpenUrlInZIVuredov("http://127.0.0.1/b", "", true, ""), 1);
    // Both are the portal's to end when it closes.
    EXPECT_EQ(KVRuntime::TakeStartedBrowsers().size(), 2);

    const QString log = m_install.file("CefLib/ZIVuredov.log");
    QDeadlineTimer deadline(20000);
    // The programs run on their own and write their lines some time after the call returns, so the
    // log is polled for up to 20 seconds.
    while (KVTest::readLines(log).size() < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    QStringList lines = KVTest::readLines(log);
    ASSERT_EQ(lines.size(), 2);
    lines.sort(); // two programs started at once may write in either order
    // Sorting puts "CEF" before "IE", the modes for false and true. Spaces in the address become
    // %20 while the Chinese characters stay, and the offline page is appended as a fragment.
    EXPECT_EQ(lines[0].split('\t'),
              QStringList({"CEF", "http://127.0.0.1/税务%20页面?a=1#QZ_OffLinePage=离线%20页",
                           "--user", "张 三", ";rm", "-rf"}));
    EXPECT_EQ(lines[1].split('\t'), QStringList({"IE", "http://127.0.0.1/b"}));
}

TEST_F(ModuleServices, ParametersToTheMainWindowComeBackThroughTheUserBag)
{
    QString params = "FuncCode=1001;";
    // A failed hand-over also clears the caller's parameters, so the text has to be set again
    // before the second call.
    EXPECT_EQ(SendParamsToMainFrame(1360, params), -1); // no main window
    EXPECT_EQ(params, "");

    QObject mainFrame;
    QString received;
    // This window plays the main window's part: it decodes the GBK text, finds the id that was
    // added to it and leaves the answer in the user information under that id. The sender then
    // reads its result from there.
    const HWND window = KVWin::registerWindow(
        &mainFrame, "Tfrm_MainFrame", "门户", [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message != KVMsg::WM_COPYDATA)
                return 0;
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            received = Gbk::decode(QByteArray(static_cast<const char*>(data->lpData)));
            const QString id = GetFuncParamsValue(received, InnerMsgParamUUID);
            KVRuntime::GetUserInfoVO()->setStringParameter(
                id, SetFuncParamsValue(received, "Result", "ok"));
            // Handing dwData back makes the message number 1360 the return value of the call
            // below.
            return LRESULT(data->dwData);
        });
    ASSERT_NE(window, 0u);
    params = "FuncCode=1001;";
    EXPECT_EQ(SendParamsToMainFrame(1360, params), 1360);
    const QString id = GetFuncParamsValue(received, InnerMsgParamUUID);
    // A UUID written without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(received.startsWith("FuncCode=1001;"));
    EXPECT_EQ(GetFuncParamsValue(params, "Result"), "ok");
    EXPECT_EQ(GetFuncParamsValue(params, "FuncCode"), "1001");
    // The id serves only the exchange, so it must be gone both from the parameters given back and,
    // as the next check shows, from the user information.
    EXPECT_FALSE(params.contains(InnerMsgParamUUID));
    EXPECT_EQ(KVRuntime::GetUserInfoVO()->tagOf(id), -1);
}

TEST_F(ModuleServices, DataManagerToolParametersTakeCallerThenConfigurationThenDefaults)
{
    // The first two cases have the caller decide, the second of them against the configuration;
    // the spaces around " 1 " are ignored. The third falls to the configuration and the last to
    // the default, True.
    struct Case
    {
        QString caller;
        QString configured; // [KVDataMgrTools] IsOneDb of the system configuration
        QString isOneDb;
    } cases[] = {
        {"IsOneDb= 1 ;", "", "True"},
        {"IsOneDb=0;", "1", "False"},
        {"", "0", "False"},
        {"", "", "True"},
    };
    for (const Case& c : cases) {
        // The value is written for every case, even when empty, so that the one of the case before
        // does not carry over.
        ASSERT_TRUE(IniFile::write(m_install.file("AppComs/Main/KVCommon.ini"), "KVDataMgrTools",
                                   "IsOneDb", c.configured));
        const QString built = BuildDataMgrToolParams(true, c.caller + "excludeAppList=01021;");
        EXPECT_EQ(GetFuncParamsValue(built, "IsOneDb"), c.isOneDb) << c.caller.toStdString();
        EXPECT_EQ(GetFuncParamsValue(built, "excludeAppList"), "01021");
        EXPECT_EQ(GetFuncParamsValue(built, "IsAutoBackup"), "True");
        EXPECT_EQ(GetFuncParamsValue(built, "CallAppName"), "栖云卷舒");
        EXPECT_EQ(GetFuncParamsValue(built, "CallAppCode"), "07620100010000");
    }
    // The second argument counts only when the first is empty, and "-1" means true. A text that is
    // not recognised, such as "yes", gives False and does not fall back to the default.
    EXPECT_EQ(NormalizeBoolText("", "-1"), "True");
    EXPECT_EQ(NormalizeBoolText("true", "0"), "True");
    EXPECT_EQ(NormalizeBoolText("yes", "1"), "False");
}

TEST_F(ModuleServices, DataManagerToolStartedWithoutWaitingIsASuccess)
{
    // A stand-in for the tool that writes down the argument it was started with.
    const QString tool = m_install.file(KVPaths::programFileName("KVDataMgrTools.exe"));
    // The script writes to a temporary name and renames it when done. The loop below waits only
    // for the final name to exist, so it never reads a half-written argument.
    ASSERT_TRUE(KVTest::writeFile(tool, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.argument.tmp\"\n"
                                        "mv \"$0.argument.tmp\" \"$0.argument\"\n"));
    ASSERT_TRUE(
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Case
    {
        int kind;
        QString params;
        QString isAutoBackup;
    } cases[] = {
        {0, "", "False"},           // the tool's window
        {1, "NeedWait=0;", "True"}, // the automatic backup, not waited for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Without this, the second case would find the first one's file at once and check the
        // wrong argument.
        QFile::remove(tool + ".argument");
        QString params = c.params;
        EXPECT_TRUE(KVDataBackup(c.kind, params));
        EXPECT_EQ(GetFuncParamsValue(params, "ResultMsg"), "");
        // KVDataBackup returns without waiting for the tool, so its file may appear only later.
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(tool + ".argument") && !deadline.hasExpired())
            QThread::msleep(20);
        const QString argument = QString::fromUtf8(KVTest::readFile(tool + ".argument"));
        EXPECT_EQ(GetFuncParamsValue(argument, "IsAutoBackup"), c.isAutoBackup);
    }
}

} // namespace

TEST_F(ModuleServices, ModuleContextIsTheSubApplicationThatListsThisLibrary)
{
    // This program holds the module services, as the modules library does in the portal.
    const auto addApp = [](const QString& code, const QString& folder, const QString& library) {
        // Registers a sub-application with one module, whose dllPath is what ties a library to its
        // owner.
        TSubAppInfo info;
        info.code = code;
        info.shortCode = code.left(5);
        info.path = folder;
        info.params = std::make_shared<TDataVO>();
        TAppModuleInfo module;
        module.appCode = code;
        module.dllPath = library;
        info.modules.push_back(module);
        SubApps::RegisterSubApp(info);
    };
    SubApps::Clear();
    const QString self = GetModuleFileNameStr();
    ASSERT_TRUE(QFileInfo(self).isFile()) << self.toStdString();
    addApp(QStringLiteral("SUBA0000000000"), m_install.file(QStringLiteral("SubA/")),
           m_install.file(QStringLiteral("SubA/Other.so")));
    // The running sub-application is the fallback when no registered module names this program;
    // SUBA's only module is Other.so.
    KVRuntime::SetCurFunc(QStringLiteral("SUBA0000000000"), QString());

    // No module names this program: the sub-application being run.
    EXPECT_EQ(GetModuleSubAppCode(), u"SUBA0000000000");
    EXPECT_EQ(GetModuleSubAppPath(), m_install.file(QStringLiteral("SubA/")));

    // The owner is found by the library's file whatever runs, also through another path.
    addApp(QStringLiteral("SUBB0000000000"), m_install.file(QStringLiteral("SubB/")),
           QFileInfo(self).absolutePath() + QStringLiteral("/../") +
               QFileInfo(QFileInfo(self).absolutePath()).fileName() + u'/' +
               QFileInfo(self).fileName());
    // SUBA is still the one running, yet SUBB must be found. Its path goes through "..", as in
    // /x/bin/../bin/test, so comparing the texts of the paths would miss it.
    EXPECT_EQ(GetModuleSubAppCode(), u"SUBB0000000000");
    EXPECT_EQ(GetModuleSubAppPath(), m_install.file(QStringLiteral("SubB/")));
    ASSERT_NE(GetModuleSubAppInfo(), nullptr);
    EXPECT_EQ(GetModuleSubAppInfo()->code, u"SUBB0000000000");
    // Compares pointers: the caller must get the registered data object itself and not a copy.
    EXPECT_EQ(GetModuleSubAppDataVO(),
              SubApps::GetpSubAppInfo(QStringLiteral("SUBB0000000000"))->params.get());

    // Without an owner and with nothing running there is no context.
    SubApps::Clear();
    // Both sources have to be emptied, the list of sub-applications and the current function,
    // since either could give a context. It also leaves neither behind for later tests.
    KVRuntime::SetCurFunc(QString(), QString());
    EXPECT_TRUE(GetModuleSubAppCode().isEmpty());
    EXPECT_TRUE(GetModuleSubAppPath().isEmpty());
    EXPECT_EQ(GetModuleSubAppInfo(), nullptr);
    EXPECT_EQ(GetModuleSubAppDataVO(), nullptr);
}
