/*
 * Opens a library by its path, fills a descendant's function pointers from its export table and
 * sets them to null again on release. The handle decides both ways: loading does nothing while one
 * is held, and unloading does nothing without one.
 */
#include "foundation/f_BaseDll.h"

#include "platform/KVPaths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

TBaseDll::TBaseDll(const QString& fileName) : m_fileName(KVPaths::libraryFileName(fileName)) {}

TBaseDll::~TBaseDll()
{
    // The descendant part is already destroyed here, so ClearProcs walks the empty base table and
    // leaves its members alone.
    UnloadDll();
}

void TBaseDll::LoadDll()
{
    if (m_handle || !QFileInfo(m_fileName).isFile())
        return;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    m_handle = dlopen(QFile::encodeName(m_fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        m_loadError = QString::fromLocal8Bit(reason ? reason : "");
        return;
    }
    m_loadError.clear();
    BindProcs(m_handle);
}

void TBaseDll::UnloadDll()
{
    if (!m_handle)
        return;
    if (dlclose(m_handle) == 0) {
        m_handle = nullptr;
        ClearProcs();
    }
}

void TBaseDll::BindProcs(void* handle)
{
    for (const Export& entry : Exports())
        entry.assign(procAddress(handle, entry.name()));
}

void TBaseDll::ClearProcs()
{
    for (const Export& entry : Exports())
        entry.assign(nullptr);
}

void* TBaseDll::procAddress(void* handle, const char* name)
{
    return handle ? dlsym(handle, name) : nullptr;
}

QString ModulesOrOlderLibrary(const QString& olderLibrary)
{
    const QString modules = KVPaths::installRoot() + QStringLiteral("Modules/KVModules.so");
    if (QFileInfo(modules).isFile())
        return modules;
    return KVPaths::installRoot() + olderLibrary;
}
