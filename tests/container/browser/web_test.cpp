// Pages in the real web engine, served by the portal's scheme: the page object "external" with
// a real plug-in library, refusal of untrusted origins, command links reaching the function
// table, and the windows the web show calls make. One program under a virtual X display.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "container/browser/f_Browse.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_WebFormShow.h"
#include "container/browser/f_WebShowProc.h"
#include "runtime/KVFunctions.h"
#include "uikit/f_VundImageButton.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The scheme must be known before the application object exists.
struct SchemeRegistration
{
    SchemeRegistration() { RegisterQuenzorScheme(); }
} const g_schemeRegistration;

const QByteArray ChinesePage = R"(<html><head><meta charset="utf-8"><title>page</title></head>
<body style="margin:0;background:#fff"><h1 style="font-size:48px;color:#000">税务申报 中文页面</h1>
<a id="run" href="quenzor://kvportal/executefuncode.func?appcode=A&funccode=90001-01-01&winclose=1">run</a>
</body></html>)";

void* openPlugin(const char* tag)
{
    const QString path = QStringLiteral(KV_TEST_PLUGINS_DIR "/TestBrowsePlugin%1.so").arg(tag);
    void* module = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

int pluginCalls(void* module)
{
    using Count = int (*)();
    return reinterpret_cast<Count>(dlsym(module, "TestPluginCallCount"))();
}

QVariant runJavaScript(TQuenzorBrowse* browse, const QString& code)
{
    auto* engine = dynamic_cast<TQuenzorBrowserWebkit*>(browse->Engine());
    EXPECT_NE(engine, nullptr);
    QVariant result;
    bool done = false;
    engine->Page()->runJavaScript(code, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    return result;
}

QString pageTitle(TQuenzorBrowse* browse)
{
    return dynamic_cast<TQuenzorBrowserWebkit*>(browse->Engine())->Page()->title();
}

class WebPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(install.file("Web/app"));
        KVTest::writeFile(install.file("Web/app/zh.html"), ChinesePage);
        KVTest::writeFile(install.file("Web/app/blank.html"),
                          "<html><head><title>blank</title></head><body></body></html>");
        KVTest::writeFile(install.file("secret.txt"), "installation key");
        host.resize(900, 600);
        host.show();
    }

    TQuenzorBrowse* openLocal(const QString& url, void* module, const QString& funcs)
    {
        auto* browse = new TQuenzorBrowse(&host);
        browse->SetLocal(true);
        browse->SetModuleHandle(module);
        browse->SetFuncList(funcs);
        browse->SetAddress(url);
        browse->Open();
        EXPECT_TRUE(browse->WaitLoaded(30000));
        return browse;
    }

    KVTest::TempInstallation install;
    QWidget host;
};

TEST_F(WebPages, ExternalCallsCarryEachArgumentTypeAndAnswerAtOnce)
{
    void* module = openPlugin("A");
    TQuenzorBrowse* browse =
        openLocal("quenzor://app/blank.html", module,
                  "describe,givefalse,giveundefined,givenull,giveuint,givedouble,fail,callback");
    const QVariant answers = runJavaScript(browse, R"(JSON.stringify([
        external.describe(1, '文本', true, null, 2.5),
        external.givefalse(), typeof external.giveundefined(), typeof external.givenull(),
        typeof external.giveuint(), external.givedouble(),
        (function () { try { external.fail(); return 'answered'; } catch (e) { return 'threw'; } })(),
        external.callback(), typeof external.windowResize]))");
    EXPECT_EQ(answers.toString(),
              R"(["i:1|s:文本|b:true|d:2.5",false,"undefined","undefined","undefined",0.25,)"
              R"("threw",7,"function"])");
    // The plug-in's script ran in the calling page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageTitle(browse) == "called back"; }, 10000));

    // Opening again keeps an engine of the same kind and replaces one of another kind.
    QPointer<TQuenzorBrowserBase> engine = browse->Engine();
    browse->Open();
    EXPECT_EQ(browse->Engine(), engine.data());
    browse->SetLocal(false);
    browse->Open();
    EXPECT_TRUE(engine.isNull());
    EXPECT_NE(browse->Engine(), nullptr);
}

TEST_F(WebPages, APageWithItsOwnPluginShowsOnlyItsFunctions)
{
    void* module = openPlugin("B");
    using Factory = void (*)(KVBrowsePlugin**);
    KVBrowsePlugin* plugin = nullptr;
    reinterpret_cast<Factory>(dlsym(module, "NewBrowsePlugin_94063DD1392A"))(&plugin);
    ASSERT_NE(plugin, nullptr);

    auto* browse = new TQuenzorBrowse(&host);
    browse->SetLocal(true);
    browse->SetPlugin(plugin);
    browse->SetFuncList("whoami");
    browse->SetAddress("quenzor://app/blank.html");
    browse->Open();
    ASSERT_TRUE(browse->WaitLoaded(30000));
    EXPECT_EQ(runJavaScript(browse, "Object.keys(external).join(',') + '/' + external.whoami()")
                  .toString(),
              "whoami/B");
    delete browse;
    plugin->funcs->Release(plugin);
}

TEST_F(WebPages, PagesOfUntrustedOriginsAreRefused)
{
    void* module = openPlugin("A");
    KVTest::LocalHttpServer server;
    KVTest::HttpReply page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.body = "<html><head><title>remote</title></head><body>remote</body></html>";
    server.setReply("/page.html", page);

    const QString call = "(function () { try { return 'answered ' + external.describe(3); }"
                         " catch (e) { return 'refused'; } })()";
    TQuenzorBrowse* browse = openLocal(server.url("/page.html"), module, "describe");
    const int before = pluginCalls(module);
    EXPECT_EQ(runJavaScript(browse, call).toString(), "refused");
    EXPECT_EQ(pluginCalls(module), before);

    // The same page once its origin is trusted.
    SetTrustedWebOrigins({server.url("")});
    browse->Refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browse->IsLoaded(); }, 30000));
    EXPECT_EQ(runJavaScript(browse, call).toString(), "answered i:3");
    SetTrustedWebOrigins({});
}

TEST_F(WebPages, CommandLinksReachTheFunctionTableAndStayInsideTheRoot)
{
    RecordingFunc func("90001-01-01");
    const QStringList& calls = func.calls;
    QWidget window;
    window.resize(600, 400);
    window.show();
    TQuenzorBrowse* browse = TWebShowProcManager::Instance().ModuleWebShow(
        &window, "quenzor://app/zh.html", QString(), nullptr, "ctrType=1");
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(browse->WaitLoaded(30000));

    const QString secret = runJavaScript(browse, R"((function () {
        var r = new XMLHttpRequest(); r.open('GET', 'quenzor://app/%2e%2e/%2e%2e/secret.txt', false);
        r.send(); return r.responseText; })())")
                               .toString();
    EXPECT_FALSE(secret.contains("installation key"));
    EXPECT_TRUE(secret.contains("not found"));

    runJavaScript(browse, "document.getElementById('run').click()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 10000));
    EXPECT_EQ(calls, QStringList{"appcode=A;funccode=90001-01-01;winclose=1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
}

TEST_F(WebPages, AFrameOfAnotherSiteInsideATrustedPageRunsNoFunction)
{
    RecordingFunc func("90001-01-02");
    const QStringList& calls = func.calls;
    const QByteArray command =
        "quenzor://kvportal/executefuncode.func?appcode=A&funccode=90001-01-02";
    // The inner page sends its own frame to a command address as soon as it loads, and sends the
    // top page there when it is clicked (a click lets a frame of another site navigate the top).
    KVTest::LocalHttpServer other;
    KVTest::HttpReply inner;
    inner.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    inner.body = "<html><body style=\"margin:0\"><a target=\"_top\" href=\"" + command +
                 "\" style=\"display:block;height:300px\">top</a><script>location.href = '" +
                 command + "';</script></body></html>";
    other.setReply("/inner.html", inner);
    KVTest::writeFile(install.file("Web/app/outer.html"),
                      ("<html><head><title>outer</title></head><body style=\"margin:0\">"
                       "<iframe style=\"border:0;width:400px;height:300px\" src=\"" +
                       other.url("/inner.html") + "\"></iframe></body></html>")
                          .toUtf8());

    TQuenzorBrowse* browse = openLocal("quenzor://app/outer.html", nullptr, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other.requests().isEmpty(); }, 30000));
    QTest::qWait(1000);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u'|').toStdString();

    // A click inside the frame navigates the top page: asked in the frame's name, refused, and
    // the trusted page stays.
    QWidget* view = browse->Engine()->EngineControl();
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::qWait(2000);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u'|').toStdString();
    EXPECT_EQ(pageTitle(browse), "outer");

    // The trusted page itself still runs it.
    runJavaScript(browse, "location.href = '" + QString::fromLatin1(command) + "'");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 10000));
    EXPECT_EQ(pageTitle(browse), "outer");
}

TEST_F(WebPages, ShowCallsMakeTheWindowKindTheirParametersAskFor)
{
    TWebShowProcManager& manager = TWebShowProcManager::Instance();
    const QString url = "quenzor://app/zh.html";

    // Panel mode: a browser control in the host, reused by the next call, new after NeedClear.
    QWidget panelHost(&host);
    TQuenzorBrowse* panel = manager.ModuleWebShow(&panelHost, url, QString(), nullptr, "ctrType=1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &panelHost);
    EXPECT_TRUE(panel->Local());
    EXPECT_EQ(manager.ModuleWebShow(&panelHost, url, QString(), nullptr, "ctrType=1"), panel);
    QPointer<TQuenzorBrowse> old = panel;
    TQuenzorBrowse* cleared =
        manager.ModuleWebShow(&panelHost, url, QString(), nullptr, "ctrType=1;NeedClear=1");
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(manager.FindHostControl(&panelHost), cleared);
    // The Internet Explorer kind in a panel hands no control back: its pages go to a tab
    // browser of the host, with tabs when "MuliTab" asks for them.
    for (const bool tabs : {false, true}) {
        QWidget tabHost(&host);
        EXPECT_EQ(manager.ModuleWebShow(
                      &tabHost, url, QString(), nullptr,
                      QStringLiteral("ctrType=1;openMode=ie;MuliTab=%1").arg(tabs ? 1 : 0)),
                  nullptr);
        const auto browsers = tabHost.findChildren<TBrowserManager*>();
        ASSERT_EQ(browsers.size(), 1);
        EXPECT_EQ(browsers[0]->TabMode(), tabs);
        EXPECT_EQ(browsers[0]->PageCount(), 1);
    }

    // No parameters: a form embedded in the host with a local page.
    QWidget formHost(&host);
    EXPECT_EQ(manager.ModuleWebShow(&formHost, url, QString(), nullptr, QString()), nullptr);
    TfrmWebShow* form = manager.LatestForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), &formHost);
    EXPECT_EQ(form->findChildren<TQuenzorBrowse*>().size(), 1);
    TQuenzorBrowse* formBrowse = form->Browse();
    EXPECT_TRUE(formBrowse->Local());
    EXPECT_FALSE(formBrowse->ToolBar());
    EXPECT_FALSE(formBrowse->PageControlHidden());
    EXPECT_EQ(formBrowse->OpenState(), 1);
    // The page fills the form: nothing but the page lies in it while its tool bar is hidden.
    host.show();
    formHost.show();
    formHost.resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(800, 600));
    EXPECT_EQ(formBrowse->geometry(), form->rect());
    if (formBrowse->WaitLoaded(30000)) {
        QTest::qWait(1000);
        form->screen()
            ->grabWindow(form->winId())
            .save(KVTest::outputFolder() + "/webshow_form.png");
    }

    // A separate browser for a parent: one panel, reused.
    QWidget separateHost(&host);
    manager.IncMultiProcWebBrowser(&separateHost, url, false, QString());
    auto* separate = qobject_cast<TQuenzorBrowse*>(manager.FindHostControl(&separateHost));
    ASSERT_NE(separate, nullptr);
    EXPECT_FALSE(separate->Local());
    manager.IncMultiProcWebBrowser(&separateHost, "quenzor://app/blank.html", false, QString());
    EXPECT_EQ(manager.FindHostControl(&separateHost), separate);
    EXPECT_EQ(separate->GetUrl(), "quenzor://app/blank.html");

    // showmodal: a modal dialog, looked at and pictured while it runs.
    QImage picture;
    QSize clientSize;
    QString title;
    bool maxVisible = false, captionVisible = true;
    QTimer::singleShot(0, &host, [&] {
        TfrmWebShowDlg* dialog = manager.LatestDialog();
        if (!dialog)
            return;
        EXPECT_TRUE(dialog->Browse()->WaitLoaded(30000));
        // Let the page paint before the picture is taken.
        QTest::qWait(1500);
        clientSize = dialog->pnl_client->size();
        title = dialog->Title();
        maxVisible = dialog->sbtn_Max->isVisible();
        captionVisible = dialog->pnl_Titile->isVisible();
        // The page is drawn by the engine's own surface: taken from the screen.
        picture = dialog->screen()->grabWindow(dialog->winId()).toImage();
        dialog->reject();
    });
    manager.ModuleWebShow(&host, url, QString(), nullptr,
                          "showmodal=1;modalSize=640,480;modalCaption=网页标题;ShowMaxBtn=1");
    EXPECT_EQ(manager.LatestDialog(), nullptr); // freed when it closed
    // The body's one-pixel border on each side.
    EXPECT_EQ(clientSize, QSize(640 - 4, 480 - 4));
    EXPECT_EQ(title, "网页标题");
    EXPECT_TRUE(maxVisible);
    EXPECT_TRUE(captionVisible);
    ASSERT_FALSE(picture.isNull());
    picture.save(KVTest::outputFolder() + "/webshow_dialog.png");
    // The heading's black text shows in the page area.
    int dark = 0;
    for (int y = 40; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            dark += qGray(picture.pixel(x, y)) < 60;
    EXPECT_GT(dark, 200);
}

} // namespace
