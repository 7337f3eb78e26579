// Where the container sends web pages until the browser is built in: a replaceable shower held
// in a named runtime slot, so the browser code (or a test) installs itself and the container
// stays unaware of it. Without a shower installed nothing is shown and the calls answer false.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// A page for the embedded browser in host (the browser panel, a sub-application's form or the
// host form of the views).
struct TWebShowRequest
{
    QWidget* host = nullptr;
    QString url;
    QString plugIns; // comma-separated browser plug-in functions of the page
    void* module = nullptr;
    QString params;
};

// A page in a separate browser window.
struct TSeparateBrowserRequest
{
    QString url;
    bool ieEngine = true;
    QString options; // "OpenMode=2;HideToolBar=1"
    QString params;
};

using TModuleWebShow = std::function<bool(const TWebShowRequest&)>;
using TSeparateBrowserShow = std::function<bool(const TSeparateBrowserRequest&)>;
using TModuleWebRefresh = std::function<void()>;
using TBrowserPagesClose = std::function<void()>;
using TBrowserPluginsFree = std::function<void()>;

// nullptr empties the slot.
void SetModuleWebShow(TModuleWebShow show);
void SetSeparateBrowserShow(TSeparateBrowserShow show);
void SetModuleWebRefresh(TModuleWebRefresh refresh);
void SetBrowserPagesClose(TBrowserPagesClose close);
void SetBrowserPluginsFree(TBrowserPluginsFree free);

[[nodiscard]] bool ModuleWebShowProc(const TWebShowRequest& request);
[[nodiscard]] bool IncMultiProcWebBrowser(const TSeparateBrowserRequest& request);
// Refreshes the module pages the browser manages; the portal asks for it after start-up and after
// a company switch. Nothing happens without a browser installed.
void RefreshModuleWebPages();
// Closes every page of the main window's tab browser and hides its host (a company change).
// Nothing happens without a browser installed.
void CloseBrowserPages();
// Finalises the plug-ins pages called (the portal's close). Nothing happens without a browser
// installed.
void FreeBrowserPlugins();
