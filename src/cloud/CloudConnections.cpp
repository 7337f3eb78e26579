/*
 * Holds what a machine and a process remember about their cloud use: the machine's id and name in
 * one ini file, the cloud switch under each nsrsbh in another, and connections and account states
 * in the process-wide store. getCloudConn reuses a connection while account and password stay the
 * same, connects again when they differ, and answers offline at once for a short time after a
 * network failure. The store owns the connections, so a pointer it hands out is dead after
 * clear().
 */
#include "FileVerMgnt.h"

#include "CloudSupport.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

namespace Cloud {

namespace {

QString UserConfigOf(const QString& portalFolder)
{
    // The folder is joined without a separator, so portalFolder must end with a slash, here and in
    // the other paths of this code.
    return portalFolder + QStringLiteral("AppComs/Main/UserConfig.ini");
}

qint64 NowMs()
{
    return KVRuntime::Services::Clock().monotonicMs();
}

} // namespace

// --- machine identity ---

QString DefaultComputerName(const QString& hostName, const QString& userName)
{
    // Host "PC" and user "user" give "PC_user"; if one is blank the other stands alone, without an
    // underscore.
    QStringList parts;
    if (!hostName.trimmed().isEmpty())
        parts << hostName.trimmed();
    if (!userName.trimmed().isEmpty())
        parts << userName.trimmed();
    const QString name = parts.join(u'_').trimmed();
    return name.isEmpty() || name == QLatin1String("_") ? QStringLiteral("电脑名称未设置") : name;
}

MachineIdentity::MachineIdentity(const QString& portalFolder)
    : m_file(portalFolder + QStringLiteral("QuenZor/Cloud/Config.ini"))
{
}

QString MachineIdentity::guid() const
{
    QString guid =
        KVRuntime::ReadIniValueStr(m_file, QStringLiteral("System"), QStringLiteral("MachineID"));
    // Made on first need and then read back, so the id stays the same between runs. If it cannot
    // be stored, the caller still gets it and the log gets a line.
    if (guid.isEmpty()) {
        guid = QUuid::createUuid().toString().toUpper();
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        if (!KVRuntime::WriteIniValueString(m_file, QStringLiteral("System"),
                                            QStringLiteral("MachineID"), guid))
            WriteCloudLog(QStringLiteral("无法保存MachineID：") + m_file);
    }
    return guid;
}

QString MachineIdentity::computerName() const
{
    const QString name = KVRuntime::ReadIniValueStr(m_file, QStringLiteral("System"),
                                                    QStringLiteral("ComputerName"));
    if (!name.isEmpty())
        return name;
    // The default is worked out at each call and not written, so it follows a changed host name
    // until a name is saved.
    return DefaultComputerName(QSysInfo::machineHostName(), qEnvironmentVariable("USER"));
}

void MachineIdentity::saveComputerName(const QString& name) const
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // Unlike the id, a name that cannot be saved is raised to the caller.
    if (!KVRuntime::WriteIniValueString(m_file, QStringLiteral("System"),
                                        QStringLiteral("ComputerName"), name))
        Raise(QStringLiteral("无法保存电脑名称：") + m_file);
}

std::optional<bool> CloudSwitchOf(const QString& portalFolder, const QString& nsrsbh)
{
    const QString value = KVRuntime::ReadIniValueStr(UserConfigOf(portalFolder),
                                                     QStringLiteral("QuenzorCloud"), nsrsbh);
    // Nothing stored is kept apart from switched off: an empty value gives nullopt, "TRUE" or "1"
    // gives true, and other text such as "0" gives false.
    if (value.isEmpty())
        return std::nullopt;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value == QLatin1String("1");
}

void SetCloudSwitch(const QString& portalFolder, const QString& nsrsbh, bool enabled)
{
    const QString file = UserConfigOf(portalFolder);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!KVRuntime::WriteIniValueString(file, QStringLiteral("QuenzorCloud"), nsrsbh,
                                        enabled ? QStringLiteral("True") : QStringLiteral("False")))
        WriteCloudLog(QStringLiteral("无法保存云备份开关：") + file);
}

// --- the process-wide store ---

PubDataStore& PubDataStore::instance()
{
    static PubDataStore store;
    return store;
}

void PubDataStore::clear()
{
    m_conns.clear();
    m_status.clear();
    // Lies further back than the 800 ms window: even at clock reading 0 the distance is 900, so a
    // cleared store does not pass for one with a recent failure.
    m_lastNetworkFailure = -900;
    m_lastModifyFlag = -100;
}

void PubDataStore::cacheStatus(const QString& nsrsbh, UserStatus status, const QString& djxh)
{
    m_status[nsrsbh] = {status, djxh};
}

UserStatus PubDataStore::cachedStatus(const QString& nsrsbh, QString* djxh) const
{
    const auto it = m_status.find(nsrsbh);
    // Without an entry djxh is left as it was.
    if (it == m_status.end())
        return UserStatus::Unknown;
    if (djxh)
        *djxh = it->second.djxh;
    return it->second.status;
}

// Returns the connection for this nsrsbh and machine, or null with the reason in message.
// modifyFlag is set only together with a connection.
QuenzorCloudBackup* PubDataStore::getCloudConn(const QString& portalFolder, const QString& areaCode,
                                               const QString& machineId, const QString& password,
                                               const QString& account, const QString& djxh,
                                               const QString& nsrsbh, const QString& computerName,
                                               qint64& modifyFlag, QString& message)
{
    // Machines of one process (tests, several installations) keep their own connections.
    const QString key = nsrsbh + u'|' + machineId;
    // Taken once per call. After a failure at 5000 a call at 5700 is answered offline, while one
    // at 5800 connects again, since 800 is no longer below 800.
    const bool recentFailure = NowMs() - m_lastNetworkFailure < 800;
    // The failure is recognised by its wording, so this text must match what connect puts into
    // message.
    auto noteNetwork = [this, &message] {
        if (message.contains(QStringLiteral("网络不通")))
            m_lastNetworkFailure = NowMs();
    };
    // Does not move the time of the failure, so calls refused this way do not lengthen the window.
    auto offline = [&] {
        WriteCloudLog(QStringLiteral("直接判网络不通:%1 ").arg(NowMs() - m_lastNetworkFailure));
        message = WriteParamValue(message, ResultMessageKey, QStringLiteral("网络不通"));
    };
    auto it = m_conns.find(key);
    if (it != m_conns.end()) {
        QuenzorCloudBackup& conn = *it->second;
        // An unchanged pair gets its connection back without contact to the service, even inside
        // the window.
        if (conn.accountName() == account && conn.password() == password) {
            modifyFlag = m_lastModifyFlag;
            return &conn;
        }
        const QString oldAccount = conn.accountName(), oldPassword = conn.password();
        if (recentFailure) {
            conn.setAccountName(account);
            conn.setPassword(password);
            offline();
            return nullptr;
        }
        qint64 flag = 0;
        if (conn.connect(nsrsbh, djxh, password, areaCode, account, flag, message)) {
            m_lastModifyFlag = flag;
            modifyFlag = flag;
            return &conn;
        }
        // With the old pair back, a later call with the refused pair differs again and connects
        // anew instead of being handed this connection as accepted.
        conn.setAccountName(oldAccount);
        conn.setPassword(oldPassword);
        const QString text = ReadParamValue(message, ResultMessageKey);
        WriteCloudLog(QStringLiteral("初始化失败!:%1 %2 %3").arg(text, nsrsbh, djxh));
        if (text.isEmpty())
            message = WriteParamValue(message, ResultMessageKey, QStringLiteral("初始化失败!"));
        noteNetwork();
        return nullptr;
    }
    if (recentFailure) {
        offline();
        return nullptr;
    }
    auto conn = std::make_unique<QuenzorCloudBackup>(machineId, computerName);
    conn->setLibraryFolder(portalFolder + QStringLiteral("CloudBackup/"));
    qint64 flag = 0;
    if (!conn->connect(nsrsbh, djxh, password, areaCode, account, flag, message)) {
        const QString text = ReadParamValue(message, ResultMessageKey);
        WriteCloudLog(QStringLiteral("初始化失败:%1 %2 %3").arg(text, nsrsbh, djxh));
        if (text.isEmpty())
            message = WriteParamValue(message, ResultMessageKey, QStringLiteral("初始化失败!"));
        noteNetwork();
        return nullptr;
    }
    m_lastModifyFlag = flag;
    modifyFlag = flag;
    // Taken before the move, which leaves conn empty.
    QuenzorCloudBackup* result = conn.get();
    m_conns[key] = std::move(conn);
    return result;
}

} // namespace Cloud
