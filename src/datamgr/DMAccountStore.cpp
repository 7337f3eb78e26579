/*
 * Serves database keys from two slots, each filled on first use.
 */
#include "datamgr/DMAccountStore.h"

namespace DataMgr {

QList<QByteArray> TDatabaseFileKeys::For(const QString& file, QString* error)
{
    TKey& key = KVRuntime::IsAccountStore(file) ? m_account : m_database;
    if (!key.derived) {
        key.value = KVRuntime::DatabaseKeyForms(file, &key.error);
        // Set after a failure too: later calls repeat the stored error without retrying.
        key.derived = true;
    }
    if (error)
        *error = key.error;
    return key.value;
}

} // namespace DataMgr
