// The restart control file, the company hook libraries and the splash-status relay.
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_AppUniqInitStatus.h"
#include "startup/f_StartupHooks.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Without the file the start goes on. With it, just ReStartExe=1 lets it go on; a missing key or
// unreadable content counts as no. The file is gone after the call in all these cases, so a "no"
// holds for one start.
TEST(RestartControl, FileDecidesOnceAndIsConsumed)
{
    KVTest::TempInstallation install;
    const QString file = install.file("UpdateCtrl.ini");
    EXPECT_TRUE(ReadRestartControl()); // no file: go on

    struct Case
    {
        const char* content;
        bool goOn;
    } cases[] = {
        {"[Control]\r\nReStartExe=1\r\n", true},
        {"[Control]\r\nReStartExe=0\r\n", false},
        {"[Control]\r\n", false},
        {"not an ini file at all", false},
    };
    for (const Case& c : cases) {
        // The previous round's call removed the file, so it is created anew here.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        EXPECT_EQ(ReadRestartControl(), c.goOn) << c.content;
        EXPECT_FALSE(QFile::exists(file)) << c.content;
    }
}

// Puts a copy of the fixture library into the installation's Hooks folder and keeps it open.
// Opening the same file again yields the same loaded library, so the calls made by DoExecOtherProc
// can be read back through m_handle.
class CompanyHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(m_install.file("Hooks"));
        // The lists below name this file "Hooks\Recorder.dll"; the loader has to turn the
        // backslash and the ending into the name used here.
        m_hook = m_install.file("Hooks/Recorder.so");
        ASSERT_TRUE(QFile::copy(HOOK_FIXTURE, m_hook));
        m_handle = ::dlopen(QFile::encodeName(m_hook).constData(), RTLD_NOW);
        ASSERT_NE(m_handle, nullptr);
        // A library outside the program folder that a hook list must not reach.
        ASSERT_TRUE(QFile::copy(HOOK_FIXTURE, m_outside.filePath("Outside.so")));
    }
    void TearDown() override { ::dlclose(m_handle); }

    // `hooks` goes into the document as it is, so it must already be well-formed XML. The text is
    // encoded as GBK to agree with the declaration.
    void writeList(const QString& hooks)
    {
        QFile out(m_install.file("AppComs/Main/otherProc.xml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Gbk::encode("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<hooks>" + hooks +
                              "</hooks>"));
    }

    std::string calls()
    {
        // The returned C string is copied into the std::string, so the result stays as it was when
        // later hooks record more.
        return reinterpret_cast<const char* (*)()>(::dlsym(m_handle, "FixtureHookCalls"))();
    }

    KVTest::TempInstallation m_install;
    QTemporaryDir m_outside;
    QString m_hook;
    void* m_handle = nullptr;
};

TEST_F(CompanyHooks, HooksRunInOrderSkippingWhatCannotBeCalledAndStopAtARaise)
{
    const QString outside =
        QDir(m_install.root()).relativeFilePath(m_outside.filePath("Outside.dll"));
    // Entries a to d cannot be called: a missing library, one outside the program folder, an
    // unknown export and an empty name. They are passed over, e is recorded, f raises, and g is
    // therefore never reached.
    writeList("<a name=\"Hooks\\Missing.dll\" proc=\"RecordCompany\"/>"
              "<b name=\"" +
              outside +
              "\" proc=\"RecordCompany\"/>"
              "<c name=\"Hooks\\Recorder.dll\" proc=\"NoSuchExport\"/>"
              "<d name=\"Hooks\\Recorder.dll\" proc=\"\"/>"
              "<e name=\"Hooks\\Recorder.dll\" proc=\"RecordCompany\"/>"
              "<f name=\"Hooks\\Recorder.dll\" proc=\"Fail\"/>"
              "<g name=\"Hooks\\Recorder.dll\" proc=\"RecordAgain\"/>");
    DoExecOtherProc("企业1", "91110000ABC");
    // The hook outside the program folder ("../...") would have recorded a call of its own
    // library, which the test does not see; the recorder saw exactly these.
    EXPECT_EQ(calls(), "Record:企业1:91110000ABC;Fail;");

    // With a second argument of blanks no hook runs, so the record stays as the first call left
    // it.
    DoExecOtherProc("企业2", "   ");
    EXPECT_EQ(calls(), "Record:企业1:91110000ABC;Fail;");
}

TEST_F(CompanyHooks, LibraryOutsideTheProgramFolderIsNotLoaded)
{
    // The outside copy shares no state with the recorder: load it through the list and ask it.
    const QString outside =
        QDir(m_install.root()).relativeFilePath(m_outside.filePath("Outside.dll"));
    // The test means something just when the path really climbs out of the installation.
    ASSERT_TRUE(outside.startsWith(".."));
    writeList("<a name=\"" + outside + "\" proc=\"RecordCompany\"/>");
    // Opened before the hooks run: had DoExecOtherProc loaded this file, it would have got this
    // same library and its call would be in the record.
    void* copy =
        ::dlopen(QFile::encodeName(m_outside.filePath("Outside.so")).constData(), RTLD_NOW);
    ASSERT_NE(copy, nullptr);
    DoExecOtherProc("1", "2");
    // EXPECT_STREQ compares the characters; plain equality would compare two pointers.
    EXPECT_STREQ(reinterpret_cast<const char* (*)()>(::dlsym(copy, "FixtureHookCalls"))(), "");
    ::dlclose(copy);
}

// "<closed>" tells a missing window from one that shows an empty text.
QString splashText()
{
    auto* label = qobject_cast<QLabel*>(CurrentSplashStatusWindow());
    return label ? label->text() : QString("<closed>");
}

TEST(SplashRelay, CopyDataMessagesAndDirectCallsDriveTheSplash)
{
    TAppUniqInitStatus relay;
    const HWND window = relay.Handle();
    ASSERT_TRUE(KVWin::isWindow(window));

    // The text ends at the first zero byte; whatever follows in the message must not be shown.
    QByteArray text = Gbk::encode("正在进行初始化，请稍候...");
    text.append('\0');
    text.append("garbage after the terminator");
    EXPECT_EQ(KVWin::sendCopyData(window, KVMsg::SplashShowText, text), 0);
    EXPECT_EQ(splashText(), "正在进行初始化，请稍候...");

    // An unknown code is also answered with 0 and changes nothing, so the answer does not tell
    // whether a message was understood.
    EXPECT_EQ(KVWin::sendCopyData(window, 1234, QByteArray("x\0", 2)), 0);
    EXPECT_EQ(splashText(), "正在进行初始化，请稍候...");

    // A lone terminator is an empty text: the splash stays open with nothing in it.
    EXPECT_EQ(KVWin::sendCopyData(window, KVMsg::SplashShowText, QByteArray(1, '\0')), 0);
    EXPECT_EQ(splashText(), "");

    EXPECT_EQ(KVWin::sendCopyData(window, KVMsg::SplashClose, QByteArray()), 0);
    EXPECT_EQ(splashText(), "<closed>");

    relay.ShowStatus("启动");
    EXPECT_EQ(splashText(), "启动");
    relay.CloseStatus();
    EXPECT_EQ(splashText(), "<closed>");
}

TEST(SplashRelay, ModulesReachTheRelayOnlyThroughThePublishedHandle)
{
    // Drops a main frame's entry that an earlier test may have left, which would let the first
    // send and PublishHandle find a bag.
    SubApps::Clear();
    TAppUniqInitStatus relay;
    SendStatusToInitRelay("无主框架"); // no bag: nothing is sent
    EXPECT_EQ(splashText(), "<closed>");
    // The handle is kept with the main frame's information, so publishing fails until that has
    // been set.
    EXPECT_FALSE(relay.PublishHandle());

    TSubAppInfo frame;
    frame.code = "07620100010000";
    SubApps::SetMainFrameInfo(frame);
    SendStatusToInitRelay("未发布"); // bag without the handle
    EXPECT_EQ(splashText(), "<closed>");

    ASSERT_TRUE(relay.PublishHandle());
    SendStatusToInitRelay("正在进入系统，请稍候 ...");
    EXPECT_EQ(splashText(), "正在进入系统，请稍候 ...");
    SendCloseToInitRelay();
    EXPECT_EQ(splashText(), "<closed>");
    // Takes the published handle away before the relay it belongs to ends with this test.
    SubApps::Clear();
}

// The name every portal of the same kind computes to find another one running: by the frame and
// the inner version (all installations share it), by the installation's folder ("MutexByPath" 1,
// side-by-side installations), or by the installation's product number ("MutexByPath" 2).
TEST(InstanceMutex, NamedByFrameAndVersionOrByTheInstallationsFolderOrProduct)
{
    KVTest::TempInstallation install;
    // The final 7 is the inner version handed to MutexName below.
    const QString shared = QStringLiteral("A01{3A415AA9-54F5-4333-91DB-82284E9B3194}7");
    QString folder = install.root();
    // The name carries the folder without its dots: "/tmp/a.b/" would become "/tmp/ab/".
    folder.remove(u'.');
    struct Case
    {
        const char* mode;  // nullptr: not written
        const char* appNo; // nullptr: the installation's own
        QString name;
    };
    // The order matters, because what a row writes stays for the rows after it: the unset mode has
    // to come first. An empty product number under mode 2 and the unknown mode 3 both fall back to
    // the shared name.
    const Case cases[] = {
        {nullptr, nullptr, shared},
        {"1", nullptr, QStringLiteral("A01") + folder},
        {"2", nullptr, QStringLiteral("A01033501000300007")},
        {"2", "", shared},
        {"3", "KV9", shared},
    };
    for (const Case& c : cases) {
        if (c.mode)
            ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(),
                                       QStringLiteral("individuation"),
                                       QStringLiteral("MutexByPath"), QLatin1String(c.mode)));
        if (c.appNo)
            ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                                       QStringLiteral("AppNo"), QLatin1String(c.appNo)));
        EXPECT_EQ(TAppInitFrame::MutexName(7, QStringLiteral("A01")), c.name)
            << (c.mode ? c.mode : "unset") << " " << (c.appNo ? c.appNo : "own");
    }
}

} // namespace
