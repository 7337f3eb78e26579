// The browser library's engine: the web show manager of this library behind the interface the
// portal knows.
#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_CefWebBrowser.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_WebShowProc.h"
#include "platform/KVExport.h"

namespace {

// Forwards each request to the one TWebShowProcManager and holds no state of its own; the
// constructor does the one-time setup that must precede the first request.
class TWebShowEngine : public IBrowserEngine
{
public:
    TWebShowEngine()
    {
        // Before the web engine makes its first object.
        RegisterQuenzorScheme();
        // Loaded before the two installs below, so the origins are in place by the time requests
        // are routed here.
        LoadTrustedWebOrigins();
        InstallWebShow();
        InstallSeparateBrowser();
    }

    IQuenzorBrowse* ModuleWebShowEx(QWidget* host, const QString& url, const QString& funcList,
                                    KVBrowsePlugin* plugin, void* module,
                                    const QString& params) override
    {
        return manager().ModuleWebShowEx(host, url, funcList, plugin, module, params);
    }

    void ModuleWebShow(QWidget* host, const QString& url, const QString& funcList, void* module,
                       const QString& params) override
    {
        manager().ModuleWebShow(host, url, funcList, module, params);
    }

    void IncMultiProcWebBrowser(QWidget* parent, const QString& url, bool useIE,
                                const QString& params, TWebBrowserEventRef event) override
    {
        // The module's plain handler and owner become a callable here; a null handler becomes an
        // empty one, which the receiver has to test for.
        manager().IncMultiProcWebBrowser(parent, url, useIE, params, WebBrowserEventOf(event));
    }

    void ModuleIEWebShowProc(QWidget* parent, const QString& url,
                             TWebBrowserEventRef event) override
    {
        manager().ModuleIEWebShowProc(parent, url, WebBrowserEventOf(event));
    }

private:
    static TWebShowProcManager& manager() { return TWebShowProcManager::Instance(); }
};

} // namespace

KV_EXPORT_C IBrowserEngine* NewBrowserEngine()
{
    // Built on the first call, so the setup in the constructor runs once however often the export
    // is called. The library owns the object; callers must not delete it.
    static TWebShowEngine engine;
    return &engine;
}
