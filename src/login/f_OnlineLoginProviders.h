// The providers known to the factory, by login type.
#pragma once

#include "login/f_OnlineLogin.h"

// 0 token, 1 RSA and SMS, 2 personal real-name, 3 CA key.
void RegisterOnlineLoginProviders(TLoginSingletonFactory& factory);
// A new provider of that type; none for an unknown type.
IOnlineLoginPtr CreateOnlineLogin(quint8 loginType);
