/*
 * Looks up a package's download address, version and MD5 at the app centre and writes them into
 * the entries of the local list. A lookup first finds the entry through the base reader;
 * CompleteEntry then takes the product from the answers kept in Apps or has FetchProduct ask for
 * it. The request is built from the zone code and the company's number and goes out with the
 * portal's proxy settings. An answer is kept once it carries a download address, so a failed
 * lookup is asked again the next time.
 */
#include "container/deploy/f_AppCenter.h"

#include "container/deploy/f_AppCenterResponse.h"
#include "core/f_DataVO.h"
#include "foundation/KVProxySettings.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_TimerService.h"
#include "uikit/f_MainFrameMsg.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Product code first, user information second: fillFormat fills the markers by position, so a
// configured address needs the same order.
constexpr char DefaultAppCenterUrl[] = "https://appcenter.invalid/qyjs-basic-web/basic/app/"
                                       "details?appCode=%s&userInfo=%s";
constexpr char UserAgent[] = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                             "Trident/5.0)";

// The portal's proxy as the seven texts of the settings (proxy.ini, [NetWork]).
TproxyInfo portalProxy()
{
    TproxyInfo proxy;
    const QString file = KVRuntime::ProxySettings::CommonProxyConfigFile();
    if (!QFileInfo::exists(file))
        return proxy;
    const QString section = QString::fromLatin1(KVRuntime::ProxySettings::Section);
    auto read = [&](const char* key, const QString& fallback = QString()) {
        return KVRuntime::ReadIniValueStr(file, section, QLatin1String(key), fallback);
    };
    proxy.UseProxy = read("ProxyEnable", QStringLiteral("0"));
    proxy.ProxyType = read("ProxyMode", QStringLiteral("0"));
    proxy.Host = read("ProxyServer");
    proxy.Port = read("ProxyPort");
    proxy.UserName = read("ProxyUser");
    // A password that cannot be decoded becomes empty text; the other settings are kept.
    proxy.Password =
        KVRuntime::ProxySettings::DecodeCommonPassword(read("ProxyPassword")).value_or(QString());
    return proxy;
}

// Replaces the "%s" markers of the format in order.
QString fillFormat(QString format, const QStringList& values)
{
    // The search resumes behind the inserted value, so a "%s" inside a value is not taken for a
    // marker. With "a=%s&b=%s" and the values 1 and 2 the first marker is at 2, the search goes on
    // from 3, and the result is "a=1&b=2". Surplus values are dropped, surplus markers stay.
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = format.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}

std::unique_ptr<TAppUrlCenterHelper>& centreReader()
{
    static std::unique_ptr<TAppUrlCenterHelper> reader;
    return reader;
}

} // namespace

THttpReqAppCentre::THttpReqAppCentre(QString url) : Url(std::move(url)) {}

int THttpReqAppCentre::Get(QByteArray& text)
{
    // The answer names the packages and their digests: it comes only over TLS.
    if (!KVHttp::isEncryptedOrLocal(Url)) {
        ErrorText = QStringLiteral("THttpReqAppCentre.Request URL：%1, ErrMsg:%2")
                        .arg(Url, QStringLiteral("not an https address"));
        KVRuntime::WriteDebugLog(ErrorText);
        return -1;
    }
    KVHttpClient client;
    client.setFollowRedirects(true);
    client.setReadTimeout(15000);
    const TproxyInfo proxy = portalProxy();
    KVHttp::Response response;
    // Settings that cannot be applied stop the request from being sent; the reason goes into the
    // response, where the failure branch below picks it up.
    if (ApplyProxyToHttp(client, &proxy))
        response = client.get(Url, {{"User-Agent", UserAgent}});
    else
        response.errorText = QStringLiteral("proxy type '%1' is not a number").arg(proxy.ProxyType);
    if (!response.ok()) {
        // A transport error, or no status at all, is described by the client's own text; an answer
        // with a failing status reads like "HTTP 404".
        const QString reason = response.error != KVHttp::Error::None || response.status == 0
                                   ? response.errorText
                                   : QStringLiteral("HTTP %1").arg(response.status);
        ErrorText = QStringLiteral("THttpReqAppCentre.Request URL：%1, ErrMsg:%2").arg(Url, reason);
        KVRuntime::WriteDebugLog(ErrorText);
        return -1;
    }
    text = response.body;
    return 0;
}

bool TGetAppDetails::BuildUrl(const QString& appCenterId, QString& url, QString& errorText) const
{
    if (LocationCode.isEmpty()) {
        errorText = QStringLiteral("地区代码或税号为空");
        return false;
    }
    const QString format =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("AppCenterURL"),
                                     QString::fromLatin1(DefaultAppCenterUrl));
    KVRuntime::WriteLog(QStringLiteral("GetAppDetailRequestUrl URL:[%1]").arg(format));
    const QJsonObject userInfo{{QStringLiteral("locationCode"), LocationCode},
                               {QStringLiteral("nsrsbh"), Nsrsbh}};
    // Compact text such as {"locationCode":"110000","nsrsbh":""}; in the address its braces and
    // quotes become %7B, %7D and %22. An empty Nsrsbh is sent as it is, while an empty
    // LocationCode was refused above.
    const QByteArray userInfoText = QJsonDocument(userInfo).toJson(QJsonDocument::Compact);
    // Both values are encoded, so that a taxpayer number cannot change the address.
    url = fillFormat(
        format, {QString::fromLatin1(QUrl::toPercentEncoding(appCenterId)),
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(userInfoText)))});
    return true;
}

// The three results are written only after every step has succeeded; until then the caller's
// values stay as they were.
bool TGetAppDetails::Request(const QString& appCenterId, QString& url, QString& version,
                             QString& md5, QString& errorText) const
{
    QString address, buildError;
    if (!BuildUrl(appCenterId, address, buildError)) {
        errorText = QStringLiteral("获取应用详情请求url失败：") + buildError;
        return false;
    }
    THttpReqAppCentre request(address);
    QByteArray text;
    // The precise reason was logged by Get; the user gets this general text instead.
    if (request.Get(text) != 0) {
        errorText = QStringLiteral("网络不通，请您确认网络连接正常后重试！");
        return false;
    }
    TAppCenterResponse response(text);
    if (!response.Parse()) {
        errorText = QStringLiteral("解析反馈报文失败！");
        return false;
    }
    if (!response.Succeeded()) {
        errorText = response.Head.Msg;
        return false;
    }
    url = response.Body.appUrl;
    version = response.Body.appVersion;
    md5 = response.Body.md5Code;
    return true;
}

// The pointer leads into the vector, so it must not be kept across a call of Add, which may move
// the products.
TAppCenterProduct* TAppCenterdApps::Find(const QString& appCenterId)
{
    for (TAppCenterProduct& product : m_products) {
        if (product.AppCenterID.compare(appCenterId, Qt::CaseInsensitive) == 0)
            return &product;
    }
    return nullptr;
}

// Does not look for an existing product of the same code: callers ask Find first. The reference
// holds until the next Add.
TAppCenterProduct& TAppCenterdApps::Add()
{
    m_products.emplace_back();
    return m_products.back();
}

QString NormalizeLocationCode(const QString& zoneCode)
{
    if (zoneCode.isEmpty())
        return QString();
    // Padding to seven and cutting to six handles both lengths: "4403" becomes "4403000" and then
    // "440300", "44030012" becomes "440300".
    return zoneCode.leftJustified(7, u'0').left(6);
}

IJsonAppUrlsType TAppUrlCenterHelper::FindById(const QString& id)
{
    IJsonAppUrlsType entry = TAppUrlsHelper::FindById(id);
    if (entry)
        CompleteEntry(entry);
    return entry;
}

void TAppUrlCenterHelper::FindByAppCode(const QString& appCode, IJsonAppUrlsType& entry,
                                        QString& id)
{
    TAppUrlsHelper::FindByAppCode(appCode, entry, id);
    // An empty id means no match or an entry without an id; neither is completed.
    if (!id.isEmpty())
        CompleteEntry(entry);
}

// Needs a non-null entry, as it reads the product code from it at once.
void TAppUrlCenterHelper::CompleteEntry(IJsonAppUrlsType& entry)
{
    const QString productCode = entry->AppCenterID();
    TAppCenterProduct fetched;
    const TAppCenterProduct* product = Apps.Find(productCode);
    if (!product && FetchProduct(entry, fetched))
        product = &fetched;
    if (!product) {
        // Resets the caller's pointer; the entry in the list stays and can be found again.
        entry = nullptr;
        return;
    }
    // The entry is shared with this reader's list, so the new values are seen there too. The plain
    // reader parsed its own copy and keeps the values of the file.
    entry->setUrl(product->Url);
    entry->setVer(product->Version);
    entry->setMd5(product->Md5);
}

bool TAppUrlCenterHelper::FetchProduct(const IJsonAppUrlsType& entry, TAppCenterProduct& product)
{
    const QString productCode = entry->AppCenterID();
    TGetAppDetails details;
    QString zone;
    GetAppFrameWork()->GetZoneCode(zone);
    details.LocationCode = NormalizeLocationCode(zone);
    if (TDataVO* company = KVRuntime::GetCompanyInfoVO())
        details.Nsrsbh = company->getStringParameter(QStringLiteral("QYSBH"));
    KVRuntime::WriteDebugLog(
        QStringLiteral("begin GetAppDownLoadUrl aAppCenterID:[%1];LocationCode:[%2],Nsrsbh:[%3]")
            .arg(productCode, details.LocationCode, details.Nsrsbh));
    ShowSplashStatus(QStringLiteral("正在获取「%1」相关信息，请稍候。").arg(entry->desc()));
    QString url, version, md5, errorText;
    const bool answered = details.Request(productCode, url, version, md5, errorText);
    // Closed before the result is looked at, so that neither outcome leaves the status text
    // standing.
    CloseSplashStatus();
    if (!answered) {
        KVRuntime::WriteLog(QStringLiteral("获取应用中心产品编码[%1]下载url失败 Err:[%2].")
                                .arg(productCode, errorText));
        LastError = errorText;
        return false;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("End GetAppDownLoadUrl AppId:[%1],URL:[%2],Ver:[%3],"
                                            "Md5:[%4]")
                                 .arg(productCode, url, version, md5));
    // An answer without an address is of no use for a download and is not kept.
    if (url.isEmpty())
        return false;
    // The order follows the members of TAppCenterProduct; all four are texts, so the compiler
    // would not notice a swap.
    product = {url, version, productCode, md5};
    Apps.Add() = product;
    return true;
}

TAppUrlCenterHelper* GetAppUrlCenterHelper()
{
    if (!centreReader())
        centreReader() = std::make_unique<TAppUrlCenterHelper>();
    return centreReader().get();
}

void FreeAppUrlCenterHelper()
{
    // Pointers handed out earlier are invalid after this. The next GetAppUrlCenterHelper reads the
    // list again and starts without kept answers.
    centreReader().reset();
}
