/*
 * Turns update checks, upgrades and notice requests into form posts to the portal's update
 * servers, and an upgrade further into downloaded, verified and started packages. Each post reads
 * the server list and the proxy settings, tests the servers in file order and goes to the first
 * that answers. Upgrade runs Check, downloads into memory, compares digests, writes the files and
 * starts the first one; that order has to stay, because only bytes whose digest matched may be
 * started. Check and Upgrade report a failure as a Result code plus a message in the caller's
 * params, while the notice request just returns false. The replacement client is the shared state,
 * guarded by a mutex.
 */
#include "settings/f_UpdateServiceClient.h"

#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_HttpProxy.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "settings/f_ProxyConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>

namespace {

// Limit for one whole request, 30 seconds. Upgrade prepares its client with it too, so it holds
// for each package download.
constexpr int RequestTimeoutMs = 30000;

// A function-local static is created on first use, so Client and SetClient also work during the
// start-up of other static objects.
std::mutex& clientMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty means that the built-in HTTP client is in use. Touch it only while holding clientMutex.
std::shared_ptr<IUpdateServiceClient>& replacedClient()
{
    static std::shared_ptr<IUpdateServiceClient> client;
    return client;
}

QString mainCommunicationFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("MainCommunication.ncc");
}

// Loaded for each request instead of being kept, so the server test and the post that follows use
// the same settings.
TProxyInfor portalProxy()
{
    TProxyInfor proxy;
    ProxyConfig::LoadProxyInfor(QLatin1String(ProxyConfig::PortalSection), QString(), proxy);
    return proxy;
}

// With the proxy switched off the client's own proxy setting is left untouched. The user name is
// handed over only when the proxy asks for a login.
void prepare(KVHttpClient& client, const TProxyInfor& proxy)
{
    if (proxy.Enable) {
        client.setProxy(HttpProxyOfMode(proxy.Mode, proxy.Server, proxy.Port,
                                        proxy.Author ? proxy.User : QString(), proxy.Password));
    }
    client.setTotalTimeout(RequestTimeoutMs);
}

// Overwrites an earlier ResultMsgStr in params and logs the same text, so the message the caller
// sees can be found in the log.
void setResultMessage(QString& params, const QString& message)
{
    params = WriteParamValue(params, QStringLiteral("ResultMsgStr"), message);
    KVRuntime::WriteLog(QStringLiteral("update service: ") + message);
}

// POSTs the form to the first answering update server; nothing when none answers.
std::optional<KVHttp::Response> postToUpdateServer(const QString& path, const QUrlQuery& form,
                                                   QString& failure)
{
    // One proxy value serves both the test and the post; a server tested over another route would
    // say nothing about this request.
    const TProxyInfor proxy = portalProxy();
    const std::optional<TServerInfo> server = FirstAnsweringServer(
        ReadUpdateServers(mainCommunicationFile(), proxy), UpdateService::ServerTestTimeoutMs);
    // Failure is filled only here. A request that was sent but went wrong comes back as a response
    // whose ok() is false, so callers have to check both.
    if (!server) {
        failure = QStringLiteral("没有可用的升级服务器");
        return std::nullopt;
    }
    KVHttpClient client;
    prepare(client, proxy);
    return client.post(ServerUrl(*server, path), form.toString(QUrl::FullyEncoded).toUtf8(),
                       QByteArrayLiteral("application/x-www-form-urlencoded"));
}

// One file to download, with the digest its content must have.
struct TPackage
{
    QString url;
    QByteArray sha256; // lower-case hexadecimal
};

// Every entry of "urls" must be an object with an https "url" and its "sha256".
std::optional<QList<TPackage>> packagesOf(const QJsonObject& answer)
{
    QList<TPackage> packages;
    // A missing "urls" or one that is no array reads as an empty array, which gives an empty list
    // and not an error.
    for (const QJsonValue& value : answer.value(QStringLiteral("urls")).toArray()) {
        const QJsonObject item = value.toObject();
        TPackage package{item.value(QStringLiteral("url")).toString(),
                         item.value(QStringLiteral("sha256")).toString().toLower().toLatin1()};
        // One bad entry rejects the whole answer, so an upgrade never runs with part of its
        // packages. A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
        if (QUrl(package.url).scheme() != u"https" || package.sha256.size() != 64)
            return std::nullopt;
        packages.append(package);
    }
    return packages;
}

// A folder only this user can enter, kept for the updater that runs on after this process.
QString newPackageFolder()
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/KVUpgrade-XXXXXX"));
    if (!folder.isValid())
        return {};
    // Without this the destructor would delete the folder on return, before any package is written
    // to it.
    folder.setAutoRemove(false);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder.path() + u'/';
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed or short write leaves
// no partial file under the final name. The permissions are set afterwards, on the finished file.
bool writePrivateFile(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    return QFile::setPermissions(path, permissions);
}

} // namespace

namespace UpdateService {

// The lock covers only the choice of the client, not its use: a replacement must stay set for as
// long as a caller works with the reference.
IUpdateServiceClient& Client()
{
    static THttpUpdateServiceClient httpClient;
    std::lock_guard lock(clientMutex());
    return replacedClient() ? *replacedClient() : httpClient;
}

// The former replacement may be destroyed here with the lock held, so its destructor must not call
// Client or SetClient: std::mutex is not recursive.
void SetClient(std::shared_ptr<IUpdateServiceClient> client)
{
    std::lock_guard lock(clientMutex());
    replacedClient() = std::move(client);
}

} // namespace UpdateService

QList<TServerInfo> ReadUpdateServers(const QString& mainCommunicationFile, const TProxyInfor& proxy)
{
    QList<TServerInfo> servers;
    QDomDocument document;
    QString error;
    // An unreadable file is logged and gives no servers, which callers then see as "no server
    // answers".
    if (!LoadXmlFile(mainCommunicationFile, document, error)) {
        KVRuntime::WriteLog(error);
        return servers;
    }
    const QDomElement communications =
        document.documentElement().firstChildElement(QStringLiteral("COMMUNICATIONS"));
    for (QDomElement communication = communications.firstChildElement(); !communication.isNull();
         communication = communication.nextSiblingElement()) {
        // Only the presence of the NAME element counts; an empty one is enough to keep the
        // communication.
        if (communication.firstChildElement(QStringLiteral("NAME")).isNull())
            continue;
        const QDomElement list = communication.firstChildElement(QStringLiteral("SERVERS"));
        for (QDomElement element = list.firstChildElement(); !element.isNull();
             element = element.nextSiblingElement()) {
            // Each server stands for itself: a missing value is empty, never the previous one's.
            TServerInfo server;
            // The names of the server elements themselves do not matter, only these children. A
            // server without SERVERIP still enters the list and is passed over in
            // FirstAnsweringServer.
            server.Host = element.firstChildElement(QStringLiteral("SERVERIP")).text().trimmed();
            server.Port = element.firstChildElement(QStringLiteral("PORT")).text().trimmed();
            server.Path =
                element.firstChildElement(QStringLiteral("SERVERACTION")).text().trimmed();
            server.Proxy = proxy;
            servers.append(server);
        }
    }
    return servers;
}

// The order of the list is the order of preference. Unreachable servers cost their timeout one
// after another: three of them at 5000 ms can take about 15 seconds before nothing is returned.
std::optional<TServerInfo> FirstAnsweringServer(const QList<TServerInfo>& servers, int timeoutMs)
{
    for (const TServerInfo& server : servers) {
        QString status;
        if (!server.Host.isEmpty() && TestServerConnect(server, status, timeoutMs))
            return server;
    }
    return std::nullopt;
}

QString ServerUrl(const TServerInfo& server, const QString& path)
{
    QString host = server.Host.trimmed();
    // The configured host may carry a scheme of its own. It is cut off whatever its case, since
    // the result gets https in any event.
    for (const char* scheme : {"https://", "http://"}) {
        if (host.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            host = host.mid(static_cast<int>(qstrlen(scheme)));
    }
    while (host.endsWith(u'/'))
        host.chop(1);
    if (host.isEmpty())
        return {};
    // A port that is empty, no number or not positive is left out, so the HTTPS default applies.
    // Host "srv/" with port "8443" gives srv:8443, with port "0" just srv.
    bool numeric = false;
    const int port = server.Port.trimmed().toInt(&numeric);
    // The digests of the packages come with the answers: never over plain HTTP.
    return QStringLiteral("https://") + host +
           (numeric && port > 0 ? u':' + QString::number(port) : QString()) + u'/' + path;
}

// Writes to answer only on success; on failure the message goes into params. The form gets a
// reduced copy of params, so AppCMDParams stays in the caller's string, where Upgrade still needs
// it for the updater.
int THttpUpdateServiceClient::Check(const QString& taxpayer, const QString& products,
                                    QString& params, QString& answer)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("nsrsbh"), taxpayer);
    form.addQueryItem(QStringLiteral("products"), products);
    // The update service needs only the facts about the installation, never credentials.
    form.addQueryItem(QStringLiteral("params"),
                      DelFuncParamsValue(params, QStringLiteral("AppCMDParams")));
    QString failure;
    const std::optional<KVHttp::Response> response =
        postToUpdateServer(QStringLiteral("upgrade/check"), form, failure);
    if (!response) {
        setResultMessage(params, failure);
        return NoServer;
    }
    // The transport's error text goes first; when it is empty the HTTP status number tells what
    // happened.
    if (!response->ok()) {
        setResultMessage(params,
                         QStringLiteral("获取升级信息失败：") +
                             (response->errorText.isEmpty() ? QString::number(response->status)
                                                            : response->errorText));
        return RequestFailed;
    }
    // Only the outer form is checked here. The entries of "urls" are examined by packagesOf when
    // an upgrade really starts.
    if (!QJsonDocument::fromJson(response->body).isObject()) {
        setResultMessage(params, QStringLiteral("升级信息格式不正确"));
        return BadAnswer;
    }
    answer = QString::fromUtf8(response->body);
    return Success;
}

// Works in stages that each end with their own Result code: ask, download and verify, save, start.
// Params must be complete on entry, because it is both the source of the check's form and the
// content of the updater's file.
int THttpUpdateServiceClient::Upgrade(const QString& taxpayer, const QString& products,
                                      QString& params, const QString& killList)
{
    QString answer;
    // Asks again instead of relying on an earlier check, so the addresses and digests belong to
    // this upgrade.
    if (const int result = Check(taxpayer, products, params, answer); result != Success)
        return result;
    const std::optional<QList<TPackage>> packages =
        packagesOf(QJsonDocument::fromJson(answer.toUtf8()).object());
    if (!packages) {
        setResultMessage(params, QStringLiteral("升级包地址或校验值不正确"));
        return BadAnswer;
    }
    // No packages means there is nothing newer. That counts as success although nothing was
    // started.
    if (packages->isEmpty())
        return Success;

    QList<QByteArray> verified;
    KVHttpClient client;
    prepare(client, portalProxy());
    // The packages wait in memory for their check: together they stay within the download
    // ceiling, so an answer that never ends cannot exhaust the machine.
    qint64 budget = KVRuntime::DownloadCeilingBytes();
    for (const TPackage& package : *packages) {
        // Each package may use only what the earlier ones left: with a ceiling of 100 bytes and a
        // first body of 60, the second gets 40.
        client.setMaxBodyBytes(std::max<qint64>(budget, 1)); // 0 would lift the limit
        const KVHttp::Response response = client.get(package.url);
        budget -= response.body.size();
        if (!response.ok()) {
            setResultMessage(params, QStringLiteral("升级包下载失败：") + package.url);
            return DownloadFailed;
        }
        const QByteArray digest =
            QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex();
        // Both sides are lower-case hexadecimal: toHex writes it so and packagesOf lowered the
        // expected value. Otherwise equal digests could differ by case.
        if (digest != package.sha256) {
            setResultMessage(params, QStringLiteral("升级包校验失败：") + package.url);
            return NotVerified;
        }
        verified.append(response.body);
    }
    // Nothing reaches the disk before every package is verified.
    const QString folder = newPackageFolder();
    if (folder.isEmpty()) {
        setResultMessage(params, QStringLiteral("无法创建升级包目录"));
        return DownloadFailed;
    }
    QStringList files;
    for (const QByteArray& body : verified) {
        // The files are numbered in the order of the answer: 0.pkg, 1.pkg and so on. Names from
        // the server are not used for paths.
        const QString file = folder + QString::number(files.size()) + QStringLiteral(".pkg");
        if (!writePrivateFile(file, body, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            setResultMessage(params, QStringLiteral("升级包保存失败"));
            return DownloadFailed;
        }
        files.append(file);
    }
    // The updater reads its parameters (they may carry a login token) from an owner-only file;
    // only the file's name is on its command line.
    const QString paramsFile = folder + QStringLiteral("params.txt");
    if (!writePrivateFile(paramsFile, params.toUtf8(), QFile::ReadOwner | QFile::WriteOwner)) {
        setResultMessage(params, QStringLiteral("升级参数保存失败"));
        return StartFailed;
    }
    QStringList arguments{QStringLiteral("ParamsFile=") + paramsFile,
                          QStringLiteral("KillProcess=") + killList};
    // The first package is the program that gets started; the others follow as its arguments, so
    // the order within "urls" matters. At least one file exists here, as an empty list returned
    // earlier.
    arguments += files.mid(1);
    // Detached, so the updater keeps running when this process ends. Success means only that it
    // was started, not that the upgrade finished.
    if (!QProcess::startDetached(files.first(), arguments, folder)) {
        setResultMessage(params, QStringLiteral("升级程序启动失败"));
        return StartFailed;
    }
    return Success;
}

// Sends the entries as a compact JSON array in the form field "products"; no entries give "[]". On
// failure notice keeps its former value.
bool THttpUpdateServiceClient::RequestInvoiceNotices(const QString& taxpayer,
                                                     const QList<TNoticeRequestEntry>& entries,
                                                     QString& notice)
{
    QJsonArray products;
    for (const TNoticeRequestEntry& entry : entries) {
        products.append(QJsonObject{{QStringLiteral("qyid"), entry.companyId},
                                    {QStringLiteral("nsrsbh"), entry.taxpayer},
                                    {QStringLiteral("cpdm"), entry.productCode}});
    }
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("nsrsbh"), taxpayer);
    form.addQueryItem(QStringLiteral("products"),
                      QString::fromUtf8(QJsonDocument(products).toJson(QJsonDocument::Compact)));
    QString failure;
    const std::optional<KVHttp::Response> response =
        postToUpdateServer(QStringLiteral("invoice/notices"), form, failure);
    if (!response || !response->ok())
        return false;
    const QJsonDocument answer = QJsonDocument::fromJson(response->body);
    if (!answer.isObject())
        return false;
    // An answer without "notice" gives an empty text and still counts as success: there are no
    // notices.
    notice = answer.object().value(QStringLiteral("notice")).toString();
    return true;
}
