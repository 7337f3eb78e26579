// The providers known to the factory, by login type: the factory made with them, and the default
// provider the configuration names.
#pragma once

#include "login/f_OnlineLogin.h"

// 0 token, 1 RSA and SMS, 2 personal real-name, 3 CA key.
void RegisterOnlineLoginProviders(TLoginSingletonFactory& factory);
// A new provider of that type; none for an unknown type.
IOnlineLoginPtr CreateOnlineLogin(quint8 loginType);

// The factory with the four providers registered; made on first call.
TLoginSingletonFactory& LoginSingletonFactory();

// The default provider of the configured "LoginType" (0 token, 1 RSA and SMS); none for any
// other type, which callers report as no online login.
IOnlineLoginPtr GetOnlineLogin();
void ReleaseOnlineLogin();
