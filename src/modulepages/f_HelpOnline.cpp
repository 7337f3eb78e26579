/*
 * Builds the address, post data and options for the feedback and online-help pages, and starts the
 * separate learning client where help is given outside the portal's browser. CurrentHelpContext
 * collects session and configuration values into one THelpContext; the builders turn that into
 * JSON, query text and ciphertext without touching the network or showing message boxes. The
 * operations at the end tie this together: a page is filled after a network check and after
 * checkedBase has accepted the service address. BrowseHelpOnline is the branching point, choosing
 * by configuration between a web page, the robot help page and the learning client. The state kept
 * between calls here is the pair of replaceable checks behind NetworkChecks.
 */
#include "modulepages/f_HelpOnline.h"

#include "company/f_CommonUnit.h"
#include "company/f_CompanyOperations.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_Des.h"
#include "foundation/f_ModuleServices.h"
#include "foundation/uTBase64.h"
#include "platform/KVHttpClient.h"
#include "platform/KVPaths.h"
#include "platform/NamedMutex.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_ServiceUrls.h"
#include "startup/f_TimerService.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace HelpOnline {

namespace {

const QString kSysCofig = QStringLiteral("SysCofig");
// Serves two ways: bare, in the argument list BrowseHelpOnline passes in mode 1, and as the prefix
// of the per-folder name that LearningClientMutexName builds.
const QString kLearningMutex = QStringLiteral("B20E8C57-4467-1F5E-AF9E-D66357F44CB3");
const QString kLearningClient = QStringLiteral("QuenzorClassroom.exe");
// The training server's work-time page; the host is this installation's setting.
const QString kDefaultLearnPage = QStringLiteral("https://learn.quenzor.com/client.php");

// Falls back to the portal's own code when no sub-application is current or its code is empty. The
// result is empty when there is no portal entry either, so callers must accept an empty code.
QString activeProductCode()
{
    if (const TSubAppInfo* active = SubApps::GetpSubAppInfo(KVRuntime::GetCurSubAppCode());
        active && !active->code.isEmpty())
        return active->code;
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    return portal ? portal->code : QString();
}

// The area code's first four characters, "00" appended to two.
QString fourCharacterArea(const QString& areaCode)
{
    QString area = areaCode.left(4);
    // Two characters are the one length that is filled up: "44" gives "4400", "440300" is cut to
    // "4403", while an empty or three-character code passes through as it is. WorkTimeUrl pads
    // differently.
    if (area.size() == 2)
        area += QStringLiteral("00");
    return area;
}

// Finds the pattern in any case but inserts the replacement exactly as given, so the spelling of
// the matched part is normalised too. A text without the pattern comes back unchanged.
QString replaceFirst(const QString& text, const QString& pattern, const QString& replacement)
{
    const qsizetype at = text.indexOf(pattern, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    return text.left(at) + replacement + text.mid(at + pattern.size());
}

// Feeds the result of one SetFuncParamsValue call into the next, in list order. The options are
// taken by value, so the caller's own text stays as it was.
QString setOptions(QString options, const QList<QPair<QString, QString>>& values)
{
    for (const auto& [name, value] : values)
        options = SetFuncParamsValue(options, name, value);
    return options;
}

// The service's base address when it may carry the identity parameters; otherwise the user
// is told and an empty text comes back.
QString checkedBase(const QString& base)
{
    // An absent address and one that is not https show the user the same message; the debug log
    // tells them apart. Callers treat the empty result as "stop, the user already knows" and must
    // not show a second message.
    if (base.isEmpty()) {
        KVRuntime::InfoMsgBox(QString::fromUtf8(NoAddressMessage));
        return {};
    }
    if (!IsSecureServiceUrl(base)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("服务地址[%1]不是https地址，不发送用户参数").arg(base));
        KVRuntime::InfoMsgBox(QString::fromUtf8(NoAddressMessage));
        return {};
    }
    return base;
}

// Gate for the feedback page and the mode 0 help page. It shows the message itself, so a caller
// has just to return on false.
bool serverTimeReachable()
{
    if (NetworkChecks().refreshServerTime())
        return true;
    KVRuntime::InfoMsgBox(QString::fromUtf8(NoNetworkMessage));
    return false;
}

QString learningClientProgram()
{
    return KVPaths::resolveCaseInsensitive(GetExeDir() + KVPaths::programFileName(kLearningClient));
}

bool startClient(const QString& program, const QString& argument)
{
    // The whole argument text travels as one list element, so blanks and semicolons in it do not
    // split it into several arguments. The client runs detached with its own folder as working
    // directory; true means that it was launched, not that it finished or accepted the argument.
    return QProcess::startDetached(program, QStringList{argument}, QFileInfo(program).path());
}

} // namespace

// Takes a fresh snapshot at each call, so a change of company or operator shows up in the next
// request. Fields whose condition does not hold stay empty, and the builders decide what an empty
// field means.
THelpContext CurrentHelpContext()
{
    THelpContext context;
    context.taxpayer = KVRuntime::CompanyInfoValue("QYSBH");
    context.companyName = KVRuntime::CompanyInfoValue("QYMC");
    context.companyPassword = KVRuntime::CompanyInfoValue("ZCM");
    context.taxOfficeCode = KVRuntime::CompanyInfoValue("GDS_SWGGDM");
    context.areaCode = GetCompanyAreaCode();
    context.operatorName = KVRuntime::UserInfoValue("CZY_MC");
    context.operatorCode = KVRuntime::UserInfoValue("CZY_DM");
    QStringList products;
    // Codes without a registered sub-application are skipped, which keeps the pointer valid below.
    // The frame's own code is not collected here; ProductListText adds it at the end.
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        if (const TSubAppInfo* app = SubApps::GetpSubAppInfo(code))
            products << app->code;
    context.productList = ProductListText(products, GetFrameProductCode(), [](const QString& code) {
        return GetProductVersionOrCaption(code, QStringLiteral("0"));
    });
    context.activeProductCode = activeProductCode();
    context.frameCode = KVRuntime::gsFrameAppCode();
    context.frameInnerVersion = SubApps::FrameInnerVersion();
    // Left empty without an agency. RobotParamJson and HelpWebPage then drop the parameter
    // altogether, while FeedbackJson still sends it as an empty string; the mobile number below
    // behaves the same way.
    if (KVRuntime::CheckAgencyExist())
        context.agencyTaxpayer = GetAgentNsrsbh();
    if (KVRuntime::gsAppVerTypeCode() == u"50")
        context.firstUserMobile = GetFirstUserMobile();
    const TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    context.serverTime = frame->getStringParameter(QStringLiteral("serverTime"));
    context.lorvHelpEnable =
        KVRuntime::GetSysConfigParam(kSysCofig, QStringLiteral("LorvHelpEnable"),
                                     QStringLiteral("0")) == u"1";
    context.agentStyleCode = frame->getStringParameter(QStringLiteral("AgentStylecode"));
    return context;
}

// The version lookup is handed in, so the text can be built without the running portal. With codes
// "P1" and "P2", frame "F" and version "3" for all, the result is "P1=3;P2=3;F=3;". The closing
// semicolon stays, and a frame code that is also among the products appears twice.
QString ProductListText(const QStringList& productCodes, const QString& frameProductCode,
                        const std::function<QString(const QString&)>& version)
{
    QString text;
    for (const QString& code : productCodes + QStringList{frameProductCode})
        text += code + u'=' + version(code) + u';';
    return text;
}

QString RobotAreaCode(const QString& taxOfficeCode, const QString& areaCode)
{
    // Skips the first character of the tax-office code: "14403000000" gives "4403", and "144"
    // gives "44", then "4400". The area code steps in only when nothing is left after that first
    // character; a three-character remainder is kept and not padded.
    QString area = taxOfficeCode.mid(1, 4);
    if (area.isEmpty())
        area = areaCode.left(4);
    if (area.size() == 2)
        area += QStringLiteral("00");
    return area;
}

// Works on bytes, not characters, so one Chinese character becomes three escapes: "a b/中" gives
// "a+b%2F%E4%B8%AD". Base64 text needs this as well, because a raw "+" in a query would be read
// back as a blank.
QString Utf8UrlEncode(const QString& text)
{
    static const QByteArray kept = QByteArrayLiteral("!$'()*-.@_");
    QString encoded;
    for (const char c : text.toUtf8()) {
        // Plain char may be signed, which would make bytes from 0x80 up negative; the cast keeps
        // them at 128 to 255 for the range tests and the two-digit hexadecimal form.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || kept.contains(c))
            encoded += QLatin1Char(c);
        else if (byte == ' ')
            encoded += u'+';
        else
            encoded += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

// Values go in as plain text, because the document is encrypted as a whole afterwards.
// RobotParamJson differs here: it URL-encodes most of its values one by one. Empty fields remain
// present as empty strings.
QByteArray FeedbackJson(const THelpContext& context)
{
    const QJsonObject json{{QStringLiteral("nsrsbh"), context.taxpayer},
                           {QStringLiteral("nick_name"), context.operatorName},
                           {QStringLiteral("account_id"), context.operatorCode},
                           {QStringLiteral("soft_code"), context.productList},
                           {QStringLiteral("dljgdm"), context.agencyTaxpayer},
                           {QStringLiteral("zbsrsbh"), context.firstUserMobile},
                           {QStringLiteral("server_time"), context.serverTime}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QString FeedbackUrl(const QString& base, const QByteArray& json, const QByteArray& key)
{
    // The configured service address may end with a separator of its own.
    QString root = base;
    // Strips every trailing slash, so a configured "root//" and "root" both give "root/tucao/..."
    // with a single separator.
    while (root.endsWith(u'/'))
        root.chop(1);
    // The ciphertext is appended without URL encoding, so this relies on EncryptString returning
    // text that is legal in a query. Switching it to a Base64 form would need Utf8UrlEncode here.
    return root + QStringLiteral("/tucao/gotoAddAdvise.action?t=") + EncryptString(json, key, true);
}

QString FeedbackOptions(const QString& caption)
{
    return setOptions(QString(), {{QStringLiteral("openMode"), QStringLiteral("webkit")},
                                  {QStringLiteral("online"), QStringLiteral("1")},
                                  {QStringLiteral("showmodal"), QStringLiteral("1")},
                                  {QStringLiteral("modalSize"), QStringLiteral("835,505")},
                                  {QStringLiteral("modalCaption"), caption},
                                  {QStringLiteral("showIcon"), QStringLiteral("0")}});
}

// Text values are URL-encoded inside the JSON, and EncryptHelpParam later encodes the finished
// ciphertext again, so the receiver meets two separate layers. Adding or removing the encoding of
// one field changes what the service reads for it. The area code, the inner version, the fixed
// values and "cpdm" go in without it.
QJsonObject RobotParamJson(const THelpContext& context, const QString& params)
{
    QJsonObject json{
        {QStringLiteral("areaCode"), RobotAreaCode(context.taxOfficeCode, context.areaCode)},
        {QStringLiteral("nsrsbh"), Utf8UrlEncode(context.taxpayer)},
        {QStringLiteral("cplxdm"), Utf8UrlEncode(context.activeProductCode)},
        {QStringLiteral("qymc"), Utf8UrlEncode(context.companyName)},
        {QStringLiteral("czymc"), Utf8UrlEncode(context.operatorName)},
        {QStringLiteral("username"), Utf8UrlEncode(context.operatorCode)},
        {QStringLiteral("gdVer"), QString::number(context.frameInnerVersion)},
        {QStringLiteral("rjdm"), Utf8UrlEncode(context.productList)},
        {QStringLiteral("yhlx"), QStringLiteral("0")},
        {QStringLiteral("channel"), QStringLiteral("00")},
        {QStringLiteral("brand"), QString()}};
    // With the setting off the key is left out entirely, which is different from sending "N". With
    // it on, a style code of "zs" in any case gives "Y" and every other value, the empty one
    // included, gives "N".
    if (context.lorvHelpEnable) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("GetRobotParamJson GetMainFrameDataVO CONST_DATAVO_AgentStylecode :[%1]")
                .arg(context.agentStyleCode));
        json.insert(QStringLiteral("hasLorv"),
                    context.agentStyleCode.compare(u"zs", Qt::CaseInsensitive) == 0
                        ? QStringLiteral("Y")
                        : QStringLiteral("N"));
    }
    if (!context.agencyTaxpayer.isEmpty())
        json.insert(QStringLiteral("dljgdm"), Utf8UrlEncode(context.agencyTaxpayer));
    if (!context.firstUserMobile.isEmpty())
        json.insert(QStringLiteral("zbsrsbh"), Utf8UrlEncode(context.firstUserMobile));
    // A "cpdm" supplied by the caller wins. Otherwise it is built from the active product and the
    // frame, so product "P1" in frame "A01" gives "P1|A01"; the bar stays even when the product
    // code is empty.
    const QString cpdm = GetFuncParamsValue(params, QStringLiteral("cpdm"));
    json.insert(QStringLiteral("cpdm"),
                cpdm.isEmpty() ? context.activeProductCode + u'|' + context.frameCode : cpdm);
    return json;
}

// The order matters: the cipher yields raw bytes, Base64 makes them text, and URL encoding then
// protects the "+", "/" and "=" that Base64 can contain. The receiver has to undo the steps in
// reverse.
QString EncryptHelpParam(const QString& text, const QByteArray& key)
{
    QString base64;
    (void)TBase64().Encode(DesEncryptStr(text.toUtf8(), key), base64);
    return Utf8UrlEncode(base64);
}

QString WithWebOpenOff(const QString& url)
{
    // Only the first match is changed, and an address without the marker passes through untouched.
    return replaceFirst(url, QStringLiteral("isWebOpen=Y"), QStringLiteral("isWebOpen=N"));
}

QString WithBrowserVersion(const QString& url, const QString& version)
{
    // Matches the name without its value, so the value survives: "p?isWebOpen=Y" with version "V2"
    // becomes "p?Version=V2&isWebOpen=Y".
    return replaceFirst(url, QStringLiteral("isWebOpen="),
                        QStringLiteral("Version=") + version + QStringLiteral("&isWebOpen="));
}

// Sends the identity as separate query parameters, encoded one value at a time so that an "&" or
// "=" in a company name cannot split the query. The result replaces the caller's options instead
// of extending them.
TPageRequest HelpWebPage(const QString& base, const THelpContext& context, const QByteArray& key)
{
    QString query = QStringLiteral("?jgdm=") + fourCharacterArea(context.areaCode);
    query += QStringLiteral("&cplxdm=") + Utf8UrlEncode(context.activeProductCode);
    query += QStringLiteral("&userId=") + Utf8UrlEncode(context.taxpayer);
    query += QStringLiteral("&sqrdw=") + Utf8UrlEncode(context.companyName);
    query += QStringLiteral("&sqr=") + Utf8UrlEncode(context.operatorName);
    query += QStringLiteral("&username=") + Utf8UrlEncode(context.operatorCode);
    query += QStringLiteral("&rjdm=") + Utf8UrlEncode(context.productList);
    // The company's password travels only under a configured key.
    if (!key.isEmpty())
        query += QStringLiteral("&client=") +
                 EncryptHelpParam(QStringLiteral("yhlx=0&yhdm=") + context.taxpayer +
                                      QStringLiteral("&ywlx=2&txmm=") + context.companyPassword,
                                  key);
    if (!context.agencyTaxpayer.isEmpty())
        query += QStringLiteral("&dljgdm=") + Utf8UrlEncode(context.agencyTaxpayer);
    if (!context.firstUserMobile.isEmpty())
        query += QStringLiteral("&zbsrsbh=") + Utf8UrlEncode(context.firstUserMobile);
    const QString options =
        setOptions(QString(), {{QStringLiteral("openMode"), QStringLiteral("webkit")},
                               {QStringLiteral("online"), QStringLiteral("1")},
                               {QStringLiteral("showmodal"), QStringLiteral("1")},
                               {QStringLiteral("showcaption"), QStringLiteral("1")},
                               {QStringLiteral("modalSize"), QStringLiteral("802,587")},
                               {QStringLiteral("modalCaption"), QStringLiteral("在线帮助")},
                               {QStringLiteral("bordercolor"), QStringLiteral("$00BF7C43")},
                               {QStringLiteral("showIcon"), QStringLiteral("0")}});
    // The switch to "isWebOpen=N" is applied to the configured address before the query is joined
    // on, so it cannot hit anything in the parameter values. The post text is empty.
    return {WithWebOpenOff(base) + query, QString(), options};
}

// The caller's options play two parts: RobotParamJson looks up "cpdm" in them, and they are the
// starting list to which the window settings are added.
TPageRequest HelpPage(const QString& base, const THelpContext& context, const QString& options,
                      const QByteArray& key)
{
    const QByteArray json =
        QJsonDocument(RobotParamJson(context, options)).toJson(QJsonDocument::Compact);
    const QString pageOptions =
        setOptions(options, {{QStringLiteral("openMode"), QStringLiteral("webkit")},
                             {QStringLiteral("online"), QStringLiteral("1")},
                             {QStringLiteral("showmodal"), QStringLiteral("1")},
                             {QStringLiteral("showcaption"), QStringLiteral("1")},
                             {QStringLiteral("modalSize"), QStringLiteral("920,556")},
                             {QStringLiteral("modalCaption"), QStringLiteral("在线帮助")},
                             {QStringLiteral("bordercolor"), QStringLiteral("$00BF7C43")},
                             {QStringLiteral("showIcon"), QStringLiteral("0")}});
    // The ciphertext is joined straight on, with no parameter name or separator, so the configured
    // address must already end at the place where the value belongs.
    return {WithWebOpenOff(base) + EncryptHelpParam(QString::fromUtf8(json), key), QString(),
            pageOptions};
}

QString LearningClientMutexName(const QString& appFolder)
{
    QString folder = appFolder;
    folder.replace(u' ', QStringLiteral("%20")).replace(u'\\', QStringLiteral("//"));
    return kLearningMutex + u'_' + folder;
}

QString WorkTimeUrl(const QString& learnPage, const QString& areaCode)
{
    // Pads with zeros on the right and cuts to exactly four characters: "44" gives "4400",
    // "440300" gives "4403" and an empty code gives "0000". "4403" is then "NDQwMw==" in Base64
    // and "NDQwMw%3D%3D" in the address.
    const QString area = areaCode.leftJustified(4, u'0', true);
    return learnPage + QStringLiteral("?work=") +
           Utf8UrlEncode(QString::fromLatin1(area.toUtf8().toBase64()));
}

QByteArray HelpParamKey()
{
    // The help site decrypts with the same 8 characters; there is no built-in one.
    return KVRuntime::GetSysConfigParam(QStringLiteral("Crypt"), QStringLiteral("HelpParamKey"))
        .toUtf8();
}

// Both candidates are read before SelectUrlByNetType picks one. The result is not checked here;
// BrowseTuCaoWeb passes it through checkedBase before adding parameters.
QString ServiceSiteUrl()
{
    return SelectUrlByNetType(GetServiceNetUrl(true), GetServiceNetUrl(false));
}

QString HelpOnlineSiteUrl()
{
    return SelectUrlByNetType(GetHelpOnlineUrl(true), GetHelpOnlineUrl(false));
}

QString GetZIVuredovVersion()
{
    const QString version = KVRuntime::ReadIniValueStr(
        KVRuntime::GetAppPath() + QStringLiteral("CefLib/ZIVuredovVer.ini"),
        QStringLiteral("ZIVuredov"), QStringLiteral("Version"));
    // The fallback keeps WithBrowserVersion from writing an empty "Version=" into the address.
    return version.isEmpty() ? QStringLiteral("V1.0.001") : version;
}

// Strict parsing rejects malformed text instead of repairing it. An address without a scheme
// fails, and so does "https:" with no host, even though its scheme is right.
bool IsSecureServiceUrl(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && address.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
           !address.host().isEmpty();
}

// One object for the whole process, created at the first call and handed out by reference. A
// function assigned through that reference stays in force for later calls until it is assigned
// again.
TNetworkChecks& NetworkChecks()
{
    static TNetworkChecks checks{[] {
                                     // A missing timer service counts as a failed refresh, so the
                                     // user gets the no-network message.
                                     TTimerSverice* service = GetTimerService(false);
                                     return service && service->Refresh(false);
                                 },
                                 [] {
                                     // One interface that is up, running and not the loopback is
                                     // enough. This shows a local connection, not that the help
                                     // server can be reached.
                                     for (const QNetworkInterface& face :
                                          QNetworkInterface::allInterfaces()) {
                                         const auto flags = face.flags();
                                         if (flags.testFlag(QNetworkInterface::IsUp) &&
                                             flags.testFlag(QNetworkInterface::IsRunning) &&
                                             !flags.testFlag(QNetworkInterface::IsLoopBack))
                                             return true;
                                     }
                                     return false;
                                 }};
    return checks;
}

// All checks come before the first write to the request, which is what leaves it unchanged on
// false.
bool BrowseTuCaoWeb(TPageRequest& request)
{
    if (!serverTimeReachable())
        return false;
    const QString base = checkedBase(ServiceSiteUrl());
    if (base.isEmpty())
        return false;
    request.url = FeedbackUrl(base, FeedbackJson(CurrentHelpContext()),
                              CipherSettings::ProxyFileKey().toUtf8());
    // Clears post data left in the reused buffer, since the feedback travels entirely in the
    // address.
    request.post.clear();
    request.options = FeedbackOptions(KVRuntime::GetSysConfigParam(
        kSysCofig, QStringLiteral("tucaoTips"), QStringLiteral("我要吐槽")));
    return true;
}

namespace {

// On failure the request keeps its old contents and the user has been told. On success it is
// replaced whole, including the options the caller passed in.
void buildHelpWebPage(TPageRequest& request)
{
    if (!serverTimeReachable())
        return;
    const QString base = checkedBase(HelpOnlineSiteUrl());
    if (!base.isEmpty())
        request = HelpWebPage(base, CurrentHelpContext(), HelpParamKey());
}

void openHelpPage(TPageRequest& request)
{
    // Only the exact value "0" hands the request to the customer service in the learning client;
    // then no page is filled. A missing setting counts as "1" and leads to the page.
    if (KVRuntime::GetSysConfigParam(kSysCofig, QStringLiteral("OpenHelpUseShowModal"),
                                     QStringLiteral("1")) == u"0") {
        (void)OpenOnlineService(request.options);
        return;
    }
    // Asks for a live network interface, where the mode 0 page asks for a server time refresh.
    if (!NetworkChecks().internetConnected()) {
        KVRuntime::InfoMsgBox(QString::fromUtf8(NoNetworkMessage));
        return;
    }
    const QString base = checkedBase(HelpOnlineSiteUrl());
    if (!base.isEmpty())
        request = HelpPage(base, CurrentHelpContext(), request.options, HelpParamKey());
}

} // namespace

// A caller cannot assume that a page was filled: the learning-client branches, failed checks and a
// mode other than "0", "1" or "2" all leave the request as it came.
void BrowseHelpOnline(TPageRequest& request)
{
    const QString mode = KVRuntime::GetSysConfigParam(kSysCofig, QStringLiteral("HelpOnlineMode"),
                                                      QStringLiteral("0"));
    if (mode == u"0") {
        buildHelpWebPage(request);
    } else if (mode == u"1") {
        // The order of the two tests matters. IsWorkTime asks the training server and may hold the
        // caller for seconds, so it runs only when the "HelpMode" parameter is "1". Outside work
        // time, or when the question fails, help falls back to openHelpPage.
        if (SubApps::GetSubAppIndividuationParam(QString(), QStringLiteral("HelpMode"),
                                                 QStringLiteral("0")) == u"1" &&
            IsWorkTime())
            (void)StartLearningClient(
                SetFuncParamsValue(QStringLiteral("act=4;QuenzorClassRoomMutex=") + kLearningMutex,
                                   QStringLiteral("Title"), QStringLiteral("在线帮助")));
        else
            openHelpPage(request);
    } else if (mode == u"2") {
        (void)StartLearningClient(request.options);
    }
}

// Collects the argument list step by step and starts the client last, so a refused company check
// or address leaves nothing running. The JSON is built from the caller's original params, not from
// the extended list.
bool OpenOnlineService(const QString& params)
{
    QString arguments = setOptions(params, {{QStringLiteral("act"), QStringLiteral("6")},
                                            {QStringLiteral("Title"), QStringLiteral("在线客服")},
                                            {QStringLiteral("QuenzorClassRoomMutex"),
                                             LearningClientMutexName(KVRuntime::GetAppPath())}});
    // Without a selected company the call goes on only if a service window is already open, which
    // is recognised by its mutex.
    if (KVRuntime::CompanyInfoValue("QYSBH").isEmpty()) {
        // The shared browser folder is preferred and the installation's CefLib folder is the
        // fallback. The path found becomes part of the mutex name, so the choice decides which
        // window is recognised, and its backslashes are replaced as in LearningClientMutexName.
        QString browser =
            KVPaths::resolveCaseInsensitive(GetCommonBrowserDir() + QStringLiteral("ZIVuredov"));
        if (!QFileInfo(browser).isFile())
            browser = KVRuntime::GetAppPath() + QStringLiteral("CefLib/ZIVuredov");
        browser.replace(u'\\', QStringLiteral("//"));
        // Held by an open service window: without one, the service needs a company first.
        const NamedMutex window(
            QStringLiteral("%1_%2%3").arg(browser, LearningClientMutexName(KVRuntime::GetAppPath()),
                                          KVRuntime::gsFrameAppCode()));
        // The three parts went into the name in a single arg call, which does not rescan inserted
        // text; the "%20" of a folder with a blank therefore stays literal instead of being taken
        // for a place marker.
        if (!window.alreadyExists()) {
            QString message = SubApps::GetSubAppIndividuationParam(
                SubApps::GetMicroPortalInfo() ? SubApps::GetMicroPortalInfo()->code : QString(),
                QStringLiteral("NoCompanyOnlineConsultMsg"),
                QStringLiteral("尊敬的用户，您好! #13#10请您选择企业后再使用在线客服功能。"));
            // The configured text can carry a line break as the literal characters "#13#10"; they
            // become a real one just before display.
            KVRuntime::InfoMsgBox(message.replace(QStringLiteral("#13#10"), QStringLiteral("\n")));
            return false;
        }
    }
    arguments =
        SetFuncParamsValue(arguments, QStringLiteral("framecode"), KVRuntime::gsFrameAppCode());
    const QString base = checkedBase(HelpOnlineSiteUrl());
    if (base.isEmpty())
        return false;
    const QByteArray json =
        QJsonDocument(RobotParamJson(CurrentHelpContext(), params)).toJson(QJsonDocument::Compact);
    // The version is inserted into the bare address first and the ciphertext is appended
    // afterwards, so the search for "isWebOpen=" looks at the configured part alone.
    arguments = SetFuncParamsValue(arguments, QStringLiteral("LearnURL"),
                                   WithBrowserVersion(base, GetZIVuredovVersion()) +
                                       EncryptHelpParam(QString::fromUtf8(json), HelpParamKey()));
    const QString program = learningClientProgram();
    if (QFileInfo(program).isFile())
        (void)startClient(program, arguments);
    return true;
}

// Every failure, be it a refused address, a timeout or an HTTP error, answers false, so the caller
// sees "not work time" and has to read the log for the cause.
bool IsWorkTime()
{
    const QString page = KVRuntime::GetSysConfigParam(
        QStringLiteral("learnURL"), QStringLiteral("LearnPage"), kDefaultLearnPage);
    // Built before the address check so that the log line can show the full address that was
    // refused.
    const QString url = WorkTimeUrl(page, GetCompanyAreaCode());
    if (!IsSecureServiceUrl(page)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("isWorkTime  Get url:%1,err:%2").arg(url, QStringLiteral("not https")));
        return false;
    }
    KVHttpClient client;
    // The request blocks the calling thread. The total limit bounds the whole exchange, so a
    // server that keeps sending slowly cannot stretch the wait beyond five seconds.
    client.setReadTimeout(5000);
    client.setTotalTimeout(5000);
    client.setFollowRedirects(true);
    const KVHttp::Response response = client.get(
        url,
        {{"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"}});
    // An empty error text means that the server did answer, so the HTTP status is logged in its
    // place.
    if (!response.ok()) {
        KVRuntime::WriteDebugLog(QStringLiteral("isWorkTime  Get url:%1,err:%2")
                                     .arg(url, response.errorText.isEmpty()
                                                   ? QString::number(response.status)
                                                   : response.errorText));
        return false;
    }
    // Trimming lets an answer such as "True" followed by a line break count as true; any other
    // text is false.
    const QString answer = QString::fromUtf8(response.body).trimmed();
    KVRuntime::WriteDebugLog(QStringLiteral("url:[%1],Result:[%2]").arg(url, answer));
    return answer.compare(u"true", Qt::CaseInsensitive) == 0;
}

int StartLearningClient(const QString& arguments)
{
    const QString program = learningClientProgram();
    // Testing for the file first gives a missing client its own log entry, separate from one that
    // is present but does not start.
    if (!QFileInfo(program).isFile()) {
        KVRuntime::WriteDebugLog(QStringLiteral("打开学习网站失败,文件[%1]未找到").arg(program));
        return 0;
    }
    if (!startClient(program, arguments)) {
        KVRuntime::WriteDebugLog(QStringLiteral("打开学习网站失败,LastErr:%1").arg(errno));
        return 0;
    }
    return 1;
}

// Does not go through StartLearningClient, so a missing client or a failed start leaves neither a
// message nor a log entry.
void OpenLearnVideo()
{
    const QString program = learningClientProgram();
    if (QFileInfo(program).isFile())
        (void)startClient(program, QStringLiteral("enterType=upperright"));
}

} // namespace HelpOnline
