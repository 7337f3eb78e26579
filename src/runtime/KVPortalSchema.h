// The tables of the portal database ("MainAppCon") that the login, operator, privilege and
// company code share: created by the first opening of the database (InitADOCon) in one
// transaction and versioned with PRAGMA user_version, so later work adds a step instead of
// editing the first one. This is how the program's own tables come and change; the update
// script of an installation (AppComs/DB/MainDBUpScript.ini, run afterwards by UpdateKVData)
// only adds statements of the installation on top of them.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>

namespace KVRuntime::PortalSchema {

// The version a database has after EnsurePortalSchema.
KVRT_API int CurrentVersion();
// The tables the schema creates, in creation order.
KVRT_API QStringList TableNames();

// Brings the database of `alias` up to CurrentVersion: every missing step runs inside one
// transaction, which is rolled back on the first failure. A database written by a newer
// program (a higher version) is left alone and refused.
[[nodiscard]] KVRT_API bool EnsurePortalSchema(const QString& alias, QString& error);
// Opens "MainAppCon" on the portal database with its tables up to date (InitADOCon, whose
// application code the portal database does not depend on).
[[nodiscard]] KVRT_API bool OpenPortalDatabase(QString& error);
// Whether the file is a portal database this program can work on: it exists, opens with the
// suite's key and holds the portal's tables at a version this program reads. Nothing is
// created or changed; false with the reason, in words for the person who chose the file.
[[nodiscard]] KVRT_API bool CheckPortalDatabase(const QString& filePath, QString& error);
// PRAGMA user_version of the database of `alias`; -1 when it cannot be read.
KVRT_API int SchemaVersion(const QString& alias);

} // namespace KVRuntime::PortalSchema

namespace KVRuntime {

// Opens "MainAppCon" on the portal database (PortalDatabaseToOpen) and brings its tables to the
// version of this program (PortalSchema). A file that does not open with the key, or whose
// tables cannot be brought up to date, is left as it was: false with the reason, and no
// connection.
KVRT_API bool InitADOCon(const QString& appCode, QString& error, QString* notice = nullptr);

} // namespace KVRuntime
