/*
 * Publishes two functions to web pages and checks each request against the configuration before
 * acting on it. A page's call comes in through the method table of StaticClassInfo, whose entries
 * cast the published object back to TKVAuthPlugin and hand over the arguments as text. A refused
 * address or function code ends in an EReflectionError, while an accepted one goes on to the
 * browser window or the portal function. Both names are registered with one process-wide object.
 */
#include "foundation/f_AuthPluginBussiness.h"

#include "foundation/f_ModuleServices.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"

#include <QRegularExpression>
#include <QUrl>

using namespace f_KVCore_Reflection;

namespace {

constexpr size_t kAuthFuncBufferSize = 10240;
// Plain constants: the library registers its page functions while it is being loaded.
constexpr char kSettingsSection[] = "BrowsePlugin";
constexpr char kOpenUrlName[] = "OpenURLByZIVuredov";
constexpr char kExecuteAuthFuncName[] = "ExecuteAuthFunc";

QStringList configuredList(const QString& key)
{
    // A run of separators counts as one and empty parts are dropped, so "A1, B2;;C3" gives A1, B2
    // and C3. A blank setting gives an empty list, which allows nothing.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return KVRuntime::GetSysConfigParam(QLatin1String(kSettingsSection), key)
        .split(separators, Qt::SkipEmptyParts);
}

void logAuthFuncFailure(const QString& message, const QString& funcCode, const QString& params)
{
    // One arg call fills all three places, so a "%1" inside the message or the code is not
    // replaced in turn.
    KVRuntime::WriteDebugLog(QStringLiteral("ExecuteFunc Err:%1,FuncCode:%2,Param%3")
                                 .arg(message, funcCode, KVRuntime::RedactParams(params)));
}

TKVAuthPlugin& authPlugin(TPublishedObject& self)
{
    // The cast is unchecked, so these entries may only be called with a TKVAuthPlugin.
    return static_cast<TKVAuthPlugin&>(self);
}

TKVAuthPlugin& theAuthPlugin()
{
    static TKVAuthPlugin plugin;
    return plugin;
}

} // namespace

const TClassInfo& TKVAuthPlugin::StaticClassInfo()
{
    static const TClassInfo info{
        .name = QStringLiteral("TKVAuthPlugin"),
        .parent = &TBrowsePluginObject::StaticClassInfo(),
        .methods =
            {
                TMethodInfo{.name = QLatin1String(kOpenUrlName),
                            .entry =
                                [](TPublishedObject& self, const QVariantList& args) {
                                    // The arguments are indexed directly: the caller must pass one
                                    // for each parameter declared after the self entry.
                                    authPlugin(self).OpenURLByZIVuredov(args[0].toString(),
                                                                        args[1].toString());
                                    return QVariant();
                                },
                            .resultType = std::nullopt,
                            .params = {SelfParam(), ValueParam(TDeclaredType::String, "AUrl"),
                                       ValueParam(TDeclaredType::String, "bUserCEF")}},
                TMethodInfo{.name = QLatin1String(kExecuteAuthFuncName),
                            .entry =
                                [](TPublishedObject& self, const QVariantList& args) {
                                    return QVariant(authPlugin(self).ExecuteAuthFunc(
                                        args[0].toString(), args[1].toString()));
                                },
                            .resultType = TDeclaredType::String,
                            .params = {SelfParam(), ValueParam(TDeclaredType::String, "aFuncCode"),
                                       ValueParam(TDeclaredType::String, "aParams")}},
            },
    };
    return info;
}

void TKVAuthPlugin::OpenURLByZIVuredov(const QString& AUrl, const QString& bUserCEF)
{
    if (!IsPageUrlAllowed(AUrl))
        throw EReflectionError(QStringLiteral("网址[%1]不允许从网页打开").arg(AUrl));
    // Trimmed and parsed exactly as in IsPageUrlAllowed, so the address opened is the one that was
    // checked.
    const QString url = QUrl(AUrl.trimmed(), QUrl::StrictMode).toString(QUrl::FullyEncoded);
    // Only the exact text "0" gives 0; anything else, an empty text included, gives 1.
    static_cast<void>(OpenMultiProcWebBrowser(
        nullptr, url, bUserCEF == QLatin1String("0") ? 0 : 1, nullptr, nullptr,
        QStringLiteral("HideNativate=1;OpenMode=2;HideHeadBar=0;HideWebBoarder=1;"
                       "HidePageControl=1;HideToolBar=1")));
    // A refused address has thrown by now, so its page stays open.
    ExecuteJavaScript(QStringLiteral("window.close()"), QString());
}

QString TKVAuthPlugin::ExecuteAuthFunc(const QString& aFuncCode, const QString& aParams)
{
    if (!IsAuthFuncAllowed(aFuncCode)) {
        const QString message = QStringLiteral("功能[%1]不允许从网页调用").arg(aFuncCode);
        logAuthFuncFailure(message, aFuncCode, aParams);
        throw EReflectionError(message);
    }
    const std::optional<QString> reply = ExecutePortalFunc(aFuncCode, aParams, kAuthFuncBufferSize);
    if (!reply) {
        logAuthFuncFailure(QStringLiteral("parameters longer than the %1-byte call buffer")
                               .arg(kAuthFuncBufferSize),
                           aFuncCode, aParams);
        return QString();
    }
    return *reply;
}

bool IsAuthFuncAllowed(const QString& funcCode)
{
    // Whole codes are compared without regard to case: with "A1,B2" configured, " b2 " passes and
    // "B" does not.
    return !funcCode.trimmed().isEmpty() && configuredList(QStringLiteral("AuthFuncCodes"))
                                                .contains(funcCode.trimmed(), Qt::CaseInsensitive);
}

bool IsPageUrlAllowed(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && configuredList(QStringLiteral("TrustedHttpHosts"))
                                                  .contains(parsed.host(), Qt::CaseInsensitive);
}

void RegisterAuthPluginMethods()
{
    RegisterPluginMethod(QLatin1String(kOpenUrlName), &theAuthPlugin());
    RegisterPluginMethod(QLatin1String(kExecuteAuthFuncName), &theAuthPlugin());
}

void UnregisterAuthPluginMethods()
{
    UnregisterPluginMethod(QLatin1String(kOpenUrlName));
    UnregisterPluginMethod(QLatin1String(kExecuteAuthFuncName));
}
