// The built modules library, loaded with dlopen for as long as the object lives; exports are
// bound by name.
#pragma once

#include "KVTestSupport.h"

#include <dlfcn.h>

namespace KVTest {

class ModulesLibrary
{
public:
    ModulesLibrary()
        : m_handle(dlopen((buildTree() + "Modules/KVModules.so").toUtf8().constData(),
                          RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~ModulesLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    ModulesLibrary(const ModulesLibrary&) = delete;
    ModulesLibrary& operator=(const ModulesLibrary&) = delete;

    template <typename F> F* entry(const char* name) const
    {
        return m_handle ? reinterpret_cast<F*>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

} // namespace KVTest
