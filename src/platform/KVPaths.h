// The installation root, Windows-style paths found in data, and library and program names.
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVPaths {

// $KVPORTAL_HOME when set, else the folder of the runtime library, whichever host loaded it;
// ends with '/'.
KVRT_API QString installRoot();
// Overrides the installation root for this process (an empty text restores the default).
KVRT_API void setInstallRoot(const QString& folder);
// Root under which Windows drive letters live: $KVPORTAL_DRIVES or ~/.local/share/KVPortal/drives.
KVRT_API QString drivesRoot();
// Folder standing for a drive letter ("C" is the system drive); ends with '/'.
KVRT_API QString driveFolder(QChar letter);

// A path as written in configuration or data, made usable here: backslashes become slashes,
// "X:\dir\file" maps under drivesRoot(), a relative path is taken relative to `base`
// (the installation root when empty). When the exact name does not exist, a
// case-insensitive match of each component is looked for.
KVRT_API QString fromConfig(const QString& path, const QString& base = QString());
// Only the separator and drive mapping of fromConfig, without touching the file system.
KVRT_API QString toLocalForm(const QString& path, const QString& base = QString());
// The existing path that matches `path` ignoring letter case, component by component;
// `path` itself when nothing matches.
KVRT_API QString resolveCaseInsensitive(const QString& path);
// Appends '/' unless the text is empty or already ends with one.
KVRT_API QString withTrailingSlash(const QString& folder);

// "Name.dll" is loaded as "Name.so", "Name.exe" is started as "Name"; other names stay.
KVRT_API QString libraryFileName(const QString& configuredName);
KVRT_API QString programFileName(const QString& configuredName);

// Whether `path` lies inside `folder` (or is it), comparing whole components of both as the
// system resolves them: relative to the current folder, ".." and links where they stand, a
// dangling link as the file it would create. Empty texts are inside nothing.
KVRT_API bool isInside(const QString& path, const QString& folder);

// Whether a name from outside (an argument list, a manifest, a server) stays one file inside
// whatever folder it is put in: not empty, not "." or "..", no separator of either kind, no
// drive, no control characters.
KVRT_API bool isSingleFileName(const QString& name);

} // namespace KVPaths
