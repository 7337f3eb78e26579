// The entry points of the one-click tool around its engine: the backup into a folder, the
// automatic backup, the restore from a file, and the dated archives of a backup folder.
#pragma once

#include "datamgr/DMEngine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace DataMgr {

// What the window program does for the entry points; the defaults answer through the suite's
// message boxes and show no progress.
struct TToolHost
{
    TToolCallback callback;
    std::function<int(const QString&)> askYesNo; // 6 yes, 7 no
    std::function<void(const QString&)> showOk;
    std::function<void()> hideProgress;
    std::function<void()> bringToFront;
};
void SetToolHost(TToolHost host);
const TToolHost& ToolHost();

// 0 done, -2 declined, -1 failed with the error text.
int BackupToFolder(const QString& folder, QString& error);
// Backs up as the tool's settings say (asking first when they say so); 0 when done or nothing
// was due, else the result of the backup with its error.
int RunAutoBackup(QString* error = nullptr);
// Whether a backup or a restore of this process runs now (on any thread, or further down the
// stack of this one).
bool BackupOrRestoreRunning();
// Kind 0 one-click archive, 1 device 4.0 pack, 2 toolbox export; an empty path reads the
// backup of the portable device.
int RecoverFromBackupFile(const QString& archive, QString& restartList, QString& error, int kind);

// One listed archive.
struct TShellObjectData
{
    QString path;
    QDateTime time;
    qint64 size = 0;
};

namespace TBakFileMgr {
// Keeps the newest `keep` dated archives matching the mask (a folder and a name pattern).
void CleanOldBackups(const QString& mask, int keep);
QStringList ListDatedFiles(const QString& mask);
// "yyyy-mm-dd hh:nn:ss" of the 14-digit stamp after the first "_", else empty.
QString BackupTimeOf(const QString& path);
// The *.zip of the folder, latest first.
QList<TShellObjectData> ListBackups(const QString& folder);
} // namespace TBakFileMgr

// Whether the reminder of the automatic backup is due.
bool ReminderDue(const QDateTime& lastBackup, const QDateTime& now, int reminderDays);

} // namespace DataMgr
