// The tables of the portal database ("MainAppCon") that the login, operator, privilege and
// company code share: created on first use in one transaction and versioned with
// PRAGMA user_version, so later work adds a step instead of editing the first one.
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
// Opens "MainAppCon" on the portal database and makes sure its tables exist.
[[nodiscard]] KVRT_API bool OpenPortalDatabase(QString& error);
// PRAGMA user_version of the database of `alias`; -1 when it cannot be read.
KVRT_API int SchemaVersion(const QString& alias);

} // namespace KVRuntime::PortalSchema
