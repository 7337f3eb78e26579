// The web show exports of the portal, found by name in the program (dlsym) by modules that show
// pages, and the portal's own browser plug-in factory. The scheme of the suite's pages is
// registered with the web engine while the program loads, before the application object exists.
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_WebShowProc.h"
#include "foundation/f_BrowsePluginBase.h"
#include "platform/KVExport.h"

namespace {

QString webShowText(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

struct TWebShowRegistration
{
    TWebShowRegistration()
    {
        RegisterQuenzorScheme();
        InstallWebShow();
    }
};

const TWebShowRegistration g_webShowRegistration;

} // namespace

KV_EXPORT_C IQuenzorBrowse* ModuleWebShowProcEx(QWidget* host, const char* url,
                                                const char* funcList, KVBrowsePlugin* plugin,
                                                void* module, const char* params)
{
    return TWebShowProcManager::Instance().ModuleWebShowEx(
        host, webShowText(url), webShowText(funcList), plugin, module, webShowText(params));
}

KV_EXPORT_C void ModuleWebShowProc(QWidget* host, const char* url, const char* funcList,
                                   void* module, const char* params)
{
    TWebShowProcManager::Instance().ModuleWebShow(host, webShowText(url), webShowText(funcList),
                                                  module, webShowText(params));
}

// The browser event (its receiver and handler) belongs to the separate browser panel; the
// embedded engine raises none.
KV_EXPORT_C void IncMultiProcWebBrowser(QWidget* parent, const char* url, int useIE,
                                        QObject* /*eventOwner*/, void* /*eventHandler*/,
                                        const char* params)
{
    TWebShowProcManager::Instance().IncMultiProcWebBrowser(parent, webShowText(url), useIE != 0,
                                                           webShowText(params));
}

KV_EXPORT_C void ModuleIEWebShowProcEx(QWidget* parent, const char* url, const char* /*unused*/,
                                       QObject* /*eventOwner*/, void* /*eventHandler*/)
{
    TWebShowProcManager::Instance().ModuleIEWebShowProc(parent, webShowText(url));
}

KV_EXPORT_C void ModuleIEWebShowProc(QWidget* parent, const char* url, const char* /*unused*/)
{
    TWebShowProcManager::Instance().ModuleIEWebShowProc(parent, webShowText(url));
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
