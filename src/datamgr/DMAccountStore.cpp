#include "datamgr/DMAccountStore.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVSecrets.h"

#include <QFileInfo>

namespace DataMgr {

QByteArray AccountStoreKey(QString* error)
{
    return KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"), error).toHex();
}

namespace {

bool isAccountStore(const QString& file)
{
    return QFileInfo(file).fileName().compare(QLatin1String("KvAccount.db"), Qt::CaseInsensitive) ==
           0;
}

} // namespace

QByteArray DatabaseFileKey(const QString& file, QString* error)
{
    return isAccountStore(file) ? AccountStoreKey(error) : KVRuntime::DatabaseKey(error);
}

QByteArray TDatabaseFileKeys::For(const QString& file, QString* error)
{
    TKey& key = isAccountStore(file) ? m_account : m_database;
    if (!key.derived) {
        key.value = DatabaseFileKey(file, &key.error);
        key.derived = true;
    }
    if (error)
        *error = key.error;
    return key.value;
}

} // namespace DataMgr
