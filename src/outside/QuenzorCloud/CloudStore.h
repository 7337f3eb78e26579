// The cloud side of the stand-in: accounts, login tokens, files with versions, locks and the
// account services, kept as JSON files in a store folder that several installations share.
// Every call re-reads what it needs, so two installations see each other's changes at once.
#pragma once

#include "cloud/QuenzorCloudCodec.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace QzStandIn {

struct StoreKeys
{
    QByteArray clientKey;
    QByteArray autoPrefix;
    QByteArray autoKey;
};

class CloudStore
{
public:
    CloudStore(QString folder, StoreKeys keys);

    // Result code; reply pairs are appended to `reply`.
    int service(const QString& accountId, const QString& loginToken, const QString& name,
                const QStringList& parameters, Cloud::QzParams& reply);
    int upload(const QString& accountId, const QString& loginToken, const QString& localFile,
               const QString& serverPath, const QString& protectedKey, Cloud::QzParams& reply);
    int download(const QString& accountId, const QString& loginToken, const QString& fileId,
                 const QString& serverPath, const QString& localFile, const QString& protectedKey);
    bool reachable() const;

    static QString errorText(int code);

private:
    QString accountFile(const QString& accountId) const;
    QString accountFolder(const QString& accountId) const;
    bool loadAccount(const QString& accountId, QJsonObject& account) const;
    bool saveAccount(const QString& accountId, const QJsonObject& account) const;
    // 0, or the code of an unknown account or a token that is no longer valid.
    int checkLogin(const QString& accountId, const QString& token, QJsonObject& account) const;
    int checkStorageKey(const QJsonObject& account, const QString& protectedKey) const;
    // The checks before a file moves: a scripted failure, the login, the storage key.
    int checkTransfer(const QString& operation, const QString& accountId, const QString& token,
                      const QString& protectedKey, QJsonObject& account) const;
    // A scripted failure of the next call of `operation` (faults.ini in the store), or 0.
    int takeFault(const QString& operation) const;

    int login(const QString& accountId, const QStringList& p, Cloud::QzParams& reply);
    int list(const QString& accountId, const QString& token, const QStringList& p,
             Cloud::QzParams& reply);
    int lock(const QString& accountId, const QString& token, const QStringList& p, bool take,
             Cloud::QzParams& reply);

    QString m_folder;
    StoreKeys m_keys;
};

} // namespace QzStandIn
