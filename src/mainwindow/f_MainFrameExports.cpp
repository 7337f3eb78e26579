#include "mainwindow/f_MainFrameExports.h"

#include "core/KVLockedHook.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVLog.h"
#include "uikit/f_MenuBar.h"

namespace {

KVLockedHook<TCloudSwitchHooks> g_hooks;

TCloudSwitchHooks hooks()
{
    return g_hooks.Get();
}

} // namespace

void SetCloudSwitchHooks(TCloudSwitchHooks installed)
{
    g_hooks.Set(std::move(installed));
}

bool SwitchCompanyEvent(bool beforeSwitch)
{
    const TCloudSwitchHooks cloud = hooks();
    if (beforeSwitch) {
        KVRuntime::WriteDebugLog(QStringLiteral("切换企业前"));
        if (cloud.checkAndAutoEnableCloud)
            cloud.checkAndAutoEnableCloud();
        return cloud.uploadModifiedData && cloud.uploadModifiedData();
    }
    KVRuntime::WriteDebugLog(QStringLiteral("切换企业后"));
    return cloud.checkCloudRegister && cloud.checkCloudRegister();
}

int MenuItemBoundsRect(QWidget* mainWindow, f_MenuBar::TMenuBar* channelBar,
                       f_MenuBar::TMenuBar* toolBar, const QString& id, QRect& rect)
{
    if (!mainWindow)
        return 1;
    f_MenuBar::TQzMenuItem* item = FindBarItem(id, channelBar, toolBar);
    if (!item)
        return 2;
    f_MenuBar::TMenuBar* bar = FindBarItem(id, channelBar, nullptr) ? channelBar : toolBar;
    const QRect onBar = item->ItemRect().toQRect();
    const QPoint topLeft = mainWindow->mapFromGlobal(bar->mapToGlobal(onBar.topLeft()));
    rect = QRect(topLeft, onBar.size());
    return 0;
}

bool BannerItemRect(Tfrm_MainFrame& frame, f_MenuBar::TQzMenuItem* item, QRect& rect)
{
    TbaseAppBanner* banner = frame.Banner();
    if (!item || !banner)
        return false;
    if (MenuItemBoundsRect(&frame, banner->GetNavigatorChannelBar(), banner->GetNavigatorToolBar(),
                           item->Name(), rect) == 0)
        return true;
    // The system bar's items (the main menu button) drop their popups below them too.
    return MenuItemBoundsRect(&frame, banner->GetSysbar(), nullptr, item->Name(), rect) == 0;
}
