/*
 * Provides the default module loader and the default list of outside programs, each behind a slot
 * whose content can be replaced. The loader first resolves a pair of codes to a file, then opens
 * that file or returns the record it already has for it. Its registrations and its loaded modules
 * are separate lists under one mutex. The program list holds no data of its own and asks the
 * sub-application registry on each call.
 */
#include "runtime/KVViewServices.h"

#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "platform/KVServiceSlot.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <QMutex>
#include <deque>
#include <dlfcn.h>
#include <vector>

namespace KVRuntime {
namespace {

const QString kAnySubApp = QStringLiteral("*");

struct ModuleFile
{
    QString subAppCode;
    QString moduleCode;
    QString fileName;
};

class DefaultModuleLoader final : public IKVModuleLoader
{
public:
    void registerFile(const QString& subAppCode, const QString& moduleCode, const QString& fileName)
    {
        QMutexLocker lock(&m_mutex);
        // A pair of codes has at most one entry, so registering it again replaces the file name. A
        // module already loaded from the former file stays loaded.
        for (ModuleFile& entry : m_files) {
            if (SameTextAscii(entry.subAppCode, subAppCode) &&
                SameTextAscii(entry.moduleCode, moduleCode)) {
                entry.fileName = fileName;
                return;
            }
        }
        m_files.push_back({subAppCode, moduleCode, fileName});
    }

    void clearFiles()
    {
        // Only the registrations go; loaded modules keep their handles, and pointers to them stay
        // valid.
        QMutexLocker lock(&m_mutex);
        m_files.clear();
    }

    const TAppModule* LoadAppMoudle(const QString& subAppCode, const QString& moduleCode) override
    {
        QMutexLocker lock(&m_mutex);
        const QString file = fileOf(subAppCode, moduleCode);
        if (file.isEmpty())
            return nullptr;
        // The key is the resolved file, not the codes. If "*" serves two sub-applications, the
        // second gets the record made for the first, with the first one's subAppCode in it.
        for (const TAppModule& module : m_loaded) {
            if (module.fileName == file)
                return &module;
        }
        if (!QFileInfo::exists(file))
            return nullptr;
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. The mutex is
        // held while the library's initialisers run, so they must not call back into this loader.
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            WriteDebugLog(QStringLiteral("LoadAppMoudle %1: %2")
                              .arg(file, QString::fromLocal8Bit(dlerror())));
            return nullptr;
        }
        m_loaded.push_back({subAppCode, moduleCode, file, handle});
        return &m_loaded.back();
    }

private:
    // The registered file for the sub-application, else for every sub-application, else the
    // built-in place of the e-tax views; absolute.
    QString fileOf(const QString& subAppCode, const QString& moduleCode) const
    {
        QString file;
        // An exact entry wins at once, while a "*" entry is only remembered, so the order of
        // registration does not matter. With "*" giving a.so and "01099" giving b.so, "01099" gets
        // b.so and others a.so. The caller must hold the mutex.
        for (const ModuleFile& entry : m_files) {
            if (!SameTextAscii(entry.moduleCode, moduleCode))
                continue;
            if (SameTextAscii(entry.subAppCode, subAppCode))
                return KVPaths::fromConfig(entry.fileName);
            if (entry.subAppCode == kAnySubApp)
                file = entry.fileName;
        }
        if (file.isEmpty() && moduleCode == QLatin1String(EtaxViewsModuleCode))
            file = QStringLiteral("Modules/KVModules.so");
        return file.isEmpty() ? QString() : KVPaths::fromConfig(file);
    }

    QMutex m_mutex;
    std::vector<ModuleFile> m_files;
    std::deque<TAppModule> m_loaded; // a deque keeps handed-out records in place
};

// The outside programs the container read from the *.trd descriptions into the sub-application
// registry, as the views offer them.
class RegistryThirdApps final : public IKVThirdApps
{
public:
    QStringList GetALL3rdAppCodeList() const override { return SubApps::Get3rdAppCodeList(); }

    std::optional<T3rdAppInfo> Getp3rdAppInfo(const QString& code) const override
    {
        const TSubAppInfo* info = SubApps::Getp3rdAppInfo(code);
        if (!info)
            return std::nullopt;
        // The values are matched by position, so their order must follow the members of
        // T3rdAppInfo; exchanged booleans would still compile.
        return T3rdAppInfo{info->shortCode,       info->name,    info->icon,
                           info->visible,         info->enabled, info->extInfo,
                           info->baseAppFrameCode};
    }
};

DefaultModuleLoader& defaultModuleLoader()
{
    static DefaultModuleLoader instance;
    return instance;
}

RegistryThirdApps& registryThirdApps()
{
    static RegistryThirdApps instance;
    return instance;
}

KVServiceSlot<IKVModuleLoader>& moduleLoaderSlot()
{
    // Building the slot first builds the default it refers to, so the default is also destroyed
    // after it.
    static KVServiceSlot<IKVModuleLoader> slot(defaultModuleLoader());
    return slot;
}

KVServiceSlot<IKVThirdApps>& thirdAppsSlot()
{
    static KVServiceSlot<IKVThirdApps> slot(registryThirdApps());
    return slot;
}

} // namespace

void RegisterAppModuleFile(const QString& subAppCode, const QString& moduleCode,
                           const QString& fileName)
{
    // Goes to the default loader even while another one is set, which therefore does not learn of
    // the file.
    defaultModuleLoader().registerFile(subAppCode, moduleCode, fileName);
}

void ClearAppModuleFiles()
{
    defaultModuleLoader().clearFiles();
}

namespace Services {

IKVModuleLoader& ModuleLoader()
{
    return moduleLoaderSlot().get();
}

IKVThirdApps& ThirdApps()
{
    return thirdAppsSlot().get();
}

void SetModuleLoader(std::shared_ptr<IKVModuleLoader> service)
{
    moduleLoaderSlot().set(std::move(service));
}

void SetThirdApps(std::shared_ptr<IKVThirdApps> service)
{
    thirdAppsSlot().set(std::move(service));
}

} // namespace Services
} // namespace KVRuntime
