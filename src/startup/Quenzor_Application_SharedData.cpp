#include "startup/Quenzor_Application_SharedData.h"

#include <dlfcn.h>

TSlotAccessor* FindHostSlotAccessor()
{
    // Published by the runtime library the host links; a library of the process finds it by
    // name without linking anything of the suite.
    using Getter = void* (*)();
    const auto getter =
        reinterpret_cast<Getter>(::dlsym(RTLD_DEFAULT, "KVRuntime_HostSlotAccessor"));
    return getter ? static_cast<TSlotAccessor*>(getter()) : nullptr;
}
