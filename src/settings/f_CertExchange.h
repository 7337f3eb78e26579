// The exchange of certificates and encryption settings with the tax bureau: the bureau's
// certificates fetched, the company's certificates and crypt information uploaded and a
// password changed, each through the task library with an XML request, or through the custom
// library a crypt type names. Request and working files live in a private folder (owner only)
// that is removed when the exchange ends.
#pragma once

#include "settings/f_CryptManageDll.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TDispResultList;

namespace CertExchange {

// A folder only this user can enter, under <installation>temp/, removed with everything in it
// when the object ends.
class TPrivateWorkFolder
{
public:
    TPrivateWorkFolder();
    [[nodiscard]] bool IsValid() const { return m_dir.isValid(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The taxpayer number of every certificate operation: the agency's when the operator works
// for one, else the company's; only the part before an at sign.
QString GetCompanyTaxNo();

// Request documents (GBK, XML declaration with encoding "GBK", texts escaped).
QByteArray DownloadRequestXml(const QString& taxNo, const QString& cryptType);
QByteArray UploadCertXml(const QString& cryptType, const QByteArray& encCert,
                         const QByteArray& signCert);
// `oldPassword` and `newPassword` matter for a password change only.
QByteArray CryptInfoXml(const TCryptInfo& info, const QString& cryptType, const QString& taxNo,
                        bool passwordChange, const QString& oldPassword = QString(),
                        const QString& newPassword = QString());

// One request through the task library for the sub-application; 0 is success.
int CallCryptTask(const QString& subAppCode, const QString& taskName, const QString& taxNo,
                  const QString& package, QString& reply, QString& params);
// One call into the custom library of a crypt type; failures leave "ResultMsgStr" in params.
bool ExecuteCustomFunc(const QString& cryptType, const QString& libPath, const QString& funcName,
                       QString& params);

// Fetches the bureau's certificates and hands them to the crypt-manage library. Empty codes and
// types are resolved as the export describes. On failure params holds "ResultMsgStr".
bool DownloadRevenueCert(const QString& subAppCode, const QString& cryptType, QString& params);

// What the security settings window has chosen and read, for its exchange steps.
struct TExchangeContext
{
    QStringList subApps; // "code=name" of every sub-application with a crypt configuration file
    bool common = true;
    QString subAppCode;
    QString cryptType;
    QString taxNo;
    TCryptInfo info;
    TCryptInfoEx ex;
};

// The window's steps: each lists its outcomes in results (failures in red) and moves progress.
bool DoGetServerCert(const TExchangeContext& context, TDispResultList& results, qint16& progress);
bool DoUploadCert(const TExchangeContext& context, TDispResultList& results, qint16& progress);
bool DoUploadCryptInfo(const TExchangeContext& context, TDispResultList& results, qint16& progress);
// On success context.info.Password becomes newPassword and is stored locally; a failed local
// store is listed as a failure.
bool DoChangePassword(TExchangeContext& context, const QString& oldPassword,
                      const QString& newPassword, TDispResultList& results);

} // namespace CertExchange
