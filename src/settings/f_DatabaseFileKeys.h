// The keys the installation's database files are opened with: the account store
// ("KvAccount.db", written by the account library) has a key of its own, every other database
// the installation's database key.
#pragma once

#include <QByteArray>
#include <QString>

namespace DatabaseFileKeys {

// The key the account library keys its store with; empty, with the reason, when the
// installation's secret cannot be had.
QByteArray AccountStoreKey(QString* error = nullptr);

// Whether the file is the account store (by its name, ignoring case).
bool IsAccountStore(const QString& file);

// The key a database file of the installation is opened with: the account store's for
// "KvAccount.db", the installation's database key for every other.
QByteArray DatabaseFileKey(const QString& file, QString* error = nullptr);

} // namespace DatabaseFileKeys
