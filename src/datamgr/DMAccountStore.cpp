#include "datamgr/DMAccountStore.h"

#include "runtime/KVSecrets.h"

namespace DataMgr {

QByteArray AccountStoreKey(QString* error)
{
    return KVRuntime::Secrets::InstallationKey(QStringLiteral("KvAccount"), error).toHex();
}

} // namespace DataMgr
