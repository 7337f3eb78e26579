/*
 * Provides the browser control, which shows a page in an embedded web engine or in one made by a
 * registered factory. OpenUrl stores the address and the function list; Open then keeps or
 * replaces the engine and tells it to load. The embedded engine joins a view, a page that diverts
 * command addresses and a bridge that answers for the page's script, and it puts the bridge script
 * in place before it loads. Embedded pages share the profile from PortalWebProfile, which carries
 * the scheme handler and the download prompt.
 */
#include "container/browser/f_QuenzorBrowse.h"

#include "container/browser/f_AppCefLoad.h"
#include "container/browser/f_LoadFailureHint.h"
#include "container/browser/f_PageBridge.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedAuthority.h"
#include "container/browser/f_UrlCommands.h"
#include "core/KVLockedHook.h"
#include "platform/KVHttpClient.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

const QString BridgeScriptName = QStringLiteral("kv-external");

KVLockedHook<TEngineFactory> g_factory;

void saveDownload(QWebEngineDownloadRequest* download)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString proposed = DownloadTargetPath(folder, download->suggestedFileName());
    // No usable name means no dialog; the empty path then cancels the download, as closing the
    // dialog does.
    const QString chosen =
        proposed.isEmpty() ? QString() : QFileDialog::getSaveFileName(nullptr, QString(), proposed);
    // Tested after the dialog, since the person can pick a folder other than the proposed one.
    if (chosen.isEmpty() || KVPaths::isInside(chosen, KVPaths::installRoot())) {
        download->cancel();
        return;
    }
    // Folder and name have to be set before accept, which starts the transfer.
    download->setDownloadDirectory(QFileInfo(chosen).absolutePath());
    download->setDownloadFileName(QFileInfo(chosen).fileName());
    download->accept();
}

// An address with a scheme is taken as it stands, command addresses among them; a bare host or
// file path is completed by fromUserInput.
QUrl addressToUrl(const QString& address)
{
    const QUrl url(address);
    return url.scheme().isEmpty() ? QUrl::fromUserInput(address) : url;
}

} // namespace

QWebEngineProfile* PortalWebProfile()
{
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    static bool prepared = false;
    // Done once for the process: a second connection of downloadRequested would ask about the same
    // download twice. A handler installed elsewhere is kept.
    if (!prepared) {
        prepared = true;
        if (!profile->urlSchemeHandler(QuenzorSchemeName))
            profile->installUrlSchemeHandler(QuenzorSchemeName, new TQuenzorScheme(qApp));
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, qApp, saveDownload);
    }
    return profile;
}

QWebEnginePage* TrustPortalAuthorities(QWebEnginePage* page)
{
    TrustedAuthority::TrustExtraAuthorities(page, KVHttp::defaultExtraCaFile);
    return page;
}

// ---- The embedded engine's page: command addresses, pop-ups ----

class TQuenzorBrowserWebkit::WebPage : public QWebEnginePage
{
public:
    WebPage(TQuenzorBrowse* owner, QObject* parent)
        : QWebEnginePage(PortalWebProfile(), parent), m_owner(owner)
    {
        TrustPortalAuthorities(this);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        const QString address = url.toString();
        if (!address.startsWith(QStringLiteral("quenzor://"), Qt::CaseInsensitive))
            return true;
        // The callback holds a guarded pointer and its own copy of the address, so it can run
        // after the control has gone; the command then gets no window.
        QPointer<TQuenzorBrowse> owner = m_owner;
        return AcceptQuenzorNavigation(url, isMainFrame, [owner, address](const QUrl& page) {
            return HandleQuenzorUrl(owner ? owner->CommandWindow() : nullptr, address, page);
        });
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        // A modal page keeps the user in its dialog: the target opens in this page.
        if (m_owner && m_owner->Modal())
            return this;
        auto* view = new QWebEngineView;
        // The window has no owner, so closing it deletes the view and with it the page, its child.
        view->setAttribute(Qt::WA_DeleteOnClose);
        // Without an owner the new page is not modal: windows it opens get a view of their own,
        // and commands from it have no command window.
        auto* page = new WebPage(nullptr, view);
        view->setPage(page);
        view->resize(800, 600);
        const QRect area = view->screen()->availableGeometry();
        // (400, 300) is half of 800 × 600. In a free area of 1920 × 1040 at (0, 0) the centre is
        // (959, 519) and the window goes to (559, 219).
        view->move(area.center() - QPoint(400, 300));
        view->show();
        return page;
    }

private:
    QPointer<TQuenzorBrowse> m_owner;
};

// ---- The page object of the engine's page ----

class TQuenzorBrowserWebkit::Bridge : public IBridgePage
{
public:
    // Registers last, when the owner and engine are already set. The token stays the same for the
    // bridge's life, so opening another address in the same engine keeps it.
    Bridge(TQuenzorBrowse* owner, TQuenzorBrowserWebkit* engine)
        : m_owner(owner), m_engine(engine), m_token(RegisterBridgePage(this))
    {
    }
    // Takes the pointer out of the registry, so late calls and plug-in callbacks no longer find
    // this page.
    ~Bridge() override { UnregisterBridgePage(m_token); }

    QString Token() const { return m_token; }

    KVBrowsePlugin* OwnPlugin() const override { return m_owner ? m_owner->Plugin() : nullptr; }
    QStringList OwnFuncList() const override
    {
        return m_owner ? m_owner->FuncNames() : QStringList();
    }
    void RunJavaScript(const QString& code, const QString& scriptUrl) override
    {
        m_engine->ExecJavaScript(code, scriptUrl);
    }
    QWidget* RootWindow() const override { return m_owner ? m_owner->window() : nullptr; }
    void SetWindowColor(const QColor& color) override
    {
        if (m_owner)
            emit m_owner->windowColorRequested(color);
    }

private:
    QPointer<TQuenzorBrowse> m_owner;
    TQuenzorBrowserWebkit* m_engine;
    QString m_token;
};

// ---- Engines ----

TQuenzorBrowserBase::TQuenzorBrowserBase(TQuenzorBrowse* owner) : QObject(owner), m_owner(owner) {}

TQuenzorBrowserWebkit::TQuenzorBrowserWebkit(TQuenzorBrowse* owner)
    : TQuenzorBrowserBase(owner), m_bridge(std::make_unique<Bridge>(owner, this))
{
    m_view = new QWebEngineView(owner);
    m_view->setPage(new WebPage(owner, m_view));
    // After setPage, whose page the hint listens to, and with the view already a child of the
    // control, so that the hint becomes its sibling.
    TLoadFailureHint::Attach(m_view);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    owner->layout()->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] { loaded = false; });
    // Set after a failed load too, so "loaded" means that loading has ended and not that it
    // succeeded.
    connect(m_view, &QWebEngineView::loadFinished, this, [this] { loaded = true; });
}

TQuenzorBrowserWebkit::~TQuenzorBrowserWebkit()
{
    // The view is the control's child, not the engine's; left alone it would stay in the layout
    // beside the view of the next engine.
    delete m_view;
}

QWidget* TQuenzorBrowserWebkit::EngineControl() const
{
    return m_view;
}

QWebEnginePage* TQuenzorBrowserWebkit::Page() const
{
    return m_view ? m_view->page() : nullptr;
}

void TQuenzorBrowserWebkit::Open()
{
    // Cleared here and not just on loadStarted, or a wait begun right after Open could take the
    // previous page's end for this one's.
    loaded = false;
    TAppCefLoadMgr::Instance().SetSyncFuncs(m_owner->SyncFuncs());
    // Has to come before PublishedNames below, so that the names of this control are among those
    // published to the page.
    RegisterExternalNames(m_owner->ModuleHandle(), m_owner->GetFuncList(), m_owner->DllMode());

    QWebEngineScriptCollection& scripts = m_view->page()->scripts();
    // A second copy would run on the next load as well and fail, because the first has defined
    // "external" as not configurable.
    for (const QWebEngineScript& old : scripts.find(BridgeScriptName))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(BridgeScriptName);
    // Created before the page's own scripts run and in their world, so that they find "external"
    // from the start; frames inside the page do not get it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(BuildExternalScript(m_bridge->Token(), PublishedNames(m_bridge.get())));
    scripts.insert(script);

    m_view->load(addressToUrl(m_owner->Address()));
}

void TQuenzorBrowserWebkit::Back()
{
    m_view->back();
}

void TQuenzorBrowserWebkit::Refresh()
{
    m_view->reload();
}

void TQuenzorBrowserWebkit::ExecJavaScript(const QString& code, const QString& /*scriptUrl*/)
{
    // Dropped while no address has been loaded, as there is no page to run it in.
    if (m_view && !m_view->url().isEmpty())
        m_view->page()->runJavaScript(code);
}

void SetOutOfProcessEngineFactory(TEngineFactory factory)
{
    g_factory.Set(std::move(factory));
}

// ---- The control ----

TQuenzorBrowse::TQuenzorBrowse(QWidget* owner) : QWidget(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An owner without a layout gets one without margins, so that the control fills it.
    if (owner) {
        if (!owner->layout()) {
            auto* ownerLayout = new QVBoxLayout(owner);
            ownerLayout->setContentsMargins(0, 0, 0, 0);
        }
        owner->layout()->addWidget(this);
    }
}

TQuenzorBrowse::~TQuenzorBrowse()
{
    // Told first, while the engine and its page can still be reached.
    if (m_freeEvent)
        m_freeEvent(this);
    // The engine is also a child object of this control, so it goes here, while the control is
    // whole and before the base class deletes its children.
    m_engine.reset();
}

void TQuenzorBrowse::SetPlugin(KVBrowsePlugin* plugin)
{
    m_plugin = plugin;
}

QStringList TQuenzorBrowse::FuncNames() const
{
    return SplitFuncList(m_funcList);
}

// Climbs to the nearest parent that is marked as a command window or is a window itself. A control
// without a parent answers with itself.
QWidget* TQuenzorBrowse::CommandWindow() const
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->property(CommandWindowProperty).toBool() || widget->isWindow())
            return widget;
    }
    return const_cast<TQuenzorBrowse*>(this);
}

// Picks one of three slots: Chromium when local is embedded, Chromium otherwise runs in a separate
// process, and EngineIE has its own slot whether local or not. Any other kind drops the engine and
// opens nothing.
void TQuenzorBrowse::Open()
{
    const bool embedded = m_engineKind == EngineChromium && m_local;
    if (m_engineKind != EngineChromium && m_engineKind != EngineIE) {
        m_engine.reset();
        return;
    }
    const TEngineFactory factory = g_factory.Get();
    // An engine of another kind than the one asked for is replaced.
    const EngineSlot wanted = embedded                   ? EngineSlot::Embedded
                              : m_engineKind == EngineIE ? EngineSlot::InternetExplorer
                                                         : EngineSlot::SeparateProcess;
    if (!m_engine || m_engineSlot != wanted) {
        // The old engine goes first, so two views do not share the layout.
        m_engine.reset();
        if (!embedded && factory)
            m_engine.reset(factory(this, m_engineKind, m_local, m_openState));
        // Without a factory, or when it yields nothing, the embedded engine stands in. The slot
        // recorded below is still the one asked for, so the next Open keeps this engine and does
        // not rebuild it.
        if (!m_engine)
            m_engine = std::make_unique<TQuenzorBrowserWebkit>(this);
        m_engineSlot = wanted;
    }
    if (!m_local)
        m_address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_engine->Open();
}

// Like the other commands passed on to the engine, does nothing until Open has made one.
void TQuenzorBrowse::Back()
{
    if (m_engine)
        m_engine->Back();
}

void TQuenzorBrowse::Go()
{
    if (m_engine)
        m_engine->Go();
}

void TQuenzorBrowse::Refresh()
{
    if (m_engine)
        m_engine->Refresh();
}

void TQuenzorBrowse::New()
{
    if (m_engine)
        m_engine->New();
}

void TQuenzorBrowse::ExecJavaScript(const QString& code, const QString& scriptUrl)
{
    if (m_engine)
        m_engine->ExecJavaScript(code, scriptUrl);
}

// An empty argument keeps the earlier value, so a call with two empty ones opens the last address
// again. True means that there was an address to open, not that the page came up.
bool TQuenzorBrowse::OpenUrl(const QString& address, const QString& funcList)
{
    if (!funcList.isEmpty())
        m_funcList = funcList;
    if (!address.isEmpty())
        m_address = address;
    if (m_address.isEmpty())
        return false;
    Open();
    return true;
}

bool TQuenzorBrowse::IsLoaded() const
{
    return m_engine && m_engine->loaded;
}

// Meant to follow Open, since without an engine IsLoaded stays false. A timeout of 0 or less waits
// without limit. Events are handled meanwhile, because the engine's load signals arrive through
// them; other handlers can therefore run before this returns.
bool TQuenzorBrowse::WaitLoaded(int timeoutMs)
{
    const QDeadlineTimer deadline =
        timeoutMs > 0 ? QDeadlineTimer(timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (!IsLoaded() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
    return IsLoaded();
}

QString TQuenzorBrowse::GetExternalNames() const
{
    // The leading colons name the free function; without them the method would call itself.
    return ::GetExternalNames();
}

QString DownloadTargetPath(const QString& downloadFolder, const QString& suggestedName)
{
    QString name = QFileInfo(QString(suggestedName).replace(QLatin1Char('\\'), QLatin1Char('/')))
                       .fileName()
                       .trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        return QString();
    QString folder = downloadFolder;
    // A download folder that is unknown or lies inside the installation is replaced by the home
    // folder.
    if (folder.isEmpty() || KVPaths::isInside(folder, KVPaths::installRoot()))
        folder = QDir::homePath();
    return KVPaths::withTrailingSlash(folder) + name;
}
