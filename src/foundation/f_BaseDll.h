// Binding of a dynamic library located at run time: the library is opened with dlopen when its
// file exists and each descendant looks up the exports it needs by name.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class TBaseDll
{
public:
    // Keeps the file name; "Name.dll" is mapped to "Name.so". A virtual call from this
    // constructor could not reach a descendant, so each descendant's constructor ends with
    // LoadDll(), which loads the library at once when the file exists.
    explicit TBaseDll(const QString& fileName);
    virtual ~TBaseDll();
    TBaseDll(const TBaseDll&) = delete;
    TBaseDll& operator=(const TBaseDll&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    const QString& FileName() const { return m_fileName; }

    // Loads the file when no handle is held and the file exists, then binds the exports. A file
    // that cannot be loaded binds nothing: a lookup without a handle would search the whole
    // process and find same-named exports of other modules.
    void LoadDll();
    // Frees the library; the handle is cleared, and the bound functions forgotten, only when
    // freeing succeeded.
    void UnloadDll();

    // Text of the last dlopen failure of this binding; empty when there was none.
    const QString& LoadError() const { return m_loadError; }

protected:
    // One export of a binding's table: its name and the member that receives its address.
    class Export
    {
    public:
        template <typename Fn>
        Export(const char* name, Fn& slot)
            : m_name(name),
              m_assign([&slot](void* address) { slot = reinterpret_cast<Fn>(address); })
        {
        }
        const char* name() const { return m_name; }
        void assign(void* address) const { m_assign(address); }

    private:
        const char* m_name;
        std::function<void(void*)> m_assign;
    };

    // The descendant's exports; the default BindProcs and ClearProcs walk this table.
    virtual std::vector<Export> Exports() { return {}; }
    // Looks up the descendant's exports in the loaded module.
    virtual void BindProcs(void* handle);
    // Forgets the descendant's bound functions.
    virtual void ClearProcs();

    // The export `name` of the module as a function pointer of type Fn, nullptr when missing.
    template <typename Fn> static Fn Proc(void* handle, const char* name)
    {
        return reinterpret_cast<Fn>(procAddress(handle, name));
    }

private:
    static void* procAddress(void* handle, const char* name);

    void* m_handle = nullptr;
    QString m_fileName;
    QString m_loadError;
};

// <program folder>/Modules/KVModules.so when it exists, else the older stand-alone library
// (relative to the program folder) whose exports the modules library took over.
QString ModulesOrOlderLibrary(const QString& olderLibrary);
