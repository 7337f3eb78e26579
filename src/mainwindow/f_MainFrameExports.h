// What the portal's exports `SwitchCompayEvent` and `GetMenuItemBoundsRectFunc` do for the
// modules library: the cloud-backup work around a company switch, and where a channel item
// sits in the main window (for the guided tour).
#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QWidget;
class Tfrm_MainFrame;

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
} // namespace f_MenuBar

// The cloud backup's side of a company switch; installed by the start-up.
struct TCloudSwitchHooks
{
    std::function<void()> checkAndAutoEnableCloud;
    std::function<bool()> uploadModifiedData;
    std::function<bool()> checkCloudRegister; // for the new company
};
void SetCloudSwitchHooks(TCloudSwitchHooks hooks);
// Before the switch: enables automatic cloud backup when due and uploads the changed data;
// after it: checks the new company's cloud registration. False when the step failed or
// nothing is installed.
bool SwitchCompanyEvent(bool beforeSwitch);

// 0 and the item's rectangle in the main window's client coordinates; 1 without main window;
// 2 when neither the banner's channel bar nor its tool bar has an item of that name.
int MenuItemBoundsRect(QWidget* mainWindow, f_MenuBar::TMenuBar* channelBar,
                       f_MenuBar::TMenuBar* toolBar, const QString& id, QRect& rect);
// The same for an item of the window's banner bars; false without banner, item or place.
bool BannerItemRect(Tfrm_MainFrame& frame, f_MenuBar::TQzMenuItem* item, QRect& rect);
