// The browser control of the suite's pages: one facade over the engines. Engine kind 0 with
// "local" on is the embedded web engine of this process; the other engines (the separate
// browser program and the Internet Explorer kind) are made through a replaceable factory and,
// until one is installed, open in the embedded engine as well.
#pragma once

#include "container/browser/f_BrowserCommands.h"
#include "foundation/f_BrowsePluginIntf.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <memory>

class QWebEngineView;
class TQuenzorBrowse;

// What callers inside the process may ask of a browser control.
class IQuenzorBrowse
{
public:
    virtual ~IQuenzorBrowse() = default;
    virtual void ExecJavaScript(const QString& code, const QString& scriptUrl) = 0;
    // A non-empty list or address replaces the current one; true when an address was opened.
    virtual bool OpenUrl(const QString& address, const QString& funcList) = 0;
    virtual bool IsLoaded() const = 0;
    // Waits (events running) until loaded or timeoutMs passed (0: no limit).
    virtual bool WaitLoaded(int timeoutMs) = 0;
    virtual QString GetUrl() const = 0;
    virtual QString GetFuncList() const = 0;
    virtual QString GetExternalNames() const = 0;
};

enum TEngineKind : quint8 { EngineChromium = 0, EngineIE = 1 };

// One engine of the control.
class TQuenzorBrowserBase : public QObject
{
    Q_OBJECT
public:
    explicit TQuenzorBrowserBase(TQuenzorBrowse* owner);

    virtual void Open() = 0;
    virtual void Back() {}
    virtual void Go() {}
    virtual void Refresh() {}
    virtual void New() {}
    virtual void ExecJavaScript(const QString& /*code*/, const QString& /*scriptUrl*/) {}
    virtual QWidget* EngineControl() const = 0;

    bool loaded = false;

protected:
    TQuenzorBrowse* m_owner;
};

// The embedded web engine.
class TQuenzorBrowserWebkit : public TQuenzorBrowserBase
{
    Q_OBJECT
public:
    explicit TQuenzorBrowserWebkit(TQuenzorBrowse* owner);
    ~TQuenzorBrowserWebkit() override;

    void Open() override;
    void Back() override;
    void Refresh() override;
    void ExecJavaScript(const QString& code, const QString& scriptUrl) override;
    QWidget* EngineControl() const override;
    QWebEnginePage* Page() const;

private:
    class WebPage;
    class Bridge;
    QPointer<QWebEngineView> m_view;
    std::unique_ptr<Bridge> m_bridge;
};

// Makes the engines other than the embedded one: (owner, engine kind, local flag, open state).
using TEngineFactory = std::function<TQuenzorBrowserBase*(TQuenzorBrowse*, quint8, bool, quint8)>;
// nullptr restores the default: every such engine opens in the embedded engine.
void SetOutOfProcessEngineFactory(TEngineFactory factory);

class TQuenzorBrowse : public QWidget, public IQuenzorBrowse
{
    Q_OBJECT
public:
    explicit TQuenzorBrowse(QWidget* owner);
    ~TQuenzorBrowse() override;

    void SetAddress(const QString& address) { m_address = address; }
    void SetEngineKind(quint8 kind) { m_engineKind = kind; }
    void SetLocal(bool local) { m_local = local; }
    void SetModuleHandle(void* module) { m_module = module; }
    void SetFuncList(const QString& list) { m_funcList = list; }
    void SetSyncFuncs(const QString& list) { m_syncFuncs = list; }
    void SetModal(bool modal) { m_modal = modal; }
    void SetToolBar(bool shown) { m_toolBar = shown; }
    void SetOpenState(quint8 state) { m_openState = state; }
    void SetPageControlHidden(bool hidden) { m_pageControlHidden = hidden; }
    void SetPlugin(KVBrowsePlugin* plugin);
    // The event of whoever asked for the control: each event of a page of the separate browser
    // program reaches it after the control's own handling, with the parameters as they are then.
    void SetBrowserEvent(TProcWebBrowserEvent event) { m_browserEvent = std::move(event); }
    const TProcWebBrowserEvent& BrowserEvent() const { return m_browserEvent; }
    // Called with this control when it is destroyed.
    void SetFreeEvent(std::function<void(TQuenzorBrowse*)> event)
    {
        m_freeEvent = std::move(event);
    }

    QString Address() const { return m_address; }
    quint8 EngineKind() const { return m_engineKind; }
    bool Local() const { return m_local; }
    void* ModuleHandle() const { return m_module; }
    QStringList FuncNames() const;
    QString SyncFuncs() const { return m_syncFuncs; }
    bool Modal() const { return m_modal; }
    bool ToolBar() const { return m_toolBar; }
    quint8 OpenState() const { return m_openState; }
    bool PageControlHidden() const { return m_pageControlHidden; }
    KVBrowsePlugin* Plugin() const { return m_plugin; }
    // Module functions are registered when a module and a function list are given.
    bool DllMode() const { return m_module && !FuncNames().isEmpty(); }
    TQuenzorBrowserBase* Engine() const { return m_engine.get(); }
    // The form whose window the page's window commands act on.
    QWidget* CommandWindow() const;

    void Open();
    void Back();
    void Go();
    void Refresh();
    void New();

    // IQuenzorBrowse
    void ExecJavaScript(const QString& code, const QString& scriptUrl) override;
    bool OpenUrl(const QString& address, const QString& funcList) override;
    bool IsLoaded() const override;
    bool WaitLoaded(int timeoutMs) override;
    QString GetUrl() const override { return m_address; }
    QString GetFuncList() const override { return m_funcList; }
    QString GetExternalNames() const override;

signals:
    // A page asked for another colour of its window.
    void windowColorRequested(const QColor& color);

private:
    QString m_address;
    quint8 m_engineKind = EngineChromium;
    bool m_local = false;
    void* m_module = nullptr;
    QString m_funcList;
    QString m_syncFuncs;
    bool m_modal = false;
    bool m_toolBar = false;
    quint8 m_openState = 1;
    bool m_pageControlHidden = true;
    KVBrowsePlugin* m_plugin = nullptr;
    std::function<void(TQuenzorBrowse*)> m_freeEvent;
    TProcWebBrowserEvent m_browserEvent;
    enum class EngineSlot { Embedded, SeparateProcess, InternetExplorer };
    std::unique_ptr<TQuenzorBrowserBase> m_engine;
    EngineSlot m_engineSlot = EngineSlot::Embedded;
};

// The profile of the suite's pages, with the scheme handler and the download rule set up on
// first use.
class QWebEngineProfile;
QWebEngineProfile* PortalWebProfile();
// Makes a page of the suite take, besides the system's, the certificate authorities that every
// https client of the portal trusts (KVHttp::defaultExtraCaFile); the page.
class QWebEnginePage;
QWebEnginePage* TrustPortalAuthorities(QWebEnginePage* page);

// Property that marks a form as the window of the page commands of the browsers inside it.
inline constexpr char CommandWindowProperty[] = "kvWebCommandWindow";

// The download folder of the user and the file a download is saved to; never inside the
// installation. The name is the suggested one without folders; '' when nothing is left of it.
QString DownloadTargetPath(const QString& downloadFolder, const QString& suggestedName);
