/*
 * Finds out whether the installation needs an upgrade and has the update service client check for
 * it or start it. For both, the company is resolved, facts about the installation are added to a
 * parameter string and a product list is built from the context. At login the installed versions
 * are compared with the configured ones first; only if that fails is the service asked, and its
 * answer leads to a forced upgrade, a warning and program end, or a retry question. The login
 * steps are callbacks, which PortalEnvironmentActions fills for the portal. They share one static
 * TEnvironmentCheck, so the comparison is not repeated after its first run.
 */
#include "settings/f_UpgradeCheck.h"

#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "platform/IniFile.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CommuniConfig.h"
#include "settings/f_ProxyConfig.h"
#include "settings/f_UpdateServiceClient.h"
#include "uikit/f_MainFrameMsg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>
#include <exception>

namespace {

const QString QdkProductCode = QStringLiteral("07040100050000");
// Goes together with company ID "0" when no company can be determined.
const QString NoTaxpayer = QStringLiteral("000000000000000");

// "V" + numeric parts; nothing when the text is no version.
std::optional<QList<int>> versionParts(const QString& text)
{
    QString version = text.trimmed();
    if (version.startsWith(u'V', Qt::CaseInsensitive))
        version = version.mid(1);
    QList<int> parts;
    // "V5.2.000" gives 5, 2, 0. An empty text splits into one empty part, which is no number, so
    // it is no version either.
    for (const QString& part : version.split(u'.')) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        parts.append(value);
    }
    return parts;
}

// Negative, 0 or positive; nothing when either text is no version.
std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const std::optional<QList<int>> left = versionParts(a);
    const std::optional<QList<int>> right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    // The parts are compared as numbers and missing ones count as 0: "V5.10" is newer than "V5.9",
    // and "V5.2" equals "V5.2.000".
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const int l = i < left->size() ? left->at(i) : 0;
        const int r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// The first entry for a code wins. An entry without a version is not marked as seen, so a later
// one with the same code can still be added.
void appendProduct(QString& list, QStringList& seen, const QString& code, const QString& version)
{
    if (code.isEmpty() || version.isEmpty() || seen.contains(code))
        return;
    seen.append(code);
    list += code + u'=' + version + u';';
}

// "code=version" pairs separated by commas or blanks, each optionally quoted.
QList<std::pair<QString, QString>> delimitedPairs(const QString& text)
{
    QList<std::pair<QString, QString>> pairs;
    // Group 1 is a quoted item, which may contain commas and blanks; group 2 is a bare one that
    // ends at either.
    static const QRegularExpression item(QStringLiteral("\"([^\"]*)\"|([^,\\s]+)"));
    for (auto match = item.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString pair = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        const qsizetype equals = pair.indexOf(u'=');
        // Items without "=" or with nothing before it are dropped. The first "=" divides, so a
        // version may contain another one.
        if (equals > 0)
            pairs.append({pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
    }
    return pairs;
}

// The company of the request with its fallbacks.
void resolveCompany(const TUpgradeContext& context, QString& taxpayer, QString& companyId)
{
    // The company ID alone decides. If it is set, the taxpayer stays as it is, even when empty; if
    // not, the first account's company is tried.
    if (companyId.isEmpty() && context.firstAccountCompany)
        context.firstAccountCompany(taxpayer, companyId);
    // Both values are replaced together, so the taxpayer of one company is never sent with the
    // placeholder ID.
    if (companyId.isEmpty()) {
        companyId = QStringLiteral("0");
        taxpayer = NoTaxpayer;
    }
}

// Works on a copy of params and returns it. A callback that is not set gives an empty value, so
// the field is present in either case.
QString withInstallationFacts(const TUpgradeContext& context, QString params,
                              const QString& companyId)
{
    params = SetFuncParamsValue(params, QStringLiteral("SWJG_DM"),
                                context.companyTaxOffice ? context.companyTaxOffice(companyId)
                                                         : QString());
    params = SetFuncParamsValue(params, QStringLiteral("nsrsbhlist"),
                                context.allTaxpayers ? context.allTaxpayers() : QString());
    params = SetFuncParamsValue(params, QStringLiteral("cpxllx"), context.frameCode);
    return SetFuncParamsValue(params, QStringLiteral("gdsVer"),
                              QString::number(context.frameInnerVersion));
}

} // namespace

// Collects "code=version;" entries from up to three sources. All share the seen list, so the
// configured products, added first, take precedence over the versions found later.
QString BuildProductList(const TUpgradeContext& context)
{
    QString list;
    QStringList seen;
    for (const auto& [code, version] : delimitedPairs(context.updateProducts))
        appendProduct(list, seen, code, version);
    KVRuntime::WriteDebugLog(QStringLiteral("begin Check IsRun On Qdk.."));
    if (context.runsAtQdk) {
        // The product is reported only when its version is older than V5.2.000: V5.1.9 is listed,
        // V5.2 is not. A version that cannot be read is not listed either.
        const std::optional<int> order =
            compareVersions(context.qdkVersion, QStringLiteral("V5.2.000"));
        if (order && *order < 0)
            appendProduct(list, seen, QdkProductCode, context.qdkVersion);
    } else {
        KVRuntime::WriteDebugLog(QStringLiteral("Is not Run On Qdk..."));
    }
    // A missing code or version in the ini file adds nothing, because appendProduct ignores empty
    // values.
    if (context.frameCode != u"A01") {
        const IniFile ini(context.appFolder + QStringLiteral("qzt/lpVersion.ini"));
        appendProduct(list, seen, ini.readString(QStringLiteral("info"), QStringLiteral("cpbm")),
                      ini.readString(QStringLiteral("info"), QStringLiteral("version")));
    }
    return list;
}

// Replaces the "Time" inside the encrypted token with the current UTC time in seconds and keeps
// the rest. A token that cannot be decrypted is returned unchanged, which BuildUpdaterParams uses
// to recognise it.
QString RefreshToken(const QString& token)
{
    const QByteArray key = CipherSettings::LoginTokenKey().toUtf8();
    const std::optional<QByteArray> plain = DecryptString(token, key, false, kb128, cmECB);
    if (!plain)
        return token;
    const qint64 now = KVRuntime::Services::Clock().nowUtc().toSecsSinceEpoch();
    const QString text =
        WriteParamValue(QString::fromUtf8(*plain), QStringLiteral("Time"), QString::number(now));
    // Key, key size and mode must be the same as for decrypting above, or the receiver could not
    // read the new token.
    return EncryptString(text.toUtf8(), key, false, kb128, cmECB);
}

// Rebuilds this program's command line for the updater: the arguments in their order, separated by
// blanks, with renewed tokens and, if missing, the operator code.
QString BuildUpdaterParams(const TUpgradeContext& context)
{
    QString line;
    for (const QString& argument : context.programArguments) {
        const QString token = GetFuncParamsValue(argument, QStringLiteral("Token"));
        const QString refreshed = token.isEmpty() ? token : RefreshToken(token);
        // An argument without a token, or with one that could not be renewed, passes through
        // exactly as it was; only a changed token causes a rewrite.
        line += u' ' + (refreshed == token
                            ? argument
                            : SetFuncParamsValue(argument, QStringLiteral("Token"), refreshed));
    }
    line = line.trimmed();
    // The portal the updater starts again asks for the password: a hand-over reaches only a
    // process the portal starts itself.
    if (!line.contains(QLatin1String("CZY_DM")) && !context.operatorCode.isEmpty())
        line += QStringLiteral(" CZY_DM=") + context.operatorCode + u';';
    return line;
}

// Params is read and written: entries already there are kept, the installation's facts are added
// and, on failure, the client's message. Returns the client's code, 0 for success.
int RequestUpgradeCheck(const TUpgradeContext& context, QString& answer, QString& params)
{
    QString companyId = context.companyId;
    QString taxpayer = context.taxpayer;
    resolveCompany(context, taxpayer, companyId);
    params = withInstallationFacts(context, params, companyId);
    return UpdateService::Client().Check(taxpayer, BuildProductList(context), params, answer);
}

// Like RequestUpgradeCheck, but the login values in params come before those of the context, and
// the updater's own parameters are added before the client is called.
int StartUpgrade(const TUpgradeContext& context, QString& params)
{
    // Taxpayer and company ID fall back separately, so each may come from a different source;
    // resolveCompany then handles a company ID that is still empty.
    QString taxpayer = GetFuncParamsValue(params, QStringLiteral("LoginQysbh"));
    if (taxpayer.isEmpty())
        taxpayer = context.taxpayer;
    QString companyId = GetFuncParamsValue(params, QStringLiteral("LoginQyId"));
    if (companyId.isEmpty())
        companyId = context.companyId;
    resolveCompany(context, taxpayer, companyId);
    params = withInstallationFacts(context, params, companyId);
    // May carry a login token. The client leaves this entry out of what it sends to the update
    // server and passes it to the updater in a file.
    params =
        SetFuncParamsValue(params, QStringLiteral("AppCMDParams"), BuildUpdaterParams(context));
    params =
        SetFuncParamsValue(params, QStringLiteral("ClientMsgHandle"), context.mainWindowHandle);
    // This program comes first in the list, so that its files are free to be replaced.
    const QString killList = context.programName + u';' + context.extraKillList;
    return UpdateService::Client().Upgrade(taxpayer, BuildProductList(context), params, killList);
}

// Tests the same server file and proxy settings as a real request, but posts nothing. It blocks
// for up to ServerTestTimeoutMs per server.
bool AnyUpdateServerAnswers()
{
    TProxyInfor proxy;
    ProxyConfig::LoadProxyInfor(QLatin1String(ProxyConfig::PortalSection), QString(), proxy);
    return FirstAnsweringServer(
               ReadUpdateServers(KVRuntime::GetAppPath() + QStringLiteral("MainCommunication.ncc"),
                                 proxy),
               UpdateService::ServerTestTimeoutMs)
        .has_value();
}

// Any failure, from no server to an unreadable answer, becomes Unknown, so callers can tell it
// from Latest. The message in params is dropped here; the client has already logged it.
TUpgradeState CheckUpgradeState(const TUpgradeContext& context)
{
    QString answer;
    QString params;
    if (RequestUpgradeCheck(context, answer, params) != 0) {
        KVRuntime::WriteLog(QStringLiteral("CheckUpgrade  获取升级信息失败。"));
        return TUpgradeState::Unknown;
    }
    const QJsonArray urls =
        QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("urls")).toArray();
    if (!urls.isEmpty()) {
        KVRuntime::WriteLog(QStringLiteral("CheckUpgrade  发现新版本"));
        return TUpgradeState::NewVersion;
    }
    KVRuntime::WriteLog(QStringLiteral("CheckUpgrade  当前已经是最新版"));
    return TUpgradeState::Latest;
}

// Stops at the first application whose installed version is older than the configured one, or
// where either version cannot be read. An empty list passes.
bool CheckAppVersions(const QList<TEnvCheckApp>& apps)
{
    for (const TEnvCheckApp& app : apps) {
        if (!app.checkEnv || app.configuredVersion.isEmpty())
            continue;
        const std::optional<int> order =
            compareVersions(app.installedVersion, app.configuredVersion);
        // Installed V5.1.0 against configured V5.2.0 fails; V5.2 against V5.2.0 passes, as does a
        // newer installed version.
        if (!order || *order < 0) {
            KVRuntime::WriteLog(
                QStringLiteral("子系统[name:%1,code:%2]发现本地数据库版本号[%3],"
                               "用户配置文件中的版本[%4]号小,须强制升级")
                    .arg(app.name, app.code, app.installedVersion, app.configuredVersion));
            return false;
        }
    }
    return true;
}

// Gathers what CheckAppVersions needs for each sub-application. Codes without application info are
// left out.
QList<TEnvCheckApp> InstalledEnvCheckApps()
{
    QList<TEnvCheckApp> apps;
    for (const QString& code : SubApps::GetALLSubAppCodeList() << SubApps::BaseAppCode()) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        if (!info)
            continue;
        // The check is opt-in: only the value "1" switches it on, and a missing setting reads as
        // "0". The configured version comes from the user's settings and the installed one from
        // the application info.
        apps.append({info->name, info->shortCode,
                     SubApps::GetSubAppIndividuationParam(code, QStringLiteral("CheckEnv"),
                                                          QStringLiteral("0")) == u"1",
                     info->version,
                     SubApps::GetSubAppUserConfigParam(code, QStringLiteral("upgradeinfo"),
                                                       QStringLiteral("Version"))});
    }
    return apps;
}

// Returns at once when the environment is sound. Otherwise it loops only while the state is
// Unknown and the user chooses to retry; each retry asks the service anew.
void CheckEnvironmentOnLogin(const TEnvironmentActions& actions)
{
    if (actions.environmentIsOk())
        return;
    for (;;) {
        switch (actions.upgradeState()) {
        case TUpgradeState::NewVersion:
            // The program is not ended from here: the updater is given the list of programs to
            // end, and this one is on it.
            actions.runForcedUpgrade();
            return;
        case TUpgradeState::Latest:
            KVMessageBox::warning(KVRuntime::GetSysConfigParam(
                QStringLiteral("individuation"), QStringLiteral("checkEnvTips"),
                QStringLiteral(
                    "经检测，您的软件环境可能已损坏，建议您重启软件或联系服务提供商！")));
            // The portal's endProgram does not return. The return after it matters for other
            // callbacks, which may come back and would otherwise run into the next case.
            actions.endProgram(-1);
            return;
        case TUpgradeState::Unknown:
            // Without an answer nobody knows whether an upgrade exists: ask, never go on.
            if (KVMessageBox::show({QStringLiteral("本地数据的版本比程序新，须升级后才能继续使用，"
                                                   "但无法连接升级服务器。是否重试？"),
                                    QString(), KVMessageBox::Icon::Question,
                                    KVMessageBox::Buttons::OkCancel}) == KVMessageBox::Ok)
                continue;
            // Reached when the user declines another try. The download is offered first because
            // nothing runs after the program has ended.
            actions.offerManualDownload();
            actions.endProgram(-1);
            return;
        }
    }
}

TEnvironmentCheck::TEnvironmentCheck(std::function<QList<TEnvCheckApp>()> apps)
    : m_apps(std::move(apps))
{
}

// Gives a real result once per object. Later calls return true whatever the first one found, so
// the caller has to act on the first false.
bool TEnvironmentCheck::IsOk(bool runsAtQdk)
{
    // A call with runsAtQdk false passes without using up the check: a later call with true still
    // runs it.
    if (!runsAtQdk || m_done)
        return true;
    KVRuntime::WriteLog(QStringLiteral("begin CheckCurEnvironmentIsOK "));
    bool ok = false;
    try {
        // If this throws, ok stays false and the login goes on as for an outdated version.
        ok = CheckAppVersions(m_apps());
    } catch (const std::exception& e) {
        // Unknown versions are no proof of a sound installation.
        KVRuntime::WriteLog(QStringLiteral("CheckCurEnvironmentIsOK err :") +
                            QString::fromLocal8Bit(e.what()));
    }
    m_done = true;
    KVRuntime::WriteLog(QStringLiteral("end CheckCurEnvironmentIsOK"));
    return ok;
}

// The callbacks hold copies of the context, taxpayer and company ID, so they can outlive the
// caller's variables. They keep the values of this moment; later changes to the context do not
// reach them.
TEnvironmentActions PortalEnvironmentActions(const TUpgradeContext& context,
                                             const QString& taxpayer, const QString& companyId)
{
    // Static, so that callbacks from several calls of this function share the one check and its
    // done mark.
    static TEnvironmentCheck check(InstalledEnvCheckApps);
    TEnvironmentActions actions;
    actions.environmentIsOk = [runsAtQdk = context.runsAtQdk] { return check.IsOk(runsAtQdk); };
    actions.upgradeState = [context] { return CheckUpgradeState(context); };
    actions.runForcedUpgrade = [context, taxpayer, companyId] {
        // StartUpgrade reads these two names back out of the string, where they take precedence
        // over the company in the context.
        QString params = QStringLiteral("LoginQysbh=%1;LoginQyId=%2").arg(taxpayer, companyId);
        if (const int result = StartUpgrade(context, params); result != 0)
            KVRuntime::WriteLog(QStringLiteral("UpgradeApp ERR:[%1] ").arg(result));
    };
    actions.offerManualDownload = [] { NotifyMainFrame(3025); };
    // std::exit runs the destructors of static objects but not those of local ones up the call
    // stack.
    actions.endProgram = [](int exitCode) { std::exit(exitCode); };
    return actions;
}
