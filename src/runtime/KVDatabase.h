// The database service: keyed SQLite connections found by alias ("MainAppCon" is the portal's
// own database), with queries and commands that take outside values only as bound parameters.
#pragma once

#include "platform/KVExport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct sqlite3;

namespace KVDB {

class KVRT_API IDBValue
{
public:
    virtual ~IDBValue() = default;
    virtual bool isNull() const = 0;
    virtual double asCurrency() const = 0;
    virtual QDateTime asDateTime() const = 0;
    virtual qint64 asInteger() const = 0;
    virtual QString asString() const = 0;
    virtual QVariant asVariant() const = 0;
};

// The fields of the current row.
class KVRT_API IDBFields
{
public:
    virtual ~IDBFields() = default;
    virtual int count() const = 0;
    virtual QString name(int index) const = 0;
    // nullptr when there is no such field or no current row.
    virtual const IDBValue* field(int index) const = 0;
    virtual const IDBValue* fieldByName(const QString& name) const = 0;
};

class KVRT_API IDBQuery
{
public:
    virtual ~IDBQuery() = default;
    virtual QString lastError() const = 0;
    virtual int recordCount() const = 0;
    virtual const IDBFields* fields() const = 0;
    // Runs a SELECT; placeholders "?" take `params` in order.
    virtual bool open(const QString& sql, const QVariantList& params = {}) = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
};

class KVRT_API IDBCommand
{
public:
    virtual ~IDBCommand() = default;
    virtual QString lastError() const = 0;
    // Runs one statement; placeholders "?" take `params` in order.
    virtual bool execute(const QString& sql, const QVariantList& params = {}) = 0;
    virtual qint64 rowsAffected() const = 0;
};

// Creates queries and commands on one connection; they keep its database file open.
class KVRT_API IDBDatabase
{
public:
    virtual ~IDBDatabase() = default;
    virtual std::shared_ptr<IDBQuery> newQuery() = 0;
    virtual std::shared_ptr<IDBCommand> newCommand() = 0;
};

class KVRT_API IDBConnection
{
public:
    virtual ~IDBConnection() = default;
    virtual QString name() const = 0;
    virtual QString filePath() const = 0;
    virtual IDBDatabase* database() = 0;
    virtual bool beginTrans(QString& error) = 0;
    virtual bool commitTrans(QString& error) = 0;
    virtual bool rollbackTrans(QString& error) = 0;
};

} // namespace KVDB

namespace KVRuntime {

constexpr const char* MainAppCon = "MainAppCon";

// A random secret as a SQLCipher raw key ("x'<hex>'"): being random already, it needs none of
// the stretching a passphrase gets at every opening. Empty for an empty secret.
KVRT_API QByteArray RawDatabaseKey(const QByteArray& secret);
// The form the suite's stores were keyed with before raw keys: the raw key's hexadecimal text as
// a passphrase. Empty when `key` is no raw key.
KVRT_API QByteArray EarlierKeyForm(const QByteArray& key);
// Which forms of a key are tried: the earlier one costs a passphrase's stretching, worth it only
// where stores may have been keyed that way.
enum class KeyForms { Given, GivenOrEarlier };
// Opens `name` (a path, or a "file:" URI with SQLITE_OPEN_URI among the flags), waits up to
// busyMs for a locked file and keys the handle, proving the key by reading the schema (a new
// file fits any key). A raw key that does not fit is tried once more in its earlier form, on a
// handle of its own, unless `forms` says not to. nullptr, with SQLite's reason in *error, when
// none fits; *fitted is told the form that fitted (`key` itself or its earlier form).
KVRT_API sqlite3* OpenKeyedHandle(const QByteArray& name, int flags, const QByteArray& key,
                                  int busyMs, QByteArray* fitted = nullptr,
                                  QString* error = nullptr,
                                  KeyForms forms = KeyForms::GivenOrEarlier);

// Tries the keys in order, each as it is given, as OpenKeyedHandle does; *fitted is told the
// key that fitted, *error what the first key met.
KVRT_API sqlite3* OpenKeyedHandle(const QByteArray& name, int flags, const QList<QByteArray>& keys,
                                  int busyMs, QByteArray* fitted = nullptr,
                                  QString* error = nullptr);

// The key of the suite's databases: setting [DataBase] "DBKey" of the system configuration
// when present, else a key derived from the installation's random secret. Empty, with the
// reason in *error, when the secret cannot be had.
KVRT_API QByteArray DatabaseKey(QString* error = nullptr);
// The key the account library keys its store ("KvAccount.db") with; empty, with the reason,
// when the installation's secret cannot be had.
KVRT_API QByteArray AccountStoreKey(QString* error = nullptr);
// Whether the file is the account store (by its name, ignoring case).
KVRT_API bool IsAccountStore(const QString& file);
// The key a database file of the installation is keyed with: the account store's for
// "KvAccount.db", DatabaseKey() for every other.
KVRT_API QByteArray DatabaseFileKey(const QString& file, QString* error = nullptr);
// Every key the suite opens a database file of the installation with, DatabaseFileKey() first:
// the account store's key and its earlier form; the database key and, unless the key is
// configured, the key built into earlier installations. Empty, with the reason, when the
// installation's secret cannot be had.
KVRT_API QList<QByteArray> DatabaseKeyForms(const QString& file, QString* error = nullptr);
// The key of the databases a backup carries: setting [DataBase] "BackupKey" of the system
// configuration, by default the key built into every installation of the suite, so that a
// backup comes back on another computer or after a reinstall. A restore keys
// each database anew with the installation's own key before it replaces a live one.
KVRT_API QByteArray ArchiveDatabaseKey();
// Opens (creating when missing) a keyed database file under an alias, replacing an earlier
// connection of that alias. False with an error text when the file cannot be opened with the
// key; an empty key is refused. A file keyed with the earlier form of a raw key is keyed anew
// with the raw key as it opens.
KVRT_API bool OpenDBConnection(const QString& alias, const QString& filePath, const QByteArray& key,
                               QString& error);
// Starts opening an existing keyed database file on a thread of its own, so that deriving a
// passphrase key, the slow part of an opening, runs while the caller goes on. The opening is
// nobody's connection: OpenDBConnection of the same file waits for it and takes its handle
// when the key is the same and the file was not replaced meanwhile, else opens the file
// itself. Nothing when the file does not exist or another opening ahead is pending;
// CloseAllDBConn drops an opening nobody took.
KVRT_API void OpenDBConnectionAhead(const QString& filePath, const QByteArray& key);
// Opens a database of the suite with the first of DatabaseKeyForms() that fits: DatabaseKey(),
// or without a configured key, for a file that exists already, the key built into earlier
// installations. An empty file is refused: only a missing file makes a new database.
KVRT_API bool OpenSuiteDatabase(const QString& alias, const QString& filePath, QString& error);
// The portal database file ([DataBase] "MainDB" of the system configuration).
KVRT_API QString PortalDatabaseFile();
// The portal database file to open: the configured one; when that is missing while the
// installation's own database (Data\KVPortal.db) is there, the latter, with *notice saying so.
KVRT_API QString PortalDatabaseToOpen(QString* notice = nullptr);
// The connection, shared: it stays usable while the holder keeps it, even when the alias is
// closed or reopened meanwhile. nullptr with an error text when the alias has no connection.
KVRT_API std::shared_ptr<KVDB::IDBConnection> GetDBConnection(const QString& alias, QString& error);
KVRT_API void CloseDBConnection(const QString& alias);
// Closes every connection; ReopenClosedDBConn opens them again.
KVRT_API void CloseAllDBConn();
// Opens again, each with its file and key, the connections the last CloseAllDBConn closed,
// except those opened again since. False with the reasons of those that do not open.
[[nodiscard]] KVRT_API bool ReopenClosedDBConn(QString& error);

KVRT_API bool DBBeginTrans(const QString& alias, QString& error);
KVRT_API bool DBCommitTrans(const QString& alias, QString& error);
KVRT_API bool DBRollbackTrans(const QString& alias, QString& error);

} // namespace KVRuntime
