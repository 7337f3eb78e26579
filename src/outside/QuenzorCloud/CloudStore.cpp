/*
 * Answers the cloud calls out of a folder of JSON files, returning 0 or an error code and
 * appending reply data as name/value pairs. A service call first uses up a scripted fault if one
 * is waiting, then branches on the service name; uploads and downloads pass a shared gate of
 * fault, login and storage key before any file moves. An account's folder holds account.json,
 * index.json, locks.json and the file contents under blobs. No account state stays in the object
 * between calls: a handler reads the JSON, changes it in memory and writes the whole file back.
 * Registration comes first, then a login, whose token opens listing, locks and transfers.
 */
#include "CloudStore.h"

#include "cloud/QuenzorCloudAbi.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

namespace QzStandIn {

using namespace Cloud;

namespace {

// Same value as kBadCallToken in QuenzorCloud.cpp, which returns it before the store is reached;
// here it only serves to find its text.
constexpr int kStoreBadCallToken = 88880001;
constexpr int kBadStorageKey = 88880002;
constexpr int kBadParameter = 88880003;
// How many logins an account keeps at once; login() drops the oldest beyond this.
constexpr int kMaxTokens = 10;

QString Param(const QStringList& lines, const char* name)
{
    return QzValue(lines, QString::fromLatin1(name));
}

// A file that is missing, unreadable or not a JSON object gives an empty object. A new account
// therefore needs no index.json or locks.json until something is put in them.
QJsonObject ReadJson(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

bool WriteJson(const QString& file, const QJsonObject& object)
{
    // QSaveFile does not create directories, so the parent is made first. This is also what
    // creates an account's folder at registration.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The data goes to a temporary file that commit() puts in place, so another installation reads
    // either the old or the new JSON and not a half-written one. If writing fails, the old file
    // stays.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) &&
           out.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 && out.commit();
}

QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FileMd5(const QString& file)
{
    QFile in(file);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads through the device, so a large file is not loaded whole. A file that cannot be opened
    // yields the digest of no data rather than an error.
    if (in.open(QIODevice::ReadOnly))
        hash.addData(&in);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

CloudStore::CloudStore(QString folder, StoreKeys keys)
    : m_folder(std::move(folder)), m_keys(std::move(keys))
{
    // The other methods append names straight to m_folder, so it has to end in a slash:
    // "/srv/store" becomes "/srv/store/".
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

bool CloudStore::reachable() const
{
    // Creates the folder if it is absent. A file named "offline" in it makes the store report
    // itself unreachable; service(), upload() and download() do not look at that file.
    return QDir().mkpath(m_folder) && !QFile::exists(m_folder + QStringLiteral("offline"));
}

// Gives an empty string for a code without a text.
QString CloudStore::errorText(int code)
{
    switch (code) {
    case kStoreBadCallToken:
        return QStringLiteral("调用凭证无效");
    case kBadStorageKey:
        return QStringLiteral("存储密钥无效");
    case kBadParameter:
        return QStringLiteral("参数错误");
    case QzCode::EmptyListing:
        return QStringLiteral("目录下没有文件");
    case QzCode::AccountExists:
        return QStringLiteral("用户已存在");
    case QzCode::NoAccount:
        return QStringLiteral("用户不存在");
    case QzCode::LoginExpired:
        return QStringLiteral("登录已失效，请重新登录");
    case QzCode::NotFound:
        return QStringLiteral("文件不存在");
    case QzCode::WrongPassword:
        return QStringLiteral("密码或用户名错误");
    case QzCode::WrongCode:
        return QStringLiteral("短信验证码错误");
    case QzCode::LockedByOther:
        return QStringLiteral("目标已被其他设备锁定");
    case QzCode::LockOfOther:
        return QStringLiteral("锁属于其他设备");
    // The code takeFault() returns when a scripted fault names no code of its own.
    case 88880099:
        return QStringLiteral("服务暂不可用");
    default:
        return QString();
    }
}

// Hashing gives a folder name of 40 hex digits whatever characters the id holds, slashes included.
// The id cannot be read back from the name.
QString CloudStore::accountFolder(const QString& accountId) const
{
    return m_folder + QStringLiteral("accounts/") +
           QString::fromLatin1(
               QCryptographicHash::hash(accountId.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           u'/';
}

QString CloudStore::accountFile(const QString& accountId) const
{
    return accountFolder(accountId) + QStringLiteral("account.json");
}

// An empty object can stand for "no such account" because registration stores several entries in
// every new one.
bool CloudStore::loadAccount(const QString& accountId, QJsonObject& account) const
{
    account = ReadJson(accountFile(accountId));
    return !account.isEmpty();
}

bool CloudStore::saveAccount(const QString& accountId, const QJsonObject& account) const
{
    return WriteJson(accountFile(accountId), account);
}

// On success `account` is left loaded, so the caller can change and save it without a second read.
int CloudStore::checkLogin(const QString& accountId, const QString& token,
                           QJsonObject& account) const
{
    if (!loadAccount(accountId, account))
        return QzCode::NoAccount;
    // An account that has not logged in yet has no tokens array, which reads as an empty one, so
    // no token matches.
    if (token.isEmpty() || !account.value(QStringLiteral("tokens")).toArray().contains(token))
        return QzCode::LoginExpired;
    return QzCode::Ok;
}

int CloudStore::checkStorageKey(const QJsonObject& account, const QString& protectedKey) const
{
    // The caller sends the key protected under the client key. The stored key is protected the
    // same way and the two results are compared, so ProtectParam must give equal output for equal
    // input.
    const QString expected =
        ProtectParam(account.value(QStringLiteral("storageKey")).toString(), m_keys.clientKey);
    return protectedKey == expected ? QzCode::Ok : kBadStorageKey;
}

int CloudStore::checkTransfer(const QString& operation, const QString& accountId,
                              const QString& token, const QString& protectedKey,
                              QJsonObject& account) const
{
    // The fault is taken first, so it strikes, and is used up, even when the login or the key
    // would have been refused. Zero means success throughout, so the first non-zero code ends the
    // chain.
    if (const int fault = takeFault(operation))
        return fault;
    if (const int code = checkLogin(accountId, token, account))
        return code;
    return checkStorageKey(account, protectedKey);
}

// Reads faults.json, which maps an operation to a count and a code; the operation is a service
// name, "upload" or "download". With count 2 and code 5, the next two calls return 5 and the third
// finds count 0 and runs normally.
int CloudStore::takeFault(const QString& operation) const
{
    const QString file = m_folder + QStringLiteral("faults.json");
    QJsonObject faults = ReadJson(file);
    QJsonObject fault = faults.value(operation).toObject();
    const int count = fault.value(QStringLiteral("count")).toInt();
    if (count <= 0)
        return QzCode::Ok;
    fault.insert(QStringLiteral("count"), count - 1);
    faults.insert(operation, fault);
    // The lowered count is written back at once, so the other installations on the same folder
    // share it.
    WriteJson(file, faults);
    return fault.value(QStringLiteral("code")).toInt(88880099);
}

// Runs one named service. Login, listing and locks have their own methods with their own checks;
// the others are handled here, sharing one loaded account.
int CloudStore::service(const QString& accountId, const QString& loginToken, const QString& name,
                        const QStringList& p, QzParams& reply)
{
    if (const int fault = takeFault(name))
        return fault;
    if (name == QLatin1String("sfs/login"))
        return login(accountId, p, reply);
    if (name == QLatin1String("sfs/listSubDirtAndFile"))
        return list(accountId, loginToken, p, reply);
    if (name == QLatin1String("sfs/lock") || name == QLatin1String("sfs/unlock"))
        return lock(accountId, loginToken, p, name == QLatin1String("sfs/lock"), reply);
    // The userId parameter must repeat the account id of the call. The two services excepted here
    // are tied to the account by their login token instead.
    if (Param(p, "userId") != accountId && name != QLatin1String("sfs/updateUserExtInfo") &&
        name != QLatin1String("sfs/log"))
        return kBadParameter;

    QJsonObject account;
    if (name == QLatin1String("sfs/reginfo")) {
        if (loadAccount(accountId, account))
            return QzCode::AccountExists;
        // Text that is not a JSON object leaves the mobile number empty; the registration still
        // goes through.
        const QJsonObject info = QJsonDocument::fromJson(Param(p, "reginfo").toUtf8()).object();
        account.insert(QStringLiteral("password"), Param(p, "password"));
        account.insert(QStringLiteral("mobile"), info.value(QStringLiteral("mobile")).toString());
        // Made once and kept for good: login() hands it out, and each transfer must present it in
        // protected form.
        account.insert(QStringLiteral("storageKey"),
                       QUuid::createUuid().toString(QUuid::WithoutBraces));
        account.insert(QStringLiteral("modifyFlag"), 0);
        return saveAccount(accountId, account) ? QzCode::Ok : QzCode::CallFailed;
    }
    if (name == QLatin1String("sfs/updateUserExtInfo") || name == QLatin1String("sfs/log")) {
        if (const int code = checkLogin(accountId, loginToken, account))
            return code;
        if (name == QLatin1String("sfs/log")) {
            QFile log(m_folder + QStringLiteral("cloud.log"));
            // One log serves the whole store, with the account id leading each tab-separated line.
            // A log that cannot be opened does not fail the call.
            if (log.open(QIODevice::Append))
                log.write(
                    (accountId + u'\t' + Param(p, "logType") + u'\t' + Param(p, "log") + u'\n')
                        .toUtf8());
            return QzCode::Ok;
        }
        account.insert(QStringLiteral("userExtInfo"), Param(p, "userExtInfo"));
        return saveAccount(accountId, account) ? QzCode::Ok : QzCode::CallFailed;
    }
    // The services below need the account to exist. Those that change the password or the mobile
    // number ask for a texted code, the current password or both.
    if (!loadAccount(accountId, account))
        return QzCode::NoAccount;
    const QString mobile = account.value(QStringLiteral("mobile")).toString();
    if (name == QLatin1String("sfs/getValidCode")) {
        // The number is remembered with the code because its two uses differ: resetPwd wants a
        // code sent to the registered number, updateMobile one sent to the number about to be set.
        const QString target = Param(p, "mobile").isEmpty() ? mobile : Param(p, "mobile");
        if (target.isEmpty())
            return kBadParameter;
        // bounded(900000) gives 0 to 899999, so the code lies between 100000 and 999999 and has
        // six digits without a leading zero. It replaces an earlier code that was not used.
        const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
        account.insert(QStringLiteral("validCode"), code);
        account.insert(QStringLiteral("validCodeMobile"), target);
        // The text message of the code, for the one who holds the phone.
        QDir().mkpath(m_folder + QStringLiteral("sms"));
        QFile sms(m_folder + QStringLiteral("sms/") + target + QStringLiteral(".txt"));
        // The message is written before the account is saved, so a code that could not be
        // delivered is not stored either.
        if (!sms.open(QIODevice::WriteOnly) || sms.write(code.toLatin1()) < 0)
            return QzCode::CallFailed;
        return saveAccount(accountId, account) ? QzCode::Ok : QzCode::CallFailed;
    }
    const QString password = account.value(QStringLiteral("password")).toString();
    const QString validCode = account.value(QStringLiteral("validCode")).toString();
    // Drops the stored code whether or not it matched, so a code is good for one try. The removal
    // is only in memory until the account is saved, which is why the branches that refuse a code
    // save before they return. With no code stored, an empty `given` does not match.
    auto takeCode = [&](const QString& given, const QString& forMobile) {
        const bool ok = !validCode.isEmpty() && given == validCode &&
                        account.value(QStringLiteral("validCodeMobile")).toString() == forMobile;
        account.remove(QStringLiteral("validCode"));
        return ok;
    };
    // A new password ends every login made with the old one.
    auto changePassword = [&] {
        account.insert(QStringLiteral("password"), Param(p, "password"));
        account.insert(QStringLiteral("tokens"), QJsonArray());
        return saveAccount(accountId, account) ? QzCode::Ok : QzCode::CallFailed;
    };
    if (name == QLatin1String("sfs/resetPwd")) {
        if (!takeCode(Param(p, "validCode"), mobile)) {
            saveAccount(accountId, account);
            return QzCode::WrongCode;
        }
        return changePassword();
    }
    if (name == QLatin1String("sfs/updatePwd"))
        return Param(p, "oldPwd") != password ? QzCode::WrongPassword : changePassword();
    if (name == QLatin1String("sfs/updateMobile")) {
        // Checked before the code, so a mistyped password does not use the code up.
        if (Param(p, "password") != password)
            return QzCode::WrongPassword;
        if (!takeCode(Param(p, "validCode"), Param(p, "mobile"))) {
            saveAccount(accountId, account);
            return QzCode::WrongCode;
        }
        account.insert(QStringLiteral("mobile"), Param(p, "mobile"));
        return saveAccount(accountId, account) ? QzCode::Ok : QzCode::CallFailed;
    }
    if (name == QLatin1String("sfs/obtainMobile")) {
        reply.emplace_back(QStringLiteral("mobile"), mobile);
        return QzCode::Ok;
    }
    if (name == QLatin1String("sfs/obtainUserStatus")) {
        reply.emplace_back(QStringLiteral("userExtInfo"),
                           account.value(QStringLiteral("userExtInfo")).toString());
        reply.emplace_back(QStringLiteral("mobile"), mobile);
        return QzCode::Ok;
    }
    // An unknown service name ends here, but only after the checks above: with an unknown account
    // it gives NoAccount instead.
    return kBadParameter;
}

int CloudStore::login(const QString& accountId, const QStringList& p, QzParams& reply)
{
    QJsonObject account;
    if (Param(p, "userId") != accountId)
        return kBadParameter;
    if (!loadAccount(accountId, account))
        return QzCode::NoAccount;
    QString expected = account.value(QStringLiteral("password")).toString();
    // An id of four parts such as rodi$a$b$c logs in with a password computed from its last three
    // parts and the date, not the stored one, though it must be registered too. At 17:00 UTC on 1
    // May the date used is 2 May, since eight hours are added.
    const QStringList parts = accountId.split(u'$');
    if (parts.value(0) == QLatin1String("rodi") && parts.size() == 4)
        // The day of the password is China's, as the portal computes it, whatever the zone of
        // this machine.
        expected = MakeAutoPassword(m_keys.autoPrefix, m_keys.autoKey, parts[1], parts[2], parts[3],
                                    QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date());
    if (Param(p, "password") != expected)
        return QzCode::WrongPassword;
    // envInfo must be a JSON object with at least one member. It is looked at after the password,
    // so a wrong password is reported first.
    if (QJsonDocument::fromJson(Param(p, "envInfo").toUtf8()).object().isEmpty())
        return kBadParameter;

    // The 16 bytes of a random UUID become 32 upper-case hex digits.
    const QString token = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()).toUpper();
    QJsonArray tokens = account.value(QStringLiteral("tokens")).toArray();
    tokens.append(token);
    // New tokens go to the end, so the first is the oldest: with ten held, an eleventh login makes
    // the first one's next call return LoginExpired.
    while (tokens.size() > kMaxTokens)
        tokens.removeFirst();
    account.insert(QStringLiteral("tokens"), tokens);
    // Saved before the reply is filled, so no token is handed out that the store does not know.
    if (!saveAccount(accountId, account))
        return QzCode::CallFailed;
    QJsonObject body;
    body.insert(QStringLiteral("userExtInfo"), account.value(QStringLiteral("userExtInfo")));
    // The last part of the id: "c" for rodi$a$b$c, or the whole id when it has no $.
    body.insert(QStringLiteral("djxh"), parts.value(parts.size() - 1));
    reply.emplace_back(QStringLiteral("token"), token);
    reply.emplace_back(QStringLiteral("_quenzor_cloud_response_body_content"),
                       QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    reply.emplace_back(QStringLiteral("storageKey"),
                       account.value(QStringLiteral("storageKey")).toString());
    reply.emplace_back(QStringLiteral("modifyFlag"),
                       QString::number(account.value(QStringLiteral("modifyFlag")).toInteger()));
    reply.emplace_back(QStringLiteral("djxh"), parts.value(parts.size() - 1));
    reply.emplace_back(QStringLiteral("uploadingFileCount"), QStringLiteral("0"));
    reply.emplace_back(QStringLiteral("mobile"),
                       account.value(QStringLiteral("mobile")).toString());
    return QzCode::Ok;
}

int CloudStore::list(const QString& accountId, const QString& token, const QStringList& p,
                     QzParams& reply)
{
    QJsonObject account;
    if (const int code = checkLogin(accountId, token, account))
        return code;
    // Several folders may be asked for, separated by commas. With none given, nothing matches and
    // the result is EmptyListing.
    const QStringList dirs = Param(p, "dirFullPath").split(u',', Qt::SkipEmptyParts);
    const bool recursive = Param(p, "recursive") == QLatin1String("true");
    const QJsonObject files = ReadJson(accountFolder(accountId) + QStringLiteral("index.json"));
    QJsonArray items;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = it.key();
        // Keeps the trailing slash: "/a/b/c.txt" gives "/a/b/". CloudFolderPath has to give the
        // same form for the two to match, and the slash keeps a recursive search of "/a/b/" from
        // taking in "/a/bc/".
        const QString folder = path.left(path.lastIndexOf(u'/') + 1);
        for (const QString& dir : dirs) {
            const QString wanted = CloudFolderPath(dir);
            if (folder == wanted || (recursive && folder.startsWith(wanted))) {
                items.append(it.value());
                // Lists a file once even if several requested folders cover it, as "/a" and "/a/b"
                // do in a recursive search.
                break;
            }
        }
    }
    // A folder that was never used and one without files look the same, since folders exist only
    // as part of the file paths in the index.
    if (items.isEmpty())
        return QzCode::EmptyListing;
    reply.emplace_back(QStringLiteral("_quenzor_cloud_response_body_content"),
                       QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
    return QzCode::Ok;
}

// Takes or releases the lock of one folder path. Transfers do not read locks.json, so a lock binds
// only the clients that ask for it.
int CloudStore::lock(const QString& accountId, const QString& token, const QStringList& p,
                     bool take, QzParams& reply)
{
    QJsonObject account;
    if (const int code = checkLogin(accountId, token, account))
        return code;
    const QString locksFile = accountFolder(accountId) + QStringLiteral("locks.json");
    QJsonObject locks = ReadJson(locksFile);
    const QString path = CloudFolderPath(Param(p, "path"));
    const QString machine = Param(p, "machineId");
    const bool force = Param(p, "force").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    const QJsonObject held = locks.value(path).toObject();
    const QString holder = held.value(QStringLiteral("machineId")).toString();
    // The holder is a machine, not a login. The same machine may lock again, which renews
    // lockTime, and force passes over another holder both when taking and when releasing.
    if (!holder.isEmpty() && holder != machine && !force) {
        // The refusal tells the caller who holds the lock and since when.
        reply.emplace_back(QStringLiteral("lockTime"),
                           held.value(QStringLiteral("lockTime")).toString());
        reply.emplace_back(QStringLiteral("machineId"), holder);
        reply.emplace_back(QStringLiteral("extinfo"),
                           held.value(QStringLiteral("extinfo")).toString());
        return take ? QzCode::LockedByOther : QzCode::LockOfOther;
    }
    if (take) {
        QJsonObject entry;
        entry.insert(QStringLiteral("machineId"), machine);
        entry.insert(QStringLiteral("extinfo"), Param(p, "extinfo"));
        entry.insert(QStringLiteral("lockTime"), Now());
        locks.insert(path, entry);
        reply.emplace_back(QStringLiteral("lockTime"),
                           entry.value(QStringLiteral("lockTime")).toString());
        reply.emplace_back(QStringLiteral("machineId"), machine);
        reply.emplace_back(QStringLiteral("extinfo"), Param(p, "extinfo"));
    } else {
        // Releasing a path that is not locked changes nothing and still succeeds.
        locks.remove(path);
    }
    return WriteJson(locksFile, locks) ? QzCode::Ok : QzCode::CallFailed;
}

int CloudStore::upload(const QString& accountId, const QString& loginToken,
                       const QString& localFile, const QString& serverPath,
                       const QString& protectedKey, QzParams& reply)
{
    QJsonObject account;
    if (const int code =
            checkTransfer(QStringLiteral("upload"), accountId, loginToken, protectedKey, account))
        return code;
    // The server path must start at the root and end in a file name: "/a/b.txt" passes, "/a/" and
    // "b.txt" do not.
    if (!QFileInfo(localFile).isFile() || !serverPath.startsWith(u'/') || serverPath.endsWith(u'/'))
        return kBadParameter;

    const QString folder = accountFolder(accountId);
    const QString indexFile = folder + QStringLiteral("index.json");
    QJsonObject files = ReadJson(indexFile);
    // A path already in the index keeps its id, so the id stays usable across versions. The blob
    // is named by it, so only the newest content is held.
    QJsonObject entry = files.value(serverPath).toObject();
    QString id = entry.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder + QStringLiteral("blobs"));
    const QString blob = folder + QStringLiteral("blobs/") + id;
    // QFile::copy does not overwrite, so a side file left by an interrupted upload has to go
    // first. Copying to the side name keeps the old blob in place until the new content is
    // complete.
    QFile::remove(blob + QStringLiteral(".new"));
    if (!QFile::copy(localFile, blob + QStringLiteral(".new")))
        return QzCode::CallFailed;
    // QFile::rename does not overwrite either, hence the removal just before it.
    QFile::remove(blob);
    if (!QFile::rename(blob + QStringLiteral(".new"), blob))
        return QzCode::CallFailed;

    // modifyFlag counts uploads across the account, version those of one path. Uploading "/a"
    // twice and then "/b" on a new account gives versions 1, 2 and 1 with flags 1, 2 and 3.
    const qint64 modifyFlag = account.value(QStringLiteral("modifyFlag")).toInteger() + 1;
    const int version = entry.value(QStringLiteral("version")).toInt() + 1;
    const QString name = serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
    const QString now = Now();
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("type"), QStringLiteral("F"));
    entry.insert(QStringLiteral("version"), version);
    // Size and digest come from the stored copy, so the index describes what a download will
    // deliver.
    entry.insert(QStringLiteral("fileSize"), QFileInfo(blob).size());
    entry.insert(QStringLiteral("md5"), FileMd5(blob));
    entry.insert(QStringLiteral("modifyTime"), now);
    entry.insert(QStringLiteral("fileUrl"), QStringLiteral("sfs:/") + serverPath);
    entry.insert(QStringLiteral("customFileId"), serverPath);
    entry.insert(QStringLiteral("bz"), QString());
    files.insert(serverPath, entry);
    account.insert(QStringLiteral("modifyFlag"), modifyFlag);
    // If the index cannot be written the account is not saved, so the counter does not move for a
    // file the index lacks.
    if (!WriteJson(indexFile, files) || !saveAccount(accountId, account))
        return QzCode::CallFailed;
    reply.emplace_back(QStringLiteral("fileId"), id);
    reply.emplace_back(QStringLiteral("version"), QString::number(version));
    reply.emplace_back(QStringLiteral("createTime"), now);
    reply.emplace_back(QStringLiteral("modifyFlag"), QString::number(modifyFlag));
    return QzCode::Ok;
}

int CloudStore::download(const QString& accountId, const QString& loginToken, const QString& fileId,
                         const QString& serverPath, const QString& localFile,
                         const QString& protectedKey)
{
    QJsonObject account;
    if (const int code =
            checkTransfer(QStringLiteral("download"), accountId, loginToken, protectedKey, account))
        return code;
    // Exactly one of id and path must be given; both or neither makes the two isEmpty() results
    // equal and is refused.
    if (fileId.isEmpty() == serverPath.isEmpty() || localFile.isEmpty())
        return kBadParameter;
    const QJsonObject files = ReadJson(accountFolder(accountId) + QStringLiteral("index.json"));
    QString id = fileId;
    if (id.isEmpty())
        id = files.value(serverPath).toObject().value(QStringLiteral("id")).toString();
    const QString blob = accountFolder(accountId) + QStringLiteral("blobs/") + id;
    // A path missing from the index leaves the id empty, which would otherwise point at the blobs
    // folder itself. An id with a slash is refused because blobs lie directly in that folder.
    if (id.isEmpty() || id.contains(u'/') || !QFileInfo(blob).isFile())
        return QzCode::NotFound;
    // QFile::copy needs the target gone. It is removed only after the checks, so a refused
    // download leaves the old local file alone.
    QFile::remove(localFile);
    return QFile::copy(blob, localFile) ? QzCode::Ok : QzCode::CallFailed;
}

} // namespace QzStandIn
