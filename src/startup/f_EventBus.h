// Access to the event bus of the core application context. The portal exports `EventBus`
// (which calls EventBusExport) so that every module of the process reaches the same bus;
// the portal's own code goes through that export with GetEventBus, as a module would.
#pragma once

#include "startup/QuenzorCoreIntf.h"

// Signature of the portal's export "EventBus".
using TEventBusExport = IEventBus* (*)();

// The body of the export: the cached bus; looked up in the core's service registry (and a
// listener registered once) when the cache is empty and the core is loaded. nullptr before.
IEventBus* EventBusExport();
// Drops the export's cache (the listener's handler).
void ClearEventBusCache();
// The bus through the program's export "EventBus", cached on the first answer that is not nil.
IEventBus* GetEventBus();
// Program end: releases both caches and the listener.
void ReleaseEventBusAccess();
