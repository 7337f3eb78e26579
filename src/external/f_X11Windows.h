// The windows of an X11 desktop for the login-step automation: top-level windows as the X
// server lists them, the controls inside them as the accessibility bus (AT-SPI) shows them, and
// input through the XTest extension, as a person's keyboard and mouse give it.
#pragma once

#include "external/f_LogonSteps.h"
#include "mainwindow/f_GuideTargets.h"

#include <memory>

namespace Automation {

// Null when there is no X display or it lacks XTest. Programs started after this call show
// their controls on the accessibility bus: it asks the desktop to turn accessibility on.
std::unique_ptr<IWindowSystem> OpenX11Windows();

// The window system of this desktop: the X11 desktop's windows and, on the accessibility bus,
// their controls. Without an X display it lists no windows: login steps then end as "NoFound"
// and the operator logs in by hand.
IWindowSystem& DesktopWindows();

// The icons of the X11 desktop: its icon view is the window of the desktop type, its icons
// are that window's items on the accessibility bus. Shares the process's desktop windows
// (DesktopWindows), opened at the first look-up; without X it finds no icon.
std::shared_ptr<IDesktopIcons> X11DesktopIcons();

} // namespace Automation
