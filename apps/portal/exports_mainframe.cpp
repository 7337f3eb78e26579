// The main window's exports that the modules library finds by name in the program (dlsym):
// the cloud-backup work around a company switch and the place of a channel item.
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameExports.h"
#include "platform/KVExport.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"

#include <QRect>

namespace {

// The layout of the rectangle the caller passes.
struct TExportRect
{
    int Left;
    int Top;
    int Right;
    int Bottom;
};

Tfrm_MainFrame* mainWindow()
{
    const HWND handle = KVRuntime::FindMainFrameWindow();
    return handle ? dynamic_cast<Tfrm_MainFrame*>(KVWin::windowOwner(handle)) : nullptr;
}

} // namespace

// The message argument is the caller's and is not written.
KV_EXPORT_C bool SwitchCompayEvent(bool isBeforeSwitch, void* /*message*/)
{
    return SwitchCompanyEvent(isBeforeSwitch);
}

KV_EXPORT_C int GetMenuItemBoundsRectFunc(const char* id, TExportRect* rect)
{
    Tfrm_MainFrame* frame = mainWindow();
    IAppBannerIntf* banner = frame ? frame->CurrentBanner() : nullptr;
    QRect found;
    const int result = MenuItemBoundsRect(
        frame, banner ? banner->GetNavigatorChannelBar() : nullptr,
        banner ? banner->GetNavigatorToolBar() : nullptr, QString::fromUtf8(id ? id : ""), found);
    if (result == 0 && rect)
        *rect = {found.left(), found.top(), found.right() + 1, found.bottom() + 1};
    return result;
}
