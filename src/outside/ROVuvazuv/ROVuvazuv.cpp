// The core application library as the portal loads it: when loaded into a host it finds the
// host's slot table, fills the application interface and the finalize routine of the core
// record, and offers a context with listeners, a service registry and an event bus.
#include "startup/QuenzorCoreIntf.h"
#include "startup/Quenzor_Application_SharedData.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Delivers events by exact name to handlers held in the order they subscribed; the mutex covers
// the list and the id counter.
class EventBus final : public IEventBus
{
public:
    int Subscribe(const char* event, Handler handler, void* context) override
    {
        // Ids start at 1, so 0 can mean that nothing was subscribed.
        if (!handler)
            return 0;
        std::lock_guard lock(m_mutex);
        m_subscriptions.push_back({++m_lastId, event ? event : "", handler, context});
        return m_lastId;
    }

    void Unsubscribe(int subscription) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_subscriptions, [&](const Subscription& s) { return s.id == subscription; });
    }

    int Publish(const char* event, const char* payload) override
    {
        // Handlers run from a copy, after the lock is released, so one may subscribe, unsubscribe
        // or publish without blocking on the mutex. A subscription removed meanwhile can still get
        // this event, so its context has to outlive a running Publish.
        std::vector<Subscription> targets;
        {
            std::lock_guard lock(m_mutex);
            for (const Subscription& s : m_subscriptions)
                if (s.event == (event ? event : ""))
                    targets.push_back(s);
        }
        for (const Subscription& s : targets)
            s.handler(s.context, event, payload ? payload : "");
        return int(targets.size());
    }

private:
    struct Subscription
    {
        int id;
        std::string event;
        Handler handler;
        void* context;
    };
    std::mutex m_mutex;
    std::vector<Subscription> m_subscriptions;
    int m_lastId = 0;
};

// Owns the listener registrations. It has no lock, unlike EventBus, so its calls must not overlap
// between threads.
class Context final : public IApplicationContext
{
public:
    IListenerRegistration* RegisterListener(ServicesChanged handler, void* listener) override
    {
        // Starts inactive and hears nothing until Activate() is called. The pointer is good until
        // UnregisterListener() or Clear() deletes it.
        auto* registration = new Registration(handler, listener);
        m_listeners.push_back(registration);
        return registration;
    }

    void UnregisterListener(void* listener) override
    {
        // Removes every registration made with this listener pointer, and deletes each because the
        // vector holds plain pointers.
        std::erase_if(m_listeners, [&](Registration* r) {
            if (r->listener != listener)
                return false;
            delete r;
            return true;
        });
    }

    void NotifyChanged()
    {
        // A handler may register another listener, which can move the vector's storage; the copy
        // keeps the loop valid, and the newcomer hears the next change.
        const std::vector<Registration*> listeners = m_listeners;
        for (Registration* r : listeners)
            if (r->active)
                r->handler(r->listener);
    }

    void Clear()
    {
        for (Registration* r : m_listeners)
            delete r;
        m_listeners.clear();
    }

private:
    // Serves as its own activation object, so there is one allocation and one delete for both
    // interfaces.
    struct Registration final : IListenerRegistration, IListenerActivation
    {
        Registration(ServicesChanged h, void* l) : handler(h), listener(l) {}
        IListenerActivation* Activation() override { return this; }
        void Activate() override { active = true; }
        ServicesChanged handler;
        void* listener;
        bool active = false;
    };
    std::vector<Registration*> m_listeners;
};

// Maps service ids to plain pointers it does not own; a service must stay alive until it is
// replaced or removed.
class ServiceRegistry final : public IServiceRegistry
{
public:
    explicit ServiceRegistry(Context& context) : m_context(context) {}

    void* GetService(const char* serviceId, const char* interfaceId) override
    {
        const auto it = m_services.find(serviceId ? serviceId : "");
        // Both the id and the interface must match the registration, otherwise the result is null.
        if (it == m_services.end() || it->second.interfaceId != (interfaceId ? interfaceId : ""))
            return nullptr;
        return it->second.service;
    }

    void RegisterService(const char* serviceId, const char* interfaceId, void* service) override
    {
        // Registering null removes the service.
        if (service)
            m_services[serviceId] = {interfaceId ? interfaceId : "", service};
        else
            m_services.erase(serviceId);
        // Comes after the change to the map, so a listener that calls GetService at once sees the
        // new state.
        m_context.NotifyChanged();
    }

    void Clear() { m_services.clear(); }

private:
    struct Entry
    {
        std::string interfaceId;
        void* service;
    };
    Context& m_context;
    std::map<std::string, Entry> m_services;
};

class Application final : public IQuenzorApplication
{
public:
    Application() : m_registry(m_context)
    {
        // All members exist by the time this body runs. The cast matters because the pointer
        // travels as void*: whoever fetches the service must get the address of the IEventBus
        // part.
        m_registry.RegisterService(EventBusServiceId, EventBusServiceId,
                                   static_cast<IEventBus*>(&m_bus));
    }

    // Inside this class these two method names hide the classes of the same name, hence the
    // leading :: on the members below.
    IApplicationContext* Context() override { return &m_context; }
    IServiceRegistry* ServiceRegistry() override { return &m_registry; }

    bool LoadInitializeFile(const char* file) override
    {
        // Only tests that the file can be opened; nothing is read from it. Null becomes an empty
        // name, which fails.
        std::ifstream in(file ? file : "");
        return in.good();
    }

    void Finalize()
    {
        // Clears the map directly, so listeners are not told of each service going away during
        // shutdown.
        m_registry.Clear();
        m_context.Clear();
    }

private:
    ::Context m_context;
    ::ServiceRegistry m_registry;
    EventBus m_bus;
};

// Stays null when no host was found, which finalizeCore() and the delete in stopCore() both allow
// for.
Application* g_application = nullptr;

void finalizeCore()
{
    if (g_application)
        g_application->Finalize();
}

// Runs while the library is being loaded. In a process without the slot accessor or the core
// record it leaves everything untouched.
__attribute__((constructor)) void startCore()
{
    TSlotAccessor* accessor = FindHostSlotAccessor();
    if (!accessor)
        return;
    auto* core = static_cast<TModuleShared*>(accessor->GetModuleShared(CoreSharedSlot));
    if (!core)
        return;
    g_application = new Application;
    // The host's record only borrows the pointer; the object belongs to this library.
    core->application = g_application;
    core->finalize = &finalizeCore;
}

// Runs when the library is unloaded or the process ends, so the host must be done with the
// application by then.
__attribute__((destructor)) void stopCore()
{
    delete g_application;
    g_application = nullptr;
}

} // namespace
