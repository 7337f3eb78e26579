// Login type 1: user name and password RSA-encrypted under the service's public key, a
// verification code sent by SMS, and the ticket the SMS request returns.
#pragma once

#include "login/f_OnlineLogin.h"

#include <optional>

// Base64 of the RSA PKCS #1 v1.5 encryption of text's UTF-8 bytes under a public key given
// as PEM or as the bare Base64 of its SubjectPublicKeyInfo; none when the key does not load.
std::optional<QString> EncryptByRsaKey(const QString& publicKey, const QString& text);

class TOnlineLogin_GanS : public THttpOnlineLogin
{
public:
    static constexpr char DefaultUrl[] = "https://login.etax.example";

    int Login(const QString& user, const QString& pwd) override;
    QString GetServerUrl() override;
    bool GetYZM(const QString& user, const QString& pwd) override;
    bool IsYZMSent() override { return m_yzmSent; }
    quint8 GetLoginType() override { return 1; }
    bool OpenRegisterPage() override;

    [[nodiscard]] bool GetRsaPublicKey(const QString& baseUrl, QString& key);

protected:
    void PrepareHttp(const QString& url) override;

private:
    // One request with the provider's redirect allowance; a failure is logged without the
    // query, which carries the encrypted credentials.
    bool Request(const QString& url, quint8 method, QString& answer);
    // The query value: the encrypted text, URL-encoded; empty when encryption failed.
    QString EncryptedValue(const QString& key, const QString& text);

    bool m_httpPrepared = false;
    QString m_baseUrl;
    int m_redirectCount = DefaultRedirects;
    QString m_tgc;
    bool m_yzmSent = false;
    QString m_publicKey;
};
