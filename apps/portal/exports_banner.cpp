// The banner registry and the navigation dispatcher as the portal exports them: banner units
// and the modules library find these by name in the program (dlsym).
#include "container/f_AppContainer.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "platform/KVExport.h"

KV_EXPORT_C int InnerRegisterBannerClass(const TBannerClass* bannerClass)
{
    return bannerClass ? InnerRegisterBannerClass(*bannerClass) : 0;
}

KV_EXPORT_C const TBannerClass* InnerGetBannerByType(const char* classNameUtf8)
{
    return classNameUtf8 ? InnerGetBannerByType(QString::fromUtf8(classNameUtf8)) : nullptr;
}

KV_EXPORT_C void GetNavDispatch(IBaseBannerDeal** deal)
{
    if (deal)
        *deal = GetNavigateDispatch();
}
