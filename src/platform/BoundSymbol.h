// Binding a function or object of a library opened with dlopen to a typed slot.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace KVPlatform {

// Sets `slot` to the symbol `name` of the first of `libraries` that has it (a library may reach
// another's symbols through what it links); false, with `slot` null, when none has it.
template <typename Slot>
bool BindSymbol(Slot& slot, std::initializer_list<void*> libraries, const char* name)
{
    slot = nullptr;
    for (void* library : libraries) {
        if (void* symbol = ::dlsym(library, name)) {
            slot = reinterpret_cast<Slot>(symbol);
            break;
        }
    }
    return slot != nullptr;
}

} // namespace KVPlatform
