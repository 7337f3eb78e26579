/*
 * Shows web pages inside a parent widget, either as closable tabs or directly in the parent. The
 * manager owns the pages in a list, and each page owns a web view and a status label. OpenPage
 * either returns a page opened earlier for the same address or adds one and loads it; the view's
 * signals then drive captions, status text, history state and the page's script. A null m_tabs
 * marks the mode without tabs, where those signals are not connected. Pages call back into the
 * manager, so they have to be deleted before it goes.
 */
#include "container/browser/f_Browse.h"

#include "container/browser/f_LoadFailureHint.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_UrlCommands.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int TabCaptionBytes = 20;
constexpr int StatusPanelHeight = 24;
const QString BlankPage = QStringLiteral("about:blank");

// Command addresses go to the manager's handler; in tab mode new windows open as pages of the
// manager.
class ManagedPage : public QWebEnginePage
{
public:
    ManagedPage(TBrowserManager* manager, bool tabMode, QObject* parent)
        : QWebEnginePage(PortalWebProfile(), parent), m_manager(manager), m_tabMode(tabMode)
    {
        TrustPortalAuthorities(this);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The callback holds a guarded pointer, so it returns false once the manager is gone
        // instead of calling into it.
        QPointer<TBrowserManager> manager = m_manager;
        return AcceptQuenzorNavigation(url, isMainFrame,
                                       [manager, url](const QUrl& page) {
                                           return manager && manager->HandleCommand(url, page);
                                       }) &&
               QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    // The engine loads the new window's address into the returned page itself, so LoadPage is not
    // called and the page has no parameters and no script. Without tabs, null refuses the window.
    QWebEnginePage* createWindow(WebWindowType) override
    {
        if (!m_tabMode)
            return nullptr;
        TBrowserPage* page = m_manager->AddPage();
        // The new tab is now the current one and has no history yet.
        m_manager->ResetHistoryState();
        return page->Browser()->page();
    }

private:
    TBrowserManager* m_manager;
    bool m_tabMode;
};

QVBoxLayout* plainLayout(QWidget* widget)
{
    // An existing layout is reused, so pages that share one parent in the mode without tabs are
    // added to the same column.
    auto* layout = qobject_cast<QVBoxLayout*>(widget->layout());
    if (!layout) {
        layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    return layout;
}

} // namespace

// The limit counts GBK bytes, in which a Chinese character takes two: ten of them fit unchanged.
// One letter followed by ten makes 21 bytes, so the cut falls back to byte 19 and leaves the
// letter, nine characters and the dots.
QString TabCaptionOfTitle(const QString& title)
{
    const QByteArray gbk = Gbk::encode(title);
    if (gbk.size() <= TabCaptionBytes)
        return title;
    return Gbk::decode(gbk.left(Gbk::boundaryAtOrBefore(gbk, TabCaptionBytes))) +
           QStringLiteral("...");
}

QString UnescapePageScript(const QString& script)
{
    // Only the two-character sequences \r and \n become real line breaks; other escapes stay for
    // the script engine to read.
    QString text = script;
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

void RunPageScript(QWebEnginePage* page, const QString& params)
{
    const QString script = ReadParamValue(params, QStringLiteral("Script"));
    if (script.isEmpty())
        return;
    const QString language = ReadParamValue(params, QStringLiteral("language"));
    // A missing language counts as JavaScript.
    if (!language.isEmpty() && language.compare(u"JavaScript", Qt::CaseInsensitive) != 0) {
        KVRuntime::WriteDebugLog(QStringLiteral("页面脚本语言不受支持：") + language);
        return;
    }
    page->runJavaScript(UnescapePageScript(script));
}

TBrowserPage::TBrowserPage(TBrowserManager* manager, QWidget* parent, bool tabMode)
    : QObject(manager), m_manager(manager), m_tabMode(tabMode)
{
    if (tabMode) {
        m_sheet = new QWidget;
        const int index = manager->Tabs()->addTab(m_sheet, QString());
        manager->Tabs()->setCurrentIndex(index);
    } else {
        // This widget belongs to the caller, so the destructor leaves it alone.
        m_sheet = parent;
    }
    m_browser = new QWebEngineView(m_sheet);
    m_browser->setPage(new ManagedPage(manager, tabMode, m_browser));
    TLoadFailureHint::Attach(m_browser);
    m_status = new QLabel(m_sheet);
    m_status->setFixedHeight(StatusPanelHeight);
    m_status->setStyleSheet(QStringLiteral("color: black;"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setVisible(manager->StatusBarShown());
    QVBoxLayout* layout = plainLayout(m_sheet);
    layout->addWidget(m_browser, 1);
    // Queued because closing deletes this object and its view, which must not happen while the
    // view's page is still emitting the signal.
    layout->addWidget(m_status);
    // A page that calls window.close closes its own page.
    connect(
        m_browser->page(), &QWebEnginePage::windowCloseRequested, this,
        [this] { m_manager->ClosePageOf(this); }, Qt::QueuedConnection);
    if (tabMode) {
        bindEvents();
        // Works before the manager has listed this page, since the tab is found by its sheet.
        manager->SetCaptionOf(this, ShowDefaultTitle());
    }
}

TBrowserPage::~TBrowserPage()
{
    // Cuts the handlers off first, so that signals sent during teardown do not reach a
    // half-destroyed page.
    if (m_browser)
        m_browser->page()->disconnect(this);
    // The label and view go before the sheet, which as their parent would otherwise delete them
    // itself.
    delete m_status;
    delete m_browser;
    if (m_tabMode)
        delete m_sheet;
}

void TBrowserPage::bindEvents()
{
    QWebEnginePage* page = m_browser->page();
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // The address serves as the caption until the page reports a title.
        m_manager->SetCaptionOf(this, url.toString());
        m_manager->UpdateHistoryState(m_browser);
    });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { SetPageTitle(title); });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (percent < 100)
            m_status->setText(QStringLiteral("正在加载页面[%1%]，请稍候......").arg(percent));
        else
            m_status->setText(m_browser->url().toString());
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        SetPageTitle(m_browser->title());
        m_status->setText(m_browser->url().toString());
        m_manager->UpdateHistoryState(m_browser);
        runScriptOnce();
    });
}

void TBrowserPage::runScriptOnce()
{
    if (m_params.isEmpty() || m_scriptRun)
        return;
    // Set once and not cleared here, so reloads and followed links do not run the script again.
    m_scriptRun = true;
    RunPageScript(m_browser->page(), m_params);
}

void TBrowserPage::LoadPage(const QString& address, const QString& title, const QString& params)
{
    SetPageTitle(title);
    m_currentUrl = address;
    // Stored before navigation starts, because the loadFinished handler reads it.
    m_params = params;
    NavigatePage();
}

void TBrowserPage::NavigatePage()
{
    // Goes to the address last given to LoadPage, not to where links have led since. A host name
    // without a scheme gets http.
    m_browser->setUrl(QUrl::fromUserInput(m_currentUrl));
}

void TBrowserPage::SetPageTitle(const QString& text)
{
    if (!m_tabMode)
        return;
    // The full title is kept and only the tab caption is shortened; an empty title falls back to
    // the default one.
    m_title = text;
    m_manager->SetCaptionOf(this, TabCaptionOfTitle(ShowDefaultTitle()));
}

QString TBrowserPage::ShowDefaultTitle() const
{
    if (!m_title.isEmpty())
        return m_title;
    if (m_requestedUrl != BlankPage)
        return m_currentUrl;
    return QStringLiteral("空白页");
}

TBrowserManager::TBrowserManager(QWidget* parent, StateEvent stateEvent, bool statusBar,
                                 bool tabMode)
    : QObject(parent), m_parent(parent), m_stateEvent(std::move(stateEvent)), m_statusBar(statusBar)
{
    if (!tabMode)
        return;
    m_tabs = new QTabWidget(parent);
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #CACACA;background:white}"
        "QTabBar::tab{background:#F0F0F0;padding:5px 28px 5px 10px;margin-top:10px}"
        "QTabBar::tab:selected{background:#7DB4D8}QTabBar::tab:hover{background:#E6F1F9}"));
    plainLayout(parent)->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::tabBarDoubleClicked, this, [this] { CloseActivePage(); });
    // CloseActivePage works on the current tab, so the tab whose button was clicked is made
    // current first.
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        m_tabs->setCurrentIndex(index);
        CloseActivePage();
    });
}

TBrowserManager::~TBrowserManager()
{
    // Pages go before the tab widget, which would otherwise delete their sheets and views under
    // them.
    FreePagesFrom(0);
    delete m_tabs;
}

TBrowserPage* TBrowserManager::OpenPage(const QString& address, const QString& title,
                                        const QString& params, bool allowReuse)
{
    const QString url = address.trimmed();
    if (url.isEmpty())
        return nullptr;
    // Both the caller and the manager have to allow reuse. A page found this way is only brought
    // to the front: it is not reloaded, and the new title and parameters are dropped.
    const bool reuse = allowReuse && m_reuse;
    if (reuse) {
        const int found = FindPageByUrl(url);
        if (found >= 0) {
            if (m_tabs && m_tabs->currentWidget() != m_pages[found]->Sheet())
                m_tabs->setCurrentWidget(m_pages[found]->Sheet());
            return m_pages[found];
        }
    }
    TBrowserPage* page = AddPage();
    page->LoadPage(url, title, params);
    if (reuse)
        page->SetRequestedUrl(url);
    return page;
}

TBrowserPage* TBrowserManager::AddPage()
{
    auto* page = new TBrowserPage(this, m_parent, m_tabs != nullptr);
    m_pages << page;
    return page;
}

void TBrowserManager::ClosePage(int index)
{
    // The first m_fixedPages pages cannot be closed here. The -1 that IndexOf gives for an
    // unlisted page is turned away too.
    if (index < m_fixedPages || index >= m_pages.size())
        return;
    TBrowserPage* page = m_pages.takeAt(index);
    page->Browser()->stop();
    delete page;
    // Selects the left neighbour: closing page 3 shows tab 2, closing page 0 shows the new tab 0.
    // This relies on tabs and pages having the same order.
    if (m_tabs && m_tabs->count() > 0)
        m_tabs->setCurrentIndex(qMax(0, index - 1));
}

void TBrowserManager::ClosePageOf(TBrowserPage* page)
{
    ClosePage(IndexOf(page));
}

void TBrowserManager::CloseActivePage()
{
    // The flag stops a second close from starting while hiding the parent or deleting the page is
    // still under way.
    if (m_closingActive || !m_tabs || m_tabs->currentIndex() < 0)
        return;
    m_closingActive = true;
    // With the last tab the whole parent is hidden, even if the page is a fixed one that ClosePage
    // then keeps.
    if (m_tabs->count() <= 1 && m_parent)
        m_parent->hide();
    const QWidget* sheet = m_tabs->currentWidget();
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->Sheet() == sheet) {
            ClosePage(i);
            break;
        }
    }
    m_closingActive = false;
}

// Compares the address each page was requested with, not the one it shows now, ignoring letter
// case and outer blanks. The first match wins.
int TBrowserManager::FindPageByUrl(const QString& address) const
{
    const QString wanted = address.trimmed();
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->RequestedUrl().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TBrowserPage* TBrowserManager::Page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

int TBrowserManager::IndexOf(const TBrowserPage* page) const
{
    return m_pages.indexOf(page);
}

void TBrowserManager::FreePagesFrom(int index)
{
    // Deletes from the end and ignores m_fixedPages: index 2 of five pages removes pages 4, 3 and
    // 2. A negative index removes all.
    while (m_pages.size() > qMax(0, index))
        delete m_pages.takeLast();
}

void TBrowserManager::SetCaptionOf(const TBrowserPage* page, const QString& caption)
{
    if (!m_tabs || !page->Sheet())
        return;
    const int index = m_tabs->indexOf(page->Sheet());
    if (index >= 0)
        m_tabs->setTabText(index, caption);
}

void TBrowserManager::UpdateHistoryState(QWebEngineView* browser)
{
    const bool back = browser->history()->canGoBack();
    const bool forward = browser->history()->canGoForward();
    // Listeners hear only of changes; the event takes forward first, then back.
    if (back == m_canGoBack && forward == m_canGoForward)
        return;
    m_canGoBack = back;
    m_canGoForward = forward;
    if (m_stateEvent)
        m_stateEvent(m_canGoForward, m_canGoBack);
}

void TBrowserManager::ResetHistoryState()
{
    m_canGoBack = false;
    m_canGoForward = false;
    // Reported even when both flags were already false, unlike in UpdateHistoryState.
    if (m_stateEvent)
        m_stateEvent(false, false);
}
