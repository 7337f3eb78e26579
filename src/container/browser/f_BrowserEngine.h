// The embedded browser (the web engine with the portal's scheme, the browser controls and web
// show forms, the separate browser program's panel) is a library of its own,
// "CefLib/KVWebBrowser.so" in the installation, loaded the first time a page opens: a start that
// shows no page never loads the web engine. The library's one export makes the engine below;
// the portal's web-show exports and the container's web-show requests reach the pages through
// it. Main thread only.
#pragma once

#include <QString>

#include <cstdint>

class IQuenzorBrowse;
class QObject;
class QWidget;
struct KVBrowsePlugin;

// The browser event a module hands the web-show exports with the browser it asks for: called on
// the main thread for each event of the browser's page with the owner, the event's code and name
// and its parameter string (UTF-8, zero-terminated), which the handler may rewrite within
// `capacity` bytes to answer the browser.
using TWebBrowserEventProc = void (*)(QObject* owner, int32_t code, const char* name, char* params,
                                      uint32_t capacity);
// A handler with its owner; a handler whose owner was given and is gone is not called.
struct TWebBrowserEventRef
{
    QObject* owner = nullptr;
    TWebBrowserEventProc handler = nullptr;
};

class IBrowserEngine
{
public:
    virtual ~IBrowserEngine() = default;
    // The browser control in panel mode with the embedded engine, else nullptr.
    virtual IQuenzorBrowse* ModuleWebShowEx(QWidget* host, const QString& url,
                                            const QString& funcList, KVBrowsePlugin* plugin,
                                            void* module, const QString& params) = 0;
    virtual void ModuleWebShow(QWidget* host, const QString& url, const QString& funcList,
                               void* module, const QString& params) = 0;
    // The browser program's panel in parent (stand-alone without one, which raises no events).
    virtual void IncMultiProcWebBrowser(QWidget* parent, const QString& url, bool useIE,
                                        const QString& params, TWebBrowserEventRef event) = 0;
    virtual void ModuleIEWebShowProc(QWidget* parent, const QString& url,
                                     TWebBrowserEventRef event) = 0;
};

// The library's export. The first call readies the library (the portal's scheme, the trusted
// origins, the container's web-show requests routed to it, the separate browser program for the
// other engines) and makes the engine; later calls answer the same engine.
using TNewBrowserEngine = IBrowserEngine* (*)();
inline constexpr char NewBrowserEngineExport[] = "NewBrowserEngine";

// <installation>/CefLib/KVWebBrowser.so
QString BrowserEngineLibraryPath();
// Loads the library once per process; true when its engine is ready. A library that is missing
// or cannot be loaded is logged once and answers false from then on.
[[nodiscard]] bool LoadCefLibrary();
[[nodiscard]] bool IsCefLibraryLoaded();
// The engine, loading the library first; nullptr when it cannot be loaded.
IBrowserEngine* BrowserEngine();
// Routes the container's page requests through the engine, so that the first page loads the
// library; the library then puts its own routes in their place.
void InstallBrowserEngineOnDemand();
