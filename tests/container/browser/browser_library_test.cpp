// The browser as the portal has it: a library loaded the first time a page opens. The program
// links no web engine; the first page request loads the built library, whose page is served by
// the portal's scheme and runs portal functions; without the library a request fails with a
// log line and nothing is shown. One program under a virtual X display; each case runs in a
// process of its own, since a process loads the library once.
#include "KVTestSupport.h"
#include "RecordingFunc.h"
#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/f_WebShowSeam.h"
#include "runtime/KVLog.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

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
    for (const QString& engine : {"WebEngine", "Quick", "Qml"})
        EXPECT_FALSE(libraries.contains(engine)) << engine.toStdString();
}

} // namespace
} // namespace browser_library_test
