/*
 * Keeps the tables of one taxpayer's subsystem in step with versioned archives in the cloud. The
 * setters pass identity, paths and rules to the data manager, initialize() obtains a connection
 * from the process-wide PubDataStore, and checkReady() guards the data calls. restoreDatas() is
 * the centre: it exports local changes into groups, compares their versions with the cloud
 * listing, settles conflicts, uploads, then applies newer cloud packages, all inside one
 * transaction of the data manager. Failures on this path travel as CloudError, while the user and
 * password calls answer with a bool and a message. Conflict answers, group digests and transfer
 * statistics are members shared by these steps.
 */
#include "FileVerMgnt.h"

#include "CloudArchive.h"
#include "CloudSupport.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace Cloud {

namespace {

// Gives temporary files in the same folder distinct names. The text keeps the braces
// QUuid::toString() puts around it.
QString NewGuidText()
{
    return QUuid::createUuid().toString().toUpper();
}

// Used for log lines; Unknown and any value without its own case read "usUnknow".
QString StatusName(UserStatus status)
{
    switch (status) {
    case UserStatus::Closed:
        return QStringLiteral("usClosed");
    case UserStatus::Disabled:
        return QStringLiteral("usDisabled");
    case UserStatus::Enabled:
        return QStringLiteral("usEnabled");
    default:
        return QStringLiteral("usUnknow");
    }
}

// An empty pack name counts as the kind "full". The same text is the key for conflict answers and
// appears in the statistics, so answers given from outside must use "full" too.
QString PackKind(const CloudFileInfo& head)
{
    return head.packName.isEmpty() ? QStringLiteral("full") : head.packName;
}

// Lower-cased so that a local group and its cloud copy match even when their spelling differs in
// case. No separator is added: the folder has to bring its closing slash.
QString PackKey(const QString& cloudDir, const QString& name)
{
    return (cloudDir + name).toLower();
}

} // namespace

// Starts with the application folder, which also derives the machine ID and computer name; a later
// setMainPath() replaces all three.
FileVerMgnt::FileVerMgnt() : m_data(std::make_unique<CloudDataMgnt>())
{
    setMainPath(KVRuntime::GetAppPath());
}

FileVerMgnt::~FileVerMgnt() = default;

// The folder is part of the machine ID, so two installations on one computer count as two
// machines: GUID "G" and folder "D:/App" give "G_D:/App/". An empty folder stays empty, which
// initialize() refuses.
void FileVerMgnt::setMainPath(const QString& folder)
{
    m_mainPath = folder.endsWith(u'/') || folder.isEmpty() ? folder : folder + u'/';
    const MachineIdentity identity(m_mainPath);
    m_machineId = identity.guid() + u'_' + m_mainPath;
    m_computerName = identity.computerName();
}

// The registered flag and the connection belong to one taxpayer, so another number drops both and
// the next checkReady() connects again. The comparison has to come before the new value is stored
// in the data manager.
void FileVerMgnt::setNsrsbh(const QString& value)
{
    if (value != m_data->nsrsbh()) {
        m_registered = false;
        m_conn = nullptr;
    }
    m_data->setNsrsbh(value);
}

// Filling in a djxh that was empty completes the same taxpayer and keeps the connection; replacing
// one djxh by another drops it, as in setNsrsbh().
void FileVerMgnt::setDjxh(const QString& value)
{
    if (value != m_data->djxh() && !m_data->djxh().isEmpty()) {
        m_registered = false;
        m_conn = nullptr;
    }
    m_data->setDjxh(value);
}

// An empty account and "001" both use the cloud space "def"; any other account is its own space.
// The space is the first folder of companyCloudRoot(), so it decides which packages are seen.
void FileVerMgnt::setAccount(const QString& account)
{
    m_account = account;
    m_space =
        account.isEmpty() || account == QLatin1String("001") ? QStringLiteral("def") : account;
}

// The same folder again returns early, without reading the configuration a second time. A folder
// without CloudConfig.xml clears the configuration, so the rules of the previous subsystem do not
// carry over.
void FileVerMgnt::setSubSysPath(const QString& folder)
{
    const QString path = folder.endsWith(u'/') || folder.isEmpty() ? folder : folder + u'/';
    if (path == m_subSysPath)
        return;
    m_subSysPath = path;
    m_data->setBaseFolder(path);
    const QString config = path + QStringLiteral("CloudConfig.xml");
    if (QFileInfo::exists(config))
        m_data->loadConfigFile(config);
    else
        m_data->clearConfig();
}

void FileVerMgnt::setDBConnection(std::shared_ptr<KVDB::IDBConnection> connection)
{
    m_data->setDBConnection(std::move(connection));
}

void FileVerMgnt::setProgress(CloudDataMgnt::ProgressEvent progress)
{
    // The copy has to be taken before the move in the next line; the other way round this member
    // would receive a moved-from callback.
    m_progress = progress;
    m_data->setProgressEvent(std::move(progress));
}

// The total is fixed at 100, so callers pass percentages. Without a callback the call does
// nothing.
void FileVerMgnt::progress(const QString& text, int position)
{
    if (m_progress)
        m_progress(text, 100, position);
}

// Sorts a service message by the code or the text found anywhere in it; the first match wins. 3 is
// an unknown user, 4 a wrong password or user name, 5 a wrong SMS code, and 2 everything else,
// including an empty message. initialize() keeps the result in m_initState, where
// updateUserStatus() looks for 3.
int FileVerMgnt::GetErrorKind(const QString& message)
{
    auto has = [&message](const char* text) { return message.contains(QString::fromUtf8(text)); };
    if (has("[88880006]") || has("用户不存在") || has("[88000006]") ||
        has("纳税人识别号对应的用户ID不存在"))
        return 3;
    if (has("[88880041]") || has("密码或用户名错误"))
        return 4;
    if (has("[88880042]") || has("短信验证码错误"))
        return 5;
    return 2;
}

// Service replies are parameter texts; this picks the readable part. initialize() takes an empty
// result together with a connection as success.
QString FileVerMgnt::ResultText(const QString& params)
{
    return ReadParamValue(params, ResultMessageKey);
}

// -1 tells a missing file from an empty one, which gives 0.
qint64 FileVerMgnt::GetFileSizeOf(const QString& file)
{
    const QFileInfo info(file);
    return info.exists() ? info.size() : -1;
}

// Checks the settings, connects, and fills in a missing djxh. It returns only with a usable
// m_conn; each refused setting or failed connection raises. An empty account is the exception: it
// becomes "001".
void FileVerMgnt::initialize()
{
    // Set before the checks, so a failed attempt also counts as tried: queryUserStatus() does not
    // repeat it, while checkReady() still does as long as there is no connection.
    m_initTried = true;
    m_modifyFlag = 0;
    m_active = false;
    if (m_data->areaCode().isEmpty())
        Raise(QStringLiteral("Initialize中AreaCode不能为空！"));
    if (m_data->softType().isEmpty())
        Raise(QStringLiteral("Initialize中SoftType不能为空！"));
    if (m_data->nsrsbh().isEmpty())
        Raise(QStringLiteral("Initialize中nsrsbh不能为空！"));
    if (m_account.isEmpty())
        setAccount(QStringLiteral("001"));
    if (m_data->subSysCode().isEmpty())
        Raise(QStringLiteral("Initialize中subSysCode不能为空！"));
    if (m_subSysPath.isEmpty())
        Raise(QStringLiteral("Initialize中subSysPath不能为空！"));
    if (m_mainPath.isEmpty())
        Raise(QStringLiteral("Initialize中FMainSysPath不能为空！"));
    WriteCloudLog(QStringLiteral("正在Initialize  %1 %2 Begin").arg(nsrsbh(), djxh()));
    // 2 is the general error of GetErrorKind(), so it stands if the call below raises; success
    // turns it into 1, a refused connection into the kind of its message.
    m_initState = 2;
    QString message;
    m_conn = PubDataStore::instance().getCloudConn(m_mainPath, m_data->areaCode(), m_machineId,
                                                   m_password, m_account, djxh(), nsrsbh(),
                                                   m_computerName, m_modifyFlag, message);
    // A connection that comes with an error text is dropped as well, so the other methods can take
    // a non-null m_conn as a successful login.
    if (!m_conn || !ResultText(message).isEmpty()) {
        m_conn = nullptr;
        m_initState = GetErrorKind(message);
        Raise(ResultText(message));
    }
    m_initState = 1;
    m_registered = true;
    WriteCloudLog(QStringLiteral("正在Initialize End"));
    // Without a configured table there is nothing to synchronize, and checkReady() refuses the
    // data calls although the connection exists.
    m_active = m_data->tableCount() > 0;
    // The djxh is a folder of the cloud path. When none was set, the connection is asked first and
    // the status cache second; finding none is only logged.
    if (djxh().isEmpty()) {
        QString found = m_conn->djxh();
        if (!found.isEmpty())
            WriteCloudLog(
                QStringLiteral("Initialize  云端返回djxh %1 djxh[%2] Begin").arg(nsrsbh(), found));
        else
            PubDataStore::instance().cachedStatus(nsrsbh(), &found);
        if (found.isEmpty())
            WriteCloudLog(nsrsbh() + QStringLiteral(" Initialize时djxh无法获取！"));
        else
            m_data->setDjxh(found);
    }
}

// Makes sure of a connection, an active configuration and, if asked, a registered user. It raises
// otherwise, so callers may use m_conn directly afterwards.
void FileVerMgnt::checkReady(bool needUser)
{
    if (!m_initTried)
        initialize();
    // Reached with no connection when an earlier attempt failed or when setNsrsbh() or setDjxh()
    // dropped it after a successful one.
    if (!m_conn) {
        initialize();
        if (!m_conn)
            Raise(QStringLiteral("未成功调用过Initialize"));
    }
    if (!m_active)
        Raise(QStringLiteral("当前云服务未生效！"));
    if (needUser && !isRegistered())
        Raise(QStringLiteral("当前用户未开通云功能！"));
}

// Builds a connection with the current identity for calls that must work before a login. The
// caller owns it; m_conn is not touched.
std::unique_ptr<QuenzorCloudBackup> FileVerMgnt::temporaryConnection() const
{
    auto conn = std::make_unique<QuenzorCloudBackup>(m_machineId, m_computerName);
    conn->setLibraryFolder(m_mainPath + QStringLiteral("CloudBackup/"));
    conn->setUseGivenPassword(true);
    conn->setAreaCode(m_data->areaCode());
    conn->setNsrsbh(nsrsbh());
    conn->setDjxh(djxh());
    conn->setAccountName(m_account.isEmpty() ? QStringLiteral("001") : m_account);
    conn->setPassword(m_password);
    return conn;
}

// One connection per main path, created at the first call and kept until the program ends. The map
// is static, so objects with the same main path share the entry; that is why machine ID and
// computer name are set again at each call. The taxpayer fields are emptied because the account
// calls pass them as arguments.
QuenzorCloudBackup& FileVerMgnt::serviceConnection()
{
    static std::map<QString, std::unique_ptr<QuenzorCloudBackup>> connections;
    auto& conn = connections[m_mainPath];
    if (!conn)
        conn = temporaryConnection();
    conn->setMachineId(m_machineId);
    conn->setExtInfo(m_computerName);
    conn->setUseGivenPassword(true);
    conn->setNsrsbh(QString());
    conn->setDjxh(QString());
    return *conn;
}

// Returns whether the cloud is enabled and updates m_registered on the way; the two differ for a
// disabled user, who is registered but gets false. The cache is asked first, then the server, and
// the stored switch gives the answer when the cache has none.
bool FileVerMgnt::queryUserStatus()
{
    if (!m_initTried) {
        try {
            initialize();
        } catch (const CloudError& error) {
            // A failed login is only logged: the status can still come from the cache, a temporary
            // connection or the stored switch.
            WriteCloudLog(QStringLiteral("QueryUserStatus Initialize：") + error.text());
        }
    }
    if (nsrsbh().isEmpty()) {
        WriteCloudLog(QStringLiteral("isRegister nsrsbh 为空"));
        return false;
    }
    PubDataStore& store = PubDataStore::instance();
    const UserStatus cached = store.cachedStatus(nsrsbh());
    if (cached != UserStatus::Unknown) {
        WriteCloudLog(QStringLiteral("%1从缓存中获取状态成功%2").arg(nsrsbh(), StatusName(cached)));
        m_registered = cached != UserStatus::Closed;
        return cached == UserStatus::Enabled;
    }
    // Owns the temporary connection until the method ends; conn only points to it or to m_conn.
    std::unique_ptr<QuenzorCloudBackup> temporary;
    QuenzorCloudBackup* conn = m_conn;
    if (!conn) {
        temporary = temporaryConnection();
        conn = temporary.get();
    }
    WriteCloudLog(QStringLiteral("正在QueryUserStatus Begin"));
    QString message, mobile;
    QString returnedDjxh = djxh().isEmpty() ? conn->djxh() : djxh();
    UserStatus status = UserStatus::Unknown;
    if (conn->obtainUserStatus(nsrsbh(), returnedDjxh, m_data->areaCode(),
                               m_account.isEmpty() ? QStringLiteral("001") : m_account, status,
                               mobile, message)) {
        if (returnedDjxh != conn->djxh())
            conn->setDjxh(returnedDjxh);
        // Later calls for this taxpayer are answered from the cache and do not reach the server.
        store.cacheStatus(nsrsbh(), status, returnedDjxh);
        WriteCloudLog(QStringLiteral("%1 [%2] 查询状态返回%3")
                          .arg(nsrsbh(), returnedDjxh, StatusName(status)));
        m_registered = status != UserStatus::Closed;
        // Written only on a difference. A switch that was never stored equals neither true nor
        // false, so it is written too.
        if (CloudSwitchOf(m_mainPath, nsrsbh()) != (status == UserStatus::Enabled))
            SetCloudSwitch(m_mainPath, nsrsbh(), status == UserStatus::Enabled);
    } else {
        // Only an unknown user clears the flag. Any other failure, such as a lost network, says
        // nothing about the registration and leaves it as it was.
        if (GetErrorKind(message) == 3)
            m_registered = false;
        WriteCloudLog(
            QStringLiteral("%1 %2 查询状态异常%3").arg(nsrsbh(), djxh(), ResultText(message)));
    }
    WriteCloudLog(QStringLiteral("正在QueryUserStatus End"));
    // After a successful query the switch holds the fresh status; after a failed one it is the
    // last stored status, so the answer survives being offline. A switch never stored counts as
    // off.
    const bool enabled = CloudSwitchOf(m_mainPath, nsrsbh()).value_or(false);
    if (enabled)
        m_registered = true;
    return enabled;
}

// Asks only while the flag is false. The result of queryUserStatus() is not used because it means
// "enabled"; a disabled user is still registered.
bool FileVerMgnt::isRegistered()
{
    if (!m_registered)
        queryUserStatus();
    return m_registered;
}

// Switches the cloud on or off for the taxpayer, registering first where needed. CloudErrors
// raised on the way end in `message` with a false result and do not reach the caller.
bool FileVerMgnt::updateUserStatus(bool enabled, const QString& mobile, const QString& account,
                                   const QString& password, QString& message)
{
    // An empty account or password keeps the one already given.
    if (!account.isEmpty())
        setAccount(account);
    if (!password.isEmpty())
        m_password = password;
    if (nsrsbh().isEmpty()) {
        WriteCloudLog(QStringLiteral("SetCloudUserStatus nsrsbh 为空"));
        return false;
    }
    WriteCloudLog(QStringLiteral("正在UpdateUserStatus Begin"));
    bool result = false;
    try {
        // Without a connection the user may not exist yet, so enabling registers the mobile number
        // first. A refusal carrying [88880005] does not stop the process; any other one raises.
        if (enabled && !m_conn) {
            auto temporary = temporaryConnection();
            QString regMessage;
            if (!temporary->registerMobile(nsrsbh(), djxh(), mobile, m_password, m_data->areaCode(),
                                           temporary->accountName(), regMessage) &&
                !regMessage.contains(QStringLiteral("[88880005]")))
                Raise(ResultText(regMessage));
        }
        // State 3 means the service did not know this user at the last login, so there is nothing
        // to disable; `message` stays as it was.
        if (!enabled && m_initState == 3) {
            WriteCloudLog(QStringLiteral("正在UpdateUserStatus END"));
            return false;
        }
        // Logs in again so that the account and password given above take effect. It raises on
        // failure, which is why m_conn needs no check below.
        initialize();
        QString callMessage;
        if (m_conn->setUserEnabled(enabled, callMessage)) {
            const UserStatus status = enabled ? UserStatus::Enabled : UserStatus::Disabled;
            // Cache and switch change together: queryUserStatus() trusts the cache first and falls
            // back on the switch, and an old value in either would undo the change for it.
            PubDataStore::instance().cacheStatus(nsrsbh(), status, m_conn->djxh());
            SetCloudSwitch(m_mainPath, nsrsbh(), enabled);
            WriteCloudLog(
                QStringLiteral("%1 %2 状态已更新为%3").arg(nsrsbh(), djxh(), StatusName(status)));
            WriteCloudLog(QStringLiteral("%1设置缓存状态%2").arg(nsrsbh(), StatusName(status)));
            result = true;
        } else {
            message = ResultText(callMessage);
            WriteCloudLog(QStringLiteral("%1 %2 状态更新失败%3").arg(nsrsbh(), djxh(), message));
        }
    } catch (const CloudError& error) {
        message = error.text();
    }
    WriteCloudLog(QStringLiteral("正在UpdateUserStatus END"));
    return result;
}

// Holds only software type and area, "/soft/area/", without the space and djxh that
// companyCloudRoot() has. lock() and unlock() must use the same path.
QString FileVerMgnt::lockFolder() const
{
    return u'/' + m_data->softType() + u'/' + m_data->areaCode() + u'/';
}

// Returns the service's code, where 1 is success; `message` is set only for other codes. The
// service gets copies of the machine ID and computer name, so the members keep their values
// whatever the call does to them.
int FileVerMgnt::lock(bool force, QString& message)
{
    checkReady(true);
    WriteCloudLog(QStringLiteral("正在Lock Begin"));
    QString machine = m_machineId, ext = m_computerName, lockTime, callMessage;
    const int result = m_conn->lockPath(lockFolder(), force, callMessage, machine, ext, lockTime);
    if (result != 1)
        message = ResultText(callMessage);
    WriteCloudLog(QStringLiteral("正在Lock END"));
    return result;
}

// Counterpart of lock(), with the same folder, machine ID and meaning of the result.
int FileVerMgnt::unlock(bool force, QString& message)
{
    checkReady(true);
    QString machine = m_machineId, ext = m_computerName, lockTime, callMessage;
    const int result = m_conn->unlockPath(lockFolder(), force, callMessage, machine, ext, lockTime);
    if (result != 1)
        message = ResultText(callMessage);
    return result;
}

// Folder of this taxpayer's packages, all in lower case. Space "def", area "11", software type
// "ABC" and djxh "5" give "/def/11/abc/5/".
QString FileVerMgnt::companyCloudRoot() const
{
    return (u'/' + m_space + u'/' + m_data->areaCode() + u'/' + m_data->softType() + u'/' + djxh() +
            u'/')
        .toLower();
}

// Asks for the digests of the taxpayer's folder and keeps those of this subsystem. It needs
// m_conn, so checkReady() has to come first.
void FileVerMgnt::listCompanyPackages(const QStringList& subGroups, std::vector<CloudPack>& packs)
{
    packs.clear();
    std::vector<CloudFileDigest> digests;
    QString message;
    WriteCloudLog(QStringLiteral("正在下载摘要信息Count=%1  Begin").arg(1));
    if (!m_conn->getFilesDigestInfo({companyCloudRoot()}, digests, message))
        Raise(QStringLiteral("无法从服务端获取最新版本信息！") + ResultText(message));
    WriteCloudLog(QStringLiteral("正在下载摘要信息End"));
    for (const CloudFileDigest& digest : digests) {
        CloudPack pack;
        QString code, package;
        // ParseCloudDir and ParsePackageName fill the fields the later conditions read, so they
        // must stay in front. An entry whose folder or name does not parse is skipped, not
        // reported.
        if (!ParseCloudDir(digest.customFileDir, pack.info) ||
            !ParsePackageName(digest.name, code, package) ||
            code.compare(m_data->subSysCode(), Qt::CaseInsensitive) != 0 ||
            pack.info.spaceName != m_space.toLower() ||
            pack.info.areaCode != m_data->areaCode().toLower() ||
            pack.info.softType != m_data->softType() || pack.info.djxh != djxh().toLower())
            continue;
        // An empty list stands for every month.
        if (!subGroups.isEmpty() && !subGroups.contains(pack.info.businessMonth))
            continue;
        pack.info.packName = package;
        pack.info.subSysCode = code;
        pack.info.nsrsbh = nsrsbh();
        // Folder and file name are kept as the server spells them, because downloadPackage() joins
        // them again into the server path; only PackKey() lowers the case.
        pack.info.cloudDir = digest.customFileDir;
        pack.info.packageFileName = digest.name;
        pack.digest = digest;
        packs.push_back(pack);
    }
}

// The callers read a negative result as "no local record of this package". The two GUIDs are
// required by the call and dropped.
int FileVerMgnt::localVersion(const CloudFileInfo& info)
{
    QString guid, modifyGuid;
    return m_data->getPackFileVer(info, 0, guid, modifyGuid, false);
}

// Creates the entry at first use. Export, upload, download and apply of one package share a key,
// so their sizes and times add up in one entry.
PackStat& FileVerMgnt::statOf(const CloudFileInfo& head)
{
    PackStat& stat = m_stats[PackKey(head.cloudDir, head.packageFileName)];
    stat.packName = head.packageFileName;
    stat.kind = PackKind(head);
    return stat;
}

// Fetches a package into a new .TMP file and returns its path. The file is not deleted here:
// restoreDatas() clears such files at its next start. On failure the bare cause is kept in
// m_lastDownloadError before the fuller text is raised.
QString FileVerMgnt::downloadPackage(const CloudPack& pack)
{
    const QString local =
        m_data->tempFolder(true) + QStringLiteral("SVR") + NewGuidText() + QStringLiteral(".TMP");
    WriteCloudLog(QStringLiteral("正在DownLoadFile  %1 %2 Begin")
                      .arg(pack.info.cloudDir + pack.info.packageFileName, local));
    QElapsedTimer timer;
    timer.start();
    QString target = local, message;
    int code = 0;
    if (!m_conn->downloadFile(pack.info.cloudDir + pack.info.packageFileName, target, message, code,
                              false)) {
        m_lastDownloadError = ResultText(message);
        Raise(QStringLiteral("文件:") + pack.info.cloudDir + pack.info.packageFileName +
              QStringLiteral(" 下载失败！") + ResultText(message));
    }
    PackStat& stat = statOf(pack.info);
    stat.transferMs += timer.elapsed();
    stat.size += GetFileSizeOf(local);
    WriteCloudLog(QStringLiteral("正在DownLoadFile End"));
    return local;
}

namespace {

// The parsed index lines of an archive and a function that extracts one entry to a temporary
// file of the data manager.
std::vector<IndexLine> ReadIndex(const QString& archive, const QString& name)
{
    QByteArray index;
    QString error;
    // The index tells which entry belongs to which table and subsystem, so an archive without it,
    // or with an empty one, cannot be used and raises.
    if (!ReadArchiveEntry(archive, QStringLiteral("FilesIdx.cfg"), index, error) || index.isEmpty())
        Raise(QStringLiteral("解压失败：FilesIdx.cfg 文件：") + name);
    std::vector<IndexLine> lines;
    for (const QString& text :
         Gbk::decode(index).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Lines that do not parse are passed over; the others keep the order of the index, which
        // is the order applyPackage() restores them in.
        const IndexLine line = ParseIndexLine(text);
        if (line.valid)
            lines.push_back(line);
    }
    return lines;
}

// Writes one entry to its own temporary file and returns the path. An empty entry counts as damage
// and raises, as does a write that stores fewer bytes than were read. The file is closed on
// return, before the caller opens it.
QString ExtractEntry(const QString& archive, const IndexLine& line, const QString& tempFolder,
                     const QString& name)
{
    QByteArray bytes;
    QString error;
    if (!ReadArchiveEntry(archive, line.fileName, bytes, error) || bytes.isEmpty())
        Raise(QStringLiteral("文件异常：") + line.fileName + QStringLiteral(" 文件[") + name +
              QStringLiteral("]：") + line.fileName);
    const QString path =
        tempFolder + QStringLiteral("Sub") + NewGuidText() + QStringLiteral(".TMP");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        Raise(QStringLiteral("保存的文件不存在：") + path + QStringLiteral(" 文件[") + name +
              QStringLiteral("]：") + line.fileName);
    return path;
}

// Turns an index line into the form setPackDetailFileModiGuid() takes; the GUID of the line
// becomes the modify GUID.
CloudFileInfo DetailOf(const IndexLine& line)
{
    CloudFileInfo file;
    file.fileName = line.fileName;
    file.subGroupName = line.subGroupName;
    file.tableName = line.tableName;
    file.modifyGuid = line.guid;
    file.subSysCode = line.subSysCode;
    return file;
}

} // namespace

// Restores each file of a downloaded archive and records the cloud version locally. It opens no
// transaction of its own: a failure halfway is undone by the rollback in restoreDatas().
void FileVerMgnt::applyPackage(const CloudPack& pack, const QString& archive)
{
    if (!QFileInfo::exists(archive))
        Raise(QStringLiteral("文件:") + pack.info.packageFileName + QStringLiteral(" 不存在！"));
    QElapsedTimer timer;
    timer.start();
    try {
        // The index is read before anything is recorded, so an unreadable archive raises with the
        // stored version unchanged.
        const std::vector<IndexLine> lines = ReadIndex(archive, pack.info.packageFileName);
        const QString temp = m_data->tempFolder(true);
        QString guid;
        // Comes before the loop because the detail records written there need the GUID of this
        // version record.
        m_data->setPackFileVer(pack.info, pack.digest.version, guid, QString());
        for (const IndexLine& line : lines) {
            const QString file = ExtractEntry(archive, line, temp, pack.info.packageFileName);
            const int rows = m_data->restoreDatas(line.subSysCode, file);
            WriteCloudLog(QStringLiteral("从云端[%1 -> %2]恢复%3")
                              .arg(pack.info.packageFileName, line.fileName)
                              .arg(rows));
            m_data->setPackDetailFileModiGuid(DetailOf(line), guid);
        }
    } catch (const CloudError& error) {
        m_lastApplyError = error.text();
        throw;
    }
    statOf(pack.info).workMs += timer.elapsed();
}

// Stores the version the server now holds, so that the next run finds both sides equal and sees no
// conflict. The first file stands for the group in the version record, and each file is then tied
// to it by the GUID. An empty group records nothing.
void FileVerMgnt::recordVersion(DirGroup& group, int version)
{
    if (group.files.empty())
        return;
    QString guid;
    try {
        m_data->setPackFileVer(*group.files.front(), version, guid,
                               group.files.front()->modifyGuid);
    } catch (const CloudError& error) {
        Raise(QStringLiteral("更新版本异常：") + group.head.packageFileName + error.text());
    }
    for (CloudFileInfo* file : group.files) {
        try {
            m_data->setPackDetailFileModiGuid(*file, guid);
        } catch (const CloudError& error) {
            Raise(QStringLiteral("更新子版本异常：") + file->fileName + error.text());
        }
    }
}

// Gets one answer for each conflicting kind, from answers already given, then from the callback,
// then from a message box. Cancelling in the callback raises; cancelling in the box returns false,
// which restoreDatas() turns into a quiet rollback.
bool FileVerMgnt::askConflicts(std::vector<DirGroup*>& conflicts,
                               const ConflictCallback& onConflict)
{
    auto answered = [this](const QString& kind) {
        return m_coverCloud.contains(kind) || m_coverLocal.contains(kind);
    };
    // Each kind is listed once: two conflicting months of "full" lead to one question.
    QStringList open;
    for (DirGroup* group : conflicts) {
        const QString kind = PackKind(group->head);
        if (!answered(kind) && !open.contains(kind))
            open << kind;
    }
    // The callback returns no answer itself. It is expected to fill the cover lists through
    // setConverData(), and `answered` reads those members afresh afterwards.
    if (!open.isEmpty() && onConflict) {
        bool cancel = false;
        onConflict(m_data->subSysCode(), open, cancel);
        if (cancel)
            Raise(QStringLiteral("用户取消操作！"));
    }
    // Asks only for what the callback left open. The test runs again for each group, so an answer
    // just given also covers later groups of its kind.
    for (DirGroup* group : conflicts) {
        const QString kind = PackKind(group->head);
        if (answered(kind))
            continue;
        const QString shown = kind == QLatin1String("full") ? QStringLiteral("基础") : kind;
        const auto answer =
            KVMessageBox::show({QStringLiteral("发现您的") + shown +
                                    QStringLiteral("数据与云端数据冲突，需要复盖云端数据吗？\r\n"
                                                   "点是为复盖云端，点否为复盖本地！"),
                                QStringLiteral("注意"), KVMessageBox::Icon::Warning,
                                KVMessageBox::Buttons::YesNoCancel});
        // Yes lets the local data replace the cloud copy, No the reverse. The answer is stored
        // under the kind, not under the text shown.
        if (answer == KVMessageBox::Yes)
            m_coverCloud << kind;
        else if (answer == KVMessageBox::No)
            m_coverLocal << kind;
        else
            return false;
    }
    return true;
}

// Carries out the answer for one group. Keeping the local data needs no download; taking the cloud
// data fetches the archive and attaches its extracted files to the group before dealConflict()
// runs. A kind in both lists counts as covering the cloud, because that list is tested first.
void FileVerMgnt::settleConflict(DirGroup& group, const CloudFileDigest& digest)
{
    for (CloudFileInfo* file : group.files)
        file->conflict = true;
    if (m_coverCloud.contains(PackKind(group.head))) {
        WriteCloudLog(QStringLiteral("当前%1设置默认处理为复盖云端!").arg(PackKind(group.head)));
        m_data->dealConflict(&group, true);
        return;
    }
    WriteCloudLog(QStringLiteral("当前%1设置默认处理为复盖本地!").arg(PackKind(group.head)));
    CloudPack pack{group.head, digest};
    const QString archive = downloadPackage(pack);
    const QString temp = m_data->tempFolder(true);
    // Only entries with a counterpart in the local group are extracted; the rest of the archive is
    // passed over.
    for (const IndexLine& line : ReadIndex(archive, group.head.packageFileName)) {
        if (CloudFileInfo* file = FindGroupFile(group, line.fileName, false)) {
            file->extractedPath = ExtractEntry(archive, line, temp, group.head.packageFileName);
            file->remoteModifyGuid = line.guid;
            file->subSysCode = line.subSysCode;
        }
    }
    for (CloudFileInfo* file : group.files)
        if (file->extractedPath.isEmpty())
            file->conflict = false; // not in the cloud copy: stays as it is locally
    group.downloadedPath = archive;
    m_data->dealConflict(&group, false);
}

// Packs the exported groups and uploads them, returning how many were uploaded. Packing takes the
// first half of the progress span, uploading the second: base 60 and span 40 pack from 60 to 80,
// and the second of four groups starts at 80 + 20 * 1 / 4 = 85.
int FileVerMgnt::uploadGroups(int progressBase, int progressSpan)
{
    m_data->packFiles(progressBase, progressSpan / 2);
    int uploaded = 0;
    const int total = m_data->groupCount();
    for (int i = 0; i < total; ++i) {
        DirGroup& group = m_data->getPackItem(i);
        progress(QStringLiteral("正在将数据备份到云端"),
                 progressBase + progressSpan / 2 + (progressSpan / 2) * i / std::max(total, 1));
        // The conflict was settled for the cloud, so nothing is sent; the group takes the server's
        // version, which settleGroups() stored under the group's address. That method must
        // therefore have run on these same groups.
        if (group.head.fromCloud) {
            WriteCloudLog(
                QStringLiteral("当前包%1 ，以服务器端为准!").arg(group.head.packageFileName));
            recordVersion(group, m_groupDigests[&group].version);
            continue;
        }
        const QString serverPath = group.head.cloudDir + group.head.packageFileName;
        WriteCloudLog(
            QStringLiteral("正在UploadFile [%1] [%2] Begin").arg(group.archivePath, serverPath));
        QElapsedTimer timer;
        timer.start();
        CloudUploadResult result;
        QString message;
        if (!m_conn->uploadFile(serverPath, group.archivePath, QString(), result, message)) {
            m_lastUploadError = QStringLiteral("上传失败：") + ResultText(message);
            Raise(QStringLiteral("同步到云端失败！") + group.archivePath +
                  QStringLiteral(" 错误：") + ResultText(message));
        }
        // Keeps the highest flag of the uploads; initialize() sets it back to 0 after passing the
        // settings checks' entry and hands it to the login.
        m_modifyFlag = std::max(m_modifyFlag, result.modifyFlag);
        // Versions start at 1. A lower one is refused here, before recordVersion() could store it.
        if (result.version < 1)
            Raise(QStringLiteral("生成的文件版本有错：%1").arg(result.version));
        PackStat& stat = statOf(group.head);
        stat.transferMs += timer.elapsed();
        stat.size += GetFileSizeOf(group.archivePath);
        recordVersion(group, result.version);
        WriteCloudLog(QStringLiteral("正在UploadFile End"));
        ++uploaded;
    }
    progress(QStringLiteral("正在将数据备份到云端"), progressBase + progressSpan);
    m_data->deletePackFiles();
    return uploaded;
}

// Backup only: mode -1 with no month limit. The result is the number of uploaded packages.
int FileVerMgnt::syncDatas(const ConflictCallback& onConflict)
{
    return restoreDatas({}, -1, onConflict);
}

// Each pack name once, in the order the table rules first mention it; restoreDatas() exports in
// that order.
QStringList FileVerMgnt::exportPackNames()
{
    QStringList names;
    for (int i = 0; i < m_data->tableCount(); ++i)
        for (const ExportRule* rule : m_data->tableByIdx(i).rules())
            if (!names.contains(rule->packName))
                names << rule->packName;
    return names;
}

// Fills the data manager's groups with the local changes of one pack name. The month filter is
// switched on only when months are given.
void FileVerMgnt::exportPack(const QString& packName, const QStringList& subGroups)
{
    QElapsedTimer timer;
    timer.start();
    try {
        m_data->exportDatas(subGroups, !subGroups.isEmpty(), 10, 0, packName);
    } catch (const CloudError& error) {
        m_lastExportError = error.text();
        throw;
    }
    const int groups = m_data->groupCount();
    // The export runs for all groups at once, so its time is shared out evenly: 300 ms over three
    // groups adds about 100 ms to each.
    for (int i = 0; i < groups; ++i)
        statOf(m_data->getPackItem(i).head).workMs += timer.elapsed() / std::max(groups, 1);
}

// Compares the exported groups with the cloud listing and settles those that differ. It returns
// false only when the user cancels. Each group's key goes into `exported`, which keeps
// restoreDatas() from applying a cloud package over it afterwards.
bool FileVerMgnt::settleGroups(const std::vector<CloudPack>& packs, QStringList& exported,
                               const ConflictCallback& onConflict)
{
    // The map is keyed by group address, and the groups are exported anew for each pack name, so
    // old entries must not remain.
    m_groupDigests.clear();
    std::vector<DirGroup*> conflicts;
    for (int i = 0; i < m_data->groupCount(); ++i) {
        DirGroup& group = m_data->getPackItem(i);
        const QString key = PackKey(group.head.cloudDir, group.head.packageFileName);
        exported << key;
        for (const CloudPack& pack : packs) {
            if (PackKey(pack.info.cloudDir, pack.info.packageFileName) != key)
                continue;
            m_groupDigests[&group] = pack.digest;
            // A cloud version below 1 is logged and not treated as a conflict. Otherwise any
            // difference is one: local 3 against cloud 5 means the cloud changed since the last
            // synchronization, while 5 against 5 is uploaded without a question.
            if (pack.digest.version < 1)
                WriteCloudLog(QStringLiteral("服务端返回的版本有误！%1; %2; %3;")
                                  .arg(key)
                                  .arg(pack.digest.version)
                                  .arg(pack.digest.modifyTime));
            else if (localVersion(group.head) != pack.digest.version)
                conflicts.push_back(&group);
        }
        if (!m_groupDigests.count(&group))
            WriteCloudLog(QStringLiteral("文件%1为新文件").arg(key));
    }
    if (conflicts.empty())
        return true;
    progress(QStringLiteral("正在检查数据一致性..."), 30);
    if (!askConflicts(conflicts, onConflict))
        return false;
    for (DirGroup* group : conflicts)
        settleConflict(*group, m_groupDigests[group]);
    return true;
}

// Mode -1 only uploads local changes, mode 0 uploads and then fetches newer packages, mode 1 only
// fetches, and mode 2 does nothing. The result counts uploads for mode -1 and applied packages
// otherwise.
int FileVerMgnt::restoreDatas(const QStringList& subGroups, int mode,
                              const ConflictCallback& onConflict)
{
    if (mode == 2)
        return 0;
    // Mode -1 is the backup of the changed data (SyncDatas): no cloud package is applied
    // unless a conflict is settled in favour of the cloud.
    const bool backup = mode == -1;
    const QString failurePrefix =
        backup ? QStringLiteral("SyncDatas异常：") : QStringLiteral("RestoreDatas异常：");
    if (!m_initTried)
        initialize();
    checkReady(true);
    m_data->refreshVerInfo();
    // Removes temporary files that earlier runs left behind; it has to happen before this run
    // creates its own.
    DeleteFilesByExt(m_data->tempFolder(false), QStringLiteral(".TMP"));
    m_data->clearFileInfos();
    m_data->startTransaction();
    // Conflict answers hold for one run. Each way out after this point calls it, so the next run
    // asks again.
    auto endAnswers = [this] {
        m_coverCloud.clear();
        m_coverLocal.clear();
    };
    int result = 0;
    try {
        std::vector<CloudPack> packs;
        bool listed = false;
        // The listing is fetched at first use and then reused, so a backup without local changes
        // does not request it. It shows the state before this run's uploads, another reason to
        // skip exported packages below.
        auto listing = [&]() -> const std::vector<CloudPack>& {
            if (!listed) {
                progress(QStringLiteral("正在检查数据一致性"), 10);
                // Only mode 1 narrows the listing to the given months; the other modes list them
                // all.
                listCompanyPackages(mode == 1 ? subGroups : QStringList(), packs);
                listed = true;
            }
            return packs;
        };
        // Local changes, one package kind after the other, against their cloud copies.
        QStringList exported;
        int uploaded = 0;
        if (mode != 1) {
            for (const QString& packName : exportPackNames()) {
                exportPack(packName, subGroups);
                if (m_data->groupCount() == 0)
                    continue;
                // A cancelled question is not an error: the transaction is rolled back and the
                // result is 0.
                if (!settleGroups(listing(), exported, onConflict)) {
                    m_data->rollbackTransaction();
                    endAnswers();
                    return 0;
                }
                uploaded += uploadGroups(60, 40);
            }
        }
        // Newer cloud packages that hold no local change.
        if (!backup) {
            QStringList appliedMonths;
            for (const CloudPack& pack : listing()) {
                if (exported.contains(PackKey(pack.info.cloudDir, pack.info.packageFileName)))
                    continue;
                const int local = localVersion(pack.info);
                // Equal versions are skipped in either mode. With local 5 and cloud 3, mode 0
                // keeps the newer local data, while mode 1 applies the cloud copy.
                if (pack.digest.version == local || (mode == 0 && pack.digest.version < local))
                    continue;
                if (local < 0)
                    WriteCloudLog(QStringLiteral("文件%1为新文件!").arg(pack.info.packageFileName));
                applyPackage(pack, downloadPackage(pack));
                appliedMonths << pack.info.businessMonth;
                ++result;
            }
            // Mode 1 replaced these months without exporting their local changes, so the change
            // records for them are deleted.
            if (mode == 1 && !appliedMonths.isEmpty())
                m_data->deleteModifyRecords(appliedMonths, QString());
        }
        if (backup)
            result = uploaded;
        m_data->commitTransaction();
    } catch (const CloudError& error) {
        // Rolls back before raising again, with a prefix that tells a backup from a restore.
        // Errors raised before startTransaction() do not pass here and carry no prefix.
        m_data->rollbackTransaction();
        endAnswers();
        Raise(failurePrefix + error.text());
    }
    endAnswers();
    return result;
}

// Compares versions without downloading a package. A month enters `newerGroups` when the cloud
// version is higher, or with `force` also when it is lower: cloud 3 against local 5 counts only
// then. `missing`, which may be null, receives the months among them with no local record.
bool FileVerMgnt::checkNewVersions(const QStringList& subGroups, QStringList& newerGroups,
                                   QStringList& details, QStringList* missing, bool force)
{
    checkReady(true);
    progress(QStringLiteral("正在从云端拉取版本信息"), 0);
    newerGroups.clear();
    details.clear();
    if (missing)
        missing->clear();
    m_data->refreshVerInfo();
    std::vector<CloudPack> packs;
    listCompanyPackages(subGroups, packs);
    int done = 0;
    for (const CloudPack& pack : packs) {
        // Counts before dividing, so with four packages the first shows 25 and the last 100.
        progress(QStringLiteral("正在核对数据版本..."),
                 100 * ++done / static_cast<int>(packs.size()));
        const QString group = pack.info.businessMonth;
        // One entry per package, whether newer or not: month, modify time, version and bz,
        // separated by bars.
        details << group + u'|' + pack.digest.modifyTime + u'|' +
                       QString::number(pack.digest.version) + u'|' + pack.digest.bz;
        const int local = localVersion(pack.info);
        if (pack.digest.version > local || (force && pack.digest.version < local)) {
            if (!newerGroups.contains(group))
                newerGroups << group;
            if (missing && local < 0 && !missing->contains(group))
                *missing << group;
        }
    }
    return !newerGroups.isEmpty();
}

// Both lists hold kinds as PackKind() names them and replace the earlier answers. Call it before a
// run or from the conflict callback; the end of restoreDatas() empties them.
void FileVerMgnt::setConverData(const QStringList& coverCloud, const QStringList& coverLocal)
{
    m_coverCloud = coverCloud;
    m_coverLocal = coverLocal;
}

// The member follows the stored name, so connections built later send the new one. The machine ID
// does not change.
bool FileVerMgnt::saveComputerName(const QString& name)
{
    MachineIdentity(m_mainPath).saveComputerName(name);
    m_computerName = name;
    return true;
}

// Runs setMainPath() again to read the stored identity afresh, which renews the machine ID as
// well.
QString FileVerMgnt::readComputerName()
{
    setMainPath(m_mainPath);
    return m_computerName;
}

QString FileVerMgnt::getMobile() const
{
    return m_conn ? m_conn->mobile() : QString();
}

// Does not log in by itself: without a connection it returns false and leaves `message` as it was.
bool FileVerMgnt::sendCloudLog(int logType, const QString& text, QString& message)
{
    if (!m_conn)
        return false;
    return m_conn->sendCloudLog(logType, text, message);
}

// One record per package, closed by a bar, with subsystem, kind, bytes, transfer time and work
// time in milliseconds: "S,full,2048,120,300|".
QString FileVerMgnt::getStatsText() const
{
    QString text;
    for (const auto& [key, stat] : m_stats)
        text += m_data->subSysCode() + u',' + stat.kind + u',' + QString::number(stat.size) + u',' +
                QString::number(stat.transferMs) + u',' + QString::number(stat.workMs) + u'|';
    return text;
}

// Also drops the statistics, which otherwise keep adding up from run to run.
void FileVerMgnt::clearLastErrors()
{
    m_lastExportError.clear();
    m_lastApplyError.clear();
    m_lastUploadError.clear();
    m_lastDownloadError.clear();
    m_stats.clear();
}

// Passes an empty mobile number, unlike getValidCodeTo(). Like the other account calls below it
// uses the service connection, so no login is needed first.
bool FileVerMgnt::getValidCode(const QString& account, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    return conn.getValidCode(nsrsbh(), djxh(), QString(), m_data->areaCode(), account, message);
}

bool FileVerMgnt::getValidCodeTo(const QString& account, const QString& mobile, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    return conn.getValidCode(nsrsbh(), djxh(), mobile, m_data->areaCode(), account, message);
}

// The new password is stored only after the service accepted it, and is handed to the open
// connection too, which would otherwise keep the old one.
bool FileVerMgnt::resetPwd(const QString& account, const QString& validCode,
                           const QString& password, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    if (!conn.resetPwd(nsrsbh(), djxh(), validCode, password, m_data->areaCode(), account, message))
        return false;
    m_password = password;
    if (m_conn)
        m_conn->setPassword(password);
    return true;
}

// Like resetPwd(), but proved by the old password instead of a code; a refusal leaves the stored
// password unchanged.
bool FileVerMgnt::updatePwd(const QString& account, const QString& oldPassword,
                            const QString& password, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    if (!conn.updatePwd(nsrsbh(), djxh(), oldPassword, password, m_data->areaCode(), account,
                        message))
        return false;
    m_password = password;
    if (m_conn)
        m_conn->setPassword(password);
    return true;
}

bool FileVerMgnt::updateMobile(const QString& account, const QString& password,
                               const QString& mobile, const QString& validCode, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    return conn.updateMobile(nsrsbh(), djxh(), password, mobile, validCode, m_data->areaCode(),
                             account, message);
}

// Asks the service, so it works without a login; getMobile() only reads what the open connection
// holds.
bool FileVerMgnt::obtainMobile(const QString& account, QString& mobile, QString& message)
{
    QuenzorCloudBackup& conn = serviceConnection();
    return conn.obtainMobile(nsrsbh(), djxh(), m_data->areaCode(), account, mobile, message);
}

} // namespace Cloud
