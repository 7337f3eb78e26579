/*
 * Logs a person in by real name through signed JSON posts and collects the taxpayers that person
 * may act for. QueryYZMChannel, GetYZM and Login all go through DKDJJsonPost, which fetches the
 * key, signs the body, posts it and returns 0 only for a reply of type SUCCESS; each then reads
 * the "data" member. The verification code must be set before Login, which sends m_yzm as it
 * stands. The page methods send no request themselves and only open portal pages in the browser.
 */
#include "login/f_OnlineLoginRealName.h"

#include "login/f_LoginHash.h"
#include "login/f_OnlineAnswer.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVServices.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

namespace {

const QString ParseErrorText = QStringLiteral("服务端报文解析出错");

QString servicePath(const char* path)
{
    return QLatin1String(path);
}

} // namespace

QString TOnlineLoginDSGR_CQ::GetServerUrl()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("LoginUrl"),
                                        QLatin1String(DefaultUrl));
}

void TOnlineLoginDSGR_CQ::PrepareHttp(const QString& url)
{
    THttpOnlineLogin::PrepareHttp(url);
    // The signed text names this same type. Left unset, the exchange would post the body as a form
    // and the header would no longer match the signature.
    m_contentType = "application/json";
}

// The configured key may be plain text or sealed. One that cannot be opened gives an empty key,
// which DKDJJsonPost treats like a missing one.
QByteArray TOnlineLoginDSGR_CQ::SignKey()
{
    const QString stored =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QLatin1String(SignKeyKey));
    if (!KVRuntime::Secrets::IsSealed(stored))
        return stored.toUtf8();
    QString plain;
    if (!KVRuntime::Secrets::Open(stored, QLatin1String(SignKeyPurpose), plain))
        return {};
    return plain.toUtf8();
}

QByteArray TOnlineLoginDSGR_CQ::StringToSign(const QString& url, const QByteArray& body,
                                             const QString& date)
{
    // The signed path is the URL from the first "/" after its host, query included; a text
    // without a scheme is signed whole.
    QString path = url;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (url.contains(QLatin1String("http"), Qt::CaseInsensitive) && scheme >= 0) {
        // Starting 3 past the scheme mark skips its own two slashes. For host/a/b?x=1 after the
        // mark the signed path is /a/b?x=1, and for a bare host it is empty.
        const qsizetype slash = url.indexOf(u'/', scheme + 3);
        path = slash < 0 ? QString() : url.mid(slash);
    }
    // The digest is taken over the base64 text of the body, not over its raw bytes, and written as
    // 32 lowercase hex digits.
    const QByteArray bodyDigest =
        QCryptographicHash::hash(body.toBase64(), QCryptographicHash::Md5).toHex();
    // Five parts joined by single line feeds, with none at the end. Their order and spelling are
    // part of the signature, so a change here changes every Authorization header.
    return QByteArrayList{"POST", bodyDigest, "application/json", date.toUtf8(), path.toUtf8()}
        .join('\n');
}

QString TOnlineLoginDSGR_CQ::MakeAuthorization(const QString& url, const QByteArray& body,
                                               const QString& date, const QByteArray& key)
{
    const std::optional<QByteArray> mac = CalcHMAC(3, key, 32, StringToSign(url, body, date));
    return QLatin1String(ClientId) + u':' +
           QString::fromLatin1(mac.value_or(QByteArray()).toBase64());
}

int TOnlineLoginDSGR_CQ::DKDJJsonPost(const QString& url, const QJsonObject& json, QString& answer)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLoginDSGR_CQ.DKDJJsonPost "));
    auto finish = [](int result) {
        KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLoginDSGR_CQ.DKDJJsonPost"));
        return result;
    };
    answer.clear();
    const QByteArray key = SignKey();
    // Without a key the call ends here, before anything is sent.
    if (key.isEmpty()) {
        SetLastErrMsg(QStringLiteral("未配置实名登录服务的签名密钥。"));
        return finish(-1);
    }
    // Made once and used both in the signature and in the Date header. Formatting the time twice
    // could cross a second and make the two differ.
    const QString date = KVRuntime::Services::Clock().nowUtc().toLocalTime().toString(
        QStringLiteral("yyyyMMddhhmmss"));
    // The body goes out exactly as signed.
    const QByteArray body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    PrepareHttp(url);
    // Replaces the whole header list, so nothing from an earlier request remains. The sequence id
    // is new for each call: 32 uppercase hex digits without braces or dashes.
    m_headers = {
        {"Authorization", MakeAuthorization(url, body, date, key).toLatin1()},
        {"Date", date.toLatin1()},
        {"TaxId", "06"},
        {"sequenceid", QUuid::createUuid().toString(QUuid::Id128).toUpper().toLatin1()},
    };
    QString reply;
    int redirects = DefaultRedirects;
    // A status such as 500 also becomes -1 here; the text Exchange has set stays as the last
    // error.
    if (PostRaw(url, body, reply, redirects) != 0)
        return finish(-1);
    LogServerResponse(reply);
    const std::optional<QJsonObject> root = ParseAnswer(reply);
    if (!root) {
        SetLastErrMsg(ParseErrorText);
        return finish(-1);
    }
    if (root->value(QLatin1String("type")).toString() != QLatin1String("SUCCESS")) {
        auto text = [&](const char* name) {
            const QJsonValue value = root->value(QLatin1String(name));
            // The service may send these members as a number or as text: 1001 and "1001" both
            // become "1001", and a missing one becomes empty.
            return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
        };
        m_lastErrCode = text("errorCode");
        SetLastErrMsg(text("errorMessage"));
        m_lastErrReason = text("reason");
        return finish(-1);
    }
    // Written back from the parsed object, so after a 0 the answer is sure to parse. The callers
    // depend on this when they dereference ParseAnswer(answer) without a check.
    answer = QString::fromUtf8(QJsonDocument(*root).toJson(QJsonDocument::Compact));
    return finish(0);
}

bool TOnlineLoginDSGR_CQ::QueryYZMChannel(const QString& user, bool& needYzm)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLoginDSGR_CQ.QueryYZMChannel "));
    needYzm = false;
    QString answer;
    if (DKDJJsonPost(GetServerUrl() + servicePath("/dkdj/service/csslogin/cxdtyzmsyqk"),
                     {{QStringLiteral("yhzcm"), user}}, answer) == 0)
        needYzm = ParseAnswer(answer)->value(QLatin1String("data")).toBool();
    KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLoginDSGR_CQ.QueryYZMChannel"));
    // False stands both for "no code needed" and for a failed request.
    return needYzm;
}

bool TOnlineLoginDSGR_CQ::GetYZM(const QString& user, const QString& pwd)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLoginDSGR_CQ.GetYZM "));
    QString answer;
    // The service spells the password member "passwrod".
    const bool sent = DKDJJsonPost(GetServerUrl() + servicePath("/dkdj/service/csslogin/hqdtyzm"),
                                   {{QStringLiteral("username"), user},
                                    {QStringLiteral("passwrod"), pwd},
                                    {QStringLiteral("type"), QStringLiteral("0102")},
                                    {QStringLiteral("fsfs"), QStringLiteral("0")}},
                                   answer) == 0 &&
                      ParseAnswer(answer)->value(QLatin1String("data")).toBool();
    KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLoginDSGR_CQ.GetYZM"));
    return sent;
}

int TOnlineLoginDSGR_CQ::Login(const QString& user, const QString& pwd)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLoginDSGR_CQ.Login "));
    BeginLogin();
    // BeginLogin does not know this member. Without clearing it here, a failed login would still
    // show the name of the previous user.
    m_authUserName.clear();
    int result = -1;
    QString answer;
    if (DKDJJsonPost(GetServerUrl() + servicePath("/dkdj/service/csslogin/jygryhsf"),
                     {{QStringLiteral("username"), user},
                      {QStringLiteral("password"), pwd},
                      {QStringLiteral("type"), QStringLiteral("0102")},
                      {QStringLiteral("dtyzm"), m_yzm}},
                     answer) == 0) {
        // "data" may be an object or the JSON text of one. Anything else becomes an empty object,
        // and the login still returns 0, with no user name and no companies, so callers have to
        // look at the company count as well.
        const QJsonObject data =
            ObjectOrText(ParseAnswer(answer)->value(QLatin1String("data"))).value_or(QJsonObject());
        m_authUserName =
            data.value(QLatin1String("user")).toObject().value(QLatin1String("yhxm")).toString();
        const QJsonValue list = data.value(QLatin1String("qhnsrdwrow"));
        if (list.isArray()) {
            m_nsrInfoListJson =
                QString::fromUtf8(QJsonDocument(list.toArray()).toJson(QJsonDocument::Compact));
            for (const QJsonValue& item : list.toArray()) {
                // An entry that is not an object still adds a record, so the list stays as long as
                // the array kept in m_nsrInfoListJson.
                const QJsonObject taxpayer = item.toObject();
                TCompanyAllInfo company;
                company.sQYSBH = CutToWidth(taxpayer.value(QLatin1String("nsrsbh")).toString(), 30);
                company.sQYMC = CutToWidth(taxpayer.value(QLatin1String("nsrmc")).toString(), 80);
                company.sQYDJXH = CutToWidth(taxpayer.value(QLatin1String("djxh")).toString(), 30);
                company.sZONECODE =
                    CutToWidth(taxpayer.value(QLatin1String("zgsws")).toString(), 20);
                m_companyList.append(company);
            }
        }
        result = 0;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLoginDSGR_CQ.Login"));
    return result;
}

QString TOnlineLoginDSGR_CQ::RegisterPageRandom()
{
    QString digits = QStringLiteral("0.");
    for (int i = 0; i < 16; ++i)
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(9));
    return digits;
}

bool TOnlineLoginDSGR_CQ::OpenGetPwdPage()
{
    return OpenURLByBrowser(QLatin1String(PortalUrl) +
                            QStringLiteral("/sword?ctrl=mmczCtrl_entry&r=3.0554202776657531"));
}

bool TOnlineLoginDSGR_CQ::OpenUnlockPage()
{
    return OpenURLByBrowser(QLatin1String(PortalUrl) +
                            QStringLiteral("/sword?ctrl=yhjsCtrl_entry&r=9.259467287328410"));
}

bool TOnlineLoginDSGR_CQ::OpenRegisterPage()
{
    return OpenURLByBrowser(QLatin1String(PortalUrl) +
                            QStringLiteral("/sword?ctrl=registGdgjCtrl_entry&r=") +
                            RegisterPageRandom());
}
