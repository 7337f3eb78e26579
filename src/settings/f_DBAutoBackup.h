// The automatic backup of the sub-applications' own databases when the portal closes: the
// first connection of each sub-application whose backup is switched on, with the databases the
// installation lists for it that no connection opens (the portal's account store), is copied
// while it may still be written (the database's own export inside one read transaction), each
// into an entry of its file name of one ZIP archive under a temporary name, checked, flushed,
// and only then renamed over the previous backup (its folder flushed after), which stays as it
// was when anything fails.
#pragma once

#include <QString>

namespace AutoBackup {

// The folder with a trailing '/', trimmed; an empty text stays empty.
QString PutPathEnd(const QString& path);
// <folder>/Backup_<code>_<connection>_99999999999999.bak
QString AutoBackupFileName(const QString& folder, const QString& code, const QString& connection);

// [individuation] "UseAutoBackupLocalDB" of the sub-application's system configuration with
// [DBBackup] "AutoDBBackup" of its user configuration: "1" needs "1"; "2" takes "1" or a key
// present but empty.
bool IsSubAppAutoBackupOn(const QString& code);

// Backs up the first connection of the sub-application, and its databases no connection opens,
// into `folder`. False with a message
// ("[code]\r\ntext") when the backup failed; false with no message when there is nothing to
// back up (no connection, or not a database of the suite's own kind) or when the backup file
// is the one a pending restore reads, which is left as it is.
[[nodiscard]] bool BackupDBFile(const QString& code, const QString& folder, QString& message);

// Every sub-application, then the portal's own record; failures are logged and skipped.
void BackupAppDBOnAuto();

} // namespace AutoBackup
