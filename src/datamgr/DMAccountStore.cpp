#include "datamgr/DMAccountStore.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVSecrets.h"

#include <QFileInfo>

namespace DataMgr {

QByteArray AccountStoreKey(QString* error)
{
    return KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"), error).toHex();
}

QByteArray DatabaseFileKey(const QString& file, QString* error)
{
    if (QFileInfo(file).fileName().compare(QLatin1String("KvAccount.db"), Qt::CaseInsensitive) == 0)
        return AccountStoreKey(error);
    return KVRuntime::DatabaseKey(error);
}

} // namespace DataMgr
