// The browser as the portal has it: a library loaded the first time a page opens. The program
// links no web engine; the first page request loads the built library, whose page is served by
// the portal's scheme and runs portal functions; without the library a request fails with a
// log line and nothing is shown. The real portal reaches its main window without the engine,
// and loads it at start-up step 13 only with the frame A03. The browser event a module hands the
// separate browser's exports reaches it from the real browser program, up to the closing of its
// window. One program under a
// virtual X display; each case runs in a process of its own, since a process loads the library
// once.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/f_WebShowSeam.h"
#include "runtime/KVLog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace browser_library_test {
namespace {

const QByteArray CommandPage = R"(<html><head><meta charset="utf-8"><title>page</title></head>
<body><a id="run" href="quenzor://kvportal/executefuncode.func?appcode=A&funccode=90001-02-01">run</a>
</body></html>)";

bool webEngineLoaded()
{
    return KVTest::readFile(QStringLiteral("/proc/self/maps")).contains("libQt6WebEngineCore");
}

class BrowserLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KVTest::writeFile(install.file("Web/app/run.html"), CommandPage);
        window.resize(800, 600);
        window.show();
        InstallBrowserEngineOnDemand();
    }

    KVTest::TempInstallation install;
    QWidget window;
};

TEST_F(BrowserLibrary, TheFirstPageLoadsTheLibraryWhosePagesRunPortalFunctions)
{
    ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
    RecordingFunc func(QStringLiteral("90001-02-01"));
    RefreshModuleWebPages(); // nothing to refresh yet, and nothing loaded for it
    EXPECT_FALSE(IsCefLibraryLoaded());
    EXPECT_FALSE(webEngineLoaded());

    const QString url = QStringLiteral("quenzor://app/run.html");
    ASSERT_TRUE(ModuleWebShowProc({&window, url, QString(), nullptr, "ctrType=1"}));
    EXPECT_TRUE(IsCefLibraryLoaded());
    EXPECT_TRUE(webEngineLoaded());

    // The panel of that request, reused, as the portal's exports reach it.
    IQuenzorBrowse* page =
        BrowserEngine()->ModuleWebShowEx(&window, url, QString(), nullptr, nullptr, "ctrType=1");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->WaitLoaded(30000));
    EXPECT_EQ(page->GetUrl(), url);
    page->ExecJavaScript(QStringLiteral("document.getElementById('run').click()"), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !func.calls.isEmpty(); }, 30000));
    EXPECT_EQ(func.calls, QStringList{"appcode=A;funccode=90001-02-01"});
}

// What a module's browser event was called with: (owner, code, name, URL parameter).
struct ModuleEvent
{
    QObject* owner;
    int code;
    QString name;
};
QList<ModuleEvent> g_moduleEvents;

void recordModuleEvent(QObject* owner, int32_t code, const char* name, char* params,
                       uint32_t capacity)
{
    g_moduleEvents.append({owner, code, QString::fromUtf8(name)});
    // An answer written in place goes back to the browser program.
    qstrncpy(params, "Answered=1;", capacity);
}

TEST_F(BrowserLibrary, TheSeparateBrowsersEventsReachTheHandlerAModuleHandedOver)
{
    ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
    KVTest::LocalHttpServer server;
    KVTest::HttpReply page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    // The page asks for a synchronous command of the browser as soon as it is shown.
    page.body = R"(<html><head><meta charset="utf-8"><title>events</title></head><body>
<a id="sync" href="quenzor://syncFun/Hello/world">sync</a>
<script>setTimeout(function () { document.getElementById('sync').click(); }, 300);</script>
</body></html>)";
    server.setReply("/events.html", page);
    QObject owner;
    IBrowserEngine* engine = BrowserEngine();
    ASSERT_NE(engine, nullptr);

    // With its tab strip, whose close button closes the program's window.
    engine->IncMultiProcWebBrowser(&window, server.url("/events.html"), false,
                                   QStringLiteral("HidePageControl=0;"),
                                   {&owner, recordModuleEvent});
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_moduleEvents.isEmpty(); }, 60000))
        << "the handler was never called";
    EXPECT_EQ(g_moduleEvents[0].owner, &owner);
    EXPECT_EQ(g_moduleEvents[0].code, 90000001);
    EXPECT_EQ(g_moduleEvents[0].name, QStringLiteral("Hello"));

    // A real click on the tab's close button, through the X server: the button lies somewhere
    // along the strip at the top of the program's window.
    const auto closed = [] {
        return std::any_of(g_moduleEvents.cbegin(), g_moduleEvents.cend(),
                           [](const ModuleEvent& event) { return event.code == 1003; });
    };
    for (int x = 8; x < 400 && !closed(); x += 6) {
        const QPoint at = window.mapToGlobal(QPoint(x, 12));
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                                QString::number(at.y()), "click", "1"}),
                  0);
        QTest::qWait(100);
    }
    ASSERT_TRUE(QTest::qWaitFor(closed, 5000)) << "no close event";
    const auto close = std::find_if(g_moduleEvents.cbegin(), g_moduleEvents.cend(),
                                    [](const ModuleEvent& event) { return event.code == 1003; });
    EXPECT_EQ(close->name, QStringLiteral("CloseWindow"));
    EXPECT_EQ(close->owner, &owner);
}

TEST_F(BrowserLibrary, WithoutTheLibraryNoPageIsShownAndTheFailureIsLogged)
{
    EXPECT_FALSE(
        ModuleWebShowProc({&window, "quenzor://app/run.html", QString(), nullptr, "ctrType=1"}));
    EXPECT_FALSE(IncMultiProcWebBrowser({"quenzor://app/run.html", false, QString(), QString()}));
    EXPECT_EQ(BrowserEngine(), nullptr);
    EXPECT_FALSE(webEngineLoaded());
    const QStringList failures =
        KVTest::readLines(KVRuntime::DebugLogFile()).filter(QStringLiteral("浏览器库加载失败"));
    EXPECT_EQ(failures.size(), 1) << "logged once, not for each request";
}

TEST(PortalProgram, LinksNeitherTheWebEngineNorQuickNorQml)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {KVTest::buildTree() + QStringLiteral("KVPortalnew")});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
    for (const char* engine : {"WebEngine", "Quick", "Qml"})
        EXPECT_FALSE(libraries.contains(QLatin1String(engine))) << engine;
}

// The installation's own program with the tests' start-up driver, which makes the operator's
// password and the company on the way and notes the main window.
class PortalStart : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root())); }
    void TearDown() override
    {
        if (portal.state() != QProcess::NotRunning) {
            portal.kill();
            portal.waitForFinished();
        }
    }

    QString driverLog() const { return install.file("driver.log"); }

    bool startToTheMainWindow(const QString& frame)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", install.root());
        env.insert("KVPORTAL_DRIVES", install.root() + "drives");
        env.insert("KVPORTAL_RUNTIME_DIR", runtime.path());
        env.insert("LD_PRELOAD", QStringLiteral(KV_E2E_DRIVER));
        env.insert("KV_E2E_LOG", driverLog());
        env.insert("KV_E2E_USER", "admin");
        env.insert("KV_E2E_PASSWORD", "123456");
        env.insert("KV_E2E_NEW_PASSWORD", "Kv#2026web");
        env.insert("KV_E2E_NSRSBH", "91330100MA2E2E001X");
        portal.setProcessEnvironment(env);
        portal.start(install.file("KVPortalnew"), {"FrameCode=" + frame});
        QDeadlineTimer deadline(120000);
        while (!KVTest::readFile(driverLog()).contains("MAINWINDOW")) {
            if (deadline.hasExpired() || portal.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    bool portalHasWebEngine() const
    {
        return KVTest::readFile(QStringLiteral("/proc/%1/maps").arg(portal.processId()))
            .contains("libQt6WebEngineCore");
    }

    void close()
    {
        ASSERT_TRUE(KVTest::writeFile(driverLog() + ".close", QByteArray()));
        ASSERT_TRUE(portal.waitForFinished(60000));
        EXPECT_EQ(portal.exitCode(), 0);
    }

    KVTest::TempInstallation install{false};
    KVTest::PrivateRuntimeFolder runtime;
    QProcess portal;
};

TEST_P(PortalStart, TheWebEngineComesAtStepThirteenOnlyWithTheFrameThatAsksForIt)
{
    const QString frame = QString::fromLatin1(GetParam());
    ASSERT_TRUE(startToTheMainWindow(frame)) << KVTest::readFile(driverLog()).toStdString();
    EXPECT_EQ(portalHasWebEngine(), frame == u"A03");
    close();

    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    const auto lineOf = [&](const QString& label) {
        for (qsizetype i = 0; i < log.size(); ++i)
            if (log[i].contains(label))
                return i;
        return qsizetype(-1);
    };
    const qsizetype begin = lineOf(QStringLiteral("13 begin CefLoadLibDefault consume："));
    const qsizetype end = lineOf(QStringLiteral("13 End CefLoadLibDefault consume："));
    ASSERT_GE(begin, 0);
    EXPECT_EQ(end, begin + 1) << "nothing else is logged between the two";
    EXPECT_EQ(lineOf(QStringLiteral("浏览器库加载失败")), -1);
}

INSTANTIATE_TEST_SUITE_P(Frames, PortalStart, ::testing::Values("A01", "A03"));

} // namespace
} // namespace browser_library_test
