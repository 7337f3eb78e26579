// The cloud interfaces the portal hands to modules (found with dlsym as GetCloudInf and
// GetCloudMgntInf). Objects are owned by the portal and live until it ends: callers never
// delete them.
#pragma once

#include "CloudDataMgnt.h"
#include "FileVerMgnt.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace KVDB {
// Declared by name only: in this header the type appears just inside a std::shared_ptr in a
// callback signature, where it may be incomplete. Code that calls the connection needs its full
// definition.
class IDBConnection;
}

namespace Cloud {

// Callers reach these methods through the virtual table, so adding, removing or reordering them,
// or changing a signature, breaks modules built against the earlier declaration. QString and
// std::function also cross the boundary, so the portal and its modules need matching Qt and C++
// library builds.
class IQuenzorCloudInf
{
public:
    // An interface can be handed out before this has run: getCloudInfCore initialises at once only
    // with initNow, and CloudEntry::initialized keeps the state per entry.
    virtual void Initialize() = 0;
    virtual bool isRegister() = 0;
    virtual bool isCloudEnabled() = 0;
    virtual bool SetCloudUserStatus(bool enabled) = 0;
    // Takes (or with `force` takes over) the lock of the company's cloud folder; false with
    // the holder named in `message` when another device holds it.
    virtual bool LockCloudData(bool force, QString& message) = 0;
    virtual bool UnlockCloudData(bool force, QString& message) = 0;
    virtual int uploadData(const ConflictCallback& onConflict) = 0;
    virtual bool CheckHaveNewData(const QStringList& subGroups, QStringList& newerGroups,
                                  QStringList& details) = 0;
    virtual int RestoreDatas(const QStringList& subGroups, const ConflictCallback& onConflict) = 0;
    virtual bool SetConverData(const QStringList& coverCloud, const QStringList& coverLocal) = 0;
    virtual bool SaveComputerName(const QString& name) = 0;
    virtual QString GetComputerName() = 0;
    virtual bool GetDataBusinessMonths(int kind, QStringList& months) = 0;
    virtual int MakeDataByBusinessMonth(const QStringList& months) = 0;
    virtual void SetOperationProgress(CloudDataMgnt::ProgressEvent onProgress) = 0;
    // The five strings after `retry` have the same type, so swapping, say, restoreFilter and
    // filter still compiles; check their order at each call.
    virtual void AppendModifyRecord(const QString& tableName, const QString& regID, bool retry,
                                    const QString& nsrsbh, const QString& packName,
                                    const QString& restoreFilter, const QString& filter,
                                    const QString& businessMonth) = 0;
    virtual void StartTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual bool GetActive() = 0;
    virtual void GetAllAccountList(QStringList& list) = 0;
    virtual bool GetModifiedMonths(int year, QStringList& months) = 0;
    virtual bool QueryUserStatus() = 0;
    virtual bool UpdateUserStatus(bool enabled, const QString& mobile, const QString& account,
                                  const QString& password, QString& message) = 0;
    virtual int GetLocalFileInfo(const QStringList& subGroups, QStringList* retAllInfo) = 0;
    virtual int DownloadDatas(const QStringList& subGroups, const ConflictCallback& onConflict) = 0;
    // Not the same as uploadData above, which takes no sub-groups; the names differ only in case
    // and the final "s".
    virtual int UploadDatas(const QStringList& subGroups, const ConflictCallback& onConflict) = 0;
    virtual int ObtainMobile(const QString& account, QString& mobile, QString& message) = 0;
    virtual bool GetValidCode(const QString& account, QString& message) = 0;
    virtual bool GetValidCodeTo(const QString& account, const QString& mobile,
                                QString& message) = 0;
    // Takes a validation code where UpdatePwd takes the old password; both have three input
    // strings in a row, so a mix-up of order is not caught by the compiler.
    virtual bool ResetPwd(const QString& account, const QString& validCode, const QString& password,
                          QString& message) = 0;
    virtual bool UpdatePwd(const QString& account, const QString& oldPassword,
                           const QString& password, QString& message) = 0;
    virtual bool UpdateMobile(const QString& account, const QString& password,
                              const QString& mobile, const QString& validCode,
                              QString& message) = 0;
    virtual bool GetMobile(QString& mobile) = 0;
    virtual int UnionOtherSubSys(IQuenzorCloudInf* other) = 0;
    virtual void ClearUnionSubSys() = 0;
    // CloudInfObj returns its own `this`, so the pointer must be cast back to CloudInfObj* and not
    // to an interface: with two base classes, an interface part can lie at a different address.
    // ICloudMgntInf declares the same signature, so one override serves both.
    virtual void* GetImplObject() = 0;
    virtual bool SendCloudLog(int logType, const QString& text) = 0;

protected:
    // Protected, so deleting through the interface does not compile. It need not be virtual,
    // because the registry's std::unique_ptr destroys the object as the final class CloudInfObj.
    ~IQuenzorCloudInf() = default;
};

// (connection name, sub-application code) -> the connection, or nullptr with errorText.
using GetDBConnEvent = std::function<std::shared_ptr<KVDB::IDBConnection>(
    const QString& connectionName, const QString& subSysCode, QString& errorText)>;

// Implemented by the same class as IQuenzorCloudInf, but by an object that has no version manager.
class ICloudMgntInf
{
public:
    virtual void* GetImplObject() = 0;
    // CloudInfObj counts the main data as present only while its stored nsrsbh is not empty; the
    // other fields do not matter to hasMainInfo.
    virtual bool SetMainInfo(const QString& nsrsbh, const QString& djxh, const QString& qymc,
                             const QString& account, const QString& password,
                             GetDBConnEvent onGetDBConn) = 0;
    // `params` and `message` are non-const references, so a caller must pass QString variables;
    // literals and temporaries do not bind.
    virtual IQuenzorCloudInf* GetSubSysCloudInf(const QString& nsrsbh, const QString& djxh,
                                                const QString& qymc, const QString& account,
                                                const QString& password, const QString& subSysCode,
                                                QString& params, QString& message) = 0;
    // The text is all that is passed in, so a caller that rewords a message first may get another
    // kind.
    virtual int GetErrorKind(const QString& message) = 0;

protected:
    ~ICloudMgntInf() = default;
};

} // namespace Cloud

extern "C" {
// The exports of the portal program.
using GetCloudInfProc = void (*)(Cloud::IQuenzorCloudInf** intf, const QString* subSysCode,
                                 QString* params, QString* message);
using GetCloudMgntInfProc = void (*)(Cloud::ICloudMgntInf** intf);
}
