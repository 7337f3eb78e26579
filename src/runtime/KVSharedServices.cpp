/*
 * Serves settings and backup code with connection lists, INI settings, database parameters and
 * path helpers. Connection lists sit in a mutex-guarded table in memory, keyed by a normalised
 * sub-application code, and must be set before they can be read. The parameters are not cached:
 * each call goes to the portal database over its connection, and the writing calls create the
 * table first. Failures come back as false, a default value, an empty text or -1.
 */
#include "runtime/KVSharedServices.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>

namespace SubApps {
namespace {

struct ConnectionTable
{
    QMutex mutex;
    QHash<QString, QList<TDBConnInfo>> byCode; // by upper-cased short code
};

ConnectionTable& connectionTable()
{
    static ConnectionTable table;
    return table;
}

// Brings the spellings of one sub-application to a single key. With short code "x1", both "x1" and
// a longer code that resolves to the same entry give "X1"; an unknown "abc" gives "ABC". The
// lookup runs on each call, so an entry registered between setting and reading can change the key.
QString codeKey(const QString& appCode)
{
    const TSubAppInfo* info = GetpSubAppInfo(appCode);
    return (info && !info->shortCode.isEmpty() ? info->shortCode : appCode).toUpper();
}

} // namespace

void SetDBConnections(const QString& appCode, const QList<TDBConnInfo>& connections)
{
    ConnectionTable& table = connectionTable();
    QMutexLocker lock(&table.mutex);
    table.byCode.insert(codeKey(appCode), connections);
}

bool GetADOConNamePath(const QString& appCode, QList<TDBConnInfo>& connections, QString& error)
{
    ConnectionTable& table = connectionTable();
    QMutexLocker lock(&table.mutex);
    // The caller's list is overwritten even on failure. A code never set and one set to an empty
    // list both yield an empty list, and so the same error.
    connections = table.byCode.value(codeKey(appCode));
    if (connections.isEmpty()) {
        error = QStringLiteral("子系统[%1]没有配置数据库连接").arg(appCode);
        return false;
    }
    return true;
}

QString GetSubAppUserConfigFile(const QString& appCode)
{
    const TSubAppInfo* info = GetpSubAppInfo(appCode);
    if (!info || info->userConfigFile.isEmpty())
        return QString();
    // The configured name is resolved against the sub-application's user folder.
    return KVPaths::fromConfig(info->userConfigFile, GetSubAppUserPath(appCode));
}

bool SetSubAppUserConfigParam(const QString& appCode, const QString& section, const QString& key,
                              const QString& value)
{
    const QString file = GetSubAppUserConfigFile(appCode);
    // The folder is created before the write, as the user folder may not exist yet.
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    return IniFile::write(file, section, key, value);
}

} // namespace SubApps

namespace KVRuntime {
namespace {

// The primary key allows one row per pair of LB and MC. IF NOT EXISTS lets the writers run this
// before each change.
constexpr char kCreateParams[] = "CREATE TABLE IF NOT EXISTS KV_PARAMS(LB TEXT NOT NULL, "
                                 "MC TEXT NOT NULL, CSZ TEXT, BZ TEXT, PRIMARY KEY(LB, MC))";

std::shared_ptr<KVDB::IDBCommand> portalCommand(QString& error)
{
    const auto connection = GetDBConnection(QString::fromLatin1(MainAppCon), error);
    return connection ? connection->database()->newCommand() : nullptr;
}

} // namespace

// The type is not asked of the database: an open connection is enough for the answer, and the
// error text is dropped.
QString GetDBType(const QString& alias)
{
    QString error;
    return GetDBConnection(alias, error) ? QString::fromLatin1(DBTypeSQLite) : QString();
}

QString KVParamsGet(const QString& category, const QString& name, const QString& defaultValue,
                    const QString& column)
{
    // The column name goes into the statement, so only the table's value columns are taken.
    const QString field = column.toUpper();
    // The comparison follows the upper-casing, so "bz" is accepted as BZ, while "MC" returns the
    // default without a query.
    if (field != u"CSZ" && field != u"BZ")
        return defaultValue;
    QString error;
    const auto connection = GetDBConnection(QString::fromLatin1(MainAppCon), error);
    if (!connection)
        return defaultValue;
    const auto query = connection->database()->newQuery();
    // A column name cannot be bound as a parameter, so it is inserted as text after the check
    // above; category and name are bound. A missing table makes the open fail, which also gives
    // the default.
    if (!query->open(QStringLiteral("SELECT %1 FROM KV_PARAMS WHERE LB = ? AND MC = ?").arg(field),
                     {category, name}) ||
        query->eof())
        return defaultValue;
    const KVDB::IDBValue* value = query->fields()->field(0);
    // NULL counts as not set, but an empty text that was stored is returned as it is.
    return value && !value->isNull() ? value->asString() : defaultValue;
}

bool KVParamsSet(const QString& category, const QString& name, const QString& value, QString& error)
{
    const auto command = portalCommand(error);
    if (!command)
        return false;
    // The update comes first and touches CSZ alone, so the BZ of an existing row survives.
    if (!command->execute(QString::fromLatin1(kCreateParams)) ||
        !command->execute(QStringLiteral("UPDATE KV_PARAMS SET CSZ = ? WHERE LB = ? AND MC = ?"),
                          {value, category, name})) {
        error = command->lastError();
        return false;
    }
    // SQLite counts a matched row even when its value stays the same, so zero means that the row
    // is missing and must be inserted.
    if (command->rowsAffected() > 0)
        return true;
    if (!command->execute(QStringLiteral("INSERT INTO KV_PARAMS(LB, MC, CSZ) VALUES(?, ?, ?)"),
                          {category, name, value})) {
        error = command->lastError();
        return false;
    }
    return true;
}

bool KVParamsResetCategory(const QString& category, const QString& value, QString& error)
{
    const auto command = portalCommand(error);
    if (!command)
        return false;
    // A category without rows still succeeds: no row is added and none is required.
    if (!command->execute(QString::fromLatin1(kCreateParams)) ||
        !command->execute(QStringLiteral("UPDATE KV_PARAMS SET CSZ = ? WHERE LB = ?"),
                          {value, category})) {
        error = command->lastError();
        return false;
    }
    return true;
}

qint64 MDiskFree(const QString& path)
{
    QFileInfo probe(path);
    // Climbs to the nearest existing parent: for /data/a/b with only /data present it tries
    // /data/a, then /data. The root is its own parent, which ends the loop.
    while (!probe.exists() && !probe.absolutePath().isEmpty() &&
           probe.absoluteFilePath() != probe.absolutePath())
        probe.setFile(probe.absolutePath());
    const QStorageInfo volume(probe.absoluteFilePath());
    return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

QString ValidatePathName(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QChar(0)))
        return QString();
    // Relative names are resolved against the working directory. Cleaning works on the text alone,
    // so /a/b/../c becomes /a/c and the path need not exist.
    return QDir::cleanPath(QFileInfo(KVPaths::toLocalForm(trimmed)).absoluteFilePath());
}

} // namespace KVRuntime
