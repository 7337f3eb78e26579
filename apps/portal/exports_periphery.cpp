// The main window's exports for modules and sub-applications, found by name in the program
// (dlsym): the guided tour, the assistant's online help, a channel's badge, a channel button's
// icons and the web pages modules ask the main window to show. Texts are zero-terminated UTF-8
// owned by the caller; Booleans are one byte.
#include "container/f_FuncExecution.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "mainwindow/f_QYJSAppBanner.h"
#include "mainwindow/f_WebPageRequests.h"
#include "platform/KVExport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"

#include <cstdint>

namespace {

QString text(const char* value)
{
    return QString::fromUtf8(value ? value : "");
}

TbaseAppBanner* banner()
{
    Tfrm_MainFrame* frame = CurrentMainFrame();
    return frame ? frame->Banner() : nullptr;
}

// The banner variants are there for the navigation-bar views to name from the start.
[[maybe_unused]] const int g_bannerVariants = RegisterBannerVariants();

} // namespace

// The second and third words are the caller's and are not read.
KV_EXPORT_C void GetFunNavigation(IFunctionNavInterface** slot, void* /*form*/, void* /*data*/,
                                  bool newTour)
{
    GetFunNavigationInto(CurrentMainFrame(), slot, newTour);
}

KV_EXPORT_C bool ShowOnlineHelps(const char* appCode, const char* groupId, int32_t /*reserved*/)
{
    return ShowModuleOnlineHelps(text(appCode), text(groupId), [](const QString& funcCode) {
        return CheckFunctionCanUse(funcCode);
    });
}

KV_EXPORT_C bool CloseOnlineHelps(int32_t /*reserved*/)
{
    return CloseModuleOnlineHelps();
}

KV_EXPORT_C bool SetChannelMenuMsgNum(const char* channelId, int32_t count)
{
    TbaseAppBanner* current = banner();
    return current && SetChannelBadgeNumber(current->GetNavigatorChannelBar(),
                                            KVRuntime::GetAppPath(), text(channelId), count);
}

KV_EXPORT_C bool SetCustomNavMenuStyle(const char* buttonId, const char* style)
{
    TbaseAppBanner* current = banner();
    if (!current) {
        KVRuntime::WriteDebugLog(QStringLiteral("SetCustomNavMenuStyle err :没有主窗口"));
        return false;
    }
    return SetChannelButtonStyle(current->GetNavigatorChannelBar(), current->GetNavigatorToolBar(),
                                 text(buttonId), text(style),
                                 [](const QString& code) { return SubApps::GetSubAppPath(code); });
}

// A module's web page for the main window: the request stays in the portal and the module sends
// only the id written into `id` (zero-terminated, within `capacity` bytes) with 3031. False,
// with nothing kept and `id` empty, when the id does not fit: a cut id would name another page.
KV_EXPORT_C bool PostWebPageRequest(const char* url, const char* funcList, const char* webParams,
                                    const char* options, char* id, int32_t capacity)
{
    if (!id || capacity <= 0)
        return false;
    const QString posted =
        PostWebPageRequest({text(url), text(funcList), text(webParams), text(options)});
    if (WriteBufferText(id, size_t(capacity), posted))
        return true;
    (void)TakeWebPageRequest(posted);
    id[0] = '\0';
    return false;
}
