// The web-show slots in the runtime's named seams.
#include "container/f_WebShowSeam.h"

#include "runtime/KVLog.h"
#include "runtime/KVSeams.h"

#include <memory>

namespace {

// Each name is used by one setter and one caller below, which must agree on the function type
// stored under it.
const QString WebShowSlot = QStringLiteral("container.ModuleWebShowProc");
const QString SeparateBrowserSlot = QStringLiteral("container.IncMultiProcWebBrowser");
const QString WebRefreshSlot = QStringLiteral("container.RefreshModuleWebPages");
const QString PagesCloseSlot = QStringLiteral("container.CloseBrowserPages");
const QString PluginsFreeSlot = QStringLiteral("container.FreeBrowserPlugins");

// An empty function puts a null pointer in the slot; otherwise the function moves to the heap and
// the slot shares its ownership.
template <typename Show> void install(const QString& slot, Show show)
{
    KVRuntime::Seams::Set(slot, show ? std::make_shared<Show>(std::move(show)) : nullptr);
}

template <typename Show, typename Request> bool call(const QString& slot, const Request& request)
{
    // The cast checks nothing at run time, so Show must be the type the slot's setter installed,
    // such as TModuleWebShow for WebShowSlot. The local pointer keeps the function alive until the
    // call returns, even when the slot is refilled meanwhile.
    const auto show = std::static_pointer_cast<Show>(KVRuntime::Seams::Get(slot));
    // Both tests are needed: an empty slot gives a null pointer, and calling an empty
    // std::function would throw.
    if (!show || !*show) {
        KVRuntime::WriteDebugLog(QStringLiteral("没有可用的网页显示：%1").arg(request.url));
        return false;
    }
    return (*show)(request);
}

// Unlike call, an empty slot is passed over without a log line, since there is no result to
// report.
template <typename Work> void runIfInstalled(const QString& slot)
{
    if (const auto work = std::static_pointer_cast<Work>(KVRuntime::Seams::Get(slot));
        work && *work)
        (*work)();
}

} // namespace

void SetModuleWebShow(TModuleWebShow show)
{
    install(WebShowSlot, std::move(show));
}

void SetSeparateBrowserShow(TSeparateBrowserShow show)
{
    install(SeparateBrowserSlot, std::move(show));
}

void SetModuleWebRefresh(TModuleWebRefresh refresh)
{
    install(WebRefreshSlot, std::move(refresh));
}

bool ModuleWebShowProc(const TWebShowRequest& request)
{
    return call<TModuleWebShow>(WebShowSlot, request);
}

bool IncMultiProcWebBrowser(const TSeparateBrowserRequest& request)
{
    return call<TSeparateBrowserShow>(SeparateBrowserSlot, request);
}

void SetBrowserPagesClose(TBrowserPagesClose close)
{
    install(PagesCloseSlot, std::move(close));
}

void SetBrowserPluginsFree(TBrowserPluginsFree free)
{
    install(PluginsFreeSlot, std::move(free));
}

void RefreshModuleWebPages()
{
    runIfInstalled<TModuleWebRefresh>(WebRefreshSlot);
}

void CloseBrowserPages()
{
    runIfInstalled<TBrowserPagesClose>(PagesCloseSlot);
}

void FreeBrowserPlugins()
{
    runIfInstalled<TBrowserPluginsFree>(PluginsFreeSlot);
}
