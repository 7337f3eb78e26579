// The web show exports of the portal, found by name in the program (dlsym) by modules that show
// pages, and the portal's own browser plug-in factory. The pages are the browser library's,
// loaded by the first call that shows one.
#include "container/browser/f_BrowserEngine.h"
#include "foundation/f_BrowsePluginBase.h"
#include "platform/KVExport.h"

namespace {

QString webShowText(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

KV_EXPORT_C IQuenzorBrowse* ModuleWebShowProcEx(QWidget* host, const char* url,
                                                const char* funcList, KVBrowsePlugin* plugin,
                                                void* module, const char* params)
{
    IBrowserEngine* engine = BrowserEngine();
    return engine ? engine->ModuleWebShowEx(host, webShowText(url), webShowText(funcList), plugin,
                                            module, webShowText(params))
                  : nullptr;
}

KV_EXPORT_C void ModuleWebShowProc(QWidget* host, const char* url, const char* funcList,
                                   void* module, const char* params)
{
    if (IBrowserEngine* engine = BrowserEngine())
        engine->ModuleWebShow(host, webShowText(url), webShowText(funcList), module,
                              webShowText(params));
}

// The browser event (its owner and a TWebBrowserEventProc handler) reaches the separate
// browser's panel made in parent; the browser program started stand-alone raises none.
KV_EXPORT_C void IncMultiProcWebBrowser(QWidget* parent, const char* url, int useIE,
                                        QObject* eventOwner, void* eventHandler, const char* params)
{
    if (IBrowserEngine* engine = BrowserEngine())
        engine->IncMultiProcWebBrowser(
            parent, webShowText(url), useIE != 0, webShowText(params),
            {eventOwner, reinterpret_cast<TWebBrowserEventProc>(eventHandler)});
}

KV_EXPORT_C void ModuleIEWebShowProcEx(QWidget* parent, const char* url, const char* /*unused*/,
                                       QObject* eventOwner, void* eventHandler)
{
    if (IBrowserEngine* engine = BrowserEngine())
        engine->ModuleIEWebShowProc(
            parent, webShowText(url),
            {eventOwner, reinterpret_cast<TWebBrowserEventProc>(eventHandler)});
}

KV_EXPORT_C void ModuleIEWebShowProc(QWidget* parent, const char* url, const char* /*unused*/)
{
    if (IBrowserEngine* engine = BrowserEngine())
        engine->ModuleIEWebShowProc(parent, webShowText(url), {});
}

KV_EXPORT_C void NewBrowsePlugin_94063DD1392A(KVBrowsePlugin** plugin)
{
    if (!plugin)
        return;
    try {
        *plugin = NewBrowsePlugin();
    } catch (...) {
        *plugin = nullptr;
    }
}
