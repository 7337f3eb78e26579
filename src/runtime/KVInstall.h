// The default installation tree built into the programs, laid out when an installation root
// lacks its configuration so that a first start works.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <QStringList>

namespace KVRuntime {

// Whether root holds the system configuration (AppComs/Main/KVCommon.ini).
KVRT_API bool HasInstallation(const QString& root);
// Copies every file of the built-in tree that root does not have yet; existing files are
// kept. New files follow the umask, except files holding keys, which are the user's alone. Returns
// the files laid (paths relative to root); false with an error text on failure.
KVRT_API bool LayDefaultInstallation(const QString& root, QStringList& laid, QString& error);
// Whether the built-in tree holds the file or folder `relative` (a path relative to an
// installation root), its names compared ignoring case as on the systems packages are made on.
KVRT_API bool DefaultTreeHolds(const QString& relative);
// The built-in tree's files in the folder `relative` (a path relative to an installation root)
// whose names match `nameFilter` (a wildcard such as "*.app"), as paths QFile reads.
KVRT_API QStringList DefaultTreeFiles(const QString& relative, const QString& nameFilter);
// The installation root of this process, laid out first when it lacks its configuration.
KVRT_API bool EnsureInstallation(QString& error);
// A start that cannot go on: the error goes to stderr, and into a box when someone can answer
// it. Returns the exit code of the program (non-zero).
[[nodiscard]] KVRT_API int ReportStartFailure(const QString& program, const QString& error);

} // namespace KVRuntime
