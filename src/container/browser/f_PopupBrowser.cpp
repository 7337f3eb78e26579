/*
 * Shows an address in a modal dialog with its own web view, and sends a request to open an address
 * to host tabs, that dialog or the desktop's browser, by its mode. The dialog's constructor loads
 * nothing: showEvent starts a short timer, navigate sets the address when it fires, and the first
 * load that succeeds runs the page script. TBrowseControl holds its host and tab manager by
 * guarded pointers, so both may be destroyed elsewhere, and makes the manager when a tab is first
 * asked for.
 */
#include "container/browser/f_PopupBrowser.h"

#include "container/browser/f_Browse.h"
#include "container/browser/f_LoadFailureHint.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"

#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr QSize DefaultPopupSize(939, 581);
constexpr QSize FormSize(674, 450);
constexpr int NavigateDelayMs = 100;

// The whole text has to be a number: " 800 " gives 800, while "800px", "0" and an empty text give
// the fallback.
int positiveOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 1 ? value : fallback;
}

// A page that opens its new windows in itself.
class SameWindowPage : public QWebEnginePage
{
public:
    explicit SameWindowPage(QObject* parent) : QWebEnginePage(PortalWebProfile(), parent)
    {
        TrustPortalAuthorities(this);
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
};

} // namespace

QSize PopupBrowserSize(const QString& params)
{
    return {
        positiveOr(ReadParamValue(params, QStringLiteral("width")), DefaultPopupSize.width()),
        positiveOr(ReadParamValue(params, QStringLiteral("height")), DefaultPopupSize.height())};
}

Tfrm_PopupBrowser::Tfrm_PopupBrowser(const QString& url, const QString& caption,
                                     const QString& params, QWidget* parent)
    : QDialog(parent), m_caption(caption), m_url(url), m_params(params)
{
    setObjectName(QStringLiteral("frm_PopupBrowser"));
    setWindowTitle(QStringLiteral("浏览"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    resize(FormSize);
    m_browser = new QWebEngineView(this);
    // Set before the hint is attached, because the hint listens to the page the view has at that
    // moment.
    m_browser->setPage(new SameWindowPage(m_browser));
    TLoadFailureHint::Attach(m_browser);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(PopupBrowserSize(params));

    // A page without a title leaves the window title as it is, so the caller's caption stays.
    const auto followTitle = [this] {
        if (!m_browser->title().isEmpty())
            setWindowTitle(m_browser->title());
    };
    connect(m_browser, &QWebEngineView::titleChanged, this, followTitle);
    connect(m_browser, &QWebEngineView::loadFinished, this, [this, followTitle](bool ok) {
        followTitle();
        documentComplete(ok);
    });
    m_timer.setInterval(NavigateDelayMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Tfrm_PopupBrowser::navigate);
}

void Tfrm_PopupBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again neither restarts a running wait nor reloads a page that already has
    // an address.
    if (!m_timer.isActive() && m_browser->url().isEmpty())
        m_timer.start();
}

void Tfrm_PopupBrowser::navigate()
{
    // The caption stands until the page reports a title of its own.
    setWindowTitle(m_caption);
    m_browser->setUrl(QUrl::fromUserInput(m_url));
}

void Tfrm_PopupBrowser::documentComplete(bool ok)
{
    // A failed load leaves the flag unset, so the script still runs when a refresh succeeds later.
    if (m_scriptRun || !ok)
        return;
    // Set before the script starts, so a load that the script itself causes does not run it again.
    m_scriptRun = true;
    RunPageScript(m_browser->page(), m_params);
}

bool ShowPopupBrowser(const QString& url, const QString& caption, const QString& params)
{
    Tfrm_PopupBrowser popup(url, caption, params);
    // exec runs its own event loop and returns once the dialog is closed; the dialog and its page
    // go with this scope.
    return popup.exec() == QDialog::Accepted;
}

void TBrowseControl::OpenUrl(const QString& url, int mode, const QString& caption,
                             const QString& params)
{
    switch (mode) {
    case BrowseInHostTabs:
        if (!m_host)
            return;
        if (!m_manager) {
            m_manager = new TBrowserManager(m_host, nullptr, true, true);
            m_manager->SetReuse(true);
        }
        m_host->show();
        m_host->raise();
        m_manager->OpenPage(url, caption, params, true);
        return;
    case BrowseInPopup:
        (void)ShowPopupBrowser(url, caption, params);
        return;
    case BrowseInDefaultBrowser:
        (void)OpenInDefaultBrowser(url);
        return;
    default:
        return;
    }
}

bool TBrowseControl::OpenInDefaultBrowser(const QString& url)
{
    const QUrl address(url.trimmed());
    // QUrl lowers the scheme's letters, so "HTTPS" passes too. An address without a scheme is
    // refused, not completed.
    if (address.scheme() != u"http" && address.scheme() != u"https") {
        KVRuntime::WriteDebugLog(QStringLiteral("不在默认浏览器中打开非网页地址：") + url);
        return false;
    }
    // The address goes as one argument without a shell, so its characters have no special meaning
    // there. The result tells whether the opener started, not whether a page was shown.
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   {address.toString(QUrl::FullyEncoded)});
}

void TBrowseControl::HideHost()
{
    if (m_host)
        m_host->hide();
}

void TBrowseControl::CloseAllPages()
{
    if (m_manager)
        m_manager->FreePagesFrom(0);
}

TBrowseControl& GetBrowseControl(QWidget* host)
{
    static TBrowseControl control;
    if (host)
        control.SetHost(host);
    return control;
}
