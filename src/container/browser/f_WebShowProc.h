// Where the suite's web pages reach the screen: from the parameter string of a call alone it
// decides between a browser control placed in the host (panel mode), a form embedded in the
// host and a modal dialog, and configures the browser control. One manager per process; main
// thread only.
#pragma once

#include "container/browser/f_BrowserCommands.h"
#include "foundation/f_BrowsePluginIntf.h"

#include <QColor>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class TBrowserManager;
class TQuenzorBrowse;
class TfrmWebShow;
class TfrmWebShowDlg;

// The settings a call's parameter string holds.
struct TWebShowSettings
{
    bool panelMode = false;  // "ctrType"
    bool activeRef = false;  // "activeRef"
    bool showModal = false;  // "showmodal"
    bool showCaption = true; // "showcaption"
    bool local = true;       // "online" is 0
    QSize modalSize{800, 600};
    QString modalCaption;
    bool ieEngine = false;    // "openMode" is "ie"
    bool showToolBar = false; // "ShowToolBar"
    bool multiTab = false;    // "MuliTab"
    QString syncFuncs;
    QColor borderColor{0x8E, 0x8E, 0x8E};
    bool needClear = false;
    bool showMaxBtn = false;
    bool showIcon = true;
    bool showPageControl = true;
    quint8 openState = 1;
};

TWebShowSettings ReadWebShowSettings(const QString& params);
// "width,height", each 0 when not a number; a text without "," is only a height.
QSize ParseModalSize(const QString& text);

// The options a separate browser gets: the open mode and the hide flags with their defaults
// (which depend on whether a parent was given), and the frame code. Without a parent every
// resolved value is written into the parameter string.
struct TSeparateBrowserOptions
{
    int openMode = 0;
    bool hidePageControl = true;
    bool hideHeadBar = true;
    bool hideStatusBar = true;
    bool hideNativate = false;
    bool hideToolBar = true;
    QString params;
};
TSeparateBrowserOptions CompleteSeparateBrowserOptions(const QString& params, bool hasParent,
                                                       const QString& frameCode);

// Starts the stand-alone browser with an address: (address, use-IE, completed parameters).
// Until the separate browser program is bound, pages open in a window of the embedded engine.
using TBrowserProgramLauncher = std::function<bool(const QString&, bool, const QString&)>;
void SetBrowserProgramLauncher(TBrowserProgramLauncher launcher);

class TWebShowProcManager
{
public:
    static TWebShowProcManager& Instance();

    TQuenzorBrowse* ModuleWebShow(QWidget* host, const QString& address, const QString& funcList,
                                  void* module, const QString& params);
    // The browser control in panel mode with the embedded engine, else nullptr.
    TQuenzorBrowse* ModuleWebShowEx(QWidget* host, const QString& address, const QString& funcList,
                                    KVBrowsePlugin* plugin, void* module, const QString& params);
    // Reloads the latest embedded form's and dialog's pages.
    void ModuleWebRefresh();

    // With a parent the panel made for it gets `event`; a reused panel keeps the one it has.
    void IncMultiProcWebBrowser(QWidget* parent, const QString& address, bool useIE,
                                const QString& params, TProcWebBrowserEvent event = {});
    void ModuleIEWebShowProc(QWidget* parent, const QString& address,
                             TProcWebBrowserEvent event = {});

    TfrmWebShow* LatestForm() const;
    TfrmWebShowDlg* LatestDialog() const;
    // The newest browser control placed in host, or nullptr.
    QWidget* FindHostControl(QWidget* host);

private:
    void configure(TQuenzorBrowse* browse, bool modal) const;
    TQuenzorBrowse* showBrowseInHost(KVBrowsePlugin* plugin);
    // Panel mode with the Internet Explorer kind: a tab browser in the host, with tabs when
    // "MuliTab" asks for them; it replaces the previous one.
    void showIETabsInHost();
    void showEmbeddedWebForm();
    void showModalWebDialog();
    void registerHostControl(QWidget* host, TQuenzorBrowse* control);
    void unregisterHostControl(QWidget* control);

    QPointer<QWidget> m_host;
    QString m_address;
    QString m_funcList;
    void* m_module = nullptr;
    QString m_params;
    TWebShowSettings m_settings;
    QPointer<TfrmWebShow> m_form;
    QPointer<TfrmWebShowDlg> m_dialog;
    QPointer<TBrowserManager> m_tabBrowser; // belongs to its host
    QMutex m_pairsMutex;
    std::vector<std::pair<QPointer<QWidget>, QWidget*>> m_pairs; // (host, control), newest last
};

// The major version of the Internet Explorer engine the machine registry names: 8 when the
// version is missing or not a number, 0 when the key cannot be made.
int GetIEMajorVersion();

// Sends the container's web-show requests to the process-wide manager.
void InstallWebShow();
