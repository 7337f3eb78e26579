/*
 * Picks the key for a database file by its name alone: the account store's own or the
 * installation's database key.
 */
#include "settings/f_DatabaseFileKeys.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVSecrets.h"

#include <QFileInfo>

namespace DatabaseFileKeys {

QByteArray AccountStoreKey(QString* error)
{
    return KVRuntime::RawDatabaseKey(
        KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"), error));
}

bool IsAccountStore(const QString& file)
{
    // The folder plays no part, so "D:/x/KVACCOUNT.DB" matches too.
    return QFileInfo(file).fileName().compare(QLatin1String("KvAccount.db"), Qt::CaseInsensitive) ==
           0;
}

QByteArray DatabaseFileKey(const QString& file, QString* error)
{
    return IsAccountStore(file) ? AccountStoreKey(error) : KVRuntime::DatabaseKey(error);
}

} // namespace DatabaseFileKeys
