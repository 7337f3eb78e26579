/*
 * Offers one backup interface per company and sub-system, forwarding its calls to a FileVerMgnt,
 * and keeps these interfaces in a registry. An object without a FileVerMgnt is the management
 * object: it holds the company identity, the login and the callback that supplies database
 * connections. GetCloudInfFor settles whose data is meant, getCloudInfCore finds or creates the
 * entry, and configure must fill the FileVerMgnt before Initialize runs. Initialize may be put
 * off, in which case findActiveEntry runs it on demand. An entry's valid flag says whether it is
 * offered to callers, and its initialized flag whether Initialize has succeeded since the last
 * configuration.
 */
#include "CloudInfObj.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_CompanyMgrDll.h"

namespace Cloud {

namespace {

// Without a current company the result is empty, just as for a blank parameter, so callers need to
// test for empty text alone.
QString CompanyValue(const char* name)
{
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    return company ? company->getStringParameter(QLatin1String(name)).trimmed() : QString();
}

} // namespace

// --- company helpers ---

QString CloudAreaCodeOf(const QString& companyAreaCode)
{
    // Padding guarantees four characters to compare. "440305" is cut to "4403" and kept whole,
    // "440106" becomes "4401" and is shortened to "44", and an empty code ends as "00".
    const QString code = (companyAreaCode + QStringLiteral("0000")).left(4);
    static const QStringList kept{QStringLiteral("2102"), QStringLiteral("3302"),
                                  QStringLiteral("3502"), QStringLiteral("3702"),
                                  QStringLiteral("4403")};
    return kept.contains(code) ? code : code.left(2);
}

QString GetCloudAreaCode()
{
    return CloudAreaCodeOf(CompanyValue("AREACODE"));
}

QString GetCurCompanyNsrsbh()
{
    return CompanyValue("QYSBH");
}

// A djxh that merely repeats the nsrsbh counts as absent. Callers rely on the empty result:
// findActiveEntry picks its message by it, and getCloudInfCore does not take an empty djxh for a
// change.
QString GetCurCompanyDjxh()
{
    const QString djxh = CompanyValue("DJXH");
    return djxh == GetCurCompanyNsrsbh() ? QString() : djxh;
}

QString GetCurCompanyName()
{
    return CompanyValue("QYMC");
}

// --- the interface object ---

CloudInfObj::CloudInfObj(std::unique_ptr<FileVerMgnt> verMgnt) : m_verMgnt(std::move(verMgnt)) {}

CloudInfObj::~CloudInfObj() = default;

// The gate for the forwarded calls: the management object has no FileVerMgnt, so they are refused
// here with the operation's name in the text. UnionOtherSubSys, ClearUnionSubSys and SendCloudLog
// test the pointer themselves, because for them its absence just means there is nothing to do.
FileVerMgnt& CloudInfObj::mgnt(const char* operation) const
{
    if (!m_verMgnt)
        Raise(QStringLiteral("当前为主管理接口，不支持当前") + QLatin1String(operation) +
              QStringLiteral("调用"));
    return *m_verMgnt;
}

bool CloudInfObj::SetMainInfo(const QString& nsrsbh, const QString& djxh, const QString& qymc,
                              const QString& account, const QString& password,
                              GetDBConnEvent onGetDBConn)
{
    if (nsrsbh.isEmpty())
        Raise(QStringLiteral("纳税人识别号不能为空!"));
    m_nsrsbh = nsrsbh;
    m_djxh = djxh;
    m_qymc = qymc;
    m_account = account;
    m_password = password;
    // connectionOf obtains its connections through this callback once a management object exists,
    // so an empty one is refused at once.
    if (!onGetDBConn)
        Raise(QStringLiteral("onGetDBEvent不能为空!"));
    m_onGetDBConn = std::move(onGetDBConn);
    return true;
}

IQuenzorCloudInf* CloudInfObj::GetSubSysCloudInf(const QString& nsrsbh, const QString& djxh,
                                                 const QString&, const QString& account,
                                                 const QString& password, const QString& subSysCode,
                                                 QString&, QString& message)
{
    // Goes to the registry and not through mgnt, so it also works on the management object.
    // Initialize is requested right away; if it fails, the interface is still returned and the
    // message holds the reason, so callers must look at both.
    return CloudRegistry::instance().getCloudInfCore(subSysCode, nsrsbh, djxh, account, password,
                                                     true, message);
}

int CloudInfObj::GetErrorKind(const QString& message)
{
    // A static call, so no FileVerMgnt is needed.
    return FileVerMgnt::GetErrorKind(message);
}

void CloudInfObj::Initialize()
{
    mgnt("Initialize").initialize();
}

bool CloudInfObj::isRegister()
{
    FileVerMgnt& m = mgnt("isRegister");
    // The query runs first for its effect on the status; its own result, which isCloudEnabled
    // returns, is dropped here.
    m.queryUserStatus();
    return m.isRegistered();
}

bool CloudInfObj::isCloudEnabled()
{
    return mgnt("isCloudEnabled").queryUserStatus();
}

bool CloudInfObj::SetCloudUserStatus(bool enabled)
{
    QString message;
    // Changes the status without mobile or login data and drops the message; UpdateUserStatus
    // passes these through.
    return mgnt("SetCloudUserStatus")
        .updateUserStatus(enabled, QString(), QString(), QString(), message);
}

bool CloudInfObj::LockCloudData(bool force, QString& message)
{
    // The code 1 alone counts as success. Other codes collapse to false, and the message is what
    // is left to tell them apart.
    return mgnt("LockCloudData").lock(force, message) == 1;
}

bool CloudInfObj::UnlockCloudData(bool force, QString& message)
{
    return mgnt("UnlockCloudData").unlock(force, message) == 1;
}

int CloudInfObj::uploadData(const ConflictCallback& onConflict)
{
    return mgnt("uploadData").syncDatas(onConflict);
}

bool CloudInfObj::CheckHaveNewData(const QStringList& subGroups, QStringList& newerGroups,
                                   QStringList& details)
{
    return mgnt("CheckHaveNewData")
        .checkNewVersions(subGroups, newerGroups, details, nullptr, false);
}

int CloudInfObj::RestoreDatas(const QStringList& subGroups, const ConflictCallback& onConflict)
{
    return mgnt("RestoreDatas").restoreDatas(subGroups, 0, onConflict);
}

bool CloudInfObj::SetConverData(const QStringList& coverCloud, const QStringList& coverLocal)
{
    mgnt("SetConverData").setConverData(coverCloud, coverLocal);
    return true;
}

bool CloudInfObj::SaveComputerName(const QString& name)
{
    return mgnt("SaveComputerName").saveComputerName(name);
}

QString CloudInfObj::GetComputerName()
{
    return mgnt("GetComputerName").readComputerName();
}

bool CloudInfObj::GetDataBusinessMonths(int kind, QStringList& months)
{
    return mgnt("GetDataBusinessMonths").dataMgnt().getDataBusinessMonths(kind, months);
}

int CloudInfObj::MakeDataByBusinessMonth(const QStringList& months)
{
    return mgnt("MakeDataByBusinessMonth").dataMgnt().makeDataByBusinessMonth(months) ? 1 : 0;
}

void CloudInfObj::SetOperationProgress(CloudDataMgnt::ProgressEvent onProgress)
{
    mgnt("SetOperationProgress").setProgress(std::move(onProgress));
}

void CloudInfObj::AppendModifyRecord(const QString& tableName, const QString& regID, bool retry,
                                     const QString& nsrsbh, const QString& packName,
                                     const QString& restoreFilter, const QString& filter,
                                     const QString& businessMonth)
{
    mgnt("AppendModifyRecord")
        .dataMgnt()
        .appendModifyRecord(tableName, regID, retry, nsrsbh, packName, restoreFilter, filter,
                            businessMonth, QString());
}

void CloudInfObj::StartTransaction()
{
    mgnt("StartTransaction").dataMgnt().startTransaction();
}

void CloudInfObj::CommitTransaction()
{
    mgnt("CommitTransaction").dataMgnt().commitTransaction();
}

void CloudInfObj::RollbackTransaction()
{
    mgnt("RollbackTransaction").dataMgnt().rollbackTransaction();
}

bool CloudInfObj::GetActive()
{
    return mgnt("GetActive").active();
}

void CloudInfObj::GetAllAccountList(QStringList& list)
{
    mgnt("GetAllAccountList").dataMgnt().getModifiedTaxpayers(list);
}

bool CloudInfObj::GetModifiedMonths(int year, QStringList& months)
{
    return mgnt("GetModifiedMonths").dataMgnt().getModifiedMonths(year, months);
}

bool CloudInfObj::QueryUserStatus()
{
    return mgnt("QueryUserStatus").queryUserStatus();
}

bool CloudInfObj::UpdateUserStatus(bool enabled, const QString& mobile, const QString& account,
                                   const QString& password, QString& message)
{
    return mgnt("UpdateUserStatus").updateUserStatus(enabled, mobile, account, password, message);
}

int CloudInfObj::GetLocalFileInfo(const QStringList& subGroups, QStringList* retAllInfo)
{
    if (!retAllInfo)
        Raise(QStringLiteral("GetLocalFileInfo 传入的retAllInfo不能为Nil"));
    mgnt("GetLocalFileInfo").dataMgnt().getVersionList(subGroups, *retAllInfo);
    return static_cast<int>(retAllInfo->size());
}

int CloudInfObj::DownloadDatas(const QStringList& subGroups, const ConflictCallback& onConflict)
{
    return mgnt("DownloadDatas").restoreDatas(subGroups, 1, onConflict);
}

int CloudInfObj::UploadDatas(const QStringList& subGroups, const ConflictCallback& onConflict)
{
    return mgnt("UploadDatas").restoreDatas(subGroups, 0, onConflict);
}

int CloudInfObj::ObtainMobile(const QString& account, QString& mobile, QString& message)
{
    return mgnt("ObtainMobile").obtainMobile(account, mobile, message) ? 1 : 0;
}

bool CloudInfObj::GetValidCode(const QString& account, QString& message)
{
    return mgnt("GetValidCode").getValidCode(account, message);
}

bool CloudInfObj::GetValidCodeTo(const QString& account, const QString& mobile, QString& message)
{
    return mgnt("GetValidCodeTo").getValidCodeTo(account, mobile, message);
}

bool CloudInfObj::ResetPwd(const QString& account, const QString& validCode,
                           const QString& password, QString& message)
{
    // The login held by this object changes only after the reset was accepted, so a failure keeps
    // the old pair. UpdatePwd follows the same order.
    if (!mgnt("ResetPwd").resetPwd(account, validCode, password, message))
        return false;
    m_account = account;
    m_password = password;
    return true;
}

bool CloudInfObj::UpdatePwd(const QString& account, const QString& oldPassword,
                            const QString& password, QString& message)
{
    if (!mgnt("UpdatePwd").updatePwd(account, oldPassword, password, message))
        return false;
    m_account = account;
    m_password = password;
    return true;
}

bool CloudInfObj::UpdateMobile(const QString& account, const QString& password,
                               const QString& mobile, const QString& validCode, QString& message)
{
    return mgnt("UpdateMobile").updateMobile(account, password, mobile, validCode, message);
}

bool CloudInfObj::GetMobile(QString& mobile)
{
    FileVerMgnt& m = mgnt("GetMobile");
    // Initialize may not have run yet, because GetCloudInfFor hands out interfaces without it. An
    // error here is logged and not passed on; the connection test below then decides the result.
    if (!m.initTried()) {
        try {
            m.initialize();
        } catch (const CloudError& error) {
            WriteCloudLog(QStringLiteral("GetMobile Initialize：") + error.text());
        }
    }
    // On this path the caller's mobile keeps its former value.
    if (!m.cloudConn())
        return false;
    mobile = m.getMobile();
    return true;
}

int CloudInfObj::UnionOtherSubSys(IQuenzorCloudInf* other)
{
    WriteCloudLog(QStringLiteral("Begin  TCloudInfObj.UnionOtherSubSys."));
    // The cast is unchecked, so the other interface must be implemented by a CloudInfObj.
    auto* otherObject = other ? static_cast<CloudInfObj*>(other->GetImplObject()) : nullptr;
    int result = 0;
    // Both sides need a FileVerMgnt; with a null argument or a management object on either side
    // the result stays 0. The other data manager is passed by address and not copied by this call.
    if (otherObject && otherObject->verMgnt() && m_verMgnt)
        result = m_verMgnt->dataMgnt().linkUnionSubSys(
            otherObject->verMgnt()->dataMgnt().subSysCode(), &otherObject->verMgnt()->dataMgnt());
    WriteCloudLog(QStringLiteral("End  TCloudInfObj.UnionOtherSubSys."));
    return result;
}

void CloudInfObj::ClearUnionSubSys()
{
    if (m_verMgnt)
        m_verMgnt->dataMgnt().unlinkUnionSubSystems();
}

bool CloudInfObj::SendCloudLog(int logType, const QString& text)
{
    // Sending a log line must not raise on the management object, so it answers false instead of
    // going through mgnt.
    if (!m_verMgnt)
        return false;
    if (!m_verMgnt->initTried()) {
        try {
            m_verMgnt->initialize();
        } catch (const CloudError& error) {
            WriteCloudLog(QStringLiteral("SendCloudLog Initialize：") + error.text());
        }
    }
    // The send is attempted even after a failed Initialize, and its message goes no further than
    // this method.
    QString message;
    return m_verMgnt->sendCloudLog(logType, text, message);
}

// --- the registry ---

CloudRegistry& CloudRegistry::instance()
{
    static CloudRegistry registry;
    return registry;
}

CloudInfObj& CloudRegistry::management()
{
    // Created on first use, which has a side effect: once this object exists, connectionOf takes
    // connections from its callback alone. Code that just wants to know whether it exists must ask
    // hasManagement.
    if (!m_management)
        m_management = std::make_unique<CloudInfObj>();
    return *m_management;
}

void CloudRegistry::setEnabledCheck(std::function<bool(const QString&)> check)
{
    // Setting an empty function brings back the company library's check in isCloudEnabledFor.
    m_enabledCheck = std::move(check);
}

void CloudRegistry::clear()
{
    // Destroys the interface objects, so pointers obtained from getCloudInfCore, validInterfaces
    // or entry must not be used afterwards. The enabled check survives.
    m_entries.clear();
    m_management.reset();
}

CloudEntry* CloudRegistry::entry(const QString& key)
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.get();
}

// Withdraws the entries without destroying them. Their initialized flag stays, so a later
// getCloudInfCore call with the same identity and login makes an entry valid again without a
// second Initialize.
void CloudRegistry::resetValid()
{
    for (auto& [key, entry] : m_entries)
        entry->valid = false;
}

bool CloudRegistry::anyValid() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const auto& item) { return item.second->valid; });
}

QList<IQuenzorCloudInf*> CloudRegistry::validInterfaces() const
{
    // The list holds plain pointers; the objects remain owned by their entries.
    QList<IQuenzorCloudInf*> list;
    for (const auto& [key, entry] : m_entries)
        if (entry->valid)
            list << entry->object.get();
    return list;
}

bool CloudRegistry::isCloudEnabledFor(const QString& nsrsbh) const
{
    if (m_enabledCheck)
        return m_enabledCheck(nsrsbh);
    return CompanyDllIsQuenzorCloudEnable(nsrsbh, QString());
}

CloudEntry* CloudRegistry::findActiveEntry(bool force, QString& message)
{
    // Takes the first valid entry that is initialized or can be initialized now, and moves on to
    // the next one when Initialize fails. With force the first valid entry is returned as it is,
    // possibly not initialized.
    for (auto& [key, entry] : m_entries) {
        if (!entry->valid)
            continue;
        if (entry->initialized || force)
            return entry.get();
        try {
            entry->object->Initialize();
            entry->initialized = true;
            return entry.get();
        } catch (const CloudError& error) {
            entry->initialized = false;
            // A later entry may still succeed, so a non-null result can come with this text;
            // callers should go by the pointer.
            message = error.text();
        }
    }
    // With no entry left, the text depends on the current company: without a djxh the user is told
    // to enter the sub-system and download the basic information, otherwise that cloud backup is
    // not in effect.
    message = GetCurCompanyDjxh().isEmpty() ? QStringLiteral("请先进入子系统下载基本信息后再试！")
                                            : QStringLiteral("当前用户云备份未生效！");
    return nullptr;
}

std::shared_ptr<KVDB::IDBConnection> CloudRegistry::connectionOf(FileVerMgnt& mgnt,
                                                                 const QString& subSysCode)
{
    const QString name = mgnt.dataMgnt().connectName();
    // While a management object exists its callback is the sole source, even for an empty
    // connection name, and a missing callback or connection raises.
    if (m_management) {
        if (!m_management->dbConnEvent())
            Raise(QStringLiteral("FMainCloudInfMgnt.FonGetDBConnEvent不存在！"));
        QString error;
        auto connection = m_management->dbConnEvent()(name, subSysCode, error);
        if (!connection)
            Raise(QStringLiteral("onGetDBConnEvent失败！") + error);
        return connection;
    }
    // Null means that no database is configured for the sub-system, which is not an error. A
    // configured name that cannot be resolved raises instead.
    if (name.isEmpty()) {
        WriteCloudLog(QStringLiteral("子系统") + subSysCode + QStringLiteral("的DB连接未配置"));
        return nullptr;
    }
    QString error;
    auto connection = KVRuntime::GetDBConnection(name, error);
    if (!connection)
        Raise(subSysCode + QStringLiteral("连接") + name + QStringLiteral("不存在！"));
    return connection;
}

bool CloudRegistry::configure(CloudEntry& entry, const QString& subSysCode, const QString& nsrsbh,
                              const QString& djxh, const QString& account, const QString& password)
{
    FileVerMgnt& mgnt = *entry.object->verMgnt();
    // An existing entry may still be linked to other sub-systems from its former identity, so the
    // links go before the new values are set.
    mgnt.dataMgnt().unlinkUnionSubSystems();
    // A static parameter takes precedence over the code derived from the company.
    mgnt.setAreaCode(KVRuntime::GetKVStaticParam(QStringLiteral("areaCode"), GetCloudAreaCode()));
    mgnt.setSoftType(QString::number(SubApps::FrameInnerVersion()));
    mgnt.setNsrsbh(nsrsbh);
    mgnt.setDjxh(djxh);
    mgnt.setSubSysCode(subSysCode);
    mgnt.setAccount(account);
    mgnt.setPassword(password);
    mgnt.setMainPath(KVRuntime::GetAppPath());
    mgnt.setSubSysPath(SubApps::GetSubAppPath(subSysCode));
    // Asked for after the settings above, since connectionOf reads the connection name from this
    // same data manager.
    auto connection = connectionOf(mgnt, subSysCode);
    // Must be evaluated before the move, which leaves the local pointer null. A null connection is
    // handed over as well, replacing the one of an earlier configuration.
    const bool found = connection != nullptr;
    mgnt.setDBConnection(std::move(connection));
    return found;
}

IQuenzorCloudInf* CloudRegistry::getCloudInfCore(const QString& subSysCode, const QString& nsrsbh,
                                                 const QString& djxh, const QString& account,
                                                 const QString& password, bool initNow,
                                                 QString& message)
{
    // Cleared first so that a null result with an empty message can stand for a company whose
    // cloud backup is switched off or a sub-system without a database.
    message.clear();
    if (!isCloudEnabledFor(nsrsbh))
        return nullptr;
    WriteCloudLog(QStringLiteral("云备份") + subSysCode + QStringLiteral("调GetCloudInf djxh=") +
                  djxh + QStringLiteral(";qysbh=") + nsrsbh);
    // The key leaves out the djxh, for example "123_A" for company 123 and sub-system A. A changed
    // djxh therefore finds the same entry and is dealt with by the refresh below.
    const QString key = nsrsbh + u'_' + subSysCode;
    IQuenzorCloudInf* result = nullptr;
    // Catches its own errors so that a failed Initialize does not undo the entry: it stays stored
    // and valid, and findActiveEntry or a later call can try again.
    auto initialise = [&](CloudEntry& entry) {
        if (!initNow || entry.initialized)
            return;
        try {
            entry.object->Initialize();
            entry.initialized = true;
        } catch (const CloudError& error) {
            entry.initialized = false;
            message = QStringLiteral("初始化云服务时异常djxh[") + djxh + QStringLiteral("]qysbh[") +
                      nsrsbh + QStringLiteral("]!：") + error.text();
        }
    };
    try {
        if (CloudEntry* existing = entry(key)) {
            FileVerMgnt& mgnt = *existing->object->verMgnt();
            // An empty djxh means unknown and is no change: with "100" stored, asking with ""
            // keeps the entry, while "200" reconfigures it. A different account or password also
            // forces new settings.
            const bool refresh = !mgnt.active() || (!djxh.isEmpty() && djxh != mgnt.djxh()) ||
                                 nsrsbh != mgnt.nsrsbh() || password != mgnt.password() ||
                                 account != mgnt.account();
            if (refresh) {
                // Withdrawn before anything can fail. If configure raises, the entry stays
                // invalid, the result stays null and the outer handler fills the message.
                existing->valid = false;
                existing->initialized = false;
                QString unlockMessage;
                // The unlock has to come before configure, while the manager still carries the old
                // identity and login. Its failure is logged and does not stop the switch.
                if (mgnt.cloudConn()) {
                    try {
                        if (mgnt.unlock(false, unlockMessage) != 1)
                            WriteCloudLog(QStringLiteral("Unlock失败") + unlockMessage);
                    } catch (const CloudError& error) {
                        WriteCloudLog(QStringLiteral("Unlock失败") + error.text());
                    }
                }
                WriteCloudLog(u'[' + subSysCode + QStringLiteral("]税号变更：") + mgnt.nsrsbh() +
                              QStringLiteral(" -> ") + nsrsbh);
                configure(*existing, subSysCode, nsrsbh, djxh, account, password);
            }
            existing->valid = true;
            result = existing->object.get();
            initialise(*existing);
        } else {
            // The new entry stays local until it is configured, so a failure discards it and the
            // next call starts afresh.
            auto created = std::make_unique<CloudEntry>();
            created->subSysCode = subSysCode;
            created->object = std::make_unique<CloudInfObj>(std::make_unique<FileVerMgnt>());
            bool connected = false;
            try {
                connected = configure(*created, subSysCode, nsrsbh, djxh, account, password);
            } catch (const CloudError& error) {
                WriteCloudLog(QStringLiteral("初始化云服务时异常djxh[") + djxh +
                              QStringLiteral("]qysbh[") + nsrsbh + QStringLiteral("]：") +
                              error.text());
                message =
                    error.text().isEmpty() ? QStringLiteral("初始化云服务时异常.") : error.text();
                return nullptr;
            }
            if (!connected)
                return nullptr; // no database of the sub-application: nothing to back up
            created->valid = true;
            // Stored before Initialize, so the entry outlives a failure there. The reference is
            // needed because the local pointer is empty after the move.
            CloudEntry& stored = *(m_entries[key] = std::move(created));
            result = stored.object.get();
            initialise(stored);
        }
    } catch (const CloudError& error) {
        message = QStringLiteral("初始化云服务异常djxh[") + djxh + QStringLiteral("]qysbh[") +
                  nsrsbh + QStringLiteral("]：") + error.text();
    }
    WriteCloudLog(QStringLiteral("云备份") + subSysCode +
                  QStringLiteral("调GetCloudInf Result=%1").arg(result ? 1 : 0));
    return result;
}

IQuenzorCloudInf* GetCloudInfFor(const QString& subSysCode, const QString& params, QString& message)
{
    CloudRegistry& registry = CloudRegistry::instance();
    QString djxh = GetFuncParamsValue(params, QStringLiteral("djxh"));
    QString nsrsbh = GetFuncParamsValue(params, QStringLiteral("qysbh"));
    QString account = GetFuncParamsValue(params, QStringLiteral("Account"));
    QString password = GetFuncParamsValue(params, QStringLiteral("Password"));
    // Main info of the management object replaces the four values, whatever the parameters say.
    // hasManagement is tested first because management() would create the object.
    if (registry.hasManagement() && registry.management().hasMainInfo()) {
        const CloudInfObj& main = registry.management();
        nsrsbh = main.mainNsrsbh();
        djxh = main.mainDjxh();
        account = main.mainAccount();
        password = main.mainPassword();
    } else if (djxh.isEmpty() && nsrsbh.isEmpty()) {
        // The current company steps in when both numbers are missing; one given number is enough
        // to keep the parameters as they are. Account and password still come from the parameters
        // here.
        djxh = GetCurCompanyDjxh();
        nsrsbh = GetCurCompanyNsrsbh();
    }
    // Checked again because there may be no current company, or one without either number.
    if (djxh.isEmpty() && nsrsbh.isEmpty()) {
        message = QStringLiteral("未找到有效的税号及登记序号,云功能暂未启用");
        return nullptr;
    }
    // Initialize is not requested, so the interface may come back uninitialized.
    return registry.getCloudInfCore(subSysCode, nsrsbh, djxh, account, password, false, message);
}

} // namespace Cloud
