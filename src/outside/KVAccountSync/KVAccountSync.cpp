// The account synchronisation plug-in as the environment host runs it. The account library
// keeps every account in its own store and has no server to bring them in line with, so the
// work is the library's own SYNCData, run once per start.
#include "platform/KVExport.h"
#include "startup/KvOutsideAbi.h"

#include <QFile>
#include <QString>

#include <dlfcn.h>

KV_EXPORT_C int32_t PluginStartWork(const char* /*pluginId*/, const char* appPath)
{
    const QString library =
        QString::fromUtf8(appPath ? appPath : "") + QStringLiteral("KvAccount.so");
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return KvResultFailed;
    if (auto sync = reinterpret_cast<KvAccountFormN>(::dlsym(handle, "SYNCData")))
        sync();
    ::dlclose(handle);
    return KvResultOk;
}

KV_EXPORT_C int32_t PluginStopWork(const char* /*pluginId*/)
{
    return KvResultOk;
}
