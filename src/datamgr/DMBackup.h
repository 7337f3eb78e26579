// The windowless backup of an installation's databases: automatic (settings of the portal's
// automatic backup) or manual (section ManualBakup of ZUZAZazeve.ini).
#pragma once

#include <QDateTime>
#include <QSet>
#include <QStorageInfo>
#include <QString>
#include <QStringList>

#include <vector>

namespace DataMgr {

struct TBackupOutcome
{
    int result = -1;    // 0 done, -2 declined by the user, -1 failed
    QString resultPath; // the archive, the single .dat file or the dated folder
    int mode = 1;       // 1 archive or manual, 0 plain automatic backup into a dated folder
    // The result (the dated folder or the archive) is work of this run until its record is
    // written: the next start removes it when the run is killed before.
    bool workUntilRecorded = false;
    bool showEndBox = true; // manual, or HintWhenBakEnd of the automatic settings
    int keepCount = 2147483647;
    QStringList backupRoots; // where the clean-up may delete
    QString error;
};

class TBakUpDB
{
public:
    TBakUpDB(const QString& root, bool manual);
    TBackupOutcome Run();

private:
    bool prepareAutomatic();
    int backupIntoArchive(const QString& selection);
    // The plain automatic backup: one backup file per database in the dated folder, which is
    // kept only when all of them are written.
    int backupIntoDatedFolder();
    // One database's backup: the live file and the backup file (or archive entry) made of it.
    struct TDbCopy
    {
        QString source;
        QString dat;
    };
    // Backs up every selected database into a backup file of its own in `target`, or with
    // `archive` into one entry each of that archive (`target` is then its work folder); 0 or
    // -1.
    int BackupAppDBOnAutoEx(const QString& target, const QString& selection,
                            const QString& archive = QString());
    // Plans one database's copy into `target`, on the disk `storage`, under a name not `taken`;
    // an empty `copy.dat` when the database is missing (logged), false when it cannot be backed
    // up.
    bool PlanOneDb(const QString& code, const QString& path, const QString& target,
                   const QStorageInfo& storage, const QSet<QString>& taken, TDbCopy& copy,
                   QString& error);
    void fail(const QString& error);

    QString m_root;
    bool m_manual;
    QString m_target;
    QString m_selection;
    bool m_askFirst = false;
    QString m_lastDat;
    TBackupOutcome m_out;
};

// After the record of a successful backup is written (`recorded`) or failed: the dated folder
// of a plain automatic backup or the archive, work of its run until then (removed at the next
// start when the run is killed), is kept when its record is written and removed otherwise.
// False, with the reason, when it does not stay.
[[nodiscard]] bool KeepRecordedFolder(const TBackupOutcome& out, bool recorded, QString& error);

// The selection of a manual backup: "ALL_ALLDBFILE", "<code>_ALL" or "<code>_<connection>".
bool IsAllSelection(const QString& selection);
bool IsSubAppSelection(const QString& selection);
bool IsSelected(const QString& selection, const QString& code, const QString& connection);

} // namespace DataMgr
