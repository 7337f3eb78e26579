// Services of the runtime that the settings and backup code of the modules library reaches by
// name: the database connections each sub-application declares, the typed parameters kept in
// the portal database (table KV_PARAMS), a sub-application's user configuration, free space
// on a volume and the check of a folder name.
#pragma once

#include "platform/KVExport.h"

#include <QList>
#include <QString>

namespace SubApps {

// One database connection of a sub-application.
struct TDBConnInfo
{
    QString name;    // connection alias, e.g. "MainAppCon"
    QString caption; // display name
    QString dbType;  // database type as GetDBType reports it
    QString file;    // database file (absolute path)
};

// The connections of a sub-application, in configuration order; replaces earlier ones.
KVRT_API void SetDBConnections(const QString& appCode, const QList<TDBConnInfo>& connections);
// False with an error text when the sub-application declares no connection.
[[nodiscard]] KVRT_API bool GetADOConNamePath(const QString& appCode,
                                              QList<TDBConnInfo>& connections, QString& error);

// USERCONFIG of the sub-application in its user folder; empty when it names none.
KVRT_API QString GetSubAppUserConfigFile(const QString& appCode);
// False when the sub-application names no user configuration or the file cannot be written.
[[nodiscard]] KVRT_API bool SetSubAppUserConfigParam(const QString& appCode, const QString& section,
                                                     const QString& key, const QString& value);

} // namespace SubApps

namespace KVRuntime {

// The database type of every connection of the suite's database service.
inline constexpr char DBTypeSQLite[] = "SQLITE";
// DBTypeSQLite when the alias has an open connection, else ''.
KVRT_API QString GetDBType(const QString& alias);

// The value of a column ("CSZ" or "BZ") of the row (category, name) of KV_PARAMS in the
// portal database; the default when the row, the table or the connection is missing or the
// column is not one of those.
KVRT_API QString KVParamsGet(const QString& category, const QString& name,
                             const QString& defaultValue, const QString& column = "CSZ");
// Sets CSZ of the row (category, name), adding the row (and the table) when missing.
[[nodiscard]] KVRT_API bool KVParamsSet(const QString& category, const QString& name,
                                        const QString& value, QString& error);
// Sets CSZ of every row of the category.
[[nodiscard]] KVRT_API bool KVParamsResetCategory(const QString& category, const QString& value,
                                                  QString& error);

// Bytes free to this user on the volume holding path (or its nearest existing parent);
// -1 when no mounted volume holds it.
KVRT_API qint64 MDiskFree(const QString& path);
// The path, absolute and cleaned, when it is a usable folder or file name; '' when it is empty
// or holds characters no file name may hold.
KVRT_API QString ValidatePathName(const QString& path);

} // namespace KVRuntime
