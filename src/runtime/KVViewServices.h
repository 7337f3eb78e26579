// Run-time services behind the e-tax views: the module loader that finds a sub-application's
// module by its module code, and the records of the outside programs registered with the
// suite. Reached through the locator of KVServices.h; tests swap in fakes there.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace KVRuntime {

// A module of a sub-application, loaded once and kept until the process ends.
struct TAppModule
{
    QString subAppCode;
    QString moduleCode;
    QString fileName;
    void* handle = nullptr;
};

class IKVModuleLoader
{
public:
    virtual ~IKVModuleLoader() = default;
    // The module registered under moduleCode for the sub-application, loaded on first request;
    // nullptr when none is registered or it cannot be loaded.
    virtual const TAppModule* LoadAppMoudle(const QString& subAppCode,
                                            const QString& moduleCode) = 0;
};

// An outside program registered with the suite, as the views offer it.
struct T3rdAppInfo
{
    QString code;
    QString name;
    QString iconFile;
    bool visible = true;
    bool enabled = true;
    // Extended parameter text ("BELONGCHILDVIEW=...;DISPLAYINDEX=...;").
    QString params;
    // Comma-separated frame codes under which the program is offered ("A01,A03").
    QString frameCodes;
};

class IKVThirdApps
{
public:
    virtual ~IKVThirdApps() = default;
    // Codes in registration order.
    virtual QStringList GetALL3rdAppCodeList() const = 0;
    virtual std::optional<T3rdAppInfo> Getp3rdAppInfo(const QString& code) const = 0;
};

// The module code under which the e-tax view exports are registered.
inline constexpr char EtaxViewsModuleCode[] = "01021";

// Module files of the default loader. A sub-application code of "*" serves every
// sub-application; a relative file is taken from the installation root. "01021" is
// "Modules/KVModules.so" for every sub-application until registered otherwise.
KVRT_API void RegisterAppModuleFile(const QString& subAppCode, const QString& moduleCode,
                                    const QString& fileName);
KVRT_API void ClearAppModuleFiles();

namespace Services {

// Never null; nullptr given to a setter restores the default.
KVRT_API IKVModuleLoader& ModuleLoader();
KVRT_API IKVThirdApps& ThirdApps();
KVRT_API void SetModuleLoader(std::shared_ptr<IKVModuleLoader> service);
KVRT_API void SetThirdApps(std::shared_ptr<IKVThirdApps> service);

} // namespace Services
} // namespace KVRuntime
