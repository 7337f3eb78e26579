// The cloud backup of one company in one sub-application: ties the sub-application's cloud data
// manager to the company's cloud connection. It keeps the machine's identity, the user's cloud
// status, the lock of the company's cloud folder, compares local package versions with the
// cloud listing, asks how to settle conflicts, applies newer cloud packages and uploads changed
// ones. Failures are raised as CloudError with the texts the user reads.
#pragma once

#include "CloudDataMgnt.h"
#include "QuenzorCloudBackup.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Cloud {

// Asked once per operation with the package kinds in conflict that have no recorded answer;
// setting `cancel` stops the operation.
using ConflictCallback =
    std::function<void(const QString& subSysCode, const QStringList& kinds, bool& cancel)>;

struct PackStat
{
    QString packName, kind;
    qint64 size = 0;
    qint64 transferMs = 0, workMs = 0;
};

// The machine's identity in <portal folder>QuenZor/Cloud/Config.ini: a GUID made once and the
// computer's name.
class MachineIdentity
{
public:
    explicit MachineIdentity(const QString& portalFolder);
    QString configFile() const { return m_file; }
    QString guid() const;
    QString computerName() const;
    void saveComputerName(const QString& name) const;

private:
    QString m_file;
};

// The computer and user name as the computer's default description.
QString DefaultComputerName(const QString& hostName, const QString& userName);

class FileVerMgnt
{
public:
    FileVerMgnt();
    ~FileVerMgnt();
    FileVerMgnt(const FileVerMgnt&) = delete;
    FileVerMgnt& operator=(const FileVerMgnt&) = delete;

    CloudDataMgnt& dataMgnt() { return *m_data; }

    void setAreaCode(const QString& value) { m_data->setAreaCode(value); }
    void setSoftType(const QString& value) { m_data->setSoftType(value); }
    void setNsrsbh(const QString& value);
    void setDjxh(const QString& value);
    void setSubSysCode(const QString& value) { m_data->setSubSysCode(value); }
    void setAccount(const QString& account);
    void setPassword(const QString& password) { m_password = password; }
    // The portal's folder: the machine identity and the cloud library lie below it.
    void setMainPath(const QString& folder);
    // Loads the sub-application's CloudConfig.xml (or clears the configuration without one).
    void setSubSysPath(const QString& folder);
    void setDBConnection(std::shared_ptr<KVDB::IDBConnection> connection);
    void setProgress(CloudDataMgnt::ProgressEvent progress);

    QString nsrsbh() const { return m_data->nsrsbh(); }
    QString djxh() const { return m_data->djxh(); }
    QString account() const { return m_account; }
    QString password() const { return m_password; }
    QString space() const { return m_space; }
    QString machineId() const { return m_machineId; }
    QString computerName() const { return m_computerName; }
    bool active() const { return m_active; }
    bool initTried() const { return m_initTried; }
    int initState() const { return m_initState; }
    qint64 modifyFlag() const { return m_modifyFlag; }
    QuenzorCloudBackup* cloudConn() const { return m_conn; }

    void initialize();
    void checkReady(bool needUser);
    // Whether the company's cloud backup is enabled; also learns whether the account exists.
    bool queryUserStatus();
    bool isRegistered();
    [[nodiscard]] bool updateUserStatus(bool enabled, const QString& mobile, const QString& account,
                                        const QString& password, QString& message);
    // 0 failure, 1 locked, 2 held by another device (never taken over unless `force`).
    [[nodiscard]] int lock(bool force, QString& message);
    [[nodiscard]] int unlock(bool force, QString& message);

    // Backs up the changed data; the number of packages uploaded.
    int syncDatas(const ConflictCallback& onConflict);
    // Mode 0 two-way, 1 restore from the cloud, 2 nothing.
    int restoreDatas(const QStringList& subGroups, int mode, const ConflictCallback& onConflict);
    bool checkNewVersions(const QStringList& subGroups, QStringList& newerGroups,
                          QStringList& details, QStringList* missing, bool force);
    void setConverData(const QStringList& coverCloud, const QStringList& coverLocal);

    bool saveComputerName(const QString& name);
    QString readComputerName();
    QString getMobile() const;
    [[nodiscard]] bool sendCloudLog(int logType, const QString& text, QString& message);
    QString getStatsText() const;
    void clearLastErrors();
    QString lastExportError() const { return m_lastExportError; }
    QString lastApplyError() const { return m_lastApplyError; }
    QString lastUploadError() const { return m_lastUploadError; }
    QString lastDownloadError() const { return m_lastDownloadError; }

    // Account services through the store's service connection.
    [[nodiscard]] bool getValidCode(const QString& account, QString& message);
    [[nodiscard]] bool getValidCodeTo(const QString& account, const QString& mobile,
                                      QString& message);
    [[nodiscard]] bool resetPwd(const QString& account, const QString& validCode,
                                const QString& password, QString& message);
    [[nodiscard]] bool updatePwd(const QString& account, const QString& oldPassword,
                                 const QString& password, QString& message);
    [[nodiscard]] bool updateMobile(const QString& account, const QString& password,
                                    const QString& mobile, const QString& validCode,
                                    QString& message);
    [[nodiscard]] bool obtainMobile(const QString& account, QString& mobile, QString& message);

    // 3 account missing, 4 wrong user name or password, 5 wrong SMS code, 2 anything else.
    static int GetErrorKind(const QString& message);
    // The "ResultMsgStr" text of a parameter string.
    static QString ResultText(const QString& params);
    static qint64 GetFileSizeOf(const QString& file);

private:
    struct CloudPack
    {
        CloudFileInfo info;
        CloudFileDigest digest;
    };

    std::unique_ptr<QuenzorCloudBackup> temporaryConnection() const;
    QuenzorCloudBackup& serviceConnection();
    QString companyCloudRoot() const;
    QString lockFolder() const;
    void listCompanyPackages(const QStringList& subGroups, std::vector<CloudPack>& packs);
    int localVersion(const CloudFileInfo& info);
    QString downloadPackage(const CloudPack& pack);
    void applyPackage(const CloudPack& pack, const QString& archive);
    void recordVersion(DirGroup& group, int version);
    // The pack names of the export rules, in configuration order.
    QStringList exportPackNames();
    void exportPack(const QString& packName, const QStringList& subGroups);
    // Compares the exported groups with their cloud copies and settles conflicts; false when
    // the user cancelled.
    bool settleGroups(const std::vector<CloudPack>& packs, QStringList& exported,
                      const ConflictCallback& onConflict);
    bool askConflicts(std::vector<DirGroup*>& conflicts, const ConflictCallback& onConflict);
    void settleConflict(DirGroup& group, const CloudFileDigest& digest);
    int uploadGroups(int progressBase, int progressSpan);
    PackStat& statOf(const CloudFileInfo& head);
    void progress(const QString& text, int position);

    std::unique_ptr<CloudDataMgnt> m_data;
    QString m_mainPath, m_subSysPath;
    QString m_account = QStringLiteral("001"), m_space = QStringLiteral("def"), m_password;
    QString m_machineId, m_computerName;
    qint64 m_modifyFlag = 0;
    bool m_active = false, m_registered = false, m_initTried = false;
    int m_initState = 0;
    QuenzorCloudBackup* m_conn = nullptr;
    QStringList m_coverCloud, m_coverLocal;
    std::map<QString, PackStat> m_stats;
    std::map<const DirGroup*, CloudFileDigest> m_groupDigests;
    CloudDataMgnt::ProgressEvent m_progress;
    QString m_lastExportError, m_lastApplyError, m_lastUploadError, m_lastDownloadError;
};

// The process-wide store of cloud connections (one per company and machine) and of the user
// status learnt from the server.
class PubDataStore
{
public:
    static PubDataStore& instance();

    // The company's connection, logged in with the account and password; nullptr with the
    // failure in `message` ("ResultMsgStr=...").
    QuenzorCloudBackup* getCloudConn(const QString& portalFolder, const QString& areaCode,
                                     const QString& machineId, const QString& password,
                                     const QString& account, const QString& djxh,
                                     const QString& nsrsbh, const QString& computerName,
                                     qint64& modifyFlag, QString& message);
    void cacheStatus(const QString& nsrsbh, UserStatus status, const QString& djxh);
    // Unknown when nothing is cached.
    UserStatus cachedStatus(const QString& nsrsbh, QString* djxh = nullptr) const;
    // Forgets every connection and cached status (a new login of the portal, tests).
    void clear();

private:
    struct CachedStatus
    {
        UserStatus status = UserStatus::Unknown;
        QString djxh;
    };
    std::map<QString, std::unique_ptr<QuenzorCloudBackup>> m_conns;
    std::map<QString, CachedStatus> m_status;
    qint64 m_lastNetworkFailure = -900;
    qint64 m_lastModifyFlag = -100;
};

// "\AppComs\Main\UserConfig.ini" under the portal folder, section "QuenzorCloud": whether the
// company's cloud backup is enabled (absent: nullopt).
std::optional<bool> CloudSwitchOf(const QString& portalFolder, const QString& nsrsbh);
void SetCloudSwitch(const QString& portalFolder, const QString& nsrsbh, bool enabled);

} // namespace Cloud
