// The databases of an installation as the IO-control library lists them.
#pragma once

#include "settings/f_SubAppDBPaths.h"

#include <QString>
#include <vector>

namespace DataMgr {

// One database of a sub-application; relative paths are below the installation folder.
using TSubAppDB = SubAppDBPaths::TSubAppDB;

// Asks GetSubAppDBPathLst of <installation>Modules/ZEDIZoz (loaded once per process). False,
// logged, when the library or the export is missing or the call fails.
[[nodiscard]] bool CallGetSubAppDBPathLst(std::vector<TSubAppDB>& databases);

// The database path as a local path: backslashes turned, relative paths below `root`.
QString ResolveDBPath(const QString& path, const QString& root);

} // namespace DataMgr
