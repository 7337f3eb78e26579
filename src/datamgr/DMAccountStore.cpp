#include "datamgr/DMAccountStore.h"

namespace DataMgr {

QByteArray TDatabaseFileKeys::For(const QString& file, QString* error)
{
    TKey& key = DatabaseFileKeys::IsAccountStore(file) ? m_account : m_database;
    if (!key.derived) {
        key.value = DatabaseFileKey(file, &key.error);
        key.derived = true;
    }
    if (error)
        *error = key.error;
    return key.value;
}

} // namespace DataMgr
