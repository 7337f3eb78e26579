// Interfaces of the core application library (ROVuvazuv) as the host and its modules use
// them, and the records through which the host shares process-wide things with modules.
#pragma once

#include <cstdint>

// The event bus of the core context: named events with a text payload.
class IEventBus
{
public:
    using Handler = void (*)(void* context, const char* event, const char* payload);
    // The subscription's id (above 0); 0 for a null handler, which is not subscribed.
    virtual int Subscribe(const char* event, Handler handler, void* context) = 0;
    virtual void Unsubscribe(int subscription) = 0;
    // Calls every handler of the event on the calling thread; the number called.
    virtual int Publish(const char* event, const char* payload) = 0;

protected:
    ~IEventBus() = default;
};

// Service id of the event bus, also its interface id.
inline constexpr char EventBusServiceId[] = "{57DD61E0-ABD4-434D-815D-9637D479E9D5}";

class IServiceRegistry
{
public:
    // The service registered under the id when it offers the interface; nullptr otherwise.
    virtual void* GetService(const char* serviceId, const char* interfaceId) = 0;
    // Replaces the service of that id (nullptr removes it) and tells the context's listeners.
    virtual void RegisterService(const char* serviceId, const char* interfaceId, void* service) = 0;

protected:
    ~IServiceRegistry() = default;
};

// What a listener registration hands back; the listener hears nothing until it is activated.
class IListenerActivation
{
public:
    virtual void Activate() = 0;

protected:
    ~IListenerActivation() = default;
};

class IListenerRegistration
{
public:
    virtual IListenerActivation* Activation() = 0;

protected:
    ~IListenerRegistration() = default;
};

class IApplicationContext
{
public:
    using ServicesChanged = void (*)(void* listener);
    // The listener is called whenever the services of the context change and cached services
    // must be looked up again.
    virtual IListenerRegistration* RegisterListener(ServicesChanged handler, void* listener) = 0;
    virtual void UnregisterListener(void* listener) = 0;

protected:
    ~IApplicationContext() = default;
};

class IQuenzorApplication
{
public:
    virtual IApplicationContext* Context() = 0;
    virtual IServiceRegistry* ServiceRegistry() = 0;
    // Loads an application initialisation file ("ApplicationInitialize.xml"); false on failure.
    virtual bool LoadInitializeFile(const char* file) = 0;

protected:
    ~IQuenzorApplication() = default;
};

// Slot 2 of the host's slot table: what the host tells the core library and what the core
// fills in while it loads (fields in this order).
struct TModuleShared
{
    void* reserved = nullptr;
    int32_t reserved2 = 0;
    uint64_t hostThreadId = 0;                  // thread that loads the core (the main thread)
    const char* workFolder = nullptr;           // UTF-8, owned by the host
    IQuenzorApplication* application = nullptr; // filled by the core
    int32_t reserved6 = 0;
    void (*finalize)() = nullptr; // filled by the core
};

// The host's slot table, reached by modules through the accessor whose address the host
// keeps in the mapping "_QuenzorApplicationShared." + process id.
struct TSlotAccessor
{
    void* (*GetModuleShared)(int index);
    void (*SetModuleShared)(int index, void* record);
};

inline constexpr int CoreSharedSlot = 2;
