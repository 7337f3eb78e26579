/*
 * Fills a module's context by asking the runtime and the module services once per field. The
 * strings are copies that later changes do not reach; the pointers are kept as given and not freed
 * here.
 */
#include "uikit/f_ModuleContext.h"

#include "desktop/KVSkin.h"
#include "foundation/f_ModuleServices.h"
#include "runtime/KVSession.h"

void TModuleContext::LoadModuleContext()
{
    appHandle = KVRuntime::GetAppHandle();
    mainFrameHandle = KVRuntime::GetMainFrameHandle();
    appPath = KVRuntime::GetAppPath();
    subAppPath = GetModuleSubAppPath();
    subAppCode = GetModuleSubAppCode();
    subAppInfo = GetModuleSubAppInfo();
    subAppDataVO = GetModuleSubAppDataVO();
    curFuncCode = KVRuntime::GetCurFuncCode();
    userInfo = KVRuntime::GetUserInfoVO();
    companyInfo = KVRuntime::GetCompanyInfoVO();
    skinScheme = KVRuntime::gsSysSkinScheme();
}
