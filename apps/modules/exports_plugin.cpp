// The browser plug-in of the modules library: the factory export the browser binds by name, and
// the page functions registered while the library is loaded.
#include "ExportGuard.h"
#include "foundation/f_AuthPluginBussiness.h"
#include "foundation/f_BrowsePluginBase.h"
#include "platform/KVExport.h"

namespace {

struct TAuthPluginRegistration
{
    TAuthPluginRegistration() { RegisterAuthPluginMethods(); }
    ~TAuthPluginRegistration() { UnregisterAuthPluginMethods(); }
};

const TAuthPluginRegistration g_authPluginRegistration;

} // namespace

KV_EXPORT_C void NewBrowsePlugin_94063DD1392A(KVBrowsePlugin** plugin)
{
    if (plugin)
        *plugin = ModuleExports::guarded("[NewBrowsePlugin]", [] { return NewBrowsePlugin(); });
}
