/*
 * Holds what the online login providers share: the state of the last login, the HTTP exchange, the
 * proxy settings, the provider cache and the publishing of the company list. GetResponse and
 * PostRaw both end in Exchange, which sends through m_http, follows redirects by calling itself
 * and sets the last error whenever it returns non-zero. PrepareHttp has to run before a request
 * for the configured proxy to apply. PublishOnlineCompanyList belongs after a login, since it
 * copies the list the provider holds at that moment.
 */
#include "login/f_OnlineLogin.h"

#include "core/f_DataVO.h"
#include "foundation/KVProxySettings.h"
#include "foundation/f_HttpProxy.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString EmptyAnswerText = QStringLiteral("报文不符合规范，服务器异常");
const QString RedirectFailedText = QStringLiteral("重定向失败，网络不通");
const QString NetworkFailedText = QStringLiteral("网络通讯失败，请检查网络后重试。");

// A static inside the function is built on first use, so it is ready even if asked for during
// static initialisation. The reference lets SetUrlOpener replace the opener in place.
UrlOpener& urlOpener()
{
    static UrlOpener opener = [](const QString& url) {
        return QDesktopServices::openUrl(QUrl(url));
    };
    return opener;
}

bool isRedirect(int status)
{
    // Other 3xx answers, such as 303, are not followed: Exchange reports them as a network failure
    // and returns their status.
    return status == 302 || status == 301 || status == 307;
}

// Credentials travel with every follow-up, so a redirect may neither leave the origin nor drop
// from https to http.
bool sameOrigin(const QUrl& from, const QUrl& to)
{
    // A URL without a port yields -1 here, so an address that spells out :443 and one that omits
    // it count as different origins.
    return to.isValid() && from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && from.port(-1) == to.port(-1);
}

} // namespace

void SetUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

bool TBaseOnlineLogin::QueryYZMChannel(const QString&, bool& needYzm)
{
    needYzm = false;
    return false;
}

QString TBaseOnlineLogin::GetCompanyListJson() const
{
    QJsonArray array;
    for (const TCompanyAllInfo& company : m_companyList) {
        array.append(QJsonObject{
            {QStringLiteral("sQYSBH"), company.sQYSBH},
            {QStringLiteral("sQYDJXH"), company.sQYDJXH},
            {QStringLiteral("sQYMC"), company.sQYMC},
            {QStringLiteral("sFDDBRMC"), company.sFDDBRMC},
            {QStringLiteral("sHYDM"), company.sHYDM},
            {QStringLiteral("sJYDXZQHDM"), company.sJYDXZQHDM},
            {QStringLiteral("sBSY"), company.sBSY},
            {QStringLiteral("sBSYLXHM"), company.sBSYLXHM},
            {QStringLiteral("sYYDZ"), company.sYYDZ},
            {QStringLiteral("sZONECODE"), company.sZONECODE},
        });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool TBaseOnlineLogin::OpenURLByBrowser(const QString& url)
{
    KVRuntime::WriteDebugLog(QStringLiteral("TBaseOnlineLogin.OpenURLByBrowser"));
    // Strict mode leaves malformed text invalid, where the default mode would try to repair it and
    // open something other than what was passed.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    bool opened = false;
    if (parsed.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        opened = urlOpener()(parsed.toString());
    if (!opened)
        KVRuntime::WriteLog(QStringLiteral("OpenURLByBrowser failed url:[%1]").arg(url));
    KVRuntime::WriteDebugLog(QStringLiteral("TBaseOnlineLogin.OpenURLByBrowser"));
    return opened;
}

// Leaves m_yzm alone: the verification code is set before Login and must still be there when the
// request is built after this reset.
void TBaseOnlineLogin::BeginLogin()
{
    m_companyList.clear();
    m_nsrInfoListJson.clear();
    m_lastErrMsg.clear();
}

TProxyInfor LoadProxyInfor(const QString& section, const QString& file)
{
    TProxyInfor infor;
    const QString path = file.isEmpty() ? KVRuntime::ProxySettings::CommonProxyConfigFile() : file;
    if (!QFileInfo::exists(path))
        return infor;
    auto read = [&](const char* key) {
        return KVRuntime::ReadIniValueStr(path, section, QLatin1String(key));
    };
    infor.Enable = read("ProxyEnable") == QLatin1String("1");
    infor.Mode = quint8(read("ProxyMode").toInt());
    infor.Server = read("ProxyServer");
    bool portIsNumber = false;
    const int port = read("ProxyPort").toInt(&portIsNumber);
    // An empty or non-numeric port falls back to 80, while "8080" is taken as 8080.
    infor.Port = portIsNumber ? port : 80;
    infor.Author = read("ProxyAuthor") == QLatin1String("1");
    infor.User = read("ProxyUser");
    // A password that cannot be decoded becomes empty and the rest of the record is still used.
    infor.Password =
        KVRuntime::ProxySettings::DecodeCommonPassword(read("ProxyPassword")).value_or(QString());
    return infor;
}

KVHttp::Proxy ProxyForLogin(const TProxyInfor& infor)
{
    if (!infor.Enable)
        return {};
    // An HTTP proxy authenticates only with its login flag; SOCKS whenever a user is named.
    const bool withUser = infor.Mode != 0 || infor.Author;
    return HttpProxyOfMode(infor.Mode, infor.Server, infor.Port, withUser ? infor.User : QString(),
                           infor.Password);
}

QByteArray THttpOnlineLogin::EncodeParams(const QStringList& params)
{
    QByteArrayList lines;
    for (const QString& line : params) {
        // Only the first "=" separates name and value, so "pwd=a=b&c" becomes "pwd=a%3Db%26c" and
        // the value cannot break the form apart. The name, and a line without "=", go out
        // unencoded, so callers must pass them ready for a form.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            lines.append(line.toUtf8());
        else
            lines.append(line.left(eq + 1).toUtf8() + QUrl::toPercentEncoding(line.mid(eq + 1)));
    }
    return lines.join('&').trimmed();
}

void THttpOnlineLogin::PrepareHttp(const QString&)
{
    m_http.setProxy(ProxyForLogin(LoadProxyInfor(QStringLiteral("PortalNetWork"))));
}

int THttpOnlineLogin::GetResponse(const QString& url, QString& answer, const QStringList* params,
                                  quint8 method, int& redirectsLeft)
{
    // A null `params` gives an empty body. With GET the encoded parameters are not sent, so a
    // query has to be part of the URL already.
    return Exchange(method, url, params ? EncodeParams(*params) : QByteArray(), answer,
                    redirectsLeft);
}

int THttpOnlineLogin::PostRaw(const QString& url, const QByteArray& body, QString& answer,
                              int& redirectsLeft)
{
    return Exchange(HttpPost, url, body, answer, redirectsLeft);
}

// One request plus the redirects it leads to. `answer` is filled only when the result is 0.
// `redirectsLeft` is the caller's own counter and is lowered in place, so passing the same
// variable to a second request continues with what is left.
int THttpOnlineLogin::Exchange(quint8 method, const QString& url, const QByteArray& body,
                               QString& answer, int& redirectsLeft)
{
    answer.clear();
    if (method != HttpGet && method != HttpPost) {
        SetLastErrMsg(EmptyAnswerText);
        return -1;
    }
    // Accounts and passwords travel only encrypted.
    if (!KVHttp::isEncryptedOrLocal(url)) {
        // Each redirect target passes this check too, because following one calls Exchange again.
        // User info and query are stripped before logging, as they can hold credentials.
        KVRuntime::WriteLog(QStringLiteral("GetResponse: plain address refused: ") +
                            QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        SetLastErrMsg(PlainAddressText());
        return -1;
    }
    KVHttp::Response response;
    if (method == HttpGet) {
        response = m_http.get(url, m_headers);
    } else {
        QByteArray contentType = m_contentType;
        // An unset type and "text/html" both mean a form post. A provider that posts something
        // else must set m_contentType first.
        if (contentType.isEmpty() || contentType == "text/html")
            contentType = "application/x-www-form-urlencoded";
        response = m_http.post(url, body, contentType, m_headers);
    }
    if (response.error == KVHttp::Error::None && response.status >= 200 && response.status < 300) {
        answer = QString::fromUtf8(response.body);
        // A 2xx status with an empty body counts as a failure and returns -1, so callers can rely
        // on having text after a 0.
        if (!answer.isEmpty())
            return 0;
        SetLastErrMsg(EmptyAnswerText);
        return -1;
    }
    if (response.error == KVHttp::Error::None && isRedirect(response.status)) {
        const QUrl from(url);
        // Resolving against the current URL lets the server send a relative Location such as
        // "/login".
        const QUrl to = from.resolved(QUrl(QString::fromUtf8(response.header("Location"))));
        --redirectsLeft;
        // The counter drops before the test: starting at 5, five redirects are followed and the
        // sixth brings it to -1 and fails. Method and body are repeated unchanged, so a POST stays
        // a POST even after a 302.
        if (redirectsLeft >= 0 && sameOrigin(from, to))
            return Exchange(method, to.toString(), body, answer, redirectsLeft);
        if (redirectsLeft >= 0)
            KVRuntime::WriteLog(QStringLiteral("GetResponse: redirect to another origin refused"));
        SetLastErrMsg(RedirectFailedText);
        return response.status;
    }
    SetLastErrMsg(NetworkFailedText);
    // A connection that failed before any status still fails the request.
    return response.status != 0 ? response.status : -1;
}

void TLoginSingletonFactory::RegisterLogin(quint8 loginType, Maker maker)
{
    m_registry.try_emplace(QString::number(loginType), std::move(maker));
}

IOnlineLoginPtr TLoginSingletonFactory::GetLogin(quint8 loginType)
{
    for (const IOnlineLoginPtr& instance : m_instances) {
        // The cache is matched by what the instance reports, not by the number it was registered
        // under. Both must agree, or each call would create and store another provider.
        if (instance->GetLoginType() == loginType) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("发现关于LoginType[%1] 对应的实现类已创建,将直接使用.")
                    .arg(loginType));
            return instance;
        }
    }
    const auto found = m_registry.find(QString::number(loginType));
    if (found == m_registry.end()) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("未发现关于LoginType[%1] 对应的实现类! 请检查该实现类是否已注册!")
                .arg(loginType));
        return nullptr;
    }
    // The maker must return a provider, because the search above dereferences every stored pointer
    // on later calls.
    IOnlineLoginPtr instance = found->second();
    m_instances.push_back(instance);
    return instance;
}

QString NoOnlineLoginText()
{
    return QStringLiteral("未配置可用的网上登录方式，请检查登录类型设置。");
}

QString PlainAddressText()
{
    return QStringLiteral("登录服务地址未加密（须为 https），已拒绝连接。");
}

QString ParseFailedText()
{
    return QStringLiteral("服务端报文解析异常");
}

void THttpOnlineLogin::LogServerResponse(const QString& answer)
{
    KVRuntime::WriteDebugLog(
        QStringLiteral("========== Server Login Response: %1 characters").arg(answer.size()));
}

void PublishOnlineCompanyList(const IOnlineLogin& provider)
{
    const QString json = provider.GetCompanyListJson();
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setStringParameter(QStringLiteral("onLineLoinQyList"), json);
    frame->setStringParameter(QStringLiteral("onLineLoinQyCount"),
                              QString::number(provider.GetCompanyCount()));
    // The list names the user's taxpayers: readable by the user alone.
    const QString file = KVRuntime::GetAppPath() + QStringLiteral("Data/loginQylist.json");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // The order matters: the file is opened empty and its permissions are narrowed before a byte
    // is written. If a step fails, the later ones are skipped and only the log tells, while the
    // values in the main frame stay set.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || out.write(json.toUtf8()) < 0)
        KVRuntime::WriteLog(QStringLiteral("[OnlineLogin] %1 not written").arg(file));
}
