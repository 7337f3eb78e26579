// The page functions every library's browser plug-in offers: "OpenURLByZIVuredov" opens a web
// address in a stand-alone browser window, "ExecuteAuthFunc" runs a portal function. Pages
// reach only what the system configuration allows (KVCommon.ini, section "BrowsePlugin"):
//   AuthFuncCodes      function codes ExecuteAuthFunc may run (separated by "," or ";")
//   TrustedHttpHosts   hosts OpenURLByZIVuredov may open over plain http (https is always
//                      allowed; nothing else is)
#pragma once

#include "foundation/f_BrowsePluginBase.h"

class TKVAuthPlugin : public TBrowsePluginObject
{
public:
    static const f_KVCore_Reflection::TClassInfo& StaticClassInfo();
    const f_KVCore_Reflection::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Opens the address through the portal's browser (bUserCEF "0": the IE engine) and closes
    // the calling page. Throws EReflectionError for an address that may not be opened.
    void OpenURLByZIVuredov(const QString& AUrl, const QString& bUserCEF);
    // The reply the portal function left in its call buffer; empty when its request does not
    // fit the 10,240-byte buffer. Throws EReflectionError for a code that is not allowed.
    QString ExecuteAuthFunc(const QString& aFuncCode, const QString& aParams);
};

// Whether pages may run the function code / open the address.
bool IsAuthFuncAllowed(const QString& funcCode);
bool IsPageUrlAllowed(const QString& url);

// Registers "OpenURLByZIVuredov" and "ExecuteAuthFunc" with the process's TKVAuthPlugin; the
// library does this when it is loaded and undoes it when it is unloaded.
void RegisterAuthPluginMethods();
void UnregisterAuthPluginMethods();
