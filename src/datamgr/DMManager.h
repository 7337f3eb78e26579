// The windowless modes of the data manager tool: the mode word of the command line, the
// single run per machine, closing the portal before a restore, the backup and the restore.
#pragma once

#include <QString>

namespace DataMgr {

enum class WindowlessMode { None, Backup, BackupManual, Restore, RestoreSpecial, RestoreKV20 };

// Exit codes of a windowless run.
enum ExitCode : int {
    ExitDone = 0,
    ExitBadCommandLine = 2,
    ExitAlreadyRunning = 10,
    ExitPortalNotClosed = 11,
    ExitBackupFailed = 12,
    ExitBackupDeclined = 13,
    ExitRestoreFailed = 14,
    ExitConversionFailed = 15,
    ExitNoDisplay = 16,
    ExitRestoreDeclined = 17,
};

// The command lines of the tool: its modes and their arguments, and the exit codes.
QString UsageText();

// The mode word of the first argument (compared ignoring case); None for anything else.
WindowlessMode ParseMode(const QString& firstArgument);
// True when the first argument asks for the usage text ("--help" or "-h").
bool AsksForUsage(const QString& firstArgument);

// Backs up the installation `root`; 0, -2 (declined) or -1, boxes shown as the run asks.
int BackupDatabases(const QString& root, bool manual, QString& error);
// Restores the newest recorded backup, or with `special` the file RestoreFileName names.
int RestoreDatabases(const QString& root, bool special, QString& error);

// True when a windowless run can show no window: the platform it would use draws into memory
// only (QT_QPA_PLATFORM naming offscreen or minimal first), or no display is reachable. Such a
// run needs no GUI application object at all.
bool WindowsCannotShow();
// True when the platform the program would use needs a display server (none named, xcb or
// wayland first) and neither DISPLAY nor WAYLAND_DISPLAY names one: a GUI application could not
// even be made.
bool DisplayMissing();

// Runs one windowless mode on the installation folder; the process's exit code.
int RunWindowless(WindowlessMode mode);

} // namespace DataMgr
