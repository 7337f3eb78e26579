// The account store of an installation ("KvAccount.db"), written by the account library: the
// key it is opened with.
#pragma once

#include <QByteArray>
#include <QString>

namespace DataMgr {

// The key the account library keys its store with; empty, with the reason, when the
// installation's secret cannot be had.
QByteArray AccountStoreKey(QString* error = nullptr);

// The key a database file of the installation is opened with: the account store's for
// "KvAccount.db", the installation's database key for every other.
QByteArray DatabaseFileKey(const QString& file, QString* error = nullptr);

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
