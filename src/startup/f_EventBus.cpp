/*
 * The event bus is reached through two cached pointers: one behind the program's export, filled
 * from the core's service registry, and one for GetEventBus, filled by calling that export through
 * dlsym. Before its first registry lookup the export registers a listener, whose notification
 * empties the export's cache so that the next call looks the service up again.
 * ReleaseEventBusAccess empties both caches and ends the listener.
 */
#include "startup/f_EventBus.h"

#include "startup/Quenzor_Application_HostInitializer.h"

#include <dlfcn.h>
#include <memory>

namespace {

// Listens to the core context and drops the export's cache when the services change.
class TApplicationContextEvents
{
public:
    ~TApplicationContextEvents()
    {
        if (IApplicationContext* context = QuenzorHost::CoreContext())
            context->UnregisterListener(this);
        ClearEventBusCache();
    }

    void Register(IApplicationContext* context)
    {
        // The captureless lambda serves as a plain callback and gets this object back as a void
        // pointer, so the object must stay at its address until the destructor unregisters it.
        IListenerRegistration* registration = context->RegisterListener(
            [](void* listener) { static_cast<TApplicationContextEvents*>(listener)->Changed(); },
            this);
        if (registration && registration->Activation())
            registration->Activation()->Activate();
    }

private:
    void Changed() { ClearEventBusCache(); }
};

IEventBus* g_exportCache = nullptr;
std::unique_ptr<TApplicationContextEvents> g_listener;
IEventBus* g_accessorCache = nullptr;

} // namespace

IEventBus* EventBusExport()
{
    if (!g_exportCache && QuenzorHost::CoreLoaded()) {
        if (!g_listener) {
            g_listener = std::make_unique<TApplicationContextEvents>();
            g_listener->Register(QuenzorHost::CoreContext());
        }
        if (IServiceRegistry* registry = QuenzorHost::CoreServiceRegistry())
            g_exportCache =
                static_cast<IEventBus*>(registry->GetService(EventBusServiceId, EventBusServiceId));
    }
    return g_exportCache;
}

void ClearEventBusCache()
{
    g_exportCache = nullptr;
}

IEventBus* GetEventBus()
{
    if (g_accessorCache)
        return g_accessorCache;
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (!program)
        return nullptr;
    auto exported = reinterpret_cast<TEventBusExport>(::dlsym(program, "EventBus"));
    // A nil answer is not kept, so a call made before the core is loaded does not stop a later one
    // from finding the bus.
    if (exported)
        g_accessorCache = exported();
    ::dlclose(program);
    return g_accessorCache;
}

void ReleaseEventBusAccess()
{
    g_accessorCache = nullptr;
    ClearEventBusCache();
    g_listener.reset();
    ClearEventBusCache();
}
