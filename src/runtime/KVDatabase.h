// The database service: keyed SQLite connections found by alias ("MainAppCon" is the portal's
// own database), with queries and commands that take outside values only as bound parameters.
#pragma once

#include "platform/KVExport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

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

// The key of the suite's databases: setting [DataBase] "DBKey" of the system configuration
// when present, else a key derived from the installation's random secret. Empty, with the
// reason in *error, when the secret cannot be had.
KVRT_API QByteArray DatabaseKey(QString* error = nullptr);
// Opens (creating when missing) a keyed database file under an alias, replacing an earlier
// connection of that alias. False with an error text when the file cannot be opened with the
// key; an empty key is refused.
KVRT_API bool OpenDBConnection(const QString& alias, const QString& filePath, const QByteArray& key,
                               QString& error);
// Starts opening an existing keyed database file on a thread of its own, so that deriving a
// passphrase key, the slow part of an opening, runs while the caller goes on. The opening is
// nobody's connection: OpenDBConnection of the same file waits for it and takes its handle
// when the key is the same and the file was not replaced meanwhile, else opens the file
// itself. Nothing when the file does not exist or another opening ahead is pending;
// CloseAllDBConn drops an opening nobody took.
KVRT_API void OpenDBConnectionAhead(const QString& filePath, const QByteArray& key);
// Opens a database of the suite with DatabaseKey(). Without a configured key, a file that
// exists already and does not open with it is opened with the key built into earlier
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
