/*
 * Logs a company in with the key and watches whether the key is plugged in. Login has the token
 * check the PIN, then GetServerData sends the certificate's numbers and fresh random data and
 * receives a challenge and an auth code, and GetCACompanyInfo returns the signed challenge and
 * takes the company from the answer; the order is fixed because each step uses what the previous
 * one stored. A listen thread polls the key, empties the cached values while it is absent and
 * queues the in and out events. m_lock is held for calls into the device and m_listenMutex for the
 * listener's state; the two are never held together.
 */
#include "login/f_CALogin.h"

#include "login/f_OnlineAnswer.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QUrl>

namespace {

void logLine(const char* text)
{
    KVRuntime::WriteDebugLog(QLatin1String(text));
}

// Runs the event on the thread of the application's event loop.
void raise(const ICAKeyMonitor::Event& event)
{
    // The event is copied into the queue, so replacing it in StartListen later does not disturb a
    // call already queued. ListenLoop calls this with m_listenMutex held, which is harmless
    // because the handler does not run here. Without an application object the event is dropped.
    if (event && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), event, Qt::QueuedConnection);
}

} // namespace

TCALogin_CQ::TCALogin_CQ() = default;

TCALogin_CQ::~TCALogin_CQ()
{
    // The thread uses this object, so it must be joined before the members go; destroying a
    // joinable std::thread would also terminate the program.
    StopListening();
}

bool TCALogin_CQ::initLogin()
{
    // m_lock is not recursive: callers run initLogin first and lock afterwards.
    std::lock_guard guard(m_lock);
    if (m_initialized)
        return true;
    const QString module = KVRuntime::GetSysConfigParam(
        QStringLiteral("SysCofig"), QLatin1String(ModuleKey), QLatin1String(DefaultModule));
    // A module that cannot be loaded does not fail here; it shows in the first call to the device.
    // The setting is read once per object, so a later change has no effect on it.
    m_device = std::make_unique<TCAKeyDevice>(module);
    m_initialized = true;
    return true;
}

QString TCALogin_CQ::CertificateField(TCAKeyDevice::Field field, QString& cache, bool lowerCase)
{
    if (!initLogin())
        return {};
    std::lock_guard guard(m_lock);
    // Empty means not cached, so a failed read is tried again on the next call, for example after
    // the key has been plugged in.
    if (!cache.isEmpty())
        return cache;
    const QString text = m_device->CertificateField(field);
    if (text.isEmpty())
        SetLastErrMsg(m_device->ErrMsg());
    cache = lowerCase ? text.toLower() : text;
    return cache;
}

QString TCALogin_CQ::GetCASerialNUM()
{
    // The serial is sent in lower case: "0ABC" on the certificate becomes "0abc".
    return CertificateField(TCAKeyDevice::SerialNumber, m_serial, true);
}

QString TCALogin_CQ::GetKJYWRBM()
{
    // This number comes from the certificate's subject, not from the certificate's own serial
    // number.
    return CertificateField(TCAKeyDevice::TaxpayerId, m_taxId, false);
}

QString TCALogin_CQ::GetCANsrmc()
{
    return CertificateField(TCAKeyDevice::TaxpayerName, m_taxName, false);
}

QString TCALogin_CQ::GetRandomInfo()
{
    // initLogin is not called here, so without a device the result is empty and no message is set.
    // Each call fetches new random data; nothing is reused.
    std::lock_guard guard(m_lock);
    m_cryptCode = m_device ? m_device->RandomData() : QString();
    if (m_cryptCode.isEmpty() && m_device)
        SetLastErrMsg(m_device->ErrMsg());
    return m_cryptCode;
}

QString TCALogin_CQ::GetLocalIPs()
{
    // Loopback and IPv6 addresses are left out; two remaining ones are joined as "first, second",
    // and none gives an empty string.
    QStringList addresses;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            addresses.append(address.toString());
    return addresses.join(QLatin1String(", "));
}

bool TCALogin_CQ::GetServerData()
{
    // Each value is asked for only when the one before it was obtained, so the error text left
    // behind is that of the first failure.
    const QString serial = GetCASerialNUM();
    const QString taxId = serial.isEmpty() ? QString() : GetKJYWRBM();
    const QString cryptCode = taxId.isEmpty() ? QString() : GetRandomInfo();
    if (cryptCode.isEmpty())
        return false;
    QString answer;
    if (DKDJJsonPost(GetServerUrl() + QStringLiteral("/dkdj/service/csslogin/caws"),
                     {{QStringLiteral("ca"), serial},
                      {QStringLiteral("nsrsbh"), taxId},
                      {QStringLiteral("cryptcode"), cryptCode},
                      {QStringLiteral("ipadd"), GetLocalIPs()},
                      {QStringLiteral("jqm"), QString()}},
                     answer) != 0)
        return false;
    // A missing data member turns into an empty object, so it ends in the same branch as an empty
    // strResult.
    const QJsonObject data =
        ObjectOrText(ParseAnswer(answer)->value(QLatin1String("data"))).value_or(QJsonObject());
    // This is the challenge that GetCACompanyInfo has the key sign.
    m_serverResult = data.value(QLatin1String("strResult")).toString();
    if (m_serverResult.isEmpty()) {
        SetLastErrMsg(QStringLiteral("CA校验数据异常，请联系服务提供商。"));
        KVRuntime::WriteLog(QStringLiteral("TCQCA.GetServerData 局端返回CA校验信息为空：") +
                            answer);
        return false;
    }
    m_authCode = data.value(QLatin1String("authcode")).toString();
    return true;
}

bool TCALogin_CQ::GetCACompanyInfo()
{
    logLine("begin TCALogin_CQ.GetCACompanyInfo ");
    // Usually served from the cache. The call also makes sure that m_device exists before it is
    // used below.
    const QString serial = GetCASerialNUM();
    const QString taxId = serial.isEmpty() ? QString() : GetKJYWRBM();
    if (taxId.isEmpty())
        return false;
    QString clientAuth;
    {
        // The lock covers the signing alone and is released before the request, so a slow server
        // does not hold up the listen thread's polling. If the key was pulled meanwhile,
        // ClearKeyCache has emptied the PIN and the challenge.
        std::lock_guard guard(m_lock);
        clientAuth = m_device->SignChallenge(m_verifiedPin, m_serverResult);
        if (clientAuth.isEmpty()) {
            SetLastErrMsg(m_device->ErrMsg());
            KVRuntime::WriteLog(QStringLiteral("TCQCA.GetKJYWR 执行ClientAuth失败：") +
                                m_device->ErrMsg());
            return false;
        }
    }
    QString answer;
    if (DKDJJsonPost(GetServerUrl() + QStringLiteral("/dkdj/service/csslogin/casfyz"),
                     {{QStringLiteral("ca"), serial},
                      {QStringLiteral("nsrsbh"), taxId},
                      {QStringLiteral("authcode"), m_authCode},
                      {QStringLiteral("ipadd"), GetLocalIPs()},
                      {QStringLiteral("jqm"), QString()},
                      {QStringLiteral("clientauth"), clientAuth}},
                     answer) != 0) {
        KVRuntime::WriteLog(QStringLiteral("TCALogin_CQ.GetCACompanyInfo 解析Json数据失败：") +
                            GetLastErrMsg());
        return false;
    }
    const std::optional<QJsonObject> data =
        ObjectOrText(ParseAnswer(answer)->value(QLatin1String("data")));
    // Unlike GetServerData, an answer without usable data is reported as a parse failure here.
    if (!data) {
        SetLastErrMsg(ParseFailedText());
        return false;
    }
    m_authUserName = data->value(QLatin1String("yhxm")).toString();
    TCompanyAllInfo company;
    company.sQYSBH = CutToWidth(data->value(QLatin1String("nsrsbh")).toString(), 30);
    company.sQYMC = CutToWidth(data->value(QLatin1String("nsrmc")).toString(), 80);
    company.sQYDJXH = CutToWidth(data->value(QLatin1String("djxh")).toString(), 30);
    company.sZONECODE = CutToWidth(data->value(QLatin1String("zgsws")).toString(), 20);
    // The certificate stands for one company, so the list is replaced and not extended.
    m_companyList = {company};
    logLine("end TCALogin_CQ.GetCompanyInfo");
    return true;
}

bool TCALogin_CQ::VerifyPin()
{
    logLine("begin TCALogin_CQ.VerifyPin ");
    if (!initLogin())
        return false;
    std::lock_guard guard(m_lock);
    // The PIN is kept only once the token has accepted it. It has to be kept because the token's
    // login ends with this call and signing logs in again.
    const bool verified = m_device->VerifyPin(m_pinEntered);
    if (verified)
        m_verifiedPin = m_pinEntered;
    else
        SetLastErrMsg(m_device->ErrMsg());
    logLine("end TCALogin_CQ.VerifyPin");
    return verified;
}

bool TCALogin_CQ::VerifyAuth()
{
    // Empty when no PIN was accepted yet or when the key has been absent since, as ClearKeyCache
    // drops it.
    if (m_verifiedPin.isEmpty()) {
        SetLastErrMsg(QStringLiteral("登录口令未校验。"));
        return false;
    }
    return GetServerData() && GetCACompanyInfo();
}

// The user name is ignored, since the certificate identifies the company. Returns 0 on success and
// -1 on any failure; a refused PIN stops before anything is sent to the server.
int TCALogin_CQ::Login(const QString&, const QString& pwd)
{
    logLine("begin TCALogin_CQ.Login ");
    BeginLogin();
    // Cleared first, so a failed login does not keep the user name of an earlier one.
    m_authUserName.clear();
    m_pinEntered = pwd;
    const int result = VerifyPin() && VerifyAuth() ? 0 : -1;
    logLine("end TCALogin_CQ.Login");
    return result;
}

bool TCALogin_CQ::OpenCAHelp()
{
    return OpenURLByBrowser(QLatin1String(PortalUrl) +
                            QStringLiteral("/bsfw/fwq/bgxz/rjxz/201603/cahelp.doc"));
}

QString TCALogin_CQ::GetICNumber()
{
    if (!initLogin())
        return {};
    std::lock_guard lock(m_lock);
    // Read from the token on each call, unlike the cached certificate fields.
    return m_device->TokenSerial();
}

bool TCALogin_CQ::DoHttpPost(const QString& url, const QByteArray& request, QByteArray& answer)
{
    logLine("TCALogin_CQ.DoHttpPost");
    // Writes the closing line on every way out, early returns included.
    const auto end = qScopeGuard([] { logLine("TCALogin_CQ.DoHttpPost"); });
    // The key's numbers and the taxpayer id travel only encrypted.
    if (!KVHttp::isEncryptedOrLocal(url)) {
        // User info and query are stripped so that they do not land in the log.
        KVRuntime::WriteLog(QStringLiteral("[TCQCA.DoHttpPost] plain address refused: ") +
                            QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        SetLastErrMsg(PlainAddressText());
        return false;
    }
    KVHttpClient http;
    const KVHttp::Response response = http.post(url, request, "application/x-www-form-urlencoded");
    // Only 200 to 299 counts as an answer; a 302 or a 500 fails like a broken connection. answer
    // is written on success alone.
    if (response.error != KVHttp::Error::None || response.status < 200 || response.status >= 300) {
        KVRuntime::WriteLog(QStringLiteral("[TCQCA.DoHttpPost]") + response.errorText);
        SetLastErrMsg(QStringLiteral("服务端网络不通!"));
        return false;
    }
    answer = response.body;
    return true;
}

QString TCALogin_CQ::DoGetChangePasswordUrl()
{
    logLine("TCQCA.DoGetChangePasswordUrl");
    const auto end = qScopeGuard([] { logLine("TCQCA.DoGetChangePasswordUrl"); });
    const QString icNumber = GetICNumber();
    // The certificate is not read when the token gave no number; either value missing ends in the
    // same message.
    const QString serial = icNumber.isEmpty() ? QString() : GetCASerialNUM();
    if (icNumber.isEmpty() || serial.isEmpty()) {
        SetLastErrMsg(QStringLiteral("未获取到相关参数!"));
        return {};
    }
    const QJsonObject request{{QStringLiteral("nsrsbh"), GetKJYWRBM()},
                              {QStringLiteral("zsxlh"), serial},
                              {QStringLiteral("icnumber"), icNumber},
                              {QStringLiteral("keyType"), QStringLiteral("MHWS")},
                              {QStringLiteral("ctrl"), QStringLiteral("WBLoginCtrl_cammcz")}};
    const QString portal = KVRuntime::GetSysConfigParam(
        QStringLiteral("SysCofig"), QLatin1String(EtaxPortalKey), QLatin1String(PortalUrl));
    QByteArray answer;
    if (!DoHttpPost(portal + QStringLiteral("/ajax.sword?ctrl=WBLoginCtrl_cammcz"),
                    "postData=" + QJsonDocument(request).toJson(QJsonDocument::Compact), answer))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) {
        SetLastErrMsg(QStringLiteral("返回报文格式不正确!"));
        return {};
    }
    // The expected form is an array of name and value pairs, such as {"name":"url","value":"..."}.
    // The first item named url wins, and items that are not objects read as empty and are skipped.
    const QJsonValue data = document.object().value(u"data");
    if (!data.isArray()) {
        SetLastErrMsg(QStringLiteral("服务端返回报文格式不正确!"));
        return {};
    }
    for (const QJsonValue& item : data.toArray()) {
        if (item.toObject().value(u"name").toString() == u"url")
            return item.toObject().value(u"value").toString();
    }
    SetLastErrMsg(QStringLiteral("服务端返回报文URL为空!"));
    return {};
}

bool TCALogin_CQ::ResetCAPassword()
{
    // An empty address already carries its error text from DoGetChangePasswordUrl.
    const QString url = DoGetChangePasswordUrl();
    if (url.isEmpty())
        return false;
    // The page comes from the server: only an https page is opened, never a file or program.
    if (QUrl(url).scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        // An address without a scheme ends here too, because an empty scheme does not equal https.
        SetLastErrMsg(QStringLiteral("服务端返回报文URL不安全!"));
        KVRuntime::WriteLog(QStringLiteral("ResetCAPassword refused url:[%1]").arg(url));
        return false;
    }
    OpenURLByBrowser(url);
    return true;
}

bool TCALogin_CQ::doBeforeLogin()
{
    logLine("TCALogin_CQ.doBeforeLogin");
    // The driver download is offered only until initLogin has run; afterwards the browser is not
    // opened and the result is false.
    const bool opened =
        !m_initialized &&
        OpenURLByBrowser(QLatin1String(PortalUrl) + QStringLiteral("/downloadFile?type=drive"));
    logLine("TCALogin_CQ.doBeforeLogin");
    return opened;
}

bool TCALogin_CQ::CheckKeyPresent()
{
    if (!initLogin())
        return false;
    std::lock_guard guard(m_lock);
    return m_device->KeyPresent();
}

void TCALogin_CQ::ClearKeyCache()
{
    // The next key may belong to another company, so its fields, the challenge and the accepted
    // PIN must not outlive this one.
    std::lock_guard guard(m_lock);
    m_serial.clear();
    m_taxId.clear();
    m_taxName.clear();
    m_authCode.clear();
    m_serverResult.clear();
    m_verifiedPin.clear();
}

void TCALogin_CQ::StartListen(Event onKeyIn, Event onKeyOut)
{
    m_listening = false;
    {
        std::lock_guard guard(m_listenMutex);
        m_onKeyIn = std::move(onKeyIn);
        m_onKeyOut = std::move(onKeyOut);
        // With both flags false neither state counts as reported, so the next poll treats the
        // present state as a change, even if the key has been in all along.
        m_keyIn = false;
        m_keyOut = false;
    }
    m_listening = true;
    // A later call only swaps the events; the running thread picks them up at its next poll.
    if (!m_listener.joinable())
        m_listener = std::thread([this] { ListenLoop(); });
}

void TCALogin_CQ::ListenLoop()
{
    std::unique_lock guard(m_listenMutex);
    while (!m_stop) {
        // Polling the token can take time and locks m_lock, so the listener's mutex is released
        // meanwhile and StartListen or StopListening need not wait for the device.
        guard.unlock();
        const bool present = CheckKeyPresent();
        if (!present)
            ClearKeyCache();
        guard.lock();
        // Only changes raise an event: present, present, absent, absent, present gives in, out,
        // in. A first poll without a key counts as out.
        if (present && !m_keyIn) {
            m_keyIn = true;
            m_keyOut = false;
            if (m_listening)
                raise(m_onKeyIn);
        } else if (!present && !m_keyOut) {
            m_keyOut = true;
            m_keyIn = false;
            if (m_listening)
                raise(m_onKeyOut);
        }
        // The predicate ends the wait at once on a stop and ignores spurious wake-ups. The
        // interval is read each round, so a new value applies from the next wait.
        m_wake.wait_for(guard, std::chrono::milliseconds(m_pollMs.load()),
                        [this] { return m_stop; });
    }
}

void TCALogin_CQ::StopListening()
{
    {
        // Setting the flag under the mutex keeps the loop from testing it and then missing the
        // notification. The mutex is released before join, because the loop needs it to finish.
        std::lock_guard guard(m_listenMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_listener.joinable())
        m_listener.join();
}
