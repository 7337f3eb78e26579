// The separate browser program started for real, driven over its socket, with its window inside
// the portal's panel under a window manager; the tab browser and the pop-up browser on real
// pages. One program under a virtual X display.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "KVWindowManager.h"
#include "LocalHttpServer.h"
#include "container/browser/f_AppCefLoad.h"
#include "container/browser/f_Browse.h"
#include "container/browser/f_BrowserLink.h"
#include "container/browser/f_CefWebBrowser.h"
#include "container/browser/f_LoadFailureHint.h"
#include "container/browser/f_PopupBrowser.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_WebShowProc.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVHttpClient.h"
#include "platform/KVOwnProcesses.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVStartedBrowsers.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <signal.h>

namespace {

using KVTest::HttpReply;
using KVTest::LocalHttpServer;

constexpr int LoadTimeoutMs = 60000;

// The portal's scheme is known to the web engine before the application object exists, as in
// the portal.
struct SchemeRegistration
{
    SchemeRegistration() { RegisterQuenzorScheme(); }
} const g_schemeRegistration;

HttpReply htmlReply(const QByteArray& body)
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = body;
    return reply;
}

const QByteArray PanelPage = R"(<html><head><meta charset="utf-8"><title>panel</title></head>
<body style="margin:0;background:#fff"><h1 style="font-size:48px">独立浏览器 页面</h1>
<a id="sync" href="quenzor://syncFun/Hello/world">sync</a>
<a id="call" href="quenzor://CallFun/90001-01-01/x/y">call</a>
<input id="field" style="position:absolute;left:20px;top:200px;width:300px;height:40px"
 oninput="document.title = 'typed:' + this.value">
<script>
function callExternal() {
  try {
    document.title = [typeof external.Echo, external.describe(1, '税务', true)].join(',');
  } catch (e) { document.title = 'refused'; }
}
</script></body></html>)";

void grabScreen(const QString& name)
{
    const QImage picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    picture.save(KVTest::outputFolder() + "/" + name);
}

int darkPixels(const QImage& picture, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            dark += qGray(picture.pixel(x, y)) < 60;
    return dark;
}

// The process ids of the windows the window manager keeps as windows of their own.
QList<qint64> managedWindowProcesses()
{
    xcb_connection_t* connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [connection](const char* name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto cardinals = [connection](xcb_window_t window, xcb_atom_t property) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        QList<quint32> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
            for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
                values << data[i];
        }
        return values;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QList<qint64> processes;
    for (const quint32 window : cardinals(root, atom("_NET_CLIENT_LIST")))
        for (const quint32 pid : cardinals(window, atom("_NET_WM_PID")))
            processes << pid;
    return processes;
}

// Where the browser program placed its native window inside the panel.
QRect programWindowGeometry(const TCefWebBrowser* panel)
{
    xcb_connection_t* connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto* container = panel->findChild<QWidget*>();
    if (!container)
        return {};
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection,
                             xcb_query_tree(connection, xcb_window_t(container->winId())), nullptr),
        &std::free);
    if (!tree || xcb_query_tree_children_length(tree.get()) != 1)
        return {};
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection,
                               xcb_get_geometry(connection, xcb_query_tree_children(tree.get())[0]),
                               nullptr),
        &std::free);
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

// Under a window manager, which takes any top-level window of the browser program into a frame.
class SeparateBrowser : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        windowManager = std::make_unique<KVTest::WindowManager>();
        ASSERT_TRUE(windowManager->Start());
    }
    static void TearDownTestSuite() { windowManager.reset(); }

    void SetUp() override
    {
        QDir().mkpath(install.file("CefLib"));
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "CefLib/ZIVuredov",
                                install.file("CefLib/ZIVuredov")));
        server.setReply("/panel.html", htmlReply(PanelPage));
        host.setGeometry(0, 0, 900, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QRect hostOnScreen() const { return QRect(host.mapToGlobal(QPoint(0, 0)), host.size()); }

    // A panel filling a dialog on screen, as a framed page window holds it; nullptr when the
    // dialog never showed.
    static TCefWebBrowser* showPanelIn(QDialog& dialog)
    {
        dialog.resize(700, 450);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return nullptr;
        return LaunchBrowser(&dialog, false, QString(), nullptr, true, true, true, true, true,
                             OSInSelf, QString());
    }

    static inline std::unique_ptr<KVTest::WindowManager> windowManager;
    KVTest::TempInstallation install;
    LocalHttpServer server;
    QWidget host;
};

TEST_F(SeparateBrowser, ThePanelDrivesARealBrowserProgramOverItsSocket)
{
    QList<QPair<int, QString>> events;
    const TProcWebBrowserEvent handler = [&](int code, const QString& name, QString&) {
        events << qMakePair(code, name);
    };
    // The page object offers the names registered in the process, as in the embedded engine.
    void* module = dlopen(KV_TEST_PLUGINS_DIR "/TestBrowsePluginA.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    RegisterExternalNames(module, "describe", true);
    bool freed = false;
    auto* panel = LaunchBrowser(&host, false, QString(), handler, true, true, true, true, true,
                                OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->OnFreeEvent = [&](TCefWebBrowser*) { freed = true; };
    panel->SetUrl(server.url("/panel.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "panel"; }, LoadTimeoutMs));
    EXPECT_TRUE(panel->IsBrowserWindowAlive());
    EXPECT_TRUE(panel->IsEmbedded());

    // The program's window fills the panel: the page's heading shows inside the host, and the
    // program has no window the window manager keeps apart.
    QTest::qWait(1000);
    grabScreen("separate_browser_panel.png");
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_GT(darkPixels(screen, hostOnScreen()), 200);
    EXPECT_FALSE(managedWindowProcesses().contains(panel->ProcessId()));
    EXPECT_TRUE(managedWindowProcesses().contains(QCoreApplication::applicationPid()));

    // A person clicks into the page's field and types into it.
    const QPoint field = host.mapToGlobal(QPoint(100, 220));
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(field.x()),
                                            QString::number(field.y()), "click", "1"}),
              0);
    QTest::qWait(500);
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "50", "abc"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "typed:abc"; }, 10000))
        << panel->PageTitle().toStdString();

    // The program's window fills the panel and keeps its size.
    EXPECT_EQ(programWindowGeometry(panel), QRect(QPoint(0, 0), host.size()));
    host.resize(700, 450);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return programWindowGeometry(panel) == QRect(0, 0, 700, 450); }, 10000));

    // A command link: the handler gets the synchronous command with its item.
    EXPECT_EQ(panel->ExecuteJavaScript(0, "document.getElementById('sync').click()"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, LoadTimeoutMs));
    EXPECT_EQ(events[0], qMakePair(BrowserCommandEventCode, QString("Hello")));

    // The object "external" answers only pages the portal trusts, with the registered names
    // alone and the arguments' own types; the calls never reach the event handler.
    (void)panel->ExecuteJavaScript(0, "callExternal()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "refused"; }, LoadTimeoutMs));
    SetTrustedWebOrigins({server.url("/").chopped(1)});
    (void)panel->ExecuteJavaScript(0, "callExternal()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "undefined,i:1|s:税务|b:true"; },
                                LoadTimeoutMs))
        << panel->PageTitle().toStdString();
    SetTrustedWebOrigins({});
    EXPECT_EQ(events.size(), 1);

    // Closing the panel ends the program.
    const qint64 pid = panel->ProcessId();
    ASSERT_GT(pid, 0);
    delete panel;
    EXPECT_TRUE(freed);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

// Started stand-alone on a screen, the program shows the page in a window of its own, which the
// window manager frames, and keeps running until that window is closed.
TEST_F(SeparateBrowser, AStandAloneStartOnAScreenShowsAWindowOfItsOwn)
{
    (void)KVRuntime::TakeStartedBrowsers();
    EXPECT_EQ(LaunchBrowser(nullptr, false, server.url("/panel.html"), nullptr, true, true, true,
                            true, true, OSNewWindow, QString()),
              nullptr);
    const QList<qint64> started = KVRuntime::TakeStartedBrowsers();
    ASSERT_EQ(started.size(), 1);
    const qint64 pid = started[0];
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return managedWindowProcesses().contains(pid); }, LoadTimeoutMs));
    EXPECT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
}

TEST_F(SeparateBrowser, APeerWithoutTheTokenIsTurnedAway)
{
    auto* panel = LaunchBrowser(&host, false, QString(), nullptr, true, true, true, true, true,
                                OSInSelf, QString());
    panel->SetUrl(server.url("/panel.html"));
    // Another process of the user connecting first is dropped; the program still gets in.
    // The program is told the portal's socket on its command line: --portal <socket>.
    QStringList arguments;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        arguments = KVOwnProcesses::Arguments(panel->ProcessId());
        return arguments.contains("--portal");
    }));
    QLocalSocket intruder;
    intruder.connectToServer(arguments.value(arguments.indexOf("--portal") + 1));
    ASSERT_TRUE(intruder.waitForConnected(5000));
    intruder.write("{\"op\":\"hello\",\"token\":\"guess\"}\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return intruder.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "panel"; }, LoadTimeoutMs));
    delete panel;
}

// A runtime folder deeper than a socket's address holds (a long home folder): the panel and
// its program still meet over their socket, and the page shows.
TEST_F(SeparateBrowser, APanelInARuntimeFolderTooLongForASocketAddressShowsItsPage)
{
    KVTest::PrivateRuntimeFolder runtime;
    const QString deep = runtime.path() + u'/' + QString(120, u'd');
    qputenv("KVPORTAL_RUNTIME_DIR", QFile::encodeName(deep));
    auto* panel = LaunchBrowser(&host, false, QString(), nullptr, true, true, true, true, true,
                                OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(server.url("/panel.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "panel"; }, LoadTimeoutMs));
    EXPECT_TRUE(panel->IsBrowserWindowAlive());
    delete panel;
}

// A page closed the moment it opened: its program has not said hello, so nothing can tell it to
// end. It is ended at once rather than waited for while the portal takes no input.
TEST_F(SeparateBrowser, APanelClosedBeforeItsProgramAnswersEndsItWithoutHoldingThePortal)
{
    auto* panel = LaunchBrowser(&host, false, QString(), nullptr, true, true, true, true, true,
                                OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(server.url("/panel.html"));
    const qint64 pid = panel->ProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(panel->IsBrowserWindowAlive());
    QElapsedTimer closing;
    closing.start();
    delete panel;
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

// A portal that ends, killed included, closes its end of the socket: the program, its window
// still inside the panel, ends with it.
TEST_F(SeparateBrowser, TheProgramEndsWhenThePortalsEndOfItsSocketCloses)
{
    auto* panel = LaunchBrowser(&host, false, QString(), nullptr, true, true, true, true, true,
                                OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(server.url("/panel.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "panel"; }, LoadTimeoutMs));
    ASSERT_TRUE(panel->IsEmbedded());
    const qint64 pid = panel->ProcessId();
    ASSERT_GT(pid, 0);
    auto* link = panel->findChild<TBrowserLink*>();
    ASSERT_NE(link, nullptr);
    link->Abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
    delete panel;
}

// The program's pages trust the private authorities the portal's https clients trust.
TEST_F(SeparateBrowser, TheProgramsPagesTrustTheAuthoritiesOfThePortal)
{
    LocalHttpServer secure(LocalHttpServer::Scheme::Https);
    secure.setReply("/panel.html", htmlReply(PanelPage));
    KVHttp::setDefaultExtraCaFile(secure.certificateFile());
    auto* panel = LaunchBrowser(&host, false, QString(), nullptr, true, true, true, true, true,
                                OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(secure.url("/panel.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "panel"; }, LoadTimeoutMs));
    delete panel;
    KVHttp::setDefaultExtraCaFile(QString());
}

// The program's pages ask for portal functions in the name of the origin whose request it is:
// a click in a frame of another site that navigates the top page is no request of the top page.
TEST_F(SeparateBrowser, AClickInAFrameOfAnotherSiteRunsNoFunctionInTheTopPagesName)
{
    RecordingFunc func("90001-01-01");
    const QByteArray command = "quenzor://CallFun/90001-01-01/x";
    LocalHttpServer other;
    other.setReply("/inner.html",
                   htmlReply("<html><body style='margin:0'><a target='_top' href='" + command +
                             "' style='display:block;height:300px'>top</a></body></html>"));
    server.setReply("/outer.html",
                    htmlReply(("<html><head><title>outer</title></head><body style='margin:0'>"
                               "<iframe style='border:0;width:400px;height:300px' src='" +
                               other.url("/inner.html") + "'></iframe><a id='own' href='" +
                               command + "'>own</a></body></html>")
                                  .toUtf8()));
    SetTrustedWebOrigins({server.url("/").chopped(1)});
    auto* panel = LaunchBrowser(
        &host, false, QString(), [](int, const QString&, QString&) {}, true, true, true, true, true,
        OSInSelf, QString());
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(server.url("/outer.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "outer"; }, LoadTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other.requests().isEmpty(); }, LoadTimeoutMs));
    QTest::qWait(1000);

    // A real click inside the frame, through the X server.
    const QPoint inFrame = host.mapToGlobal(QPoint(100, 100));
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(inFrame.x()),
                                            QString::number(inFrame.y()), "click", "1"}),
              0);
    QTest::qWait(3000);
    EXPECT_TRUE(func.calls.isEmpty()) << func.calls.join(u'|').toStdString();

    // The trusted page itself still runs it.
    EXPECT_EQ(panel->ExecuteJavaScript(0, "document.getElementById('own').click()"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !func.calls.isEmpty(); }, LoadTimeoutMs));
    EXPECT_EQ(func.calls, QStringList{"x;"});
    SetTrustedWebOrigins({});
    delete panel;
}

// Esc the program's page leaves unhandled belongs to the window around the panel, as before the
// page took the keys: a dialog closes. A page that takes Esc itself keeps its dialog.
TEST_F(SeparateBrowser, EscThePageLeavesUnhandledReachesTheDialogAroundThePanel)
{
    server.setReply("/keys.html",
                    htmlReply("<html><head><title>keys</title></head><body style='margin:0'>"
                              "<input id='own' style='position:absolute;left:20px;top:20px;"
                              "width:300px;height:40px' onkeydown=\"if (event.key === 'Escape') "
                              "{ event.preventDefault(); document.title = 'own escape'; }\">"
                              "</body></html>"));
    QDialog dialog;
    auto* panel = showPanelIn(dialog);
    ASSERT_NE(panel, nullptr);
    panel->SetUrl(server.url("/keys.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "keys"; }, LoadTimeoutMs));
    QTest::qWait(1000);
    const auto escapeAt = [&](const QPoint& inDialog) {
        const QPoint at = dialog.mapToGlobal(inDialog);
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                                QString::number(at.y()), "click", "1"}),
                  0);
        QTest::qWait(500);
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    };

    escapeAt(QPoint(100, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "own escape"; }, 10000));
    QTest::qWait(1000);
    EXPECT_TRUE(dialog.isVisible());

    escapeAt(QPoint(400, 300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    delete panel;
}

// A panel holding the focus of its window hands the keyboard to the program's page, wherever the
// pointer rests: the keys scroll the page and Enter stays the page's. The window activated again
// later gives the page the keys again, and Esc still closes the dialog.
TEST_F(SeparateBrowser, ThePanelHoldingTheFocusGivesThePageTheKeys)
{
    server.setReply("/long.html",
                    htmlReply("<html><head><title>at 0</title></head><body style='margin:0'>"
                              "<div style='height:5000px'>long</div><script>"
                              "addEventListener('scroll', () => document.title = "
                              "scrollY > 0 ? 'moved' : 'at 0');</script></body></html>"));
    QDialog dialog;
    auto* panel = showPanelIn(dialog);
    ASSERT_NE(panel, nullptr);
    panel->setFocus();
    panel->SetUrl(server.url("/long.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->PageTitle() == "at 0"; }, LoadTimeoutMs));
    EXPECT_EQ(panel->accessibleName(), "at 0");
    // The pointer rests outside the dialog: the keys go where the focus is.
    const QRect outside = dialog.frameGeometry();
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(outside.right() + 40),
                                            QString::number(outside.bottom() + 40)}),
              0);
    const auto press = [](const char* key) {
        ASSERT_EQ(QProcess::execute("xdotool", {"key", key}), 0);
    };
    const auto scrolledBy = [&](const char* key, const QString& title) {
        // The page may take a moment to take the keys.
        return QTest::qWaitFor(
            [&] {
                press(key);
                return QTest::qWaitFor([&] { return panel->PageTitle() == title; }, 1000);
            },
            15000);
    };
    EXPECT_TRUE(scrolledBy("End", "moved"));
    press("Return");
    QTest::qWait(500);
    EXPECT_TRUE(dialog.isVisible());

    // Another window takes the keys; the dialog activated again gives them back to the page.
    QWidget other;
    other.setWindowTitle("other window");
    other.setGeometry(outside.right() + 20, 0, 200, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const auto activate = [](const QWidget& window) {
        ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", "--sync",
                                                QString::number(window.window()->winId())}),
                  0);
    };
    activate(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 5000));
    // The program that lost the keys leaves the other window active.
    QTest::qWait(1000);
    EXPECT_TRUE(other.isActiveWindow());
    activate(dialog);
    EXPECT_TRUE(scrolledBy("Home", "at 0"));
    EXPECT_TRUE(dialog.isVisible());

    press("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    delete panel;
}

class TabPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setReply("/a.html",
                        htmlReply("<html><head><title>a</title></head><body>"
                                  "<h1 style='font-size:40px'>页面 A</h1></body></html>"));
        server.setReply("/b.html", htmlReply("<html><head><title>b</title></head><body>"
                                             "<button onclick='window.close()'>x</button>"
                                             "</body></html>"));
        host.setGeometry(0, 0, 800, 500);
        host.show();
    }

    static bool loaded(TBrowserPage* page, const QString& title)
    {
        return QTest::qWaitFor([&] { return page->Title() == title; }, LoadTimeoutMs);
    }

    QVariant run(TBrowserPage* page, const QString& code)
    {
        QVariant result;
        bool done = false;
        page->Browser()->page()->runJavaScript(code, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, LoadTimeoutMs));
        return result;
    }

    LocalHttpServer server;
    QWidget host;
};

TEST_F(TabPages, PagesAreReusedByAddressOnlyWhenTheManagerAllowsIt)
{
    TBrowserManager manager(&host, nullptr, true, true);
    TBrowserPage* first = manager.OpenPage(" " + server.url("/a.html") + " ", "", "", true);
    ASSERT_TRUE(loaded(first, "a"));
    TBrowserPage* second = manager.OpenPage(server.url("/a.html"), "", "", true);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager.PageCount(), 2); // reuse still off in the manager

    manager.SetReuse(true);
    TBrowserPage* reused = manager.OpenPage(server.url("/b.html"), "", "", true);
    manager.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(manager.OpenPage(server.url("/B.HTML"), "", "", true), reused);
    EXPECT_EQ(manager.Tabs()->currentWidget(), reused->Sheet());
    EXPECT_EQ(manager.PageCount(), 3);
    EXPECT_EQ(manager.OpenPage("  ", "", "", true), nullptr);
    EXPECT_EQ(manager.FindPageByUrl(server.url("/a.html")), -1); // opened without reuse

    // A page that calls window.close closes its own tab.
    ASSERT_TRUE(loaded(reused, "b"));
    (void)run(reused, "document.querySelector('button').click()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.PageCount() == 2; }, LoadTimeoutMs));
    EXPECT_EQ(manager.IndexOf(reused), -1);
}

// The host hears each change of where the page can go, (forward, back), and only changes.
TEST_F(TabPages, TheHostHearsWhenThePageCanGoBackOrForward)
{
    QList<QPair<bool, bool>> states;
    TBrowserManager manager(
        &host, [&](bool forward, bool back) { states << qMakePair(forward, back); }, true, true);
    TBrowserPage* page = manager.OpenPage(server.url("/a.html"), "", "", true);
    ASSERT_TRUE(loaded(page, "a"));
    EXPECT_TRUE(states.isEmpty());
    page->Browser()->setUrl(QUrl(server.url("/b.html")));
    ASSERT_TRUE(loaded(page, "b"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, LoadTimeoutMs));
    EXPECT_EQ(states, (QList<QPair<bool, bool>>{{false, true}}));
    page->Browser()->back();
    ASSERT_TRUE(loaded(page, "a"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return states.size() > 1; }, LoadTimeoutMs));
    EXPECT_EQ(states, (QList<QPair<bool, bool>>{{false, true}, {true, false}}));
    EXPECT_FALSE(manager.CanGoBack());
}

TEST_F(TabPages, TheScriptRunsOnceAndTheLastTabHidesItsParentWhenClosed)
{
    TBrowserManager manager(&host, nullptr, true, true);
    const QString params =
        WriteParamValue(QString(), "Script",
                        R"(window.runs=(window.runs||0)+1\ndocument.body.dataset.ran=window.runs)");
    TBrowserPage* page =
        manager.OpenPage(server.url("/a.html"), "税务申报系统首页欢迎您登录", params, false);
    ASSERT_TRUE(loaded(page, "a"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return run(page, "document.body.dataset.ran").toString() == "1"; }, LoadTimeoutMs));
    EXPECT_TRUE(page->ScriptHasRun());
    page->Browser()->reload();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run(page, "document.readyState").toString() == "complete"; }, LoadTimeoutMs));
    QTest::qWait(300);
    EXPECT_TRUE(run(page, "document.body.dataset.ran").isNull() ||
                run(page, "document.body.dataset.ran").toString().isEmpty());
    EXPECT_EQ(manager.Tabs()->tabText(0), "a");

    QTest::qWait(300);
    manager.Tabs()->grab().save(KVTest::outputFolder() + "/tab_browser.png");

    const QRect tab = manager.Tabs()->tabBar()->tabRect(0);
    QTest::mouseDClick(manager.Tabs()->tabBar(), Qt::LeftButton, {}, tab.center());
    EXPECT_EQ(manager.PageCount(), 0);
    EXPECT_FALSE(host.isVisible());
}

// The browse control's tabs in its host: each page with its status line, an address open
// already brought to the front again.
TEST_F(TabPages, TheBrowseControlsHostTabsShowStatusLinesAndReuseTheirPages)
{
    TBrowseControl& control = GetBrowseControl(&host);
    control.OpenUrl(server.url("/a.html"), BrowseInHostTabs, QString(), QString());
    ASSERT_NE(control.Manager(), nullptr);
    TBrowserPage* page = control.Manager()->Page(0);
    ASSERT_TRUE(loaded(page, "a"));
    EXPECT_TRUE(page->StatusPanel()->isVisible());
    control.OpenUrl(server.url("/b.html"), BrowseInHostTabs, QString(), QString());
    control.OpenUrl(server.url("/a.html"), BrowseInHostTabs, QString(), QString());
    EXPECT_EQ(control.Manager()->PageCount(), 2);
    EXPECT_EQ(control.Manager()->Tabs()->currentWidget(), page->Sheet());
    control.CloseAllPages();
}

TEST_F(TabPages, TheInternetExplorerKindOfTheBrowserControlShowsTheTabBrowser)
{
    server.setReply(
        "/close.html",
        htmlReply("<html><head><title>c</title></head><body>"
                  "<a id='c' href='quenzor://windowcmd.closewindow/'>x</a></body></html>"));
    InstallSeparateBrowser();
    auto* browse = new TQuenzorBrowse(&host);
    browse->SetEngineKind(EngineIE);
    browse->SetLocal(false);
    browse->SetPageControlHidden(false);
    browse->SetAddress(server.url("/close.html"));
    browse->Open();
    SetOutOfProcessEngineFactory(nullptr);
    SetBrowserProgramLauncher(nullptr);
    ASSERT_TRUE(browse->WaitLoaded(LoadTimeoutMs));
    auto* tabs = browse->Engine()->EngineControl()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "c");

    // The page's window command closes the control's window, once the page is trusted.
    browse->ExecJavaScript("document.getElementById('c').click()", QString());
    QTest::qWait(1000);
    EXPECT_TRUE(host.isVisible());
    SetTrustedWebOrigins({server.url("/").chopped(1)});
    browse->ExecJavaScript("document.getElementById('c').click()", QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.isVisible(); }, LoadTimeoutMs));
    SetTrustedWebOrigins({});
}

TEST(PopupBrowser, ShowsThePageInItsOwnSizeRunsItsScriptOnceAndKeepsNewWindows)
{
    LocalHttpServer server;
    server.setReply("/p.html",
                    htmlReply("<html><head><title>pop</title></head><body>"
                              "<a id='n' href='/q.html' target='_blank'>new</a></body></html>"));
    server.setReply("/q.html",
                    htmlReply("<html><head><title>second</title></head>"
                              "<body><h1 style='font-size:40px'>第二页</h1></body></html>"));
    const QString params = WriteParamValue("width=0;height=600;", "Script",
                                           R"(document.title='a'\ndocument.title+='b')");
    Tfrm_PopupBrowser popup(server.url("/p.html"), "标题", params);
    EXPECT_EQ(popup.size(), QSize(939, 600));
    popup.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.windowTitle() == "ab"; }, LoadTimeoutMs));
    EXPECT_TRUE(popup.ScriptRun());

    // A link to a new window opens in the same pop-up; the script does not run again.
    popup.Browser()->page()->runJavaScript("document.getElementById('n').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.windowTitle() == "second"; }, LoadTimeoutMs));
    EXPECT_EQ(popup.Browser()->url().path(), "/q.html");
    QTest::qWait(300);
    const QImage picture = popup.grab().toImage();
    picture.save(KVTest::outputFolder() + "/popup_browser.png");
    popup.reject();
}

// Servers signed by a private authority: a page loads when the file of extra authorities that
// every https client of the portal trusts holds its authority and the certificate names the
// server; otherwise the page is refused, and its server never gets the request.
TEST(PopupBrowser, AServerOfAnExtraAuthorityIsTrustedAndNoOtherIs)
{
    LocalHttpServer trusted(LocalHttpServer::Scheme::Https);
    LocalHttpServer stranger(LocalHttpServer::Scheme::Https);
    LocalHttpServer misnamed(LocalHttpServer::Scheme::Https, "other.example");
    for (LocalHttpServer* server : {&trusted, &stranger, &misnamed})
        server->setReply("/p.html", htmlReply("<html><head><title>secure</title></head></html>"));
    QTemporaryDir folder;
    const QString authorities = folder.filePath("authorities.pem");
    ASSERT_TRUE(KVTest::writeFile(authorities, KVTest::readFile(trusted.certificateFile()) +
                                                   KVTest::readFile(misnamed.certificateFile())));
    KVHttp::setDefaultExtraCaFile(authorities);
    struct Case
    {
        const char* what;
        LocalHttpServer* server;
        bool loads;
    };
    for (const Case& c :
         {Case{.what = "authority in the file", .server = &trusted, .loads = true},
          Case{.what = "unknown authority", .server = &stranger, .loads = false},
          Case{.what = "certificate of another host", .server = &misnamed, .loads = false}}) {
        Tfrm_PopupBrowser popup(c.server->url("/p.html"), "标题", QString());
        popup.show();
        auto* hint = popup.findChild<TLoadFailureHint*>();
        ASSERT_NE(hint, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return popup.windowTitle() == "secure" || hint->isVisible(); }, LoadTimeoutMs))
            << c.what;
        EXPECT_EQ(popup.windowTitle() == "secure", c.loads) << c.what;
        EXPECT_EQ(c.server->requests().isEmpty(), !c.loads) << c.what;
        // A refused certificate is told as such, not as a network out of reach.
        if (!c.loads)
            EXPECT_EQ(hint->findChild<QLabel*>()->text(),
                      QString::fromUtf8(TLoadFailureHint::UntrustedCertificateText))
                << c.what;
        popup.reject();
    }
    KVHttp::setDefaultExtraCaFile(QString());
}

TEST(PopupBrowser, APageThatCannotBeHadShowsTheSuitesHintUntilAPageLoads)
{
    // A port of the loopback where nothing listens any more.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/p.html").arg(closed.serverPort());
    closed.close();
    LocalHttpServer server;
    server.setReply("/p.html", htmlReply("<html><head><title>back</title></head></html>"));
    Tfrm_PopupBrowser popup(address, "标题", QString());
    popup.show();
    auto* hint = popup.findChild<TLoadFailureHint*>();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, LoadTimeoutMs));
    EXPECT_EQ(hint->findChild<QLabel*>()->text(), QString::fromUtf8(TLoadFailureHint::HintText));
    EXPECT_EQ(hint->geometry(), popup.Browser()->geometry());
    EXPECT_EQ(hint->parentWidget(), popup.Browser()->parentWidget());
    // Assistive tools find the hint and its 刷新 in the window, by name.
    const std::function<bool(QAccessibleInterface*)> hasRefresh = [&](QAccessibleInterface* node) {
        if (!node)
            return false;
        if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == u"刷新" &&
            !node->state().invisible)
            return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (hasRefresh(node->child(i)))
                return true;
        return false;
    };
    EXPECT_TRUE(hasRefresh(QAccessible::queryAccessibleInterface(&popup)));
    EXPECT_EQ(hint->accessibleName(), QString::fromUtf8(TLoadFailureHint::HintText));
    // No page of the engine's own under it.
    QString text = "unread";
    popup.Browser()->page()->toPlainText([&](const QString& t) { text = t; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return text != "unread"; }, LoadTimeoutMs));
    EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
    popup.grab().save(KVTest::outputFolder() + "/popup_unreachable.png");

    // The next page that loads takes the hint away.
    popup.Browser()->page()->setUrl(server.url("/p.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.windowTitle() == "back"; }, LoadTimeoutMs));
    EXPECT_FALSE(hint->isVisible());

    // A server that answers with an error status sends a page of its own: it shows, unhidden.
    HttpReply missing = htmlReply("<html><head><title>missing</title></head></html>");
    missing.status = 404;
    server.setReply("/gone.html", missing);
    bool finished = false;
    QObject::connect(popup.Browser()->page(), &QWebEnginePage::loadFinished,
                     [&finished] { finished = true; });
    popup.Browser()->page()->setUrl(server.url("/gone.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, LoadTimeoutMs));
    EXPECT_EQ(popup.windowTitle(), "missing");
    EXPECT_FALSE(hint->isVisible());
    popup.reject();
}

} // namespace
