/*
 * Reads the parameter string of a web-show request, picks the kind of display and sets up the
 * browser control before opening its address. ModuleWebShowEx stores the call in the manager's
 * members, from which the show methods and configure take their data. Requests for a separate
 * browser go through CompleteSeparateBrowserOptions and then to the launcher, or to a panel when a
 * parent is given. The manager keeps host and control pairs so that a later call can find a
 * control again. InstallWebShow connects all this to the container and has to run before requests
 * arrive through those hooks.
 */
#include "container/browser/f_WebShowProc.h"

#include "container/browser/f_AppCefLoad.h"
#include "container/browser/f_Browse.h"
#include "container/browser/f_PopupBrowser.h"

#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_WebFormShow.h"
#include "container/f_WebShowSeam.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVRegistry.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_VundImageButton.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// Guards g_launcher, which is replaced and copied under it but called outside it.
QMutex g_launcherMutex;
TBrowserProgramLauncher g_launcher;

QString value(const QString& params, const char* key)
{
    return GetFuncParamsValue(params, QString::fromLatin1(key));
}

bool flag(const QString& params, const char* key)
{
    return value(params, key) == QLatin1String("1");
}

// The fallback serves a missing value as well as a malformed one: "12px" does not parse as a whole
// and gives the fallback, while " 12 " gives 12.
int number(const QString& params, const char* key, int fallback)
{
    bool ok = false;
    const int parsed = value(params, key).trimmed().toInt(&ok);
    return ok ? parsed : fallback;
}

// A form placed over the whole client area of its host.
void fillHost(QWidget* host, QWidget* child)
{
    // A layout the host already has is kept and the child is added to it; only a host without one
    // gets the margin-free column.
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(child);
}

// The stand-alone page window used until the separate browser program is bound.
bool openInEmbeddedWindow(const QString& address, bool useIE, const QString& params)
{
    auto* window = new QWidget;
    // The window has no parent to free it, so closing it deletes it together with the browser
    // control, its child.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral(" WEB浏览器"));
    window->resize(800, 600);
    auto* browse = new TQuenzorBrowse(window);
    browse->SetEngineKind(useIE ? EngineIE : EngineChromium);
    browse->SetLocal(false);
    browse->SetToolBar(!flag(params, "HideToolBar"));
    browse->SetPageControlHidden(flag(params, "HidePageControl"));
    browse->SetOpenState(quint8(number(params, "OpenMode", 2)));
    browse->SetAddress(address);
    window->show();
    browse->Open();
    return true;
}

} // namespace

QSize ParseModalSize(const QString& text)
{
    // Only an empty text gives the default size. "1024,768" gives 1024 by 768, "600" gives width 0
    // and height 600, and "800,600,1" gives height 0 because the text after the first comma,
    // "600,1", is not a number.
    if (text.isEmpty())
        return QSize(800, 600);
    const int comma = text.indexOf(QLatin1Char(','));
    const QString width = comma < 0 ? QString() : text.left(comma);
    const QString height = comma < 0 ? text : text.mid(comma + 1);
    return QSize(width.trimmed().toInt(), height.trimmed().toInt());
}

TWebShowSettings ReadWebShowSettings(const QString& params)
{
    TWebShowSettings settings;
    settings.panelMode = flag(params, "ctrType");
    settings.activeRef = flag(params, "activeRef");
    settings.showModal = flag(params, "showmodal");
    // A missing value shows the caption, and a given one must be "1". The icon and page control
    // below differ: there only "0" hides.
    const QString caption = value(params, "showcaption");
    settings.showCaption = caption.isEmpty() || caption == QLatin1String("1");
    // A missing or non-numeric "online" counts as 0 and so as local; any other number, such as 2,
    // makes the page not local.
    settings.local = number(params, "online", 0) == 0;
    settings.modalSize = ParseModalSize(value(params, "modalSize"));
    settings.modalCaption = value(params, "modalCaption");
    settings.ieEngine =
        value(params, "openMode").compare(QLatin1String("ie"), Qt::CaseInsensitive) == 0;
    settings.showToolBar = flag(params, "ShowToolBar");
    settings.multiTab = flag(params, "MuliTab");
    settings.syncFuncs = value(params, "syncFuncs");
    settings.borderColor = ParseColorText(value(params, "bordercolor"), settings.borderColor);
    settings.needClear = flag(params, "NeedClear");
    settings.showMaxBtn = flag(params, "ShowMaxBtn");
    settings.showIcon = value(params, "showIcon") != QLatin1String("0");
    settings.showPageControl = value(params, "ShowPageControl") != QLatin1String("0");
    settings.openState = quint8(number(params, "OpenState", 1));
    return settings;
}

TSeparateBrowserOptions CompleteSeparateBrowserOptions(const QString& params, bool hasParent,
                                                       const QString& frameCode)
{
    TSeparateBrowserOptions options;
    options.params = params;
    options.openMode = number(params, "OpenMode", hasParent ? 0 : 2);
    // The default applies only to a missing value. For "HideHeadBar", whose default is true, an
    // absent key gives true, "1" gives true and "0" or any other text gives false.
    const auto resolve = [&](const char* key, bool byDefault) {
        const QString given = value(params, key);
        return given.isEmpty() ? byDefault : given == QLatin1String("1");
    };
    options.hidePageControl = resolve("HidePageControl", hasParent);
    options.hideHeadBar = resolve("HideHeadBar", true);
    options.hideStatusBar = resolve("HideStatusBar", true);
    options.hideNativate = resolve("HideNativate", false);
    options.hideToolBar = resolve("HideToolBar", hasParent);
    // Each write starts from the string the previous one left in options.params, so the values add
    // up.
    const auto write = [&](const char* key, const QString& text) {
        options.params = SetFuncParamsValue(options.params, QString::fromLatin1(key), text);
    };
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Without a parent the launcher receives nothing but the string, so the resolved values must
    // be in it. With a parent the string gains only the frame code, as IncMultiProcWebBrowser sets
    // up the panel from the fields.
    if (!hasParent) {
        write("OpenMode", QString::number(options.openMode));
        write("HidePageControl", bit(options.hidePageControl));
        write("HideHeadBar", bit(options.hideHeadBar));
        write("HideStatusBar", bit(options.hideStatusBar));
    }
    write("framecode", frameCode);
    if (!hasParent) {
        write("HideNativate", bit(options.hideNativate));
        write("HideToolBar", bit(options.hideToolBar));
    }
    return options;
}

// An empty launcher is allowed and brings back the embedded window.
void SetBrowserProgramLauncher(TBrowserProgramLauncher launcher)
{
    QMutexLocker lock(&g_launcherMutex);
    g_launcher = std::move(launcher);
}

static bool launchBrowserProgram(const QString& address, bool useIE, const QString& params)
{
    // The launcher is copied under the lock and called after it is released, so a slow start
    // blocks nobody and a launcher may itself call SetBrowserProgramLauncher; QMutex is not
    // recursive and would deadlock otherwise.
    TBrowserProgramLauncher launcher;
    {
        QMutexLocker lock(&g_launcherMutex);
        launcher = g_launcher;
    }
    return launcher ? launcher(address, useIE, params)
                    : openInEmbeddedWindow(address, useIE, params);
}

TWebShowProcManager& TWebShowProcManager::Instance()
{
    static TWebShowProcManager manager;
    return manager;
}

TQuenzorBrowse* TWebShowProcManager::ModuleWebShow(QWidget* host, const QString& address,
                                                   const QString& funcList, void* module,
                                                   const QString& params)
{
    return ModuleWebShowEx(host, address, funcList, nullptr, module, params);
}

TQuenzorBrowse* TWebShowProcManager::ModuleWebShowEx(QWidget* host, const QString& address,
                                                     const QString& funcList,
                                                     KVBrowsePlugin* plugin, void* module,
                                                     const QString& params)
{
    KVRuntime::WriteDebugLog(QStringLiteral("Param:") + KVRuntime::RedactParams(params));
    // These members must be filled before a show method runs, since the show methods take no page
    // data as arguments; the next call overwrites them. m_host turns null by itself when the host
    // is destroyed, which is why the show methods test it.
    m_host = host;
    m_address = address;
    m_funcList = funcList;
    m_module = module;
    m_params = params;
    m_settings = ReadWebShowSettings(params);
    // Panel mode is decided first, so "showmodal=1" has no effect when "ctrType=1" is given too.
    if (m_settings.panelMode) {
        // The Internet Explorer kind shows its pages in a tab browser: no control for the
        // caller.
        if (m_settings.ieEngine) {
            showIETabsInHost();
            return nullptr;
        }
        return showBrowseInHost(plugin);
    }
    if (m_settings.showModal)
        showModalWebDialog();
    else
        showEmbeddedWebForm();
    return nullptr;
}

TfrmWebShow* TWebShowProcManager::LatestForm() const
{
    return m_form;
}

TfrmWebShowDlg* TWebShowProcManager::LatestDialog() const
{
    return m_dialog;
}

void TWebShowProcManager::ModuleWebRefresh()
{
    // Both pointers turn null when their window is destroyed. Controls shown in panel mode are not
    // reloaded here.
    if (m_form)
        m_form->Browse()->Refresh();
    if (m_dialog)
        m_dialog->Browse()->Refresh();
}

// Sets the control up from the stored call but does not load the page; callers follow with Open
// once these values are in place.
void TWebShowProcManager::configure(TQuenzorBrowse* browse, bool modal) const
{
    browse->SetFuncList(m_funcList);
    browse->SetSyncFuncs(m_settings.syncFuncs);
    browse->SetModuleHandle(m_module);
    browse->SetLocal(m_settings.local);
    browse->SetEngineKind(m_settings.ieEngine ? EngineIE : EngineChromium);
    browse->SetAddress(m_address);
    browse->SetToolBar(m_settings.showToolBar);
    browse->SetOpenState(m_settings.openState);
    if (modal)
        browse->SetModal(true);
    else
        browse->SetPageControlHidden(!m_settings.showPageControl);
}

QWidget* TWebShowProcManager::FindHostControl(QWidget* host)
{
    QMutexLocker lock(&m_pairsMutex);
    // Searched from the end because newer pairs are appended. A pair whose host was destroyed
    // holds null, so it cannot match a new widget that happens to get the same address.
    for (auto pair = m_pairs.rbegin(); pair != m_pairs.rend(); ++pair)
        if (pair->first == host)
            return pair->second;
    return nullptr;
}

void TWebShowProcManager::registerHostControl(QWidget* host, TQuenzorBrowse* control)
{
    QMutexLocker lock(&m_pairsMutex);
    m_pairs.emplace_back(host, control);
}

void TWebShowProcManager::unregisterHostControl(QWidget* control)
{
    QMutexLocker lock(&m_pairsMutex);
    // Removes all pairs of the control, since showBrowseInHost adds another one each time it
    // reuses a control for its host.
    std::erase_if(m_pairs, [control](const auto& pair) { return pair.second == control; });
}

TQuenzorBrowse* TWebShowProcManager::showBrowseInHost(KVBrowsePlugin* plugin)
{
    QWidget* host = m_host;
    if (!host)
        return nullptr;
    auto* browse = qobject_cast<TQuenzorBrowse*>(FindHostControl(host));
    if (browse && m_settings.needClear) {
        // No lock is held here: FindHostControl has released m_pairsMutex, which the control's
        // free event takes again in unregisterHostControl.
        delete browse;
        browse = nullptr;
    }
    if (!browse)
        browse = new TQuenzorBrowse(host);
    registerHostControl(host, browse);
    // m_pairs holds controls as plain pointers, so a control's pairs must go when it is freed, or
    // FindHostControl would return a dangling pointer.
    browse->SetFreeEvent([this](TQuenzorBrowse* freed) { unregisterHostControl(freed); });
    browse->SetPlugin(plugin);
    configure(browse, false);
    browse->show();
    host->show();
    host->raise();
    browse->Open();
    return browse;
}

void TWebShowProcManager::showIETabsInHost()
{
    QWidget* host = m_host;
    if (!host)
        return;
    // The manager keeps one tab browser, so a call for another host also removes the previous one.
    // If its old host already destroyed it, the pointer is null and the delete does nothing.
    delete m_tabBrowser;
    m_tabBrowser = new TBrowserManager(host, nullptr, m_settings.showToolBar, m_settings.multiTab);
    host->show();
    host->raise();
    (void)m_tabBrowser->OpenPage(m_address, m_settings.modalCaption, m_params, true);
}

void TWebShowProcManager::showEmbeddedWebForm()
{
    QWidget* host = m_host;
    if (!host)
        return;
    auto* form = new TfrmWebShow(host);
    // Makes the form a plain child instead of a window of its own. Changing the flags hides a
    // widget, so the show below is needed.
    form->setWindowFlags(Qt::Widget);
    form->RefreshOnActivate = m_settings.activeRef;
    // Only the newest form is remembered; earlier ones stay with their hosts, out of reach of
    // ModuleWebRefresh.
    m_form = form;
    configure(form->Browse(), false);
    fillHost(host, form);
    form->show();
    form->Browse()->Open();
}

void TWebShowProcManager::showModalWebDialog()
{
    TfrmWebShowDlg dialog(m_host ? m_host->window() : nullptr);
    // The dialog lives on the stack, so m_dialog, a guarded pointer, turns null when this method
    // returns and LatestDialog then answers nullptr.
    m_dialog = &dialog;
    dialog.pnl_Titile->setVisible(m_settings.showCaption);
    dialog.SetClientSize(m_settings.modalSize.width(), m_settings.modalSize.height());
    dialog.SetTitle(m_settings.modalCaption);
    dialog.sbtn_Max->setVisible(m_settings.showMaxBtn);
    dialog.btn_SysTitile->setVisible(m_settings.showIcon);
    // Moves the title to the hidden icon's left edge so that no gap remains; its height in the bar
    // is unchanged.
    if (!m_settings.showIcon)
        dialog.lblSysTitle->move(dialog.btn_SysTitile->x(), dialog.lblSysTitle->y());
    dialog.SetBodyColor(m_settings.borderColor);
    configure(dialog.Browse(), true);
    // Has to come before ShowModal, because the method ends right after that call and destroys the
    // dialog with its page.
    dialog.Browse()->Open();
    dialog.ShowModal();
}

void TWebShowProcManager::IncMultiProcWebBrowser(QWidget* parent, const QString& address,
                                                 bool useIE, const QString& params,
                                                 TProcWebBrowserEvent event)
{
    const TSeparateBrowserOptions options =
        CompleteSeparateBrowserOptions(params, parent != nullptr, KVRuntime::gsFrameAppCode());
    if (!parent) {
        launchBrowserProgram(address, useIE, options.params);
        return;
    }
    auto* panel = qobject_cast<TQuenzorBrowse*>(FindHostControl(parent));
    // A panel that shows local pages is not reused; the new one is registered later and is
    // therefore the one FindHostControl returns from then on. A reused panel takes only the
    // address, keeping its engine, open mode and hide settings.
    if (!panel || panel->Local()) {
        panel = new TQuenzorBrowse(parent);
        panel->SetEngineKind(useIE ? EngineIE : EngineChromium);
        panel->SetLocal(false);
        panel->SetOpenState(quint8(options.openMode));
        panel->SetToolBar(!options.hideToolBar);
        panel->SetPageControlHidden(options.hidePageControl);
        panel->SetBrowserEvent(std::move(event));
        registerHostControl(parent, panel);
        panel->SetFreeEvent([this](TQuenzorBrowse* freed) { unregisterHostControl(freed); });
    }
    panel->SetAddress(address);
    panel->show();
    panel->Open();
}

void TWebShowProcManager::ModuleIEWebShowProc(QWidget* parent, const QString& address,
                                              TProcWebBrowserEvent event)
{
    if (!parent) {
        // With no parameters given, the defaults for a call without parent are written: OpenMode
        // 2, HidePageControl, HideNativate and HideToolBar 0, HideHeadBar and HideStatusBar 1, and
        // the frame code.
        const QString params =
            CompleteSeparateBrowserOptions(QString(), false, KVRuntime::gsFrameAppCode()).params;
        launchBrowserProgram(address, true, params);
        return;
    }
    // Made anew on each call and not registered, so FindHostControl does not find this panel.
    auto* panel = new TQuenzorBrowse(parent);
    panel->SetEngineKind(EngineIE);
    panel->SetLocal(false);
    panel->SetOpenState(0);
    panel->SetBrowserEvent(std::move(event));
    panel->SetAddress(address);
    panel->show();
    panel->Open();
}

int GetIEMajorVersion()
{
    const QString key = QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Version Vector");
    using namespace KVRegistry;
    // Creation is tried only when the key is missing. A key just made holds no "IE" value yet, so
    // the read below fails and the answer is 8.
    if (!keyExists(Root::LocalMachine, key) && !createKey(Root::LocalMachine, key))
        return 0;
    QString version;
    if (readString(Root::LocalMachine, key, QStringLiteral("IE"), version) != ReadStatus::Ok)
        return 8;
    bool ok = false;
    // Only the part before the first "." counts: "9.0000" gives 9.
    const int major = version.section(QLatin1Char('.'), 0, 0).trimmed().toInt(&ok);
    return ok ? major : 8;
}

void InstallWebShow()
{
    // The handlers look up the manager when they are called, so installing creates none. The
    // answer is true whatever was shown, and the control is not passed on.
    SetModuleWebShow([](const TWebShowRequest& request) {
        TWebShowProcManager::Instance().ModuleWebShow(request.host, request.url, request.plugIns,
                                                      request.module, request.params);
        return true;
    });
    SetSeparateBrowserShow([](const TSeparateBrowserRequest& request) {
        // Puts the options in front of the parameters, as in "HideToolBar=1;OpenMode=2"; without
        // options no stray ";" starts the string. The null parent below sends the request to the
        // launcher.
        const QString params = request.options.isEmpty()
                                   ? request.params
                                   : request.options + QLatin1Char(';') + request.params;
        TWebShowProcManager::Instance().IncMultiProcWebBrowser(nullptr, request.url,
                                                               request.ieEngine, params);
        return true;
    });
    SetModuleWebRefresh([] { TWebShowProcManager::Instance().ModuleWebRefresh(); });
    SetBrowserPluginsFree([] { TAppCefLoadMgr::Instance().FreeAppFuncs(); });
    SetBrowserPagesClose([] {
        TBrowseControl& control = GetBrowseControl();
        control.CloseAllPages();
        control.HideHost();
    });
}
