// The browser library's engine: the web show manager of this library behind the interface the
// portal knows.
#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_CefWebBrowser.h"
#include "container/browser/f_QuenzorBrowse.h"
#include "container/browser/f_QuenzorScheme.h"
#include "container/browser/f_TrustedOrigins.h"
#include "container/browser/f_WebShowProc.h"
#include "platform/KVExport.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt's own, exported but declared only in its private headers: the context every OpenGL context
// of the process shares with. The web engine needs one; applications that link the engine get it
// when the application object is made, the portal only here, on the first page.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

void makeGlobalShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    context->create();
    qt_gl_set_global_share_context(context);
}

class TWebShowEngine : public IBrowserEngine
{
public:
    TWebShowEngine()
    {
        // Both before the web engine makes its first object.
        makeGlobalShareContext();
        RegisterQuenzorScheme();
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
    static TWebShowEngine engine;
    return &engine;
}
