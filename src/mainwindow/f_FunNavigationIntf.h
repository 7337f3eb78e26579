// The guided tour as the main window and the modules use it, and where tours come from: the
// tour unit installs its maker; without one no tour exists. The main window keeps two tours of
// its own, its guide tour and the desktop assistant's, made on first use and freed with it.
#pragma once

#include "foundation/f_FunNavigation.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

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
