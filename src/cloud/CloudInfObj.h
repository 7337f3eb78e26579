// The portal's side of the cloud interfaces: one object per company and sub-application in a
// registry, each forwarding to its file version manager, and the single management object.
#pragma once

#include "CloudInterface.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace Cloud {

class CloudInfObj final : public ICloudMgntInf, public IQuenzorCloudInf
{
public:
    // Without a version manager: the management object.
    explicit CloudInfObj(std::unique_ptr<FileVerMgnt> verMgnt = nullptr);
    ~CloudInfObj();
    CloudInfObj(const CloudInfObj&) = delete;
    CloudInfObj& operator=(const CloudInfObj&) = delete;

    FileVerMgnt* verMgnt() const { return m_verMgnt.get(); }

    // ICloudMgntInf
    void* GetImplObject() override { return this; }
    bool SetMainInfo(const QString& nsrsbh, const QString& djxh, const QString& qymc,
                     const QString& account, const QString& password,
                     GetDBConnEvent onGetDBConn) override;
    IQuenzorCloudInf* GetSubSysCloudInf(const QString& nsrsbh, const QString& djxh,
                                        const QString& qymc, const QString& account,
                                        const QString& password, const QString& subSysCode,
                                        QString& params, QString& message) override;
    int GetErrorKind(const QString& message) override;

    QString mainNsrsbh() const { return m_nsrsbh; }
    QString mainDjxh() const { return m_djxh; }
    QString mainQymc() const { return m_qymc; }
    QString mainAccount() const { return m_account; }
    QString mainPassword() const { return m_password; }
    const GetDBConnEvent& dbConnEvent() const { return m_onGetDBConn; }
    bool hasMainInfo() const { return !m_nsrsbh.isEmpty(); }

    // IQuenzorCloudInf
    void Initialize() override;
    bool isRegister() override;
    bool isCloudEnabled() override;
    bool SetCloudUserStatus(bool enabled) override;
    bool LockCloudData(bool force, QString& message) override;
    bool UnlockCloudData(bool force, QString& message) override;
    int uploadData(const ConflictCallback& onConflict) override;
    bool CheckHaveNewData(const QStringList& subGroups, QStringList& newerGroups,
                          QStringList& details) override;
    int RestoreDatas(const QStringList& subGroups, const ConflictCallback& onConflict) override;
    bool SetConverData(const QStringList& coverCloud, const QStringList& coverLocal) override;
    bool SaveComputerName(const QString& name) override;
    QString GetComputerName() override;
    bool GetDataBusinessMonths(int kind, QStringList& months) override;
    int MakeDataByBusinessMonth(const QStringList& months) override;
    void SetOperationProgress(CloudDataMgnt::ProgressEvent onProgress) override;
    void AppendModifyRecord(const QString& tableName, const QString& regID, bool retry,
                            const QString& nsrsbh, const QString& packName,
                            const QString& restoreFilter, const QString& filter,
                            const QString& businessMonth) override;
    void StartTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    bool GetActive() override;
    void GetAllAccountList(QStringList& list) override;
    bool GetModifiedMonths(int year, QStringList& months) override;
    bool QueryUserStatus() override;
    bool UpdateUserStatus(bool enabled, const QString& mobile, const QString& account,
                          const QString& password, QString& message) override;
    int GetLocalFileInfo(const QStringList& subGroups, QStringList* retAllInfo) override;
    int DownloadDatas(const QStringList& subGroups, const ConflictCallback& onConflict) override;
    int UploadDatas(const QStringList& subGroups, const ConflictCallback& onConflict) override;
    int ObtainMobile(const QString& account, QString& mobile, QString& message) override;
    bool GetValidCode(const QString& account, QString& message) override;
    bool GetValidCodeTo(const QString& account, const QString& mobile, QString& message) override;
    bool ResetPwd(const QString& account, const QString& validCode, const QString& password,
                  QString& message) override;
    bool UpdatePwd(const QString& account, const QString& oldPassword, const QString& password,
                   QString& message) override;
    bool UpdateMobile(const QString& account, const QString& password, const QString& mobile,
                      const QString& validCode, QString& message) override;
    bool GetMobile(QString& mobile) override;
    int UnionOtherSubSys(IQuenzorCloudInf* other) override;
    void ClearUnionSubSys() override;
    bool SendCloudLog(int logType, const QString& text) override;

private:
    // The version manager, or the management-interface error naming the operation.
    FileVerMgnt& mgnt(const char* operation) const;

    std::unique_ptr<FileVerMgnt> m_verMgnt;
    QString m_nsrsbh, m_djxh, m_qymc, m_account, m_password;
    GetDBConnEvent m_onGetDBConn;
};

// One registered company and sub-application.
struct CloudEntry
{
    QString subSysCode;
    std::unique_ptr<CloudInfObj> object;
    bool valid = false;
    bool initialized = false;
};

// The registry of entries keyed by taxpayer number + "_" + sub-application code.
class CloudRegistry
{
public:
    static CloudRegistry& instance();

    // The single management object, made on first use.
    CloudInfObj& management();
    bool hasManagement() const { return m_management != nullptr; }

    // The common steps of GetCloudInf: the entry's interface, refreshed when the company data
    // changed, created on first use; with initNow it is initialised at once.
    IQuenzorCloudInf* getCloudInfCore(const QString& subSysCode, const QString& nsrsbh,
                                      const QString& djxh, const QString& account,
                                      const QString& password, bool initNow, QString& message);
    CloudEntry* entry(const QString& key);
    // The first valid entry; unless taken as it is (force), only one that is or can be
    // initialised.
    CloudEntry* findActiveEntry(bool force, QString& message);
    void resetValid();
    bool anyValid() const;
    QList<IQuenzorCloudInf*> validInterfaces() const;
    bool isCloudEnabledFor(const QString& nsrsbh) const;
    // Forgets every entry and the management object (tests; the portal keeps them to its end).
    void clear();

    // Whether cloud backup may be used for the taxpayer (the modules library decides); tests
    // replace it.
    void setEnabledCheck(std::function<bool(const QString& nsrsbh)> check);

private:
    // False when the sub-application has no database connection.
    bool configure(CloudEntry& entry, const QString& subSysCode, const QString& nsrsbh,
                   const QString& djxh, const QString& account, const QString& password);
    std::shared_ptr<KVDB::IDBConnection> connectionOf(FileVerMgnt& mgnt, const QString& subSysCode);

    std::map<QString, std::unique_ptr<CloudEntry>> m_entries;
    std::unique_ptr<CloudInfObj> m_management;
    std::function<bool(const QString&)> m_enabledCheck;
};

// The area code of the cloud: the company's code + "0000" cut to 4; kept at 4 for 2102, 3302,
// 3502, 3702 and 4403, otherwise its first 2.
QString CloudAreaCodeOf(const QString& companyAreaCode);
QString GetCloudAreaCode();
QString GetCurCompanyNsrsbh();
// Trimmed; empty when it equals the taxpayer number.
QString GetCurCompanyDjxh();
QString GetCurCompanyName();

// The export GetCloudInf: params carries "djxh", "qysbh", "qymc", "Account", "Password".
IQuenzorCloudInf* GetCloudInfFor(const QString& subSysCode, const QString& params,
                                 QString& message);

} // namespace Cloud
