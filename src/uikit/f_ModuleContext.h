// What a module's window knows of its run from its creation on: the portal's windows and folder,
// the module's sub-application, the function that opened it, the operator and the company.
// The dialog base and the page base take it from here.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

class TDataVO;
struct TSubAppInfo;

struct TModuleContext
{
    HWND appHandle = 0;
    HWND mainFrameHandle = 0;
    QString appPath;
    // The sub-application of the module whose code runs (the current one when no module claims
    // it), its folder, record and bag.
    QString subAppPath;
    QString subAppCode;
    const TSubAppInfo* subAppInfo = nullptr;
    TDataVO* subAppDataVO = nullptr;
    QString curFuncCode;
    TDataVO* userInfo = nullptr;
    TDataVO* companyInfo = nullptr;
    QString skinScheme;

    // Takes the context as it is now.
    void LoadModuleContext();
};
