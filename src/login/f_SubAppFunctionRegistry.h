// The application registry of the privilege code over the runtime's sub-application records:
// the function lists the container published, their switches written back into those records;
// and the registry the privilege code works on, these records unless another was installed.
#pragma once

#include "f_AppFunctions.h"

#include <map>

class TSubAppFunctionRegistry : public IAppFunctionRegistry
{
public:
    // The base application's code first, then every sub-application's (the frame's left out).
    QStringList AppCodes() const override;
    QStringList EnabledAppCodes() const override;
    QString FrameAppCode() const override;
    bool App(const QString& code, TAppFunctions& app) const override;
    void SetFunctionState(const QString& appCode, int index, bool enable, bool visible) override;
    void SetSubAppPerms(const QString& productCode, bool enabled, bool visible) override;
    // The functions back to their configured states and the applications the filters switched
    // back to the states they had before.
    void RestoreLoadedStates() override;

private:
    struct Switches
    {
        bool enabled;
        bool visible;
    };
    // By record code: the application switches as they were before the first change.
    std::map<QString, Switches> m_beforeFilters;
};

// The registry the privilege code works on: the one installed last, else the runtime's
// sub-application records (TSubAppFunctionRegistry).
IAppFunctionRegistry& AppFunctionRegistry();
// Installs the registry (not owned); nullptr goes back to the runtime's records.
void SetAppFunctionRegistry(IAppFunctionRegistry* registry);
