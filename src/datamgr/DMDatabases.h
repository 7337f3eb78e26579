// The databases of an installation as the IO-control library lists them, and the consistent
// copy of one live keyed database.
#pragma once

#include <QString>
#include <vector>

namespace DataMgr {

// One database of a sub-application, in the library's order.
struct TSubAppDB
{
    QString code;           // sub-application code, "02"
    QString path;           // as listed; relative paths are below the installation folder
    QString connectionName; // "MainAppCon"; empty when the library names none
};

// Asks GetSubAppDBPathLst of <installation>Modules/ZEDIZoz (loaded once per process). False,
// logged, when the library or the export is missing or the call fails.
[[nodiscard]] bool CallGetSubAppDBPathLst(std::vector<TSubAppDB>& databases);

// The database path as a local path: backslashes turned, relative paths below `root`.
QString ResolveDBPath(const QString& path, const QString& root);

// Copies the live database `source` into the new file `target` through SQLite's online backup,
// with the installation's database key: a consistent copy even while other processes write,
// holding what its -wal file held (the copy needs no companions).
[[nodiscard]] bool SnapshotDatabase(const QString& source, const QString& target, QString& error);

} // namespace DataMgr

namespace DataMgr {

// Opens `file` with the installation's database key and runs SQLite's quick check.
[[nodiscard]] bool VerifyDatabase(const QString& file, QString& error);

} // namespace DataMgr
