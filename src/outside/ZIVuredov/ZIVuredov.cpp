// The suite's browser program.
//
//   ZIVuredov <CEF|IE> <url> [extra arguments]      a browser window of its own
//   ZIVuredov --portal <server> <CEF|IE> <options>  a browser driven by the portal
//
// Every start is journalled as one line in ZIVuredov.log beside the program (the arguments
// separated by tabs). Driven by the portal, the program connects to the portal's local socket
// (the token comes in KV_BROWSER_TOKEN), says hello, and then places its window inside the
// portal's panel, navigates, runs scripts, shows or closes its window and takes the keyboard on
// request, and hands the portal each Esc its pages leave unhandled; pages reach
// the portal by navigating to "quenzor://" addresses and through the object "external", whose
// script and answers come from the portal: the program publishes no names of its own and passes
// each call on as it came. Both engine kinds run in the same web engine. A window of its own on a
// platform without a screen could never be seen or closed, so there the program only journals its
// start.
#include "container/browser/f_BrowserLink.h"
#include "container/browser/f_CommandNavigations.h"
#include "container/browser/f_LoadFailureHint.h"
#include "container/browser/f_TrustedAuthority.h"
#include "container/browser/f_WebEngineSandbox.h"
#include "core/f_GlobalDefine.h"
#include "platform/UnixSocket.h"
#include "runtime/KVRedact.h"
#include "uikit/f_X11Connection.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>

#include <functional>
#include <sys/stat.h>

namespace {

const QByteArray SchemeName = QByteArrayLiteral("quenzor");
// Host of the addresses through which the portal's script for "external" calls it.
const QString ExternalHost = QStringLiteral("kvexternal");
const QString ExternalScriptName = QStringLiteral("kv-external");
constexpr int ExitBadArguments = 2;
constexpr int ExitNoPortal = 3;

enum OpenState { InSelf = 0, NewWindow = 1, InTab = 2, Auto = 3 };

// The journal stays below this size: a full one becomes ZIVuredov.log.1, replacing the last.
constexpr qint64 JournalLimit = 1024 * 1024;

void journalStart(const QStringList& args)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/ZIVuredov.log");
    if (QFileInfo(path).size() >= JournalLimit) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    // Addresses and options may carry passwords and tokens.
    QStringList redacted;
    for (const QString& arg : args)
        redacted << KVRuntime::RedactParams(arg);
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((redacted.join(u'\t') + u'\n').toUtf8());
}

bool hasScreen()
{
    return QGuiApplication::platformName() != u"offscreen" &&
           QGuiApplication::platformName() != u"minimal";
}

// Esc given to a page goes to the page first; one the page leaves unhandled (none of its
// listeners prevented its default) belongs to the window around the program's. The web engine
// never reports an unhandled Esc (it counts as typed text), so a script in the program's own
// world, out of the pages' reach, counts the Esc presses the page left alone, and the program
// collects the count once the key went in. An Esc inside a frame of the page stays the page's.
class EscapeWatch : public QObject
{
public:
    EscapeWatch(QWidget* window, std::function<void()> unhandled)
        : QObject(window), m_window(window), m_unhandled(std::move(unhandled))
    {
        qApp->installEventFilter(this);
    }

    static void InstallScript(QWebEngineProfile* profile)
    {
        QWebEngineScript script;
        script.setName(QStringLiteral("kv-escape-watch"));
        script.setSourceCode(QStringLiteral(R"((() => {
  let unhandled = 0;
  window.addEventListener('keydown', event => {
    if (event.key !== 'Escape' || event.repeat || event.ctrlKey || event.altKey ||
        event.shiftKey || event.metaKey)
      return;
    setTimeout(() => { if (!event.defaultPrevented) ++unhandled; });
  });
  window.kvTakeUnhandledEscapes = () => { const taken = unhandled; unhandled = 0; return taken; };
})();)"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        profile->scripts()->insert(script);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                !key->isAutoRepeat())
                if (QWebEngineView* view = pageOf(static_cast<QWidget*>(watched)))
                    collect(view, CollectTries);
        }
        return false;
    }

private:
    static constexpr int CollectTries = 20;
    static constexpr int CollectIntervalMs = 50;

    // The view of this window whose page the widget shows, if any.
    QWebEngineView* pageOf(QWidget* widget) const
    {
        for (QWidget* at = widget; at && at != m_window; at = at->parentWidget())
            if (auto* view = qobject_cast<QWebEngineView*>(at))
                return m_window->isAncestorOf(view) ? view : nullptr;
        return nullptr;
    }

    // The page takes the key in its own time: asks until it has settled one press.
    void collect(QPointer<QWebEngineView> view, int triesLeft)
    {
        QTimer::singleShot(CollectIntervalMs, this, [this, view, triesLeft] {
            if (!view)
                return;
            view->page()->runJavaScript(
                QStringLiteral("window.kvTakeUnhandledEscapes ? kvTakeUnhandledEscapes() : 0"),
                QWebEngineScript::ApplicationWorld, [this, view, triesLeft](const QVariant& taken) {
                    for (int i = 0; i < taken.toInt(); ++i)
                        m_unhandled();
                    if (taken.toInt() == 0 && triesLeft > 1)
                        collect(view, triesLeft - 1);
                });
        });
    }

    QWidget* m_window;
    std::function<void()> m_unhandled;
};

class BrowserWindow;

// Pages of one window: "quenzor://" navigations become events for the portal, new windows
// follow the open mode.
class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(QWebEngineProfile* profile, BrowserWindow* window);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    BrowserWindow* m_window;
};

// The window: a tab widget of views (its tab bar hidden when the options say so).
class BrowserWindow : public QTabWidget
{
public:
    BrowserWindow(QWebEngineProfile* profile, const QString& options, TBrowserLink* link)
        : m_profile(profile), m_options(options), m_link(link)
    {
        const auto flag = [&](const char* key) {
            return ReadParamValue(options, QString::fromLatin1(key)) == u"1";
        };
        m_openMode = ReadParamValue(options, QStringLiteral("OpenMode")).toInt();
        tabBar()->setVisible(!flag("HidePageControl"));
        setTabsClosable(true);
        setDocumentMode(true);
        connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
            delete widget(index);
            if (count() == 0)
                close();
        });
        resize(900, 600);
        if (m_link)
            new EscapeWatch(this, [this] { handEscapeToPortal(); });
    }

    QWebEngineView* AddView()
    {
        auto* view = new QWebEngineView(this);
        auto* page = new BrowserPage(m_profile, this);
        view->setPage(page);
        TLoadFailureHint::Attach(view);
        const int index = addTab(view, QStringLiteral("空白页"));
        setCurrentIndex(index);
        connect(page, &QWebEnginePage::titleChanged, this, [this, view](const QString& title) {
            const int at = indexOf(view);
            if (at >= 0)
                setTabText(at, title);
            if (view == currentWidget()) {
                // Driven, the window sits inside the portal's window, which the portal names.
                if (!m_link)
                    setWindowTitle(title);
                reportTitle(view);
            }
        });
        connect(page, &QWebEnginePage::loadFinished, this, [this, view] {
            if (view == currentWidget())
                reportTitle(view);
        });
        return view;
    }

    QWebEngineView* Current()
    {
        auto* view = qobject_cast<QWebEngineView*>(currentWidget());
        return view ? view : AddView();
    }

    // Makes the window a child of the portal's panel (a native window of another process) and
    // gives it the panel's size. This happens before the window is first shown, so the window
    // manager never takes it for a window of its own; the toolkit may replace the native window
    // once the first page shows, and the replacement is placed in the panel as well.
    void PlaceIn(WId panel, const QSize& size)
    {
        if (!m_panel) {
            m_panel = QWindow::fromWinId(panel);
            reparent();
        }
        setGeometry(QRect(QPoint(0, 0), size));
    }

    // The portal's panel holding the keys hands them on: the shown page gets them, wherever the
    // pointer rests. The window sits inside a window of another process, which the window
    // manager alone would never give the keys to.
    void TakeKeys()
    {
        if (QWidget* page = currentWidget())
            page->setFocus(Qt::OtherFocusReason);
        m_keysWanted = true;
        focusOwnWindow(FocusTries);
    }

    int OpenMode() const { return m_openMode; }
    TBrowserLink* Link() const { return m_link; }
    TCommandNavigations& Navigations() { return m_navigations; }

    // A page's navigation to a command address, told to the portal with the page that asks
    // (empty when none is proven).
    void AnnounceNavigation(const QUrl& url, const QUrl& askingPage)
    {
        QString params = WriteParamValue(QString(), QStringLiteral("URL"), url.toString());
        params = WriteParamValue(params, QStringLiteral("PageURL"), askingPage.toString());
        params = WriteParamValue(params, QStringLiteral("Cancel"), QStringLiteral("0"));
        Announce(0, QStringLiteral("OnBeforeNavigate2"), params);
    }

    // Sends a page's event to the portal; answer runs with the answered parameters.
    void Announce(int code, const QString& name, const QString& params,
                  std::function<void(const QString&)> answer = {})
    {
        if (!m_link || !m_link->IsConnected())
            return;
        const int id = ++m_lastEventId;
        if (answer)
            m_answers.insert(id, std::move(answer));
        m_link->Send(
            {{"op", "event"}, {"id", id}, {"code", code}, {"name", name}, {"params", params}});
    }

    void Answered(int id, const QString& params)
    {
        if (auto handler = m_answers.take(id))
            handler(params);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange && m_panel) {
            reparent();
            // The window that held the keys is gone with its native window.
            if (m_keysWanted)
                focusOwnWindow(FocusTries);
        }
        return QTabWidget::event(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (m_link && m_link->IsConnected())
            m_link->Send({{"op", "windowState"}, {"state", 3}});
        QTabWidget::closeEvent(event);
    }

    // Esc while no page has the keys.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_link && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            handEscapeToPortal();
            event->accept();
            return;
        }
        QTabWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange && m_link) {
            if (isActiveWindow())
                m_link->Send({{"op", "windowState"}, {"state", 4}});
            else if (m_heldKeys)
                m_keysWanted = false; // the person went elsewhere
            m_heldKeys = isActiveWindow();
        }
        QTabWidget::changeEvent(event);
    }

private:
    static constexpr int FocusTries = 100;
    static constexpr int FocusIntervalMs = 50;

    // Puts the X server's keyboard focus on the window once it is on screen (a window not yet
    // shown cannot take it). The toolkit's own activation would stamp the request with the last
    // time the program heard from the server, which the window manager's later focus changes
    // outdate, and the server would drop it.
    void focusOwnWindow(int triesLeft)
    {
        xcb_connection_t* connection = X11Connection();
        if (!connection || !m_keysWanted || !m_panel)
            return;
        const auto window = xcb_window_t(winId());
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection,
                                            xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            xcb_flush(connection);
        } else if (triesLeft > 1) {
            QTimer::singleShot(FocusIntervalMs, this,
                               [this, triesLeft] { focusOwnWindow(triesLeft - 1); });
        }
    }

    // Driven, the window stands inside a window of the portal, which would have had the Esc
    // (a dialog closes on it) had the program's window not taken the keys.
    void handEscapeToPortal()
    {
        if (m_link && m_link->IsConnected())
            m_link->Send({{"op", "key"}, {"key", "Escape"}});
    }

    void reparent()
    {
        (void)winId();
        if (windowHandle()->parent() != m_panel)
            windowHandle()->setParent(m_panel);
    }

    void reportTitle(QWebEngineView* view)
    {
        if (m_link)
            m_link->Send({{"op", "title"},
                          {"title", view->page()->title()},
                          {"url", view->page()->url().toString()}});
    }

    QWebEngineProfile* m_profile;
    QString m_options;
    QPointer<TBrowserLink> m_link;
    QPointer<QWindow> m_panel;
    int m_openMode = NewWindow;
    int m_lastEventId = 0;
    bool m_keysWanted = false; // the portal handed the keys on
    bool m_heldKeys = false;
    QHash<int, std::function<void(const QString&)>> m_answers;
    TCommandNavigations m_navigations;
};

BrowserPage::BrowserPage(QWebEngineProfile* profile, BrowserWindow* window)
    : QWebEnginePage(profile, window), m_window(window)
{
    // The authorities the portal trusts besides the system's, handed over by the portal.
    TrustedAuthority::TrustExtraAuthorities(
        this, [] { return qEnvironmentVariable(TrustedCaFileVariable); });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (url.scheme() != QLatin1String(SchemeName))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // The top frame's command goes on to the scheme's handler, whose request names the origin
    // that asks: a frame of another site may navigate the top page on a click. An inner frame's
    // own address is not known here, so its command names no page.
    if (isMainFrame && m_window->Link()) {
        QPointer<BrowserWindow> window(m_window);
        m_window->Navigations().Expect(url, [window, url](const QUrl& initiator) {
            if (window)
                window->AnnounceNavigation(url, initiator);
        });
        return true;
    }
    m_window->AnnounceNavigation(url, QUrl());
    return false;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType)
{
    if (m_window->OpenMode() == InSelf)
        return this;
    return m_window->AddView()->page();
}

// Calls of "external": each becomes an event whose answer carries the reply for the script.
// A command a page's top frame navigates to is told to the portal for the origin that asked,
// and stopped here, so the page stays.
class ExternalCalls : public QWebEngineUrlSchemeHandler
{
public:
    explicit ExternalCalls(BrowserWindow*& window) : m_window(window) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        if (m_window && m_window->Navigations().Run(url, job->initiator())) {
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
            return;
        }
        if (url.host().compare(ExternalHost, Qt::CaseInsensitive) != 0 || !m_window ||
            !m_window->Link()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QString params =
            WriteParamValue(QString(), QStringLiteral("URL"), url.toString(QUrl::FullyEncoded));
        params = WriteParamValue(params, QStringLiteral("PageURL"), job->initiator().toString());
        QPointer<QWebEngineUrlRequestJob> pending(job);
        m_window->Announce(ExternalCallEventCode, url.path(QUrl::FullyDecoded).mid(1), params,
                           [pending](const QString& answer) {
                               if (!pending)
                                   return;
                               const QString reply =
                                   ReadParamValue(answer, QStringLiteral("Answer"));
                               if (reply.isEmpty()) {
                                   pending->fail(QWebEngineUrlRequestJob::RequestDenied);
                                   return;
                               }
                               auto* body = new QBuffer(pending);
                               body->setData(reply.toUtf8());
                               pending->reply("application/json", body);
                           });
    }

private:
    BrowserWindow*& m_window;
};

void registerScheme()
{
    QWebEngineUrlScheme scheme(SchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The portal's script for "external" replaces the one before; it runs in the top frame of
// each page that loads after it, as in the portal's own browser.
void setExternalScript(QWebEngineProfile* profile, const QString& source)
{
    QWebEngineScriptCollection* scripts = profile->scripts();
    for (const QWebEngineScript& old : scripts->find(ExternalScriptName))
        scripts->remove(old);
    QWebEngineScript script;
    script.setName(ExternalScriptName);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts->insert(script);
}

// Ends the program. Its window sits inside the portal's panel, a window of another process, so
// the toolkit's quit, which first closes the top-level windows it knows, would never find it and
// would keep waiting for it: the event loop is left at once instead.
void endProgram(BrowserWindow* window)
{
    window->hide();
    QCoreApplication::exit(0);
}

// Carries out what the portal sends.
void followPortal(BrowserWindow* window, const QJsonObject& message)
{
    const QString op = message.value("op").toString();
    if (op == u"navigate") {
        window->Current()->setUrl(QUrl(message.value("url").toString()));
    } else if (op == u"script") {
        window->Current()->page()->runJavaScript(message.value("code").toString());
    } else if (op == u"place") {
        window->PlaceIn(WId(message.value("panel").toString().toULongLong()),
                        QSize(message.value("width").toInt(), message.value("height").toInt()));
    } else if (op == u"show") {
        window->show();
    } else if (op == u"focus") {
        window->TakeKeys();
    } else if (op == u"external") {
        setExternalScript(QWebEngineProfile::defaultProfile(), message.value("script").toString());
    } else if (op == u"answer") {
        window->Answered(message.value("id").toInt(), message.value("params").toString());
    } else if (op == u"close") {
        endProgram(window);
    }
}

int runDriven(const QStringList& args)
{
    // --portal <server> <CEF|IE> <options>
    if (args.size() < 3 || (args[2] != u"CEF" && args[2] != u"IE"))
        return ExitBadArguments;
    KVPlatform::UnixStream socket;
    if (socket.Connect(args[1], QDeadlineTimer(10000)) !=
        KVPlatform::UnixStream::ConnectResult::Connected)
        return ExitNoPortal;
    TBrowserLink link(std::move(socket));
    BrowserWindow* window = nullptr;
    ExternalCalls calls(window);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(SchemeName, &calls);
    EscapeWatch::InstallScript(QWebEngineProfile::defaultProfile());
    BrowserWindow browser(QWebEngineProfile::defaultProfile(), args.value(3), &link);
    window = &browser;
    browser.AddView();
    QObject::connect(&link, &TBrowserLink::received, &browser,
                     [&browser](const QJsonObject& message) { followPortal(&browser, message); });
    // A portal that ends in any way, killed included, closes its end of the socket: the program
    // does not outlive it.
    QObject::connect(&link, &TBrowserLink::disconnected, &browser,
                     [&browser] { endProgram(&browser); });
    link.Send({{"op", "hello"}, {"token", qEnvironmentVariable(BrowserTokenVariable)}});
    return QApplication::exec();
}

int runStandAlone(const QStringList& args)
{
    if (args.size() < 2 || (args[0] != u"CEF" && args[0] != u"IE"))
        return ExitBadArguments;
    if (!hasScreen())
        return 0;
    BrowserWindow browser(QWebEngineProfile::defaultProfile(), args.mid(2).join(u' '), nullptr);
    browser.AddView()->setUrl(QUrl::fromUserInput(args[1]));
    browser.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    ::umask(077); // what the program writes is the user's alone
    (void)TurnOffWebSandboxForRoot();
    registerScheme();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    journalStart(args);
    return args.value(0) == u"--portal" ? runDriven(args) : runStandAlone(args);
}
