// The restore request of the backup window: which backup files fit the chosen sub-application
// and connection, the request record kept in the main-frame bag under "RestoreParam" until the
// portal closes, and the data manager tool's mode for each kind of request.
#pragma once

#include "runtime/KVRestoreRequest.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace DbRestore {

// Name of the older portal generation's backups.
inline constexpr char OlderPortalPrefix[] = "Backup_02_MainAppCon_";

// What the window has chosen when a file is judged.
struct RestoreChoice
{
    QString appCode;       // short code, "ALL" for all sub-applications
    QString baseAppCode;   // the base application's code
    QStringList connNames; // connections of the chosen sub-application
    int connIndex = 0;     // selected item of the connection list (0: "--请选择--")
    QString dbFile;        // database file of the chosen connection; '' for several or all
};

// Whether the file (full path) is a backup of what is chosen; its folder plays no part.
bool AcceptsRestoreFile(const RestoreChoice& choice, const QString& path);
// The request for an accepted file: kind "2" for a backup of the older portal generation
// (decided by the file's name), else kind "3".
TResotrParams BuildRestoreRequest(const QString& path);
// "yyyy-mm-dd hh:nn:ss" from the 14 digits between the last "_" and the extension; '' when
// there is nothing between them.
QString ExtractBackupTime(const QString& fileName);

// Keeps the request in the main-frame bag, replacing an earlier one.
void StoreRestoreRequest(const TResotrParams& request);
// The request kept, if any.
std::optional<TResotrParams> PendingRestoreRequest();
// Whether the request kept reads `file`: its backup file is that file (the same file on disk,
// whatever path names it).
bool PendingRestoreReads(const QString& file);

} // namespace DbRestore
