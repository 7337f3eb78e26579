#include "container/browser/f_BrowserEngine.h"
#include "container/browser/f_WebEngineSandbox.h"

#include "container/f_WebShowSeam.h"
#include "foundation/f_BaseDll.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt's own, exported but declared only in its private headers: the context every OpenGL context
// of the process shares with.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine needs the shared context from its start, which is the loading of the library.
// Applications that link the engine get it when the application object is made; the portal
// makes it only here, before the first page, so that a start without pages creates no OpenGL
// context (and the engine, finding one, has no warning to print).
void makeGlobalShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    context->create();
    qt_gl_set_global_share_context(context);
}

class TBrowserEngineDll : public TBaseDll
{
public:
    TBrowserEngineDll() : TBaseDll(BrowserEngineLibraryPath()) { LoadDll(); }

    TNewBrowserEngine newEngine = nullptr;

protected:
    std::vector<Export> Exports() override { return {{NewBrowserEngineExport, newEngine}}; }
};

enum class TLoadState { NotTried, Ready, Failed };

TLoadState g_loadState = TLoadState::NotTried;
IBrowserEngine* g_engine = nullptr;

IBrowserEngine* loadEngine()
{
    if (TurnOffWebSandboxForRoot())
        KVRuntime::WriteDebugLog(
            QStringLiteral("浏览器库：程序以 root 运行，网页引擎的沙箱已关闭"));
    makeGlobalShareContext();
    // The web engine is never unloaded: its threads and the pages' objects live until the
    // process ends, so the binding is never freed either.
    auto* dll = new TBrowserEngineDll;
    if (dll->newEngine)
        if (IBrowserEngine* engine = dll->newEngine())
            return engine;
    KVRuntime::WriteDebugLog(
        QStringLiteral("浏览器库加载失败：%1 %2").arg(dll->FileName(), dll->LoadError()));
    delete dll;
    return nullptr;
}

// Loads the library, whose engine puts its own route in the slot, and sends the request again,
// now to the library. A library that left the slot as it was gets no second round.
template <typename Request> bool loadThenShow(bool (*show)(const Request&), const Request& request)
{
    static bool resending = false;
    if (resending || !LoadCefLibrary())
        return false;
    resending = true;
    const bool shown = show(request);
    resending = false;
    return shown;
}

} // namespace

QString BrowserEngineLibraryPath()
{
    return KVPaths::installRoot() + QStringLiteral("CefLib/KVWebBrowser.so");
}

bool LoadCefLibrary()
{
    if (g_loadState == TLoadState::NotTried) {
        g_engine = loadEngine();
        g_loadState = g_engine ? TLoadState::Ready : TLoadState::Failed;
    }
    return g_loadState == TLoadState::Ready;
}

bool IsCefLibraryLoaded()
{
    return g_loadState == TLoadState::Ready;
}

IBrowserEngine* BrowserEngine()
{
    return LoadCefLibrary() ? g_engine : nullptr;
}

void InstallBrowserEngineOnDemand()
{
    // Before the library is loaded no page exists that could be refreshed.
    SetModuleWebRefresh([] {});
    SetModuleWebShow([](const TWebShowRequest& request) {
        return loadThenShow<TWebShowRequest>(&ModuleWebShowProc, request);
    });
    SetSeparateBrowserShow([](const TSeparateBrowserRequest& request) {
        return loadThenShow<TSeparateBrowserRequest>(&IncMultiProcWebBrowser, request);
    });
}
