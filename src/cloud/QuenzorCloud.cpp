/*
 * Loads the QuenzorCloud library from a folder at run time and offers its C functions as Qt calls.
 * Get() keeps one object per normalised folder, and the constructor clears out old temporary files
 * before it binds the library. Most services pass a name and a parameter list through callService,
 * which returns the library's code and the reply as "name=value" lines; upload and download call
 * their own functions directly. When the library or a function is absent, calls answer CallFailed
 * and the error text is empty. Outputs are often left alone on failure, so callers should check
 * the code first.
 */
#include "QuenzorCloud.h"

#include "runtime/KVConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dlfcn.h>
#include <map>
#include <memory>
#include <vector>

namespace Cloud {

namespace {

// The result is mostly used as a temporary whose constData() goes straight into a library call.
// Such a temporary lives until the end of the full expression, so the pointer must not be kept for
// a later statement.
QByteArray Bytes(const QString& text)
{
    return text.toUtf8();
}

// Created on first use. The objects sit behind unique_ptr, so references given out by Get() stay
// valid when further folders are added.
std::map<QString, std::unique_ptr<QuenzorCloud>>& Registry()
{
    static std::map<QString, std::unique_ptr<QuenzorCloud>> registry;
    return registry;
}

// Capitalised as the lock services send it; listSubDirAndFile writes its flags in lower case, so
// this helper is not a drop-in for that call.
QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// Brings different spellings of a folder to one key, so that they share one library object: "
// /opt/qz/../qz " becomes "/opt/qz/". A blank folder stands for the application's path. Applying
// it to its own result changes nothing, which lets Get() and the constructor both call it.
QString QuenzorCloudFolderKey(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    QString key =
        trimmed.isEmpty() ? KVRuntime::GetAppPath() : QDir::cleanPath(QDir(trimmed).absolutePath());
    if (!key.endsWith(u'/'))
        key += u'/';
    return key;
}

// The client key counts only for the call that creates the folder's object. Later calls for the
// same folder receive that object with its first key, whatever key they pass.
QuenzorCloud& QuenzorCloud::Get(const QString& folder, const QByteArray& clientKey)
{
    const QString key = QuenzorCloudFolderKey(folder);
    auto& registry = Registry();
    auto it = registry.find(key);
    if (it == registry.end())
        it = registry.emplace(key, std::make_unique<QuenzorCloud>(key, clientKey)).first;
    return *it->second;
}

// Ends normally even if the library is missing or cannot be loaded; that shows only in the results
// of the calls. File names can be appended directly because m_folder ends with a slash.
QuenzorCloud::QuenzorCloud(const QString& folder, QByteArray clientKey)
    : m_folder(QuenzorCloudFolderKey(folder)), m_clientKey(std::move(clientKey))
{
    CleanQuenzorCloudTemp(m_folder, QDateTime::currentDateTime());
    m_libraryFile = m_folder + QStringLiteral("QuenzorCloud.so");
    load();
}

QuenzorCloud::~QuenzorCloud()
{
    unload();
}

void QuenzorCloud::load()
{
    // An existing handle is kept, so a second call does not raise the loader's reference count,
    // which unload() lowers only once.
    if (m_handle || !QFileInfo::exists(m_libraryFile))
        return;
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries
    // loaded afterwards.
    m_handle = ::dlopen(QFile::encodeName(m_libraryFile).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return;
    // dlsym gives null for a name that the library lacks. Nothing is rejected here, because each
    // caller tests its own pointer, and a library without one function can still serve the rest.
    auto bind = [this](const char* name) { return ::dlsym(m_handle, name); };
    m_doService = reinterpret_cast<QzDoService>(bind("doService"));
    m_doUploadFile = reinterpret_cast<QzDoUploadFile>(bind("doUploadFile"));
    m_doDownloadFile = reinterpret_cast<QzDoDownloadFile>(bind("doDownloadFile"));
    m_testConn = reinterpret_cast<QzTestConn>(bind("testConn"));
    m_getErrorMessage = reinterpret_cast<QzGetErrorMessage>(bind("getErrorMessage"));
    m_initNetworkConfig = reinterpret_cast<QzInitNetworkConfig>(bind("initNetworkConfig"));
}

void QuenzorCloud::unload()
{
    // The pointers are cleared only after dlclose reports success with 0; if it fails, the handle
    // and the functions stay as they were. Once cleared, the null tests in the callers take over.
    if (!m_handle || ::dlclose(m_handle) != 0)
        return;
    m_handle = nullptr;
    m_doService = nullptr;
    m_doUploadFile = nullptr;
    m_doDownloadFile = nullptr;
    m_testConn = nullptr;
    m_getErrorMessage = nullptr;
    m_initNetworkConfig = nullptr;
}

// The one way to doService. An exception from the call leaves CallFailed, while one thrown later,
// during decoding, keeps the code the library returned, since result is declared outside the try
// block.
int QuenzorCloud::callService(const QString& accountId, const QString& loginToken,
                              const QString& serviceName, const QzParams& parameters,
                              QStringList& reply)
{
    if (!m_doService)
        return QzCode::CallFailed;
    int result = QzCode::CallFailed;
    try {
        std::vector<char> buffer(kQzReplyCapacity, '\0');
        // A new call token is made from the client key for each call. The temporaries holding the
        // texts last until the call has returned.
        result =
            m_doService(Bytes(MakeCallToken(m_clientKey)).constData(), Bytes(accountId).constData(),
                        Bytes(loginToken).constData(), Bytes(serviceName).constData(), "",
                        EncodeQzParams(parameters).constData(), 0, buffer.data(), buffer.size());
        // The last byte is forced to zero so that reading the buffer as a C string ends inside it,
        // even if the library filled it completely. The reply is decoded whatever the result, and
        // lockCall depends on that.
        buffer.back() = '\0';
        DecodeQzReply(QByteArray(buffer.data()), reply);
    } catch (...) {
    }
    return result;
}

// Unlike callService, this does not catch exceptions. The storage key goes through ProtectParam
// with the client key and is not handed over as plain text.
int QuenzorCloud::uploadFile(const QString& accountId, const QString& loginToken,
                             const QString& localFile, const QString& fileName,
                             const QString& serverDir, const QString& serverPath,
                             const QString& customFileId, const QString& storageType,
                             const QString& storageKey, QzUploadReply& out)
{
    if (!m_doUploadFile)
        return QzCode::CallFailed;
    std::vector<char> buffer(kQzReplyCapacity, '\0');
    const int result = m_doUploadFile(
        Bytes(MakeCallToken(m_clientKey)).constData(), Bytes(accountId).constData(),
        Bytes(loginToken).constData(), Bytes(localFile).constData(), Bytes(fileName).constData(),
        Bytes(serverDir).constData(), Bytes(serverPath).constData(),
        Bytes(customFileId).constData(), "Replace", Bytes(storageType).constData(),
        Bytes(ProtectParam(storageKey, m_clientKey)).constData(), 1, 0, buffer.data(),
        buffer.size());
    buffer.back() = '\0';
    QStringList reply;
    DecodeQzReply(QByteArray(buffer.data()), reply);
    // A target changes only if the reply has a line for it: without "version=" the caller's value
    // stays. The equals sign is part of the test, so "versionNo=3" does not pass for "version".
    auto copy = [&reply](const char* name, QString& target) {
        for (const QString& line : reply)
            if (line.startsWith(QLatin1String(name) + u'=')) {
                target = QzValue(reply, QLatin1String(name));
                return;
            }
    };
    // Copied whatever the result, so a failed upload can still fill some fields; result alone
    // tells whether it succeeded.
    copy("fileId", out.fileId);
    copy("version", out.version);
    copy("createTime", out.createTime);
    copy("modifyFlag", out.modifyFlag);
    return result;
}

// There is no reply to decode here, so the library's code is the only answer.
int QuenzorCloud::downloadFile(const QString& accountId, const QString& loginToken,
                               const QString& fileId, const QString& serverPath,
                               const QString& localFile, const QString& storageKey)
{
    if (!m_doDownloadFile)
        return QzCode::CallFailed;
    return m_doDownloadFile(Bytes(MakeCallToken(m_clientKey)).constData(),
                            Bytes(accountId).constData(), Bytes(loginToken).constData(),
                            Bytes(fileId).constData(), Bytes(serverPath).constData(),
                            Bytes(localFile).constData(),
                            Bytes(ProtectParam(storageKey, m_clientKey)).constData(), 1, 0);
}

int QuenzorCloud::testConn()
{
    return m_testConn ? m_testConn() : QzCode::CallFailed;
}

// An empty text can also mean that the library or its message function is not available. The last
// byte is set to zero for the same reason as in callService.
QString QuenzorCloud::errorMessage(int code)
{
    if (!m_getErrorMessage)
        return QString();
    std::vector<char> buffer(kQzMessageCapacity, '\0');
    m_getErrorMessage(code, buffer.data(), buffer.size());
    buffer.back() = '\0';
    return QString::fromUtf8(buffer.data());
}

// The token argument is empty because this call is the one that obtains it. On any code but Ok,
// out is left exactly as passed.
int QuenzorCloud::login(const QString& account, const QString& password, const QString& envInfo,
                        QzLoginReply& out)
{
    QStringList reply;
    const int result = callService(account, QString(), QStringLiteral("sfs/login"),
                                   {{QStringLiteral("userId"), account},
                                    {QStringLiteral("password"), password},
                                    {QStringLiteral("envInfo"), envInfo}},
                                   reply);
    if (result != QzCode::Ok)
        return result;
    // Tells whether a line for the name was sent at all. storageKey and modifyFlag use it to keep
    // the caller's values when the reply omits them; the other fields are overwritten in any case.
    auto has = [&reply](const QString& name) {
        return std::any_of(reply.begin(), reply.end(),
                           [&name](const QString& line) { return line.startsWith(name + u'='); });
    };
    out.token = QzValue(reply, QStringLiteral("token"));
    out.body = QzValue(reply, QStringLiteral("_quenzor_cloud_response_body_content"));
    if (has(QStringLiteral("storageKey")))
        out.storageKey = QzValue(reply, QStringLiteral("storageKey"));
    if (has(QStringLiteral("modifyFlag")))
        out.modifyFlag = QzValue(reply, QStringLiteral("modifyFlag"));
    out.djxh = QzValue(reply, QStringLiteral("djxh"));
    // A missing or non-numeric count becomes 0: "3" gives 3, while "abc" or no line at all gives
    // 0.
    bool ok = false;
    out.uploadingFileCount = QzValue(reply, QStringLiteral("uploadingFileCount")).toInt(&ok);
    if (!ok)
        out.uploadingFileCount = 0;
    out.mobile = QzValue(reply, QStringLiteral("mobile"));
    return result;
}

// Fetches from entry 0, and 100 entries if fetchNum is empty. No later start can be asked for, so
// a longer listing needs a larger fetchNum. body is set only on success.
int QuenzorCloud::listSubDirAndFile(const QString& account, const QString& token,
                                    const QString& dirFullPath, const QString& fetchNum,
                                    bool recursive, QString& body)
{
    QStringList reply;
    const int result = callService(
        account, token, QStringLiteral("sfs/listSubDirtAndFile"),
        {{QStringLiteral("directoryId"), QString()},
         {QStringLiteral("dirFullPath"), dirFullPath},
         {QStringLiteral("startNum"), QStringLiteral("0")},
         {QStringLiteral("fetchNum"), fetchNum.isEmpty() ? QStringLiteral("100") : fetchNum},
         {QStringLiteral("directoryNum"), QString()},
         {QStringLiteral("includeDir"), QStringLiteral("false")},
         {QStringLiteral("recursive"),
          recursive ? QStringLiteral("true") : QStringLiteral("false")}},
        reply);
    if (result == QzCode::Ok)
        body = QzValue(reply, QStringLiteral("_quenzor_cloud_response_body_content"));
    return result;
}

int QuenzorCloud::lockCall(const char* service, const QString& account, const QString& token,
                           const QzParams& parameters, QzLockReply& out)
{
    QStringList reply;
    const int result = callService(account, token, QString::fromLatin1(service), parameters, reply);
    // A refused lock names its holder, so the reply is read whatever the result.
    auto read = [&reply](const char* name, QString& target) {
        // The value is all that follows the first equals sign, so "extinfo=a=b" yields "a=b". The
        // first matching line wins, and a target without a line keeps its content.
        const QString key = QLatin1String(name) + u'=';
        for (const QString& line : reply)
            if (line.startsWith(key)) {
                target = line.mid(key.size());
                return;
            }
    };
    read("lockTime", out.lockTime);
    read("machineId", out.machineId);
    read("extinfo", out.extInfo);
    return result;
}

// If the lock is refused, out may name the present holder, so it is worth reading on failure too.
// objectId is sent empty, as the lock is addressed by path.
int QuenzorCloud::lock(const QString& account, const QString& token, const QString& machineId,
                       const QString& path, bool force, const QString& extInfo, QzLockReply& out)
{
    return lockCall("sfs/lock", account, token,
                    {{QStringLiteral("machineId"), machineId},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("objectId"), QString()},
                     {QStringLiteral("force"), BoolText(force)},
                     {QStringLiteral("type"), QStringLiteral("D")},
                     {QStringLiteral("extinfo"), extInfo}},
                    out);
}

// Sends the same fields as lock() apart from extinfo, and reads the reply the same way.
int QuenzorCloud::unlock(const QString& account, const QString& token, const QString& machineId,
                         const QString& path, bool force, QzLockReply& out)
{
    return lockCall("sfs/unlock", account, token,
                    {{QStringLiteral("machineId"), machineId},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("objectId"), QString()},
                     {QStringLiteral("force"), BoolText(force)},
                     {QStringLiteral("type"), QStringLiteral("D")}},
                    out);
}

int QuenzorCloud::updateUserExtInfo(const QString& account, const QString& token,
                                    const QString& info)
{
    QStringList reply;
    return callService(account, token, QStringLiteral("sfs/updateUserExtInfo"),
                       {{QStringLiteral("userExtInfo"), info}}, reply);
}

// Like the other account services below, this works without a login: the token is empty, and the
// account is sent both as the call's account and as the parameter userId.
int QuenzorCloud::getValidCode(const QString& account, const QString& mobile)
{
    QStringList reply;
    return callService(account, QString(), QStringLiteral("sfs/getValidCode"),
                       {{QStringLiteral("userId"), account}, {QStringLiteral("mobile"), mobile}},
                       reply);
}

// info is passed through as ready text; registerMobile supplies it as JSON.
int QuenzorCloud::regInfo(const QString& account, const QString& password, const QString& info)
{
    QStringList reply;
    return callService(account, QString(), QStringLiteral("sfs/reginfo"),
                       {{QStringLiteral("userId"), account},
                        {QStringLiteral("password"), password},
                        {QStringLiteral("reginfo"), info}},
                       reply);
}

int QuenzorCloud::registerMobile(const QString& account, const QString& password,
                                 const QString& mobile)
{
    // Built as a JSON object and not by joining strings, so special characters in the number are
    // escaped. For 123 the text is {"mobile":"123"}, without spaces or line breaks.
    QJsonObject info;
    info.insert(QStringLiteral("mobile"), mobile);
    return regInfo(account, password,
                   QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
}

// Replaces a password without knowing the old one; the validation code takes its place as proof.
// updatePwd below asks for the old password instead.
int QuenzorCloud::resetPwd(const QString& account, const QString& validCode,
                           const QString& password)
{
    QStringList reply;
    return callService(account, QString(), QStringLiteral("sfs/resetPwd"),
                       {{QStringLiteral("userId"), account},
                        {QStringLiteral("validCode"), validCode},
                        {QStringLiteral("password"), password}},
                       reply);
}

int QuenzorCloud::updatePwd(const QString& account, const QString& oldPassword,
                            const QString& password)
{
    QStringList reply;
    return callService(account, QString(), QStringLiteral("sfs/updatePwd"),
                       {{QStringLiteral("userId"), account},
                        {QStringLiteral("oldPwd"), oldPassword},
                        {QStringLiteral("password"), password}},
                       reply);
}

// Needs the current password as well as a validation code, since it changes the number tied to the
// account.
int QuenzorCloud::updateMobile(const QString& account, const QString& password,
                               const QString& mobile, const QString& validCode)
{
    QStringList reply;
    return callService(account, QString(), QStringLiteral("sfs/updateMobile"),
                       {{QStringLiteral("userId"), account},
                        {QStringLiteral("password"), password},
                        {QStringLiteral("mobile"), mobile},
                        {QStringLiteral("validCode"), validCode}},
                       reply);
}

// mobile is changed only on success, so a value the caller had before survives a failure.
int QuenzorCloud::obtainMobile(const QString& account, QString& mobile)
{
    QStringList reply;
    const int result = callService(account, QString(), QStringLiteral("sfs/obtainMobile"),
                                   {{QStringLiteral("userId"), account}}, reply);
    if (result == QzCode::Ok)
        mobile = QzValue(reply, QStringLiteral("mobile"));
    return result;
}

// Both outputs are set together, and only when the service answers Ok.
int QuenzorCloud::obtainUserStatus(const QString& account, QString& extInfo, QString& mobile)
{
    QStringList reply;
    const int result = callService(account, QString(), QStringLiteral("sfs/obtainUserStatus"),
                                   {{QStringLiteral("userId"), account}}, reply);
    if (result == QzCode::Ok) {
        extInfo = QzValue(reply, QStringLiteral("userExtInfo"));
        mobile = QzValue(reply, QStringLiteral("mobile"));
    }
    return result;
}

// Needs the token of a login, unlike the account services above; the type is sent as decimal text.
int QuenzorCloud::sendCloudLog(const QString& account, const QString& token, int logType,
                               const QString& text)
{
    QStringList reply;
    return callService(
        account, token, QStringLiteral("sfs/log"),
        {{QStringLiteral("logType"), QString::number(logType)}, {QStringLiteral("log"), text}},
        reply);
}

// folder must end with a slash, because the name is appended directly; the constructor passes the
// normalised m_folder.
void CleanQuenzorCloudTemp(const QString& folder, const QDateTime& now)
{
    QDir temp(folder + QStringLiteral("QuenzorCloudTemp"));
    if (!temp.exists())
        return;
    // Entries older than seven days go. With now at 10 May 12:00 the limit is 3 May 12:00, and an
    // entry changed exactly then is kept.
    const QDateTime limit = now.addDays(-7);
    // Hidden and system entries are listed too, so that they do not pile up unseen. NoDotAndDotDot
    // is essential: ".." would otherwise appear as a folder and could be removed with all its
    // contents.
    const QFileInfoList entries =
        temp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A folder is judged by its own modification time alone, not by that of the files in it.
        if (entry.lastModified() >= limit)
            continue;
        // A link to a folder is removed as a link, so the files it points to stay. Failed removals
        // are ignored; the entry is tried again the next time an object is made for this folder.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace Cloud
