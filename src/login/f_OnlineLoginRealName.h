// Login type 2: a person's real-name account; every request is a JSON POST signed with
// HMAC-SHA256 under a key shared with the service.
#pragma once

#include "login/f_OnlineLogin.h"

#include <QDateTime>

class TOnlineLoginDSGR_CQ : public THttpOnlineLogin
{
public:
    static constexpr char DefaultUrl[] = "https://dkdj.etax.example:7888";
    static constexpr char PortalUrl[] = "https://etax.example";
    static constexpr char ClientId[] = "mvtrpla_qx_bowenik";
    // Setting of section "SysCofig" holding the signing key, plain or sealed for SignKeyPurpose.
    static constexpr char SignKeyKey[] = "DkdjSignKey";
    static constexpr char SignKeyPurpose[] = "DkdjSignKey";

    int Login(const QString& user, const QString& pwd) override;
    QString GetServerUrl() override;
    bool GetYZM(const QString& user, const QString& pwd) override;
    bool QueryYZMChannel(const QString& user, bool& needYzm) override;
    quint8 GetLoginType() override { return 2; }
    bool OpenUnlockPage() override;
    bool OpenGetPwdPage() override;
    bool OpenRegisterPage() override;
    QString GetAuthUserName() override { return m_authUserName; }

    QString LastErrCode() const { return m_lastErrCode; }
    QString LastErrReason() const { return m_lastErrReason; }

    // Posts the JSON object signed; 0 when the service answered "SUCCESS" (answer then holds
    // it), otherwise -1 with the error texts set.
    [[nodiscard]] int DKDJJsonPost(const QString& url, const QJsonObject& json, QString& answer);

    // The Authorization header value for a body posted to url at date, signed with key.
    static QString MakeAuthorization(const QString& url, const QByteArray& body,
                                     const QString& date, const QByteArray& key);
    // The text the signature covers.
    static QByteArray StringToSign(const QString& url, const QByteArray& body, const QString& date);
    // The random query of the registration page: "0." and 16 digits from 0 to 8.
    static QString RegisterPageRandom();

protected:
    void PrepareHttp(const QString& url) override;
    // The signing key from the system configuration; empty when none is set.
    static QByteArray SignKey();

    QString m_authUserName;

private:
    QString m_lastErrCode;
    QString m_lastErrReason;
};
