// The keys the data manager opens an installation's database files with, the account store
// ("KvAccount.db", written by the account library) among them.
#pragma once

#include "runtime/KVDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace DataMgr {

using KVRuntime::AccountStoreKey;

// The keys of many database files, each key read and derived once for all the files it opens
// rather than once a file (each time the settings and the secret are read).
class TDatabaseFileKeys
{
public:
    // DatabaseKeyForms(file, error), the same keys again for a file of the same kind.
    QList<QByteArray> For(const QString& file, QString* error = nullptr);

private:
    struct TKey
    {
        bool derived = false;
        QList<QByteArray> value;
        QString error;
    };
    TKey m_account;
    TKey m_database;
};

} // namespace DataMgr
