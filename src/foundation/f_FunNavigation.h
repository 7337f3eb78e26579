// A guided tour over a window: its steps come from a guide file. The portal makes tours (its
// export "GetFunNavigation"); modules reach them through GetHostFunNavigation.
#pragma once

#include <QString>
#include <functional>

class QWidget;

class IFunctionNavInterface
{
public:
    virtual ~IFunctionNavInterface() = default;
    virtual bool IsRunning() = 0;
    virtual void SetTarget(QWidget* target) = 0;
    // Loads the guide file (relative to the folder); false when it cannot be read.
    [[nodiscard]] virtual bool parseConfig(const QString& folder, const QString& file) = 0;
    virtual void StartOn(QWidget* target) = 0;
    // Decides whether a step with these parameters may run.
    virtual void SetOnCheckParams(std::function<bool(const QString& stepParams)> check) = 0;
};
