/*
 * Keeps one cloud account's identity and login between calls and turns the library's result codes
 * into success flags and messages. Work on files, locks and logs starts with ensureLogin, which
 * may lead to a network test and a login that stores the token, account id and storage key those
 * calls send. Account upkeep such as codes, passwords and mobiles goes through accountCall, which
 * needs a network but no login. handleResult sorts a code into a kind, writes the message and
 * drops an expired login, and the retry loops decide by that kind. Changing the identity through
 * the setters also drops the login, so set it before the operation.
 */
#include "QuenzorCloudBackup.h"

#include "CloudSupport.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cloud {

namespace {

// Reads one value of the QuenzorCloud group of the system configuration, with the built-in default
// as fallback, and hands it on as UTF-8 bytes.
QByteArray Setting(const char* key, const char* fallback)
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("QuenzorCloud"), QLatin1String(key),
                                        QLatin1String(fallback))
        .toUtf8();
}

// The message is a parameter text rather than a plain sentence: the words go under
// ResultMessageKey, and a caller has to read them back by that key.
void SetMessage(QString& message, const QString& text)
{
    message = WriteParamValue(message, ResultMessageKey, text);
}

// Lets Qt do the escaping: the value is written as a one-element array and the brackets are cut
// off. For example, a"b becomes ["a\"b"] and then "a\"b" with its quotes kept.
QString JsonString(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QByteArray CloudClientKey()
{
    return Setting("ClientKey", kDefaultClientKey);
}

QByteArray CloudAutoPasswordPrefix()
{
    return Setting("AutoPasswordPrefix", kDefaultAutoPasswordPrefix);
}

QByteArray CloudAutoPasswordKey()
{
    return Setting("AutoPasswordKey", kDefaultAutoPasswordKey);
}

// Puts the code in front of the text, so code 88880041 with text "x" gives "[88880041]x".
QString FormatCloudError(int code, const QString& text)
{
    return QStringLiteral("[%1]%2").arg(code).arg(text);
}

// The prefix tells the two kinds of account apart, and the account name takes part only with a
// given password. With area 3301, name A, nsrsbh N and djxh D the results are "rodi$3301$N$D" and
// "rodi2$3301$A$N$D". An empty part still keeps its '$', so positions never shift.
QString MakeAccountId(const QString& nsrsbh, const QString& djxh, const QString& areaCode,
                      const QString& accountName, bool useGivenPassword)
{
    if (!useGivenPassword)
        return QStringLiteral("rodi$") + areaCode + u'$' + nsrsbh + u'$' + djxh;
    return QStringLiteral("rodi2$") + areaCode + u'$' + accountName + u'$' + nsrsbh + u'$' + djxh;
}

// Supplies the configured prefix and key and the current date in China to the longer overload. The
// date is an input, so the password is worked out at each login instead of being stored.
QString MakeAutoPassword(const QString& nsrsbh, const QString& djxh, const QString& areaCode)
{
    return Cloud::MakeAutoPassword(CloudAutoPasswordPrefix(), CloudAutoPasswordKey(), areaCode,
                                   nsrsbh, djxh, KVRuntime::ChinaNow().date());
}

// Builds the object by hand because QJsonObject sorts its members by name, while here they must
// stay in the order given. An empty list gives "{}".
QString OrderedJsonObject(const QzParams& members)
{
    QStringList items;
    for (const auto& [name, value] : members)
        items << JsonString(name) + u':' + JsonString(value);
    return u'{' + items.join(u',') + u'}';
}

QString MakeEnvInfo(const QString& nsrsbh, const QString& djxh, const QString& areaCode,
                    const QString& extra)
{
    // An empty area code is replaced by the first four characters of nsrsbh, so "330102..." yields
    // "3301".
    QzParams members{{QStringLiteral("Nsrsbh"), nsrsbh},
                     {QStringLiteral("Djxh"), djxh},
                     {QStringLiteral("AreaCode"), areaCode.isEmpty() ? nsrsbh.left(4) : areaCode},
                     {QStringLiteral("Maclist"), CloudMacList(QStringLiteral("|"))}};
    // Extra members are appended after the four fixed ones and not merged with them, so a name
    // should not repeat one of those four.
    for (int i = 0; i < GetParamItemCount(extra); ++i) {
        const QString name = GetParamItemName(extra, i);
        members.emplace_back(name, ReadParamValue(extra, name));
    }
    return OrderedJsonObject(members);
}

// Kinds steer the callers: 0 is success, 1 an expired login that a new login may cure, 3 nothing
// found, where the transfer loops stop, and 2 every other code, which those loops simply try
// again.
int ClassifyCloudCode(int code)
{
    switch (code) {
    case QzCode::Ok:
        return 0;
    case QzCode::LoginExpired:
    case QzCode::LoginExpired2:
    case QzCode::LoginExpired3:
        return 1;
    case QzCode::EmptyListing:
    case QzCode::NotFound:
        return 3;
    default:
        return 2;
    }
}

// Collects the hardware addresses the kernel publishes for its network adapters. Adapters whose
// address can't be read are skipped, and with none left the result is empty.
QString CloudMacList(const QString& delimiter)
{
    QStringList macs;
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& adapter : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(net.filePath(adapter + QStringLiteral("/address")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString mac = QString::fromLatin1(file.readAll()).trimmed().toUpper();
        // The all-zero address is what the loopback adapter reports; it is the same on each
        // machine and would identify nothing.
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00"))
            continue;
        // Gives the form AA-BB-CC-DD-EE-FF; the upper case was applied when the address was read.
        macs << QString(mac).replace(u':', u'-');
    }
    // Sorting makes the text independent of the order in which adapters are listed, and adapters
    // that share an address count once.
    macs.sort();
    macs.removeDuplicates();
    return macs.join(delimiter);
}

// The text is appended directly, so GetAppPath has to end with a slash. The download, upload and
// log folders all derive from this one.
QString CloudWorkFolder()
{
    return KVRuntime::GetAppPath() + QStringLiteral("Quenzor/Cloud/");
}

QString CloudDownloadFolder()
{
    return CloudWorkFolder() + QStringLiteral("Download/");
}

QString CloudUploadFolder()
{
    return CloudWorkFolder() + QStringLiteral("Upload/");
}

// Appends one time-stamped line to the given file, or to a monthly one when the name is empty: in
// March 2031 that is log_203103.log. Only the default folder is created here; when the file can't
// be opened the line is dropped silently, so logging never stops a transfer.
void WriteCloudWorkLog(const QString& text, const QString& file)
{
    const QDateTime now = KVRuntime::ChinaNow();
    QString target = file;
    if (target.isEmpty()) {
        const QString folder = CloudWorkFolder() + QStringLiteral("Log/");
        QDir().mkpath(folder);
        target = folder + QStringLiteral("log_") + now.toString(QStringLiteral("yyyyMM")) +
                 QStringLiteral(".log");
    }
    QFile log(target);
    if (log.open(QIODevice::Append))
        log.write((QStringLiteral("【") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral("】") + text + QStringLiteral("\r\n"))
                      .toUtf8());
}

// With application code A03 the test mode is 2, and checkNetwork then reports a connection without
// asking the library. The library is loaded from its own CloudBackup folder, not from the work
// folder.
QuenzorCloudBackup::QuenzorCloudBackup(const QString& machineId, const QString& extInfo)
    : m_machineId(machineId), m_extInfo(extInfo),
      m_testMode(KVRuntime::gsFrameAppCode() == QLatin1String("A03") ? 2 : 1),
      m_libraryFolder(KVRuntime::GetAppPath() + QStringLiteral("CloudBackup/"))
{
}

// Clears only the two flags. Token, account id and storage key keep their old values until the
// next successful login overwrites them.
void QuenzorCloudBackup::forgetLogin()
{
    m_hasPassword = false;
    m_loggedIn = false;
}

// Compares the trimmed value, so setting the same number again, even with spaces around it, keeps
// the login. A real change makes the known user status meaningless as well, since it belonged to
// the other account.
void QuenzorCloudBackup::setNsrsbh(const QString& value)
{
    if (value.trimmed() == m_nsrsbh)
        return;
    m_nsrsbh = value.trimmed();
    m_status = UserStatus::Unknown;
    forgetLogin();
}

void QuenzorCloudBackup::setDjxh(const QString& value)
{
    if (value.trimmed() == m_djxh)
        return;
    m_djxh = value.trimmed();
    m_status = UserStatus::Unknown;
    forgetLogin();
}

// Unlike the identity setters this one doesn't trim, because spaces may be part of a password. The
// user status stays, as the account is still the same.
void QuenzorCloudBackup::setPassword(const QString& value)
{
    if (value == m_password)
        return;
    m_password = value;
    forgetLogin();
}

void QuenzorCloudBackup::setAccountName(const QString& value)
{
    if (value.trimmed() == m_accountName)
        return;
    m_accountName = value.trimmed();
    // The name is part of the account id only with a given password; otherwise the current login
    // is unaffected and may stay.
    if (m_useGivenPassword) {
        m_status = UserStatus::Unknown;
        forgetLogin();
    }
}

void QuenzorCloudBackup::setUseGivenPassword(bool value)
{
    // The comparison has to come before the assignment. Switching the mode changes both the
    // account id and the source of the password, so the old login no longer fits.
    if (value != m_useGivenPassword)
        m_loggedIn = false;
    m_useGivenPassword = value;
}

// The instance is shared per folder and the key counts only when it is created, so a changed
// ClientKey setting takes effect after a restart of the program.
QuenzorCloud& QuenzorCloudBackup::cloud() const
{
    return QuenzorCloud::Get(m_libraryFolder, CloudClientKey());
}

// Caches the outcome of the connection test for the given minutes, failures included. With 5
// minutes, a call 299 seconds after the test reuses the result and one at 300 seconds tests again.
bool QuenzorCloudBackup::checkNetwork(QString& message, int minutes)
{
    if (m_testMode == 2) {
        m_connected = true;
    } else {
        const QDateTime now = KVRuntime::Services::Clock().nowUtc();
        // A last test that lies in the future means the clock was set back; without that condition
        // the old result would stay valid until the clock caught up.
        if (!m_tested || m_lastTestTime.secsTo(now) >= qint64(minutes) * 60 ||
            m_lastTestTime > now) {
            ++m_networkTests;
            m_connected = cloud().testConn() == QzCode::Ok;
            m_tested = true;
            m_lastTestTime = now;
        }
    }
    if (!m_connected)
        SetMessage(message, QStringLiteral("网络不通。"));
    return m_connected;
}

// Returns true for code 0 and then leaves the message untouched. Otherwise it writes the library's
// text, or a general one when that is empty, and hands the kind back for the caller's retry
// decision.
bool QuenzorCloudBackup::handleResult(int code, int& kind, QString& message)
{
    kind = ClassifyCloudCode(code);
    if (kind == 0)
        return true;
    QString text = cloud().errorMessage(code);
    if (text.isEmpty())
        text = QStringLiteral("未知错误");
    SetMessage(message, FormatCloudError(code, text));
    // Dropping the login here is what lets a later ensureLogin obtain a new token instead of
    // reusing the expired one.
    if (kind == 1)
        forgetLogin();
    return false;
}

// Always asks the server, even when a login exists; ensureLogin is the way to reuse one. The
// stored session values change only after the server has accepted the login.
bool QuenzorCloudBackup::login(QString& message)
{
    if (!checkNetwork(message, 5))
        return false;
    if (!m_hasPassword || !m_loggedIn) {
        m_hasPassword = true;
        m_loggedIn = false;
    }
    const QString password =
        m_useGivenPassword ? m_password : MakeAutoPassword(m_nsrsbh, m_djxh, m_areaCode);
    // An empty password is refused before the server is asked.
    if (password.isEmpty()) {
        m_hasPassword = false;
        SetMessage(message, QStringLiteral("登录账户中心失败。"));
        return false;
    }
    const QString accountId =
        MakeAccountId(m_nsrsbh, m_djxh, m_areaCode, m_accountName, m_useGivenPassword);
    QzLoginReply reply;
    int code = QzCode::LoginRaised;
    // An exception during the login becomes code 902, so the caller gets an ordinary failure with
    // a message.
    try {
        code = cloud().login(accountId, password, MakeEnvInfo(m_nsrsbh, m_djxh, m_areaCode), reply);
    } catch (...) {
        code = QzCode::LoginRaised;
    }
    if (code != QzCode::Ok) {
        m_loggedIn = false;
        // A missing account is an answer about the user, not merely a failure, so it is kept as
        // status Closed.
        if (code == QzCode::NoAccount)
            m_status = UserStatus::Closed;
        SetMessage(message, FormatCloudError(code, cloud().errorMessage(code)));
        return false;
    }
    m_loggedIn = true;
    m_loginToken = reply.token;
    m_storageKey = reply.storageKey;
    bool ok = false;
    m_modifyFlag = reply.modifyFlag.toLongLong(&ok);
    if (!ok)
        m_modifyFlag = 0;
    // Keeps the id the token was issued for; later calls send the two together.
    m_accountId = accountId;
    m_mobile = reply.mobile;
    const QJsonObject body = QJsonDocument::fromJson(reply.body.toUtf8()).object();
    QString djxh = m_djxh;
    // Reads the status, and possibly a djxh, from the extra information in the reply. A body that
    // isn't a JSON object simply yields an empty text here.
    ReadCloudUserExtInfo(body.value(QStringLiteral("userExtInfo")).toString(), m_status, djxh);
    // A djxh set by the caller is never overwritten. When it is empty, the reply's own field takes
    // precedence over the one found in the extra information.
    if (m_djxh.isEmpty())
        m_djxh = reply.djxh.isEmpty() ? djxh : reply.djxh;
    return m_hasPassword && m_loggedIn;
}

bool QuenzorCloudBackup::ensureLogin(QString& message)
{
    return loggedIn() || login(message);
}

// Switches to a given password before setting the account name, because setAccountName resets the
// status only in that mode. forgetLogin then discards a login that unchanged values would have
// kept. modifyFlag is written even on failure, and then holds the value from before the call.
bool QuenzorCloudBackup::connect(const QString& nsrsbh, const QString& djxh,
                                 const QString& password, const QString& areaCode,
                                 const QString& accountName, qint64& modifyFlag, QString& message)
{
    setNsrsbh(nsrsbh);
    setDjxh(djxh);
    setAreaCode(areaCode);
    setUseGivenPassword(true);
    setAccountName(accountName);
    setPassword(password);
    forgetLogin();
    const bool ok = login(message);
    modifyFlag = m_modifyFlag;
    return ok;
}

bool QuenzorCloudBackup::setUserEnabled(bool enabled, QString& message)
{
    // A login that expires between the login and the call is renewed once; a second expiry
    // is a failure rather than a loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureLogin(message))
            return false;
        // The switch travels as text: "-1" for enabled and "0" for disabled. The object is rebuilt
        // on each attempt, so it carries the current time and a djxh that the login may just have
        // filled in.
        const QString info = OrderedJsonObject(
            {{QStringLiteral("Enabled"), enabled ? QStringLiteral("-1") : QStringLiteral("0")},
             {QStringLiteral("nsrsbh"), m_nsrsbh},
             {QStringLiteral("djxh"), m_djxh},
             {QStringLiteral("OperTime"),
              KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
        int kind = 0;
        if (handleResult(cloud().updateUserExtInfo(m_accountId, m_loginToken, info), kind,
                         message)) {
            m_status = enabled ? UserStatus::Enabled : UserStatus::Disabled;
            return true;
        }
        // Only an expired login is worth a second attempt; handleResult has dropped it by now, so
        // ensureLogin renews it.
        if (kind != 1)
            return false;
    }
    return false;
}

// Returns 1 when locked, 2 when another device holds the lock and 0 for other failures. machineId
// and extInfo work both ways: non-empty values replace the stored ones for this and later calls,
// and afterwards they hold what the server replied. If the login fails they stay as passed.
int QuenzorCloudBackup::lockPath(const QString& path, bool force, QString& message,
                                 QString& machineId, QString& extInfo, QString& lockTime)
{
    if (!ensureLogin(message))
        return 0;
    if (!machineId.isEmpty())
        m_machineId = machineId;
    if (!extInfo.isEmpty())
        m_extInfo = extInfo;
    QzLockReply reply;
    const int code = cloud().lock(m_accountId, m_loginToken, m_machineId, CloudFolderPath(path),
                                  force, m_extInfo, reply);
    machineId = reply.machineId;
    extInfo = reply.extInfo;
    lockTime = reply.lockTime;
    int kind = 0;
    if (handleResult(code, kind, message))
        return 1;
    // handleResult has already written the general text, so the wording that names the holder must
    // come after it. Without extra information the machine id stands in for the holder's name.
    if (code == QzCode::LockedByOther) {
        if (extInfo.isEmpty())
            extInfo = machineId;
        SetMessage(message, QStringLiteral("目标已被其他设备[%1]锁定，无法锁定").arg(extInfo));
        return 2;
    }
    return 0;
}

// Works as lockPath does, including the replacement of the stored machine id and extra
// information, but the extra information is not sent with the call.
int QuenzorCloudBackup::unlockPath(const QString& path, bool force, QString& message,
                                   QString& machineId, QString& extInfo, QString& lockTime)
{
    if (!ensureLogin(message))
        return 0;
    if (!machineId.isEmpty())
        m_machineId = machineId;
    if (!extInfo.isEmpty())
        m_extInfo = extInfo;
    QzLockReply reply;
    const int code =
        cloud().unlock(m_accountId, m_loginToken, m_machineId, CloudFolderPath(path), force, reply);
    machineId = reply.machineId;
    extInfo = reply.extInfo;
    lockTime = reply.lockTime;
    int kind = 0;
    if (handleResult(code, kind, message))
        return 1;
    if (code == QzCode::LockOfOther) {
        if (extInfo.isEmpty())
            extInfo = machineId;
        SetMessage(message, QStringLiteral("目标已被其他设备[%1]锁定，无法解锁").arg(extInfo));
        // A forced unlock that still meets another's lock counts as a plain failure, 0; the answer
        // 2 is kept for the unforced case.
        return force ? 0 : 2;
    }
    return 0;
}

// Lists the folders and everything below them in a single request, with the paths joined by
// commas. The digests are cleared first, so a failure doesn't leave the results of an earlier
// call.
bool QuenzorCloudBackup::getFilesDigestInfo(const QStringList& dirs,
                                            std::vector<CloudFileDigest>& digests, QString& message,
                                            QString* itemsJson)
{
    digests.clear();
    if (!ensureLogin(message))
        return false;
    QStringList folders;
    for (const QString& dir : dirs)
        folders << CloudFolderPath(dir);
    QString body;
    const int code = cloud().listSubDirAndFile(m_accountId, m_loginToken, folders.join(u','),
                                               QStringLiteral("99999"), true, body);
    int kind = 0;
    // An empty listing is a valid answer: it is read as "[]" and bypasses handleResult, which
    // would report an error. The code NotFound, though of the same kind, still fails.
    if (code == QzCode::EmptyListing)
        body = QStringLiteral("[]");
    else if (!handleResult(code, kind, message))
        return false;
    if (!ReadCloudListing(body, digests, itemsJson)) {
        SetMessage(message, QStringLiteral("转化信息串出错"));
        return false;
    }
    return true;
}

bool QuenzorCloudBackup::uploadFile(const QString& serverPath, const QString& localFile,
                                    const QString& customFileId, CloudUploadResult& result,
                                    QString& message)
{
    result = {};
    if (!ensureLogin(message))
        return false;
    // Splits at the last slash after unifying the separators: "a\b\c.txt" gives the name "c.txt"
    // and the folder part "a/b/". Without a slash the whole text is the name and the folder part
    // is empty.
    QString normalised = serverPath;
    normalised.replace(u'\\', u'/');
    const QString fileName = normalised.mid(normalised.lastIndexOf(u'/') + 1);
    const QString serverDir = CloudFolderPath(normalised.left(normalised.lastIndexOf(u'/') + 1));
    const QString path = serverDir + fileName;
    result.serverDir = serverDir;
    bool done = false;
    while (!done && result.tries < m_uploadTries) {
        QzUploadReply reply;
        // Token, account id and storage key are read from the members on each pass, so a login
        // renewed at the end of the loop is used by the next try. The result fields describe the
        // last try.
        result.code = cloud().uploadFile(m_accountId, m_loginToken, localFile, fileName, serverDir,
                                         path, customFileId, m_storageType, m_storageKey, reply);
        ++result.tries;
        result.fileId = reply.fileId;
        result.version = reply.version.toInt();
        result.modifyFlag = reply.modifyFlag.toLongLong();
        result.createTime = reply.createTime;
        int kind = 0;
        done = handleResult(result.code, kind, message);
        if (done)
            break;
        WriteCloudWorkLog(QStringLiteral("第%1次上传文件[Serverdir:%2;filename:%3]失败：[%4]%5")
                              .arg(result.tries)
                              .arg(serverDir, localFile)
                              .arg(result.code)
                              .arg(cloud().errorMessage(result.code)));
        // Nothing found ends the loop, an expired login needs a successful new one before going
        // on, and other errors are tried again at once until the tries are used up.
        if (kind == 3)
            break;
        if (kind == 1 && !login(message))
            break;
    }
    // The flag only moves forward: with 7 stored, a reply of 5 changes nothing and 9 is taken
    // over. An empty or unreadable reply counts as 0.
    if (result.modifyFlag > m_modifyFlag)
        m_modifyFlag = result.modifyFlag;
    return done;
}

// Fetches by file id or by server path; the one not used is sent empty. An empty localFile is
// filled in with the place chosen here, so the caller learns where the file went.
bool QuenzorCloudBackup::downloadFile(const QString& fileIdOrPath, QString& localFile,
                                      QString& message, int& resultCode, bool byId)
{
    // Stands until the library has been asked, so a failed login leaves -99 rather than an old
    // code.
    resultCode = QzCode::CallFailed;
    if (!ensureLogin(message))
        return false;
    QString fileId, path;
    if (byId) {
        fileId = fileIdOrPath;
    } else {
        QString normalised = fileIdOrPath;
        normalised.replace(u'\\', u'/');
        const QString name = normalised.mid(normalised.lastIndexOf(u'/') + 1);
        path = CloudFolderPath(normalised.left(normalised.lastIndexOf(u'/') + 1)) + name;
    }
    // By id the name is the id plus ".dat", as in "17.dat"; by path it is the last part, so
    // "x/y.txt" is stored as "y.txt" in the download folder.
    if (localFile.isEmpty())
        localFile = CloudDownloadFolder() +
                    (byId ? fileId + QStringLiteral(".dat") : path.mid(path.lastIndexOf(u'/') + 1));
    QDir().mkpath(QFileInfo(localFile).absolutePath());
    // Follows the same retry rules as the upload, and the members are read afresh after a renewed
    // login.
    for (int attempt = 1; attempt <= m_downloadTries; ++attempt) {
        resultCode =
            cloud().downloadFile(m_accountId, m_loginToken, fileId, path, localFile, m_storageKey);
        int kind = 0;
        if (handleResult(resultCode, kind, message))
            return true;
        WriteCloudWorkLog(QStringLiteral("第%1次下载文件[fileId:%2;filename:%3]失败：[%4]%5")
                              .arg(attempt)
                              .arg(fileId, localFile)
                              .arg(resultCode)
                              .arg(cloud().errorMessage(resultCode)));
        if (kind == 3)
            break;
        if (kind == 1 && !login(message))
            break;
    }
    return false;
}

// Runs one account operation that needs no login. The id is built from the arguments, not from the
// stored identity, so another account can be addressed; only the password mode comes from the
// object. The callback runs before this returns, so it may capture the caller's locals by
// reference.
bool QuenzorCloudBackup::accountCall(const std::function<int(const QString&)>& call,
                                     const QString& nsrsbh, const QString& djxh,
                                     const QString& areaCode, const QString& accountName,
                                     QString& message)
{
    if (!checkNetwork(message, 5))
        return false;
    int kind = 0;
    return handleResult(
        call(MakeAccountId(nsrsbh, djxh, areaCode, accountName, m_useGivenPassword)), kind,
        message);
}

bool QuenzorCloudBackup::getValidCode(const QString& nsrsbh, const QString& djxh,
                                      const QString& mobile, const QString& areaCode,
                                      const QString& accountName, QString& message)
{
    return accountCall([&](const QString& id) { return cloud().getValidCode(id, mobile); }, nsrsbh,
                       djxh, areaCode, accountName, message);
}

bool QuenzorCloudBackup::registerMobile(const QString& nsrsbh, const QString& djxh,
                                        const QString& mobile, const QString& password,
                                        const QString& areaCode, const QString& accountName,
                                        QString& message)
{
    return accountCall(
        [&](const QString& id) { return cloud().registerMobile(id, password, mobile); }, nsrsbh,
        djxh, areaCode, accountName, message);
}

// Authorises the new password with a validation code, where updatePwd sends the old password
// instead.
bool QuenzorCloudBackup::resetPwd(const QString& nsrsbh, const QString& djxh,
                                  const QString& validCode, const QString& password,
                                  const QString& areaCode, const QString& accountName,
                                  QString& message)
{
    return accountCall([&](const QString& id) { return cloud().resetPwd(id, validCode, password); },
                       nsrsbh, djxh, areaCode, accountName, message);
}

bool QuenzorCloudBackup::updatePwd(const QString& nsrsbh, const QString& djxh,
                                   const QString& oldPassword, const QString& password,
                                   const QString& areaCode, const QString& accountName,
                                   QString& message)
{
    return accountCall(
        [&](const QString& id) { return cloud().updatePwd(id, oldPassword, password); }, nsrsbh,
        djxh, areaCode, accountName, message);
}

bool QuenzorCloudBackup::updateMobile(const QString& nsrsbh, const QString& djxh,
                                      const QString& password, const QString& mobile,
                                      const QString& validCode, const QString& areaCode,
                                      const QString& accountName, QString& message)
{
    return accountCall(
        [&](const QString& id) { return cloud().updateMobile(id, password, mobile, validCode); },
        nsrsbh, djxh, areaCode, accountName, message);
}

bool QuenzorCloudBackup::obtainMobile(const QString& nsrsbh, const QString& djxh,
                                      const QString& areaCode, const QString& accountName,
                                      QString& mobile, QString& message)
{
    return accountCall([&](const QString& id) { return cloud().obtainMobile(id, mobile); }, nsrsbh,
                       djxh, areaCode, accountName, message);
}

// djxh is input and output: it goes into the account id first and may then be replaced from the
// extra information. The status goes to the caller alone, and the object's own status stays as it
// is.
bool QuenzorCloudBackup::obtainUserStatus(const QString& nsrsbh, QString& djxh,
                                          const QString& areaCode, const QString& accountName,
                                          UserStatus& status, QString& mobile, QString& message)
{
    QString extInfo;
    if (!accountCall(
            [&](const QString& id) { return cloud().obtainUserStatus(id, extInfo, mobile); },
            nsrsbh, djxh, areaCode, accountName, message))
        return false;
    ReadCloudUserExtInfo(extInfo, status, djxh);
    return true;
}

// Makes a single attempt. If the login has expired the text is not sent again, but the login is
// dropped, so the next operation logs in anew.
bool QuenzorCloudBackup::sendCloudLog(int logType, const QString& text, QString& message)
{
    if (!ensureLogin(message))
        return false;
    int kind = 0;
    return handleResult(cloud().sendCloudLog(m_accountId, m_loginToken, logType, text), kind,
                        message);
}

} // namespace Cloud
