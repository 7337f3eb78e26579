/*
 * Maps login type numbers to provider classes and keeps instances in two separate places: the
 * factory's cache and the configured default. The default is created directly, so the factory may
 * hold another instance of the same type with its own company list and error.
 */
#include "login/f_OnlineLoginProviders.h"

#include "login/f_CALogin.h"
#include "login/f_OnlineLoginRealName.h"
#include "login/f_OnlineLoginRsa.h"
#include "login/f_OnlineLoginToken.h"
#include "runtime/KVConfig.h"

namespace {

IOnlineLoginPtr& defaultProvider()
{
    static IOnlineLoginPtr provider;
    return provider;
}

} // namespace

IOnlineLoginPtr CreateOnlineLogin(quint8 loginType)
{
    switch (loginType) {
    case 0:
        return std::make_shared<TOnlineLogin_CQ>();
    case 1:
        return std::make_shared<TOnlineLogin_GanS>();
    case 2:
        return std::make_shared<TOnlineLoginDSGR_CQ>();
    case 3:
        return std::make_shared<TCALogin_CQ>();
    default:
        return nullptr;
    }
}

void RegisterOnlineLoginProviders(TLoginSingletonFactory& factory)
{
    for (quint8 loginType : {0, 1, 2, 3})
        factory.RegisterLogin(loginType, [loginType] { return CreateOnlineLogin(loginType); });
}

TLoginSingletonFactory& LoginSingletonFactory()
{
    static TLoginSingletonFactory factory = [] {
        TLoginSingletonFactory f;
        RegisterOnlineLoginProviders(f);
        return f;
    }();
    return factory;
}

IOnlineLoginPtr GetOnlineLogin()
{
    IOnlineLoginPtr& provider = defaultProvider();
    if (provider)
        return provider;
    // Text that is not a number converts to 0 and so selects type 0.
    const quint8 loginType =
        quint8(KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("LoginType"))
                   .toInt());
    // For other types nothing is stored, so the next call reads the configuration again.
    if (loginType == 0 || loginType == 1)
        provider = CreateOnlineLogin(loginType);
    return provider;
}

void ReleaseOnlineLogin()
{
    // Callers that still hold the pointer keep their provider alive; the next GetOnlineLogin
    // chooses anew.
    defaultProvider().reset();
}
