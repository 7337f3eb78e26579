// Login type 0: single sign-on with a Base64 JSON token; the answer lists the user's taxpayers.
#pragma once

#include "login/f_OnlineLogin.h"

class TOnlineLogin_CQ : public THttpOnlineLogin
{
public:
    // Setting of section "SysCofig" naming the single-sign-on service.
    static constexpr char UrlKey[] = "SsoLoginUrl";
    static constexpr char DefaultUrl[] = "https://sso.etax.example:7004/ssoserver/simpleLogin";

    int Login(const QString& user, const QString& pwd) override;
    QString GetServerUrl() override;
    quint8 GetLoginType() override { return 0; }

    // The token: Base64 of the JSON object of user, password, an empty taxpayer number and
    // the login time.
    static QByteArray MakeToken(const QString& user, const QString& pwd, const QDateTime& now);
};
