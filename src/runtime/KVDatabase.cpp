#include "runtime/KVDatabase.h"

#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace KVDB;

// Set as the library loads, before the process opens any database (SQLite takes configuration
// only before it initialises): a connection takes page slots as it reads pages, rather than
// laying out a bulk of them first. Most connections of the suite read a few pages and close, and
// the bulk's every page was written (a page fault each) when the connection opened.
[[maybe_unused]] const bool g_pageSlotsOnDemand =
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;

class Value final : public IDBValue
{
public:
    explicit Value(QVariant v = {}) : m_value(std::move(v)) {}
    bool isNull() const override { return m_value.isNull(); }
    double asCurrency() const override { return m_value.toDouble(); }
    QDateTime asDateTime() const override
    {
        if (m_value.typeId() == QMetaType::QString) {
            QDateTime dt = QDateTime::fromString(m_value.toString(), Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(m_value.toString(),
                                           QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return dt;
        }
        return QDateTime();
    }
    qint64 asInteger() const override { return m_value.toLongLong(); }
    QString asString() const override { return m_value.toString(); }
    QVariant asVariant() const override { return m_value; }

private:
    QVariant m_value;
};

class Fields final : public IDBFields
{
public:
    QStringList names;
    const std::vector<Value>* row = nullptr;

    int count() const override { return static_cast<int>(names.size()); }
    QString name(int index) const override { return names.value(index); }
    const IDBValue* field(int index) const override
    {
        if (!row || index < 0 || index >= static_cast<int>(row->size()))
            return nullptr;
        return &(*row)[static_cast<size_t>(index)];
    }
    const IDBValue* fieldByName(const QString& name) const override
    {
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return field(i);
        }
        return nullptr;
    }
};

QString sqliteError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Prepares sql and binds params; the statement is finalised by the caller.
sqlite3_stmt* prepare(sqlite3* db, const QString& sql, const QVariantList& params, QString& error)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        error = sqliteError(db);
        return nullptr;
    }
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        error = QStringLiteral("参数个数不符：需要%1个，提供%2个")
                    .arg(sqlite3_bind_parameter_count(stmt))
                    .arg(params.size());
        sqlite3_finalize(stmt);
        return nullptr;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params[i];
        int rc = SQLITE_OK;
        if (p.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (p.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i + 1, p.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, i + 1, p.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray blob = p.toByteArray();
                rc = sqlite3_bind_blob(stmt, i + 1, blob.constData(), static_cast<int>(blob.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
                rc = sqlite3_bind_text(stmt, i + 1,
                                       p.toDateTime()
                                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                           .toUtf8()
                                           .constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            default: {
                const QByteArray s = p.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, s.constData(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            error = sqliteError(db);
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                              sqlite3_column_bytes(stmt, column)));
    }
}

// The open database file; queries and commands share it with their connection, so it stays
// open while any of them is in use.
class Handle
{
public:
    explicit Handle(sqlite3* db) : m_db(db) {}
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db;
};

class Query final : public IDBQuery
{
public:
    explicit Query(std::shared_ptr<Handle> handle)
        : m_handle(std::move(handle)), m_db(m_handle->get())
    {
    }

    QString lastError() const override { return m_error; }
    int recordCount() const override { return static_cast<int>(m_rows.size()); }
    const IDBFields* fields() const override { return &m_fields; }
    bool eof() const override { return m_pos >= m_rows.size(); }
    void next() override
    {
        if (m_pos < m_rows.size())
            ++m_pos;
        point();
    }

    bool open(const QString& sql, const QVariantList& params) override
    {
        m_rows.clear();
        m_fields.names.clear();
        m_pos = 0;
        m_error.clear();
        sqlite3_stmt* stmt = prepare(m_db, sql, params, m_error);
        if (!stmt)
            return false;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c)
            m_fields.names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<Value> row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.emplace_back(columnValue(stmt, c));
            m_rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            m_error = sqliteError(m_db);
            m_rows.clear();
            point();
            return false;
        }
        point();
        return true;
    }

private:
    void point() { m_fields.row = m_pos < m_rows.size() ? &m_rows[m_pos] : nullptr; }

    std::shared_ptr<Handle> m_handle;
    sqlite3* m_db;
    QString m_error;
    std::vector<std::vector<Value>> m_rows;
    size_t m_pos = 0;
    Fields m_fields;
};

class Command final : public IDBCommand
{
public:
    explicit Command(std::shared_ptr<Handle> handle)
        : m_handle(std::move(handle)), m_db(m_handle->get())
    {
    }

    QString lastError() const override { return m_error; }
    qint64 rowsAffected() const override { return m_rowsAffected; }

    bool execute(const QString& sql, const QVariantList& params) override
    {
        m_error.clear();
        m_rowsAffected = 0;
        sqlite3_stmt* stmt = prepare(m_db, sql, params, m_error);
        if (!stmt)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            m_error = sqliteError(m_db);
            return false;
        }
        m_rowsAffected = sqlite3_changes(m_db);
        return true;
    }

private:
    std::shared_ptr<Handle> m_handle;
    sqlite3* m_db;
    QString m_error;
    qint64 m_rowsAffected = 0;
};

class Connection final : public IDBConnection, public IDBDatabase
{
public:
    Connection(QString name, QString path, QByteArray key, sqlite3* db)
        : m_name(std::move(name)), m_path(std::move(path)), m_key(std::move(key)),
          m_handle(std::make_shared<Handle>(db))
    {
    }

    const QByteArray& key() const { return m_key; }

    QString name() const override { return m_name; }
    QString filePath() const override { return m_path; }
    IDBDatabase* database() override { return this; }
    std::shared_ptr<IDBQuery> newQuery() override { return std::make_shared<Query>(m_handle); }
    std::shared_ptr<IDBCommand> newCommand() override
    {
        return std::make_shared<Command>(m_handle);
    }

    bool beginTrans(QString& error) override { return exec("BEGIN IMMEDIATE", error); }
    bool commitTrans(QString& error) override { return exec("COMMIT", error); }
    bool rollbackTrans(QString& error) override { return exec("ROLLBACK", error); }

private:
    bool exec(const char* sql, QString& error)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_handle->get(), sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        return false;
    }

    QString m_name;
    QString m_path;
    QByteArray m_key; // kept to open the file again after CloseAllDBConn
    std::shared_ptr<Handle> m_handle;
};

QMutex g_databaseMutex;
QHash<QString, std::shared_ptr<Connection>> g_connections; // key: alias, upper-cased
// What the last CloseAllDBConn closed, for ReopenClosedDBConn: never the connections
// themselves, which would keep their files open.
struct ClosedConnection
{
    QString alias, path;
    QByteArray key;
};
QList<ClosedConnection> g_closedByCloseAll;

// The key of databases made before installations had a secret of their own.
constexpr const char* LegacyDatabaseKey = "KV@Portal#2009";

QString configuredKey()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("DataBase"), QStringLiteral("DBKey"));
}

// A keyed file's handle, opened read-write; nullptr, with the reason, when the file cannot be
// opened or the key does not fit. A file keyed with the earlier form of the raw key is keyed
// anew, so that its next opening does not stretch a passphrase again.
sqlite3* openKeyed(const QString& filePath, const QByteArray& key, int flags, QString& error,
                   KVRuntime::KeyForms forms = KVRuntime::KeyForms::GivenOrEarlier)
{
    QByteArray fitted;
    sqlite3* db =
        KVRuntime::OpenKeyedHandle(filePath.toUtf8(), flags, key, 5000, &fitted, &error, forms);
    if (!db)
        return nullptr;
    // One transaction: cut short, the file keeps the earlier key and is keyed anew next time.
    if (fitted != key &&
        sqlite3_rekey(db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
        KVRuntime::WriteLog(
            QStringLiteral("数据库[%1]未能改用新密钥：%2").arg(filePath, sqliteError(db)));
    return db;
}

// Which file a path names: the same path may name another file after a restore replaced it.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// A file opened on a thread of its own. Its handle is nobody's until OpenDBConnection asks for
// the same file, waits for the opening and takes the handle.
struct OpeningAhead
{
    QString path; // absolute
    QByteArray key;
    FileIdentity file;
    std::future<sqlite3*> handle;
};

QMutex g_aheadMutex;
std::unique_ptr<OpeningAhead> g_ahead;

// The opening ahead of that file (of any file when empty), taken from the record.
std::unique_ptr<OpeningAhead> takeOpeningAhead(const QString& absolutePath = QString())
{
    QMutexLocker lock(&g_aheadMutex);
    if (!g_ahead || (!absolutePath.isEmpty() && g_ahead->path != absolutePath))
        return nullptr;
    return std::move(g_ahead);
}

// Waits for the opening; its handle when it opened the file that still stands at its path with
// that key, else nullptr (and the handle closed).
sqlite3* finish(std::unique_ptr<OpeningAhead> opening, const QByteArray& key)
{
    if (!opening)
        return nullptr;
    sqlite3* db = opening->handle.get();
    if (db && opening->key == key && identityOf(opening->path) == opening->file)
        return db;
    sqlite3_close_v2(db);
    return nullptr;
}

} // namespace

namespace KVRuntime {

QByteArray RawDatabaseKey(const QByteArray& secret)
{
    return secret.isEmpty() ? QByteArray() : "x'" + secret.toHex() + "'";
}

QByteArray EarlierKeyForm(const QByteArray& key)
{
    return key.size() > 3 && key.startsWith("x'") && key.endsWith('\'') ? key.mid(2, key.size() - 3)
                                                                        : QByteArray();
}

sqlite3* OpenKeyedHandle(const QByteArray& name, int flags, const QByteArray& key, int busyMs,
                         QByteArray* fitted, QString* error, KeyForms forms)
{
    // A wrong key reads as "file is not a database"; a passphrase is stretched here, the slow
    // part of an opening. A handle that failed a key is not keyed again: it may keep what it
    // read with the wrong one.
    const auto openWith = [&](const QByteArray& candidate) -> sqlite3* {
        sqlite3* db = nullptr;
        const bool fits = sqlite3_open_v2(name.constData(), &db, flags, nullptr) == SQLITE_OK &&
                          sqlite3_busy_timeout(db, busyMs) == SQLITE_OK &&
                          sqlite3_key(db, candidate.constData(),
                                      static_cast<int>(candidate.size())) == SQLITE_OK &&
                          sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
        if (fits)
            return db;
        if (error)
            *error = db ? sqliteError(db) : QString();
        sqlite3_close_v2(db);
        return nullptr;
    };
    sqlite3* db = openWith(key);
    QByteArray fittingKey = key;
    if (const QByteArray earlier = EarlierKeyForm(key);
        !db && forms == KeyForms::GivenOrEarlier && !earlier.isEmpty()) {
        QString firstError = error ? *error : QString();
        db = openWith(earlier);
        fittingKey = earlier;
        if (!db && error)
            *error = firstError; // what the key itself met
    }
    if (db && fitted)
        *fitted = fittingKey;
    return db;
}

sqlite3* OpenKeyedHandle(const QByteArray& name, int flags, const QList<QByteArray>& keys,
                         int busyMs, QByteArray* fitted, QString* error)
{
    QString firstError;
    for (const QByteArray& key : keys) {
        QString why;
        if (sqlite3* db = OpenKeyedHandle(name, flags, key, busyMs, fitted, &why, KeyForms::Given))
            return db;
        if (firstError.isEmpty())
            firstError = why;
    }
    if (error)
        *error = firstError;
    return nullptr;
}

QByteArray DatabaseKey(QString* error)
{
    const QString configured = configuredKey();
    if (!configured.isEmpty())
        return configured.toUtf8();
    return RawDatabaseKey(Secrets::InstallationKey(QStringLiteral("DataBase"), error));
}

QByteArray AccountStoreKey(QString* error)
{
    return RawDatabaseKey(Secrets::InstallationKey(QStringLiteral("KvAccount"), error));
}

bool IsAccountStore(const QString& file)
{
    return QFileInfo(file).fileName().compare(QLatin1String("KvAccount.db"), Qt::CaseInsensitive) ==
           0;
}

QByteArray DatabaseFileKey(const QString& file, QString* error)
{
    return IsAccountStore(file) ? AccountStoreKey(error) : DatabaseKey(error);
}

QList<QByteArray> DatabaseKeyForms(const QString& file, QString* error)
{
    const QByteArray key = DatabaseFileKey(file, error);
    if (key.isEmpty())
        return {};
    // The account library opens its store through OpenDBConnection, which takes the earlier
    // form too; the suite's own databases open as OpenSuiteDatabase opens them.
    if (IsAccountStore(file))
        return {key, EarlierKeyForm(key)};
    if (!configuredKey().isEmpty())
        return {key};
    return {key, LegacyDatabaseKey};
}

QByteArray ArchiveDatabaseKey()
{
    // Never empty: without a key SQLCipher would write the backup's copies in the clear.
    const QString configured =
        GetSysConfigParam(QStringLiteral("DataBase"), QStringLiteral("BackupKey"));
    return configured.isEmpty() ? QByteArray(LegacyDatabaseKey) : configured.toUtf8();
}

namespace {

bool openConnection(const QString& alias, const QString& filePath, const QByteArray& key,
                    KeyForms forms, QString& error)
{
    // Without a key SQLCipher would write the file in the clear.
    if (key.isEmpty()) {
        error = QStringLiteral("数据库[%1]打开失败：没有数据库密钥").arg(filePath);
        return false;
    }
    const QFileInfo file(filePath);
    sqlite3* db = finish(takeOpeningAhead(file.absoluteFilePath()), key);
    if (!db) {
        QDir().mkpath(file.absolutePath());
        QString why;
        db = openKeyed(filePath, key,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, why,
                       forms);
        if (!db) {
            error = QStringLiteral("数据库[%1]打开失败：%2").arg(filePath, why);
            return false;
        }
    }
    auto connection = std::make_shared<Connection>(alias, filePath, key, db);
    QMutexLocker lock(&g_databaseMutex);
    g_connections.insert(alias.toUpper(), std::move(connection));
    return true;
}

} // namespace

bool OpenDBConnection(const QString& alias, const QString& filePath, const QByteArray& key,
                      QString& error)
{
    return openConnection(alias, filePath, key, KeyForms::GivenOrEarlier, error);
}

void OpenDBConnectionAhead(const QString& filePath, const QByteArray& key)
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    const std::optional<FileIdentity> file = identityOf(path);
    if (key.isEmpty() || !file)
        return;
    QMutexLocker lock(&g_aheadMutex);
    if (g_ahead)
        return;
    g_ahead.reset(new OpeningAhead{
        path, key, *file, std::async(std::launch::async, [path, key] {
            QString ignored; // the opening proper tells the reason
            return openKeyed(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, ignored);
        })});
}

namespace {
const QString kStandardPortalDatabase = QStringLiteral("Data\\KVPortal.db");
} // namespace

QString PortalDatabaseFile()
{
    return ConfigPath(GetSysConfigParam(QStringLiteral("DataBase"), QStringLiteral("MainDB"),
                                        kStandardPortalDatabase));
}

QString PortalDatabaseToOpen(QString* notice)
{
    const QString configured = PortalDatabaseFile();
    const QString standard = ConfigPath(kStandardPortalDatabase);
    // A new empty database in place of a missing one would know none of the operators, the
    // administrator included: while the installation's own database is there, that one opens.
    if (QFileInfo::exists(configured) || QFileInfo(configured) == QFileInfo(standard) ||
        !QFileInfo(standard).isFile())
        return configured;
    if (notice)
        *notice =
            QStringLiteral("系统设置的门户数据库文件[%1]不存在。\r\n"
                           "本次使用安装目录中原有的门户数据库[%2]启动，"
                           "请由系统管理员在“数据库设置”中重新选择数据库文件。")
                .arg(QDir::toNativeSeparators(configured), QDir::toNativeSeparators(standard));
    return standard;
}

bool OpenSuiteDatabase(const QString& alias, const QString& filePath, QString& error)
{
    QString keyError;
    const QList<QByteArray> keys = DatabaseKeyForms(filePath, &keyError);
    if (keys.isEmpty()) {
        error = QStringLiteral("数据库[%1]打开失败：%2").arg(filePath, keyError);
        return false;
    }
    const QFileInfo file(filePath);
    const bool isNew = !file.exists();
    // SQLite takes an empty file for a new database; here it is one cut short by a crash or a
    // full disk, whose data a fresh schema would hide for good.
    if (!isNew && file.isFile() && file.size() == 0) {
        error = QStringLiteral("数据库[%1]打开失败：文件长度为0，不是本系统的数据库").arg(filePath);
        return false;
    }
    // The suite's databases were never keyed with the earlier form of their raw key: a file that
    // does not open with it goes to the built-in key without stretching a passphrase in between.
    // A new file takes the installation's own key.
    for (qsizetype i = 0; i < (isNew ? 1 : keys.size()); ++i) {
        QString why;
        if (openConnection(alias, filePath, keys.at(i), KeyForms::Given, why))
            return true;
        if (i == 0)
            error = why;
    }
    return false;
}

std::shared_ptr<IDBConnection> GetDBConnection(const QString& alias, QString& error)
{
    QMutexLocker lock(&g_databaseMutex);
    auto it = g_connections.constFind(alias.toUpper());
    if (it == g_connections.constEnd()) {
        error = QStringLiteral("[%1]数据库连接未初始化！").arg(alias);
        return nullptr;
    }
    return *it;
}

void CloseDBConnection(const QString& alias)
{
    QMutexLocker lock(&g_databaseMutex);
    g_connections.remove(alias.toUpper());
}

void CloseAllDBConn()
{
    finish(takeOpeningAhead(), {});
    QMutexLocker lock(&g_databaseMutex);
    g_closedByCloseAll.clear();
    for (const std::shared_ptr<Connection>& connection : std::as_const(g_connections))
        g_closedByCloseAll.append({connection->name(), connection->filePath(), connection->key()});
    g_connections.clear();
}

bool ReopenClosedDBConn(QString& error)
{
    QList<ClosedConnection> closed;
    {
        QMutexLocker lock(&g_databaseMutex);
        closed.swap(g_closedByCloseAll);
    }
    QStringList failures;
    for (const ClosedConnection& connection : std::as_const(closed)) {
        QString why;
        if (GetDBConnection(connection.alias, why))
            continue; // opened again meanwhile
        if (!OpenDBConnection(connection.alias, connection.path, connection.key, why))
            failures << why;
    }
    error = failures.join(u'\n');
    return failures.isEmpty();
}

namespace {
template <typename Op> bool withConnection(const QString& alias, QString& error, Op op)
{
    const std::shared_ptr<IDBConnection> connection = GetDBConnection(alias, error);
    return connection && op(connection.get());
}
} // namespace

bool DBBeginTrans(const QString& alias, QString& error)
{
    return withConnection(alias, error, [&](IDBConnection* c) { return c->beginTrans(error); });
}

bool DBCommitTrans(const QString& alias, QString& error)
{
    return withConnection(alias, error, [&](IDBConnection* c) { return c->commitTrans(error); });
}

bool DBRollbackTrans(const QString& alias, QString& error)
{
    return withConnection(alias, error, [&](IDBConnection* c) { return c->rollbackTrans(error); });
}

} // namespace KVRuntime
