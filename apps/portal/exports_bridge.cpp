// Call-backs the portal exports to the modules of its process, found by name with dlsym.
#include "platform/KVExport.h"
#include "startup/f_EventBus.h"

KV_EXPORT_C IEventBus* EventBus()
{
    return EventBusExport();
}
