// The client of the cloud storage library: loads QuenzorCloud.so from a folder, binds its six
// calls and turns each server operation the portal needs into one method. Results are the
// library's codes (0 for success); -99 when the library or a call is missing or the call
// raised. Every call carries a fresh call token; the storage key travels protected.
#pragma once

#include "QuenzorCloudAbi.h"
#include "QuenzorCloudCodec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Cloud {

struct QzLoginReply
{
    QString token;
    QString body;
    QString storageKey;
    QString modifyFlag;
    QString djxh;
    int uploadingFileCount = 0;
    QString mobile;
};

struct QzLockReply
{
    QString lockTime;
    QString machineId;
    QString extInfo;
};

struct QzUploadReply
{
    QString fileId;
    QString version;
    QString createTime;
    QString modifyFlag;
};

class QuenzorCloud
{
public:
    // The instance of a folder (the installation's folder when empty), created and loaded on
    // first use; it lives until the program ends. `clientKey` is used only at creation.
    static QuenzorCloud& Get(const QString& folder, const QByteArray& clientKey);

    QuenzorCloud(const QString& folder, QByteArray clientKey);
    ~QuenzorCloud();
    QuenzorCloud(const QuenzorCloud&) = delete;
    QuenzorCloud& operator=(const QuenzorCloud&) = delete;

    QString libraryFile() const { return m_libraryFile; }
    bool loaded() const { return m_handle != nullptr; }

    [[nodiscard]] int callService(const QString& accountId, const QString& loginToken,
                                  const QString& serviceName, const QzParams& parameters,
                                  QStringList& reply);
    [[nodiscard]] int uploadFile(const QString& accountId, const QString& loginToken,
                                 const QString& localFile, const QString& fileName,
                                 const QString& serverDir, const QString& serverPath,
                                 const QString& customFileId, const QString& storageType,
                                 const QString& storageKey, QzUploadReply& out);
    [[nodiscard]] int downloadFile(const QString& accountId, const QString& loginToken,
                                   const QString& fileId, const QString& serverPath,
                                   const QString& localFile, const QString& storageKey);
    [[nodiscard]] int testConn();
    QString errorMessage(int code);

    [[nodiscard]] int login(const QString& account, const QString& password, const QString& envInfo,
                            QzLoginReply& out);
    [[nodiscard]] int listSubDirAndFile(const QString& account, const QString& token,
                                        const QString& dirFullPath, const QString& fetchNum,
                                        bool recursive, QString& body);
    [[nodiscard]] int lock(const QString& account, const QString& token, const QString& machineId,
                           const QString& path, bool force, const QString& extInfo,
                           QzLockReply& out);
    [[nodiscard]] int unlock(const QString& account, const QString& token, const QString& machineId,
                             const QString& path, bool force, QzLockReply& out);
    [[nodiscard]] int updateUserExtInfo(const QString& account, const QString& token,
                                        const QString& info);
    [[nodiscard]] int getValidCode(const QString& account, const QString& mobile = QString());
    [[nodiscard]] int regInfo(const QString& account, const QString& password,
                              const QString& regInfo);
    [[nodiscard]] int registerMobile(const QString& account, const QString& password,
                                     const QString& mobile);
    [[nodiscard]] int resetPwd(const QString& account, const QString& validCode,
                               const QString& password);
    [[nodiscard]] int updatePwd(const QString& account, const QString& oldPassword,
                                const QString& password);
    [[nodiscard]] int updateMobile(const QString& account, const QString& password,
                                   const QString& mobile, const QString& validCode);
    [[nodiscard]] int obtainMobile(const QString& account, QString& mobile);
    [[nodiscard]] int obtainUserStatus(const QString& account, QString& extInfo, QString& mobile);
    [[nodiscard]] int sendCloudLog(const QString& account, const QString& token, int logType,
                                   const QString& text);

private:
    void load();
    void unload();
    [[nodiscard]] int lockCall(const char* service, const QString& account, const QString& token,
                               const QzParams& parameters, QzLockReply& out);

    QString m_folder;
    QString m_libraryFile;
    QByteArray m_clientKey;
    void* m_handle = nullptr;
    QzDoService m_doService = nullptr;
    QzDoUploadFile m_doUploadFile = nullptr;
    QzDoDownloadFile m_doDownloadFile = nullptr;
    QzTestConn m_testConn = nullptr;
    QzGetErrorMessage m_getErrorMessage = nullptr;
    QzInitNetworkConfig m_initNetworkConfig = nullptr;
};

// The registry key of a folder: absolute, cleaned, with a trailing '/'; empty means the
// installation's folder.
QString QuenzorCloudFolderKey(const QString& folder);
// Deletes the entries of "QuenzorCloudTemp/" in the folder whose time lies more than seven
// days before `now`.
void CleanQuenzorCloudTemp(const QString& folder, const QDateTime& now);

} // namespace Cloud
