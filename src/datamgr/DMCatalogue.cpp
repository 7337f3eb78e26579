/*
 * Answers questions about the installation by calling C exports of a library loaded at run time.
 * Each query looks its export up through bound, which goes through library and so loads or swaps
 * the library on demand. A missing library or export ends in false, an empty string or 0.
 */
#include "datamgr/DMCatalogue.h"

#include "datamgr/DMToolBase.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"

#include <QFile>
#include <QMutex>

#include <dlfcn.h>
#include <memory>

namespace DataMgr {
namespace {

constexpr int CatalogueBufferSize = 1 << 20;
constexpr int FolderBufferSize = 4096;

// Counts the loads of the library, so that answers kept from one load are asked again of the
// next.
int catalogueLoads = 0;

// The library of the current installation; loaded again when the installation changed.
void* library()
{
    static QMutex mutex;
    static void* handle = nullptr;
    static QString loaded;
    QMutexLocker lock(&mutex);
    const QString file = KVRuntime::GetAppPath() + QStringLiteral("Modules/") +
                         KVPaths::libraryFileName(QStringLiteral("ZEDIZoz.dll"));
    // The path is worked out on every call, so a changed installation path is noticed at the next
    // lookup.
    if (handle && loaded != file) {
        ::dlclose(handle);
        handle = nullptr;
    }
    if (!handle) {
        // RTLD_NOW makes unresolved symbols fail here instead of in a later call.
        handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        loaded = file;
        // Failed loads count too; as the handle stays null, every further lookup tries again.
        ++catalogueLoads;
        if (!handle)
            WriteDataMgrLog(
                QStringLiteral("ZEDIZoz加载失败：%1").arg(QString::fromLocal8Bit(::dlerror())));
    }
    return handle;
}

template <typename Proc> Proc bound(const char* name)
{
    void* handle = library();
    return handle ? reinterpret_cast<Proc>(::dlsym(handle, name)) : nullptr;
}

bool callText(const char* name, QString& json)
{
    using TextProc = bool (*)(char*, int);
    json.clear();
    const TextProc proc = bound<TextProc>(name);
    if (!proc)
        return false;
    std::unique_ptr<char[]> buffer(new char[CatalogueBufferSize]());
    if (!proc(buffer.get(), CatalogueBufferSize))
        return false;
    // Ends the text inside the buffer even if the answer filled it to the last byte.
    buffer[CatalogueBufferSize - 1] = 0;
    json = QString::fromUtf8(buffer.get());
    return true;
}

} // namespace

bool CatalogueAppInfos(QString& json)
{
    return callText("GetAppInfos", json);
}

bool CatalogueDbLists(QString& json)
{
    return callText("GetAppDBLists", json);
}

QString GetSubAppUserPath(const QString& code)
{
    using FolderProc = bool (*)(const char*, char*, int);
    const FolderProc proc = bound<FolderProc>("GetSubAppUserPath");
    char buffer[FolderBufferSize] = {};
    if (!proc || !proc(code.toUtf8().constData(), buffer, FolderBufferSize))
        return QString();
    buffer[FolderBufferSize - 1] = 0;
    const QString folder = QString::fromUtf8(buffer);
    // An empty answer stays empty, so callers can tell it from a folder.
    return folder.isEmpty() ? QString() : WithSlash(LocalPath(folder));
}

int GetKVPortalSoftType()
{
    using TypeProc = int (*)();
    const TypeProc proc = bound<TypeProc>("GetKVPortalSoftType");
    // Without the export the answer counts as 10, which the default case turns into 0.
    switch (proc ? proc() : 10) {
    case 50:
        return 1;
    case 100:
        return 2;
    default:
        return 0;
    }
}

bool IsRunAtDevice()
{
    // Asked once of each loaded library.
    static QMutex mutex;
    // Never equal to the load count, which starts at 0 and only grows, so the first call asks.
    static int askedOfLoad = -1;
    static bool answer = false;
    using FlagProc = bool (*)();
    // Has to come before the comparison below, because the lookup itself may load the library and
    // raise the count.
    const FlagProc proc = bound<FlagProc>("ISRunAtQDK");
    QMutexLocker lock(&mutex);
    if (askedOfLoad != catalogueLoads) {
        askedOfLoad = catalogueLoads;
        answer = proc && proc();
    }
    return answer;
}

} // namespace DataMgr
