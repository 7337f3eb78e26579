/*
 * Performs a login in which user name and password travel RSA-encrypted. GetRsaPublicKey fetches
 * the service's key once and keeps it in m_publicKey; GetYZM and Login both get the key there,
 * encrypt through EncryptedValue and send through Request. GetYZM comes first when a code is
 * needed: the ticket from its answer stays in m_tgc, and Login sends it back together with the
 * code in m_yzm. When a step fails, the remaining steps are skipped and the caller gets false or a
 * negative result.
 */
#include "login/f_OnlineLoginRsa.h"

#include "login/f_OnlineAnswer.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The URL without its query: the query carries the encrypted credentials.
QString loggable(const QString& url)
{
    // A URL ending in "/login?password=x" is logged as "/login".
    return QUrl(url).toString(QUrl::RemoveQuery);
}

// Accepts the JSON value true and the text "true". A missing member, the number 1 or the text
// "TRUE" counts as failure, since toBool() gives false and toString() does not match.
bool successText(const QJsonObject& root)
{
    const QJsonValue success = root.value(QLatin1String("success"));
    return success.toBool() || success.toString() == QLatin1String("true");
}

} // namespace

std::optional<QString> EncryptByRsaKey(const QString& publicKey, const QString& text)
{
    // Trimming comes first because leading white space would hide an existing "-----BEGIN" line,
    // and the key would then be wrapped a second time.
    QByteArray pem = publicKey.trimmed().toLatin1();
    if (!pem.startsWith("-----BEGIN"))
        pem = "-----BEGIN PUBLIC KEY-----\n" + pem + "\n-----END PUBLIC KEY-----\n";
    // The memory BIO reads straight from pem's buffer without copying it, so pem must stay alive
    // and unmodified as long as bio does.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
    // The size limit counts UTF-8 bytes, not characters. PKCS #1 v1.5 padding takes at least 11
    // bytes, so a 2048-bit key (256 bytes) encrypts up to 245 bytes, or 81 Chinese characters of 3
    // bytes. Longer text fails in EVP_PKEY_encrypt and gives none, just like a key that does not
    // load.
    const QByteArray plain = text.toUtf8();
    size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length,
                         reinterpret_cast<const unsigned char*>(plain.constData()),
                         size_t(plain.size())) <= 0)
        return std::nullopt;
    // The call with a null output only reported the largest possible size; this buffer takes the
    // real output. For a 2048-bit key that is 256 bytes, which become 344 Base64 characters.
    QByteArray cipher(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                         reinterpret_cast<const unsigned char*>(plain.constData()),
                         size_t(plain.size())) <= 0)
        return std::nullopt;
    // The second call stores the number of bytes it really wrote in length, which may be below the
    // size reported before.
    cipher.truncate(qsizetype(length));
    return QString::fromLatin1(cipher.toBase64());
}

bool TOnlineLogin_GanS::Request(const QString& url, quint8 method, QString& answer)
{
    const QStringList none;
    // A local copy is handed over, so m_redirectCount keeps its value for the next request
    // whatever GetResponse does with the argument.
    int redirects = m_redirectCount;
    if (GetResponse(url, answer, method == HttpPost ? &none : nullptr, method, redirects) == 0)
        return true;
    KVRuntime::WriteLog(QStringLiteral("GetResponse Err url:[%1], ErrMsg:[%2]")
                            .arg(loggable(url), GetLastErrMsg()));
    return false;
}

QString TOnlineLogin_GanS::GetServerUrl()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("LoginUrl"),
                                        QLatin1String(DefaultUrl));
}

// Runs the base preparation and sets the read timeout once per object; later calls return at once.
// GetYZM, Login and GetRsaPublicKey can therefore each call it without caring who came first.
void TOnlineLogin_GanS::PrepareHttp(const QString& url)
{
    if (m_httpPrepared)
        return;
    THttpOnlineLogin::PrepareHttp(url);
    m_http.setReadTimeout(25000);
    m_httpPrepared = true;
}

bool TOnlineLogin_GanS::GetRsaPublicKey(const QString& baseUrl, QString& key)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLogin_GanS.GetRsaPublicKey "));
    // Both the early and the late exits return through this, so the "end" line in the debug log
    // pairs with the "begin" line.
    auto finish = [](bool result) {
        KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLogin_GanS.GetRsaPublicKey"));
        return result;
    };
    // Once a key has been accepted, later calls cost no request. Failed attempts store nothing, so
    // the next call asks the service again.
    if (!m_publicKey.isEmpty()) {
        key = m_publicKey;
        return finish(true);
    }
    PrepareHttp(baseUrl);
    const QString url = baseUrl + QStringLiteral("/login-web/base/getRsaPublicKey.do");
    QString answer;
    if (!Request(url, HttpGet, answer))
        return finish(false);
    const std::optional<QJsonObject> root = ParseAnswer(answer);
    const std::optional<QJsonObject> data =
        root ? ObjectOrText(root->value(QLatin1String("data"))) : std::nullopt;
    // An answer that is no JSON, has no usable "data" or lacks "pk" ends up here as an empty key,
    // so one check below covers these cases.
    const QString pk = data ? data->value(QLatin1String("pk")).toString() : QString();
    if (root && successText(*root) && !pk.isEmpty()) {
        key = m_publicKey = pk;
        return finish(true);
    }
    // Shows the service's own message when the answer parsed, otherwise the raw answer.
    SetLastErrMsg(QStringLiteral("GetRsaPublicKey 失败 Detail ErrMsg:[%1]")
                      .arg(root ? root->value(QLatin1String("message")).toString() : answer));
    KVRuntime::WriteLog(QStringLiteral("GetRsaPublicKey: Err: Msg:[%1]").arg(answer));
    return finish(false);
}

// Encrypting an empty text still gives a full block of ciphertext, so an empty result can only
// mean failure, and the callers test for just that.
QString TOnlineLogin_GanS::EncryptedValue(const QString& key, const QString& text)
{
    const std::optional<QString> cipher = EncryptByRsaKey(key, text);
    if (!cipher) {
        // Nothing goes out without its encryption.
        SetLastErrMsg(QStringLiteral("RSA加密失败，服务端公钥无效。"));
        KVRuntime::WriteDebugLog(QStringLiteral("TOnlineLogin_GanS.EncrptyByRSA err :") +
                                 QStringLiteral("the public key does not load"));
        return {};
    }
    // Base64 may contain "+", "/" and "="; in the query they become "%2B", "%2F" and "%3D", so a
    // "+" cannot be read as a space.
    return QString::fromLatin1(QUrl::toPercentEncoding(*cipher));
}

bool TOnlineLogin_GanS::GetYZM(const QString& user, const QString& pwd)
{
    m_baseUrl = GetServerUrl();
    PrepareHttp(m_baseUrl);
    QString key;
    if (!GetRsaPublicKey(m_baseUrl, key))
        return false;
    const QString encryptedUser = EncryptedValue(key, user);
    const QString encryptedPwd = EncryptedValue(key, pwd);
    if (encryptedUser.isEmpty() || encryptedPwd.isEmpty())
        return false;
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, the "%2" of a "%2B" inside the encrypted user name would be taken for the second
    // marker.
    const QString url =
        m_baseUrl + QStringLiteral("/login-web/auth/gs/sendVerifyCode.do?loginName=%1&passWord=%2")
                        .arg(encryptedUser, encryptedPwd);
    QString answer;
    if (!Request(url, HttpPost, answer))
        return false;
    const std::optional<QJsonObject> root = ParseAnswer(answer);
    if (!root) {
        SetLastErrMsg(QStringLiteral("服务端返回报文格式不正确。"));
        KVRuntime::WriteLog(QStringLiteral("GetResponse 返回格式不正确 url:[%1], jsonStr:[%2]")
                                .arg(loggable(url), answer));
        return false;
    }
    if (!successText(*root)) {
        SetLastErrMsg(QStringLiteral("服务端返回失败!详细信息： %1")
                          .arg(root->value(QLatin1String("message")).toString()));
        KVRuntime::WriteLog(
            QStringLiteral("GetYZM: Err: [%1], RetunJson:[%2]").arg(GetLastErrMsg(), answer));
        return false;
    }
    const QJsonValue data = root->value(QLatin1String("data"));
    if (!data.isObject()) {
        SetLastErrMsg(QStringLiteral("服务端返回报文 Data 格式不正确。"));
        KVRuntime::WriteLog(QStringLiteral("GetResponse Data 返回格式不正确 url:[%1], jsonStr:[%2]")
                                .arg(loggable(url), answer));
        return false;
    }
    // Login sends this ticket back. Both fields change only after a complete success, so a failed
    // repeat leaves the values of an earlier request in place.
    m_tgc = data.toObject().value(QLatin1String("dzswj_tgc")).toString();
    m_yzmSent = true;
    return true;
}

// Returns 0 on success, -99 when the service refuses, -2 when the answer does not parse, and -1
// when the key, the encryption or the request failed. The code and the ticket are sent as they
// stand, empty if none was obtained.
int TOnlineLogin_GanS::Login(const QString& user, const QString& pwd)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TOnlineLogin_GanS.Login "));
    BeginLogin();
    // The content type is changed for this one request and put back at the end. The body has a
    // single exit for that reason; an early return would leave the changed type behind for later
    // requests.
    const QByteArray savedContentType = m_contentType;
    int result = -1;
    m_baseUrl = GetServerUrl();
    PrepareHttp(m_baseUrl);
    QString key;
    const bool keyed = GetRsaPublicKey(m_baseUrl, key);
    const QString encryptedUser = keyed ? EncryptedValue(key, user) : QString();
    const QString encryptedPwd = keyed ? EncryptedValue(key, pwd) : QString();
    if (!encryptedUser.isEmpty() && !encryptedPwd.isEmpty()) {
        auto encoded = [](const QString& value) {
            return QString::fromLatin1(QUrl::toPercentEncoding(value));
        };
        // All six values are filled by one arg() call, because the encoded ones contain "%"
        // followed by digits that a further call would replace.
        const QString url =
            m_baseUrl +
            QStringLiteral("/login-web/login?qd=%1&single=%2&username=%3&password=%4&captchCode=%5"
                           "&dzswj_tgc=%6")
                .arg(QStringLiteral("client"), QStringLiteral("02"), encryptedUser, encryptedPwd,
                     encoded(m_yzm), encoded(m_tgc));
        m_contentType = "application/x-www-form-urlencoded";
        QString answer;
        if (Request(url, HttpPost, answer)) {
            LogServerResponse(answer);
            const std::optional<QJsonObject> root = ParseAnswer(answer);
            if (!root) {
                SetLastErrMsg(ParseFailedText());
                result = -2;
            } else if (!root->value(QLatin1String("success")).toBool()) {
                SetLastErrMsg(root->value(QLatin1String("message")).toString());
                result = -99;
            } else {
                const std::optional<QJsonObject> data =
                    ObjectOrText(root->value(QLatin1String("data")));
                const std::optional<QJsonObject> info =
                    data ? ObjectOrText(data->value(QLatin1String("ssoLoginInfo"))) : std::nullopt;
                const QJsonValue list =
                    info ? info->value(QLatin1String("nsrInfoList")) : QJsonValue();
                // A successful answer without this list still counts as a login with result 0; the
                // company list then gets no entries from it.
                if (list.isArray()) {
                    m_nsrInfoListJson = QString::fromUtf8(
                        QJsonDocument(list.toArray()).toJson(QJsonDocument::Compact));
                    for (const QJsonValue& taxpayer : list.toArray())
                        m_companyList.append(
                            CompanyFromTaxpayer(taxpayer.toObject(), {QStringLiteral("shxyDm"),
                                                                      QStringLiteral("nsrsbhGs")}));
                }
                result = 0;
            }
        }
    }
    m_contentType = savedContentType;
    KVRuntime::WriteDebugLog(QStringLiteral("end TOnlineLogin_GanS.Login"));
    return result;
}

bool TOnlineLogin_GanS::OpenRegisterPage()
{
    return OpenURLByBrowser(GetServerUrl() +
                            QStringLiteral("/ucenter/YhglPlat/pages/user/register.html?client=Y"));
}
