// The connection of one company to the cloud store: the account's identity, the login made
// when needed, the network check, upload and download with retries, the texts of result codes,
// locks and the account services. Failures go to the caller in a parameter string under
// "ResultMsgStr" as "[code]text".
#pragma once

#include "CloudAnswers.h"
#include "QuenzorCloud.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Cloud {

// Keys shared with the cloud side, read from the system configuration, section "QuenzorCloud"
// ("ClientKey", "AutoPasswordPrefix", "AutoPasswordKey"); the defaults match the library's.
QByteArray CloudClientKey();
QByteArray CloudAutoPasswordPrefix();
QByteArray CloudAutoPasswordKey();

QString FormatCloudError(int code, const QString& text);
// "rodi$area$nsrsbh$djxh", or with a given password "rodi2$area$account$nsrsbh$djxh".
QString MakeAccountId(const QString& nsrsbh, const QString& djxh, const QString& areaCode,
                      const QString& accountName, bool useGivenPassword);
// Today's automatic password of the account (computable from public numbers; see the notes of
// the cloud backup in docs/behaviour.md).
QString MakeAutoPassword(const QString& nsrsbh, const QString& djxh, const QString& areaCode);
// {"Nsrsbh","Djxh","AreaCode","Maclist"} then the items of `extra`, in that order, escaped.
QString MakeEnvInfo(const QString& nsrsbh, const QString& djxh, const QString& areaCode,
                    const QString& extra = QString());
// A JSON object text of string members in the order given.
QString OrderedJsonObject(const QzParams& members);
// 0 success; 1 the login is no longer valid; 3 failure not worth retrying; 2 other failure.
int ClassifyCloudCode(int code);
// Hardware addresses of the network adapters, "AA-BB-..", sorted, joined by the delimiter.
QString CloudMacList(const QString& delimiter);
// <installation>Quenzor/Cloud/ and its Download/, Upload/ and Log/ folders.
QString CloudWorkFolder();
QString CloudDownloadFolder();
QString CloudUploadFolder();
// Appends "【yyyy-MM-dd hh:mm:ss】text" to the file, or to Log/log_YYYYMM.log of the work folder.
void WriteCloudWorkLog(const QString& text, const QString& file = QString());

struct CloudUploadResult
{
    int code = 0;
    QString fileId, serverDir;
    int version = 0;
    qint64 modifyFlag = 0;
    QString createTime;
    int tries = 0;
};

class QuenzorCloudBackup
{
public:
    QuenzorCloudBackup(const QString& machineId, const QString& extInfo);

    void setMachineId(const QString& value) { m_machineId = value; }
    void setExtInfo(const QString& value) { m_extInfo = value; }
    void setNsrsbh(const QString& value);
    void setDjxh(const QString& value);
    void setPassword(const QString& value);
    void setAccountName(const QString& value);
    void setUseGivenPassword(bool value);
    void setAreaCode(const QString& value) { m_areaCode = value; }
    // The folder of the cloud library (default <installation>CloudBackup/).
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }

    QString machineId() const { return m_machineId; }
    QString nsrsbh() const { return m_nsrsbh; }
    QString djxh() const { return m_djxh; }
    QString areaCode() const { return m_areaCode; }
    QString accountName() const { return m_accountName; }
    QString password() const { return m_password; }
    QString mobile() const { return m_mobile; }
    QString accountId() const { return m_accountId; }
    qint64 modifyFlag() const { return m_modifyFlag; }
    UserStatus status() const { return m_status; }
    bool loggedIn() const { return m_hasPassword && m_loggedIn; }

    QuenzorCloud& cloud() const;

    [[nodiscard]] bool checkNetwork(QString& message, int minutes = 5);
    [[nodiscard]] bool login(QString& message);
    [[nodiscard]] bool ensureLogin(QString& message);
    [[nodiscard]] bool connect(const QString& nsrsbh, const QString& djxh, const QString& password,
                               const QString& areaCode, const QString& accountName,
                               qint64& modifyFlag, QString& message);
    // True for kind 0; otherwise the text goes into the message, and kind 1 forgets the login.
    bool handleResult(int code, int& kind, QString& message);

    [[nodiscard]] bool setUserEnabled(bool enabled, QString& message);
    // 0 failure, 1 done, 2 held by another device.
    [[nodiscard]] int lockPath(const QString& path, bool force, QString& message,
                               QString& machineId, QString& extInfo, QString& lockTime);
    [[nodiscard]] int unlockPath(const QString& path, bool force, QString& message,
                                 QString& machineId, QString& extInfo, QString& lockTime);
    [[nodiscard]] bool getFilesDigestInfo(const QStringList& dirs,
                                          std::vector<CloudFileDigest>& digests, QString& message,
                                          QString* itemsJson = nullptr);
    [[nodiscard]] bool uploadFile(const QString& serverPath, const QString& localFile,
                                  const QString& customFileId, CloudUploadResult& result,
                                  QString& message);
    // By id or by path; an empty local file goes to the download folder.
    [[nodiscard]] bool downloadFile(const QString& fileIdOrPath, QString& localFile,
                                    QString& message, int& resultCode, bool byId);

    // Account services for the account of the given company and account name.
    [[nodiscard]] bool getValidCode(const QString& nsrsbh, const QString& djxh,
                                    const QString& mobile, const QString& areaCode,
                                    const QString& accountName, QString& message);
    [[nodiscard]] bool registerMobile(const QString& nsrsbh, const QString& djxh,
                                      const QString& mobile, const QString& password,
                                      const QString& areaCode, const QString& accountName,
                                      QString& message);
    [[nodiscard]] bool resetPwd(const QString& nsrsbh, const QString& djxh,
                                const QString& validCode, const QString& password,
                                const QString& areaCode, const QString& accountName,
                                QString& message);
    [[nodiscard]] bool updatePwd(const QString& nsrsbh, const QString& djxh,
                                 const QString& oldPassword, const QString& password,
                                 const QString& areaCode, const QString& accountName,
                                 QString& message);
    [[nodiscard]] bool updateMobile(const QString& nsrsbh, const QString& djxh,
                                    const QString& password, const QString& mobile,
                                    const QString& validCode, const QString& areaCode,
                                    const QString& accountName, QString& message);
    [[nodiscard]] bool obtainMobile(const QString& nsrsbh, const QString& djxh,
                                    const QString& areaCode, const QString& accountName,
                                    QString& mobile, QString& message);
    [[nodiscard]] bool obtainUserStatus(const QString& nsrsbh, QString& djxh,
                                        const QString& areaCode, const QString& accountName,
                                        UserStatus& status, QString& mobile, QString& message);
    [[nodiscard]] bool sendCloudLog(int logType, const QString& text, QString& message);

    // Kept for tests: how often the store was asked whether it is reachable.
    int networkTests() const { return m_networkTests; }

private:
    void forgetLogin();
    [[nodiscard]] bool accountCall(const std::function<int(const QString&)>& call,
                                   const QString& nsrsbh, const QString& djxh,
                                   const QString& areaCode, const QString& accountName,
                                   QString& message);

    QString m_machineId, m_extInfo;
    QString m_nsrsbh, m_djxh, m_areaCode, m_accountName, m_password;
    bool m_useGivenPassword = false;
    QString m_accountId, m_loginToken, m_storageKey, m_mobile;
    qint64 m_modifyFlag = 0;
    UserStatus m_status = UserStatus::Unknown;
    QString m_storageType = QStringLiteral("OSS");
    bool m_hasPassword = false, m_loggedIn = false;
    bool m_connected = false, m_tested = false;
    QDateTime m_lastTestTime;
    int m_testMode = 1;
    int m_uploadTries = 3, m_downloadTries = 3;
    QString m_libraryFolder;
    int m_networkTests = 0;
};

} // namespace Cloud
