// Online login: providers that authenticate a user on a tax bureau's service and bring back the
// taxpayers the user may act for. One interface, a base with the shared state, an HTTP base with
// the shared request routine, a factory with one cached provider per login type, and the
// process-wide default provider chosen by the system configuration.
#pragma once

#include "core/f_GlobalDefine.h"
#include "foundation/f_HttpTestThread.h"
#include "platform/KVHttpClient.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IOnlineLogin
{
public:
    virtual ~IOnlineLogin() = default;

    // 0 on success; otherwise a provider-specific code and GetLastErrMsg tells why.
    [[nodiscard]] virtual int Login(const QString& user, const QString& pwd) = 0;
    virtual QString GetServerUrl() = 0;
    // Asks the service to send a verification code to the user.
    [[nodiscard]] virtual bool GetYZM(const QString& user, const QString& pwd) = 0;
    virtual void SetYZM(const QString& yzm) = 0;
    virtual bool IsYZMSent() = 0;
    [[nodiscard]] virtual bool QueryYZMChannel(const QString& user, bool& needYzm) = 0;
    virtual quint8 GetLoginType() = 0;
    virtual bool OpenUnlockPage() = 0;
    virtual bool OpenGetPwdPage() = 0;
    [[nodiscard]] virtual bool initLogin() = 0;
    virtual bool ResetCAPassword() = 0;
    virtual bool OpenRegisterPage() = 0;
    virtual bool OpenCAHelp() = 0;
    virtual QString GetAuthUserName() = 0;
    virtual bool doBeforeLogin() = 0;

    virtual QString GetLastErrMsg() const = 0;
    virtual const TCompanyAllInfoList& GetCompanyList() const = 0;
    virtual int GetCompanyCount() const = 0;
    virtual QString GetCompanyListJson() const = 0;
    // The taxpayer array of the last login as the service sent it.
    virtual QString GetNsrInfoListJson() const = 0;
};

using IOnlineLoginPtr = std::shared_ptr<IOnlineLogin>;

// Opens a page in the user's browser; tests replace it. Only http(s) URLs reach it.
using UrlOpener = std::function<bool(const QString& url)>;
void SetUrlOpener(UrlOpener opener);

class TBaseOnlineLogin : public IOnlineLogin
{
public:
    QString GetServerUrl() override { return {}; }
    bool GetYZM(const QString&, const QString&) override { return false; }
    void SetYZM(const QString& yzm) override { m_yzm = yzm; }
    bool IsYZMSent() override { return true; }
    bool QueryYZMChannel(const QString&, bool& needYzm) override;
    bool OpenUnlockPage() override { return false; }
    bool OpenGetPwdPage() override { return false; }
    bool initLogin() override { return true; }
    bool ResetCAPassword() override { return false; }
    bool OpenRegisterPage() override { return false; }
    bool OpenCAHelp() override { return false; }
    QString GetAuthUserName() override { return {}; }
    bool doBeforeLogin() override { return true; }

    QString GetLastErrMsg() const override { return m_lastErrMsg; }
    const TCompanyAllInfoList& GetCompanyList() const override { return m_companyList; }
    int GetCompanyCount() const override { return int(m_companyList.size()); }
    QString GetCompanyListJson() const override;
    QString GetNsrInfoListJson() const override { return m_nsrInfoListJson; }

    // Starts the browser on an http or https URL; anything else is refused.
    static bool OpenURLByBrowser(const QString& url);

protected:
    // Every login starts from nothing: no companies of an earlier login, no old error.
    void BeginLogin();
    void SetLastErrMsg(const QString& text) { m_lastErrMsg = text; }

    QString m_nsrInfoListJson;
    TCompanyAllInfoList m_companyList;
    QString m_yzm;
    QString m_lastErrMsg;
};

// Request methods of GetResponse.
enum : quint8 { HttpGet = 0, HttpPost = 1 };

// Reads section `section` of the proxy file (the common proxy.ini when `file` is empty).
TProxyInfor LoadProxyInfor(const QString& section, const QString& file = QString());

class THttpOnlineLogin : public TBaseOnlineLogin
{
public:
    static constexpr int DefaultRedirects = 5;

    // Sends a GET, or a POST of `params` joined as a form (each value after its first "="
    // form-encoded). 0 with a non-empty answer; otherwise a status or -1 and LastErrMsg.
    // Redirects are followed while `redirectsLeft` lasts, only within the same origin.
    [[nodiscard]] int GetResponse(const QString& url, QString& answer, const QStringList* params,
                                  quint8 method, int& redirectsLeft);
    // The same exchange posting `body` exactly as given.
    [[nodiscard]] int PostRaw(const QString& url, const QByteArray& body, QString& answer,
                              int& redirectsLeft);

    // The joined form text GetResponse posts for `params`.
    static QByteArray EncodeParams(const QStringList& params);

protected:
    // Applies the proxy of section "PortalNetWork".
    virtual void PrepareHttp(const QString& url);
    // The login service's answer names the user's taxpayers and carries tokens: the debug log
    // gets its size only.
    static void LogServerResponse(const QString& answer);

    KVHttpClient m_http;
    QByteArray m_contentType;
    KVHttp::Headers m_headers;

private:
    int Exchange(quint8 method, const QString& url, const QByteArray& body, QString& answer,
                 int& redirectsLeft);
};

// The proxy the client uses for a proxy record.
KVHttp::Proxy ProxyForLogin(const TProxyInfor& infor);

class TLoginSingletonFactory
{
public:
    using Maker = std::function<IOnlineLoginPtr()>;

    // The first registration of a type wins.
    void RegisterLogin(quint8 loginType, Maker maker);
    // The cached provider of that type, else a new one of the registered kind, else none.
    IOnlineLoginPtr GetLogin(quint8 loginType);

private:
    std::map<QString, Maker> m_registry;
    std::vector<IOnlineLoginPtr> m_instances;
};

// Keeps the company list of a login in the main-frame value object ("onLineLoinQyList",
// "onLineLoinQyCount") and in "Data/loginQylist.json", readable by the user alone.
void PublishOnlineCompanyList(const IOnlineLogin& provider);

// What a caller reports when the configured login type has no provider.
QString NoOnlineLoginText();
// What a login reports when its service address is plain http to another machine.
QString PlainAddressText();
// What a login reports when the service's answer cannot be read.
QString ParseFailedText();
