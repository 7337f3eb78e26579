// Zip helpers of the data manager tool (libzip): packing files flat into an archive that only
// appears under its name once complete, and unpacking that never writes outside the target.
#pragma once

#include <QString>
#include <QStringList>

namespace DataMgr {

enum class ZipMethod { Deflate, Store };

// Packs the files under their bare names into `archive`, written under a temporary name and
// renamed when complete. Fails, leaving no archive, when the list is empty ("nothing zipped"),
// a file is missing or unreadable, or two files share a name.
[[nodiscard]] bool ZipFiles(const QStringList& files, const QString& archive, ZipMethod method,
                            QString& error);

// Whether an entry name may be unpacked: not absolute, no drive, no ".." part.
bool IsSafeEntryName(const QString& name);

// Unpacks every file entry into `folder` (created when missing), dropping the archive's
// folders, overwriting files of the same name (a link there is replaced, never followed).
// Nothing is written when an entry name is unsafe, an entry is a link or two entries would
// land on one name. `written` receives the paths written.
[[nodiscard]] bool UnZipFile(const QString& archive, const QString& folder, QString& error,
                             QStringList* written = nullptr);

} // namespace DataMgr
