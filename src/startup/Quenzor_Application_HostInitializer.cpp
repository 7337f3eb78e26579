/*
 * Loads the core library and shares process-wide records with it through a table of numbered
 * slots. LoadCoreLibrary fills the slots, opens the library and takes the application, context and
 * registry pointers from the record the core completed while loading. The Core getters return null
 * until that has succeeded and again after FinalizeCoreLibrary, which takes everything down in
 * reverse. All of it works on one global state without a lock.
 */
#include "startup/Quenzor_Application_HostInitializer.h"

#include "startup/Quenzor_Utils_File.h"

#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QVector>

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Slot 0: the host's memory routines, then 0.
struct TMemoryManagerShared
{
    // The three routines belong to one allocator, so a block from allocate may be passed to
    // reallocate or free.
    void* (*allocate)(size_t) = &std::malloc;
    void (*free)(void*) = &std::free;
    void* (*reallocate)(void*, size_t) = &std::realloc;
    void* reserved = nullptr;
};

struct HostState
{
    TSlotAccessor* accessor = nullptr;
    QVector<void*> slotTable;
    TMemoryManagerShared* memoryManager = nullptr;
    TModuleShared* core = nullptr;
    QByteArray workFolder;
    void* library = nullptr;
    IQuenzorApplication* application = nullptr;
    IApplicationContext* context = nullptr;
    IServiceRegistry* registry = nullptr;
};

HostState g_host;

void processLog(const QString& text)
{
    if (KVRuntime::gsDebug())
        KVRuntime::WriteDebugLog(text);
}

void* getSlot(int index)
{
    // An index outside the table reads as null, just like a slot that was never set.
    if (index < 0 || index >= g_host.slotTable.size())
        return nullptr;
    return g_host.slotTable[index];
}

void setSlot(int index, void* record)
{
    if (index < 0 || index >= QuenzorHost::MaxSlots)
        return;
    // The table grows on demand: with 10 slots, setting index 12 (if below MaxSlots) resizes it to
    // 13 and leaves 10 and 11 null.
    if (index >= g_host.slotTable.size())
        g_host.slotTable.resize(index + 1);
    g_host.slotTable[index] = record;
}

} // namespace

namespace QuenzorHost {

namespace {

// A relative folder is taken from the program folder.
QString coreFolder(const QString& folderArg)
{
    QString folder = folderArg;
    ExpandPathMacro(folder);
    return KVPaths::withTrailingSlash(KVPaths::toLocalForm(folder, KVPaths::installRoot()));
}

} // namespace

// LoadCoreLibrary opens exactly this path, so it also tells beforehand which file would be loaded.
QString CoreLibraryFile(const QString& folderArg, const QString& fileArg)
{
    // A relative file is taken from the folder.
    return KVPaths::resolveCaseInsensitive(
        KVPaths::toLocalForm(KVPaths::libraryFileName(fileArg), coreFolder(folderArg)));
}

void LoadCoreLibrary(const QString& folderArg, const QString& fileArg)
{
    const QString folder = coreFolder(folderArg);
    const QString file = CoreLibraryFile(folderArg, fileArg);
    if (!QFileInfo(file).isFile())
        throw std::runtime_error(("file not found:" + file).toStdString());

    if (!g_host.accessor) {
        g_host.accessor = new TSlotAccessor{&getSlot, &setSlot};
        KVRuntime_SetHostSlotAccessor(g_host.accessor);
    }
    if (g_host.slotTable.size() < 10)
        g_host.slotTable.resize(10);

    g_host.memoryManager = new TMemoryManagerShared;
    setSlot(0, g_host.memoryManager);
    g_host.workFolder = folder.toUtf8();
    g_host.core = new TModuleShared;
    g_host.core->hostThreadId = quint64(quintptr(QThread::currentThreadId()));
    // Points into the buffer of g_host.workFolder, which therefore must stay unchanged while the
    // core can read it.
    g_host.core->workFolder = g_host.workFolder.constData();
    setSlot(CoreSharedSlot, g_host.core);

    // The library's initialisers run inside dlopen, so the accessor and slots 0 and 2 have to be
    // in place before this call. RTLD_NOW makes an unresolved symbol fail here instead of at its
    // first use.
    void* library = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(::dlerror());
    // Stored before the check below, so FinalizeCoreLibrary can still close a library that loaded
    // but did not start.
    g_host.library = library;
    if (!g_host.core->application)
        throw std::runtime_error(("core library did not start:" + file).toStdString());
    g_host.application = g_host.core->application;
    g_host.context = g_host.application->Context();
    g_host.registry = g_host.application->ServiceRegistry();
}

void FinalizeCoreLibrary()
{
    processLog(QStringLiteral("Quenzor_Application_HostInitializer.Finalize begin"));
    try {
        // A std::exception ends only its own step and is logged, so later steps still run;
        // anything else reaches the outer catch and ends the process.
        auto step = [](const auto& work) {
            try {
                work();
            } catch (const std::exception& e) {
                processLog(QStringLiteral("异常错误：") + QString::fromUtf8(e.what()));
            }
        };
        step([] {
            g_host.registry = nullptr;
            g_host.context = nullptr;
            g_host.application = nullptr;
            processLog(QStringLiteral("Free interface end."));
        });
        step([] {
            if (!g_host.core)
                return;
            g_host.core->application = nullptr;
            // Must come before dlclose, which may unmap the code this pointer leads to. It is null
            // when the core never set it.
            if (g_host.core->finalize) {
                processLog(QStringLiteral("CoreShared.Finalize begin;"));
                g_host.core->finalize();
                processLog(QStringLiteral("CoreShared.Finalize end;"));
            }
        });
        step([] {
            if (!g_host.library)
                return;
            processLog(QStringLiteral("FreeLibrary(CoreLibHandle, 0);"));
            ::dlclose(g_host.library);
            processLog(QStringLiteral("FreeLibrary end."));
            g_host.library = nullptr;
        });
        processLog(QStringLiteral("Dispose(MemoryManagerShared) begin."));
        // The records outlive the library because its unloading code may still reach them through
        // the slots.
        delete g_host.memoryManager;
        g_host.memoryManager = nullptr;
        processLog(QStringLiteral("Dispose(CoreShared) begin."));
        delete g_host.core;
        g_host.core = nullptr;
        g_host.slotTable.clear();
        processLog(QStringLiteral("Quenzor_Application_HostInitializer.Finalize end"));

        // Withdrawn before the delete, so the runtime is not left holding a freed accessor.
        KVRuntime_SetHostSlotAccessor(nullptr);
        delete g_host.accessor;
        g_host.accessor = nullptr;
    } catch (...) {
        // Nothing may escape the end of the program: it ends quietly.
        ::_exit(1);
    }
}

void* GetModuleShared(int index)
{
    return getSlot(index);
}

void SetModuleShared(int index, void* record)
{
    setSlot(index, record);
}

int SlotCount()
{
    return int(g_host.slotTable.size());
}

// False also for a library that was opened but left its application pointer null.
bool CoreLoaded()
{
    return g_host.application != nullptr;
}

IQuenzorApplication* CoreApplication()
{
    return g_host.application;
}

IApplicationContext* CoreContext()
{
    return g_host.context;
}

IServiceRegistry* CoreServiceRegistry()
{
    return g_host.registry;
}

} // namespace QuenzorHost
