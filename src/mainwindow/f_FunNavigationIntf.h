// The guided tour as the main window and the modules use it, and where tours come from: the
// tour unit installs its maker; without one no tour exists. The main window keeps two tours of
// its own, its guide tour and the desktop assistant's, made on first use and freed with it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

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

using TFunNavigationFactory = std::function<std::unique_ptr<IFunctionNavInterface>()>;
void SetFunNavigationFactory(TFunNavigationFactory factory);
// The maker of tours whose steps the host checks (the assistant's); without one the plain
// maker serves.
void SetFunNavigationExFactory(TFunNavigationFactory factory);
// A new tour, nullptr without a maker.
std::unique_ptr<IFunctionNavInterface> NewFunNavigation();

// The main window's guide tour (attached to it), nullptr without a window or a maker.
IFunctionNavInterface* MainFrameFunNavigation(QWidget* mainWindow);
// The assistant's tour: its steps run only when allowed by `check`.
IFunctionNavInterface* MainFrameFunNavigationEx(QWidget* mainWindow,
                                                std::function<bool(const QString&)> check);
