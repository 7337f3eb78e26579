// Feedback, online help and the learning client of the modules library: the addresses, post data
// and options of the service pages that the portal then shows in its own browser, the identity
// parameters those pages expect (encrypted, and sent to https addresses only), the work-time
// question to the training server, and starting the learning client with an argument list.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace HelpOnline {

// What the service pages are told of the running portal; tests fill it themselves.
struct THelpContext
{
    QString taxpayer;          // company "QYSBH"
    QString companyName;       // company "QYMC"
    QString companyPassword;   // company "ZCM"
    QString taxOfficeCode;     // company "GDS_SWGGDM"
    QString areaCode;          // the current company's area code
    QString operatorName;      // operator "CZY_MC"
    QString operatorCode;      // operator "CZY_DM"
    QString productList;       // "code=version;" per product
    QString activeProductCode; // 14-digit code of the active sub-application
    QString frameCode;         // "A01", "A02" or "A03"
    int frameInnerVersion = 0;
    QString agencyTaxpayer;  // only when an agency exists
    QString firstUserMobile; // only with edition "50"
    QString serverTime;      // main-frame "serverTime"
    bool lorvHelpEnable = false;
    QString agentStyleCode; // main-frame "AgentStylecode"
};

// The context of the running portal, read from the session bags and the configuration.
THelpContext CurrentHelpContext();

// The three buffers a page provider fills for the portal's browser.
struct TPageRequest
{
    QString url;
    QString post;
    QString options;
};

// The caption of the message boxes of this unit.
inline constexpr char NoNetworkMessage[] = "无法连接服务器，可能网络不通，请设置正确的网络连接。";
inline constexpr char NoAddressMessage[] = "无法连接服务器，请求的网址不存在。";

// ---- Pure builders ----

// For every product code, then the frame's own: code + "=" + version + ";".
QString ProductListText(const QStringList& productCodes, const QString& frameProductCode,
                        const std::function<QString(const QString&)>& version);
// Characters 2 to 5 of the tax-office code, else the first four of the area code; a result of
// two characters gets "00" appended.
QString RobotAreaCode(const QString& taxOfficeCode, const QString& areaCode);
// UTF-8 bytes percent-encoded: letters, digits and ! $ ' ( ) * - . @ _ stay, a blank becomes "+".
QString Utf8UrlEncode(const QString& text);
// The feedback JSON, written with a JSON writer so that no value can change its structure.
QByteArray FeedbackJson(const THelpContext& context);
// base + "/tucao/gotoAddAdvise.action?t=" + the JSON under AES (upper-case hexadecimal).
QString FeedbackUrl(const QString& base, const QByteArray& json, const QByteArray& key);
QString FeedbackOptions(const QString& caption);
// The service parameters of the help page and the online service; "cpdm" of params, when
// set, goes in unchanged.
QJsonObject RobotParamJson(const THelpContext& context, const QString& params);
// DES under the help-parameter key, Base64, then UTF-8 URL-encoded.
QString EncryptHelpParam(const QString& text, const QByteArray& key);
// The first "isWebOpen=Y" (any case) becomes "isWebOpen=N".
QString WithWebOpenOff(const QString& url);
// The first "isWebOpen=" (any case) becomes "Version=<version>&isWebOpen="; nothing else when
// the address holds none.
QString WithBrowserVersion(const QString& url, const QString& version);
// The help web page (online help mode 0).
TPageRequest HelpWebPage(const QString& base, const THelpContext& context, const QByteArray& key);
// The help page of the online-help site with the service parameters (online help mode 1).
TPageRequest HelpPage(const QString& base, const THelpContext& context, const QString& options,
                      const QByteArray& key);
// The learning-client mutex name for an installation folder.
QString LearningClientMutexName(const QString& appFolder);
// The work-time service address for a company area code.
QString WorkTimeUrl(const QString& learnPage, const QString& areaCode);

// ---- Settings ----

// "Crypt" / "HelpParamKey" of the system configuration: the DES key of the help parameters;
// empty when not set.
QByteArray HelpParamKey();
// The service site and the online-help site chosen by network type.
QString ServiceSiteUrl();
QString HelpOnlineSiteUrl();
// "Version" of [ZIVuredov] in CefLib/ZIVuredovVer.ini; "V1.0.001" when missing or empty.
QString GetZIVuredovVersion();
// Whether an address may carry the identity parameters: an https address with a host.
bool IsSecureServiceUrl(const QString& url);

// ---- Operations (show message boxes, start programs, ask the network) ----

// The seams of the operations: network time refresh and the internet check; tests replace them.
struct TNetworkChecks
{
    std::function<bool()> refreshServerTime;
    std::function<bool()> internetConnected;
};
TNetworkChecks& NetworkChecks();

// Fills the feedback page; false (request unchanged) after telling the user why not.
bool BrowseTuCaoWeb(TPageRequest& request);
// Fills the online help by "HelpOnlineMode", or starts the learning client.
void BrowseHelpOnline(TPageRequest& request);
// The online customer service through the learning client; false when it was not started.
bool OpenOnlineService(const QString& params);
// The training server's answer "true" (any case): an https GET of at most 5 seconds.
bool IsWorkTime();
// Starts QuenzorClassroom of the installation with the text as its one argument; 1 when it
// started, 0 when it is missing or did not start.
int StartLearningClient(const QString& arguments);
// The learning client with "enterType=upperright"; nothing when it is missing.
void OpenLearnVideo();

} // namespace HelpOnline
