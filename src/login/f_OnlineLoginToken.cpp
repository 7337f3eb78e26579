/*
 * Logs a user in with a single POST whose body carries a token built by MakeToken. Login resets
 * the state through BeginLogin, sends the token and reads the answer in two stages: first whether
 * it can be understood, then whether the service agreed. On success the taxpayers in the answer
 * fill the company list and its JSON copy.
 */
#include "login/f_OnlineLoginToken.h"

#include "login/f_OnlineAnswer.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

QString TOnlineLogin_CQ::GetServerUrl()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(UrlKey),
                                        QLatin1String(DefaultUrl));
}

// The time is passed in, so the result depends on the arguments alone. QJsonObject keeps its keys
// sorted, so the encoded text begins with "loginTime", not "username". Hours run from 00 to 23:
// two in the afternoon is written "14".
QByteArray TOnlineLogin_CQ::MakeToken(const QString& user, const QString& pwd, const QDateTime& now)
{
    const QJsonObject token{
        {QStringLiteral("username"), user},
        {QStringLiteral("password"), pwd},
        {QStringLiteral("nsrsbh"), QString()},
        {QStringLiteral("loginTime"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
    };
    return QJsonDocument(token).toJson(QJsonDocument::Compact).toBase64();
}

int TOnlineLogin_CQ::Login(const QString& user, const QString& pwd)
{
    BeginLogin();
    const QString url = GetServerUrl();
    // The token carries the password, so it goes in the body of the request, never in the URL.
    const QStringList params{QStringLiteral("token=") +
                             QString::fromLatin1(MakeToken(
                                 user, pwd, KVRuntime::Services::Clock().nowUtc().toLocalTime()))};
    PrepareHttp(url);
    QString answer;
    int redirects = DefaultRedirects;
    const int result = GetResponse(url, answer, &params, HttpPost, redirects);
    KVRuntime::WriteDebugLog(QStringLiteral("========== Server Login GetResponse: url:") + url +
                             QStringLiteral(";Result:") + QString::number(result));
    // A failed request passes its code on unchanged, and the answer is not looked at.
    if (result != 0)
        return result;
    LogServerResponse(answer);
    const std::optional<QJsonObject> root = ParseAnswer(answer);
    const std::optional<QJsonObject> data =
        root ? ObjectOrText(root->value(QLatin1String("data"))) : std::nullopt;
    // A refusal may come without data, but a success may not. Past this check and the next one
    // data therefore holds a value and can be dereferenced.
    if (!root || (root->value(QLatin1String("success")).toBool() && !data)) {
        SetLastErrMsg(QStringLiteral("服务端报文解析异常"));
        return -2;
    }
    if (!root->value(QLatin1String("success")).toBool()) {
        SetLastErrMsg(root->value(QLatin1String("message")).toString());
        // toInt() gives 0 for a missing code and for one sent as text: the number 1001 is returned
        // as 1001, the text "1001" as -1.
        const int code = root->value(QLatin1String("msgCode")).toInt();
        // A refusal is never a success, whatever code the service gives it.
        return code != 0 ? code : -1;
    }
    const QJsonValue list = data->value(QLatin1String("nsrInfoList"));
    if (list.isArray()) {
        m_nsrInfoListJson =
            QString::fromUtf8(QJsonDocument(list.toArray()).toJson(QJsonDocument::Compact));
        for (const QJsonValue& taxpayer : list.toArray())
            m_companyList.append(
                CompanyFromTaxpayer(taxpayer.toObject(), {QStringLiteral("nsrsbhGs")}));
    }
    return 0;
}
