// The account store of an installation ("KvAccount.db"), written by the account library: the
// key it is opened with.
#pragma once

#include "settings/f_DatabaseFileKeys.h"

#include <QByteArray>
#include <QString>

namespace DataMgr {

using DatabaseFileKeys::AccountStoreKey;
using DatabaseFileKeys::DatabaseFileKey;

// The keys of many database files, each key read and derived once for all the files it opens
// rather than once a file (each time the settings and the secret are read).
class TDatabaseFileKeys
{
public:
    // DatabaseFileKey(file, error), the same key again for a file of the same kind.
    QByteArray For(const QString& file, QString* error = nullptr);

private:
    struct TKey
    {
        bool derived = false;
        QByteArray value;
        QString error;
    };
    TKey m_account;
    TKey m_database;
};

} // namespace DataMgr
