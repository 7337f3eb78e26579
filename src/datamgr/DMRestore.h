// The windowless restore of a recorded backup. Every database is staged and verified before
// the live file is touched; then all of them replace the live files together, or none does,
// also across a crash.
#pragma once

#include "datamgr/DMDatabases.h"
#include "datamgr/DMRecords.h"
#include "foundation/KVZip.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace DataMgr {

class TRestorDB
{
public:
    explicit TRestorDB(const QString& root);

    // `special`: the backup file named by RestoreFileName of ZUZAZazeve.ini; otherwise the
    // newest record. 0 or -1 (error text in lastError()).
    int Restore(bool special);
    int RestorDBByBakup(const TBakUp& record);
    const QString& lastError() const { return m_error; }
    // The backup the last Restore took (its file and, when recorded, its time).
    const TBakUp& restoredBackup() const { return m_restored; }

private:
    // One database's restore, prepared off the live files.
    struct StagedDb
    {
        QString database; // the live file
        QString backup;   // the backup file it comes from ("<archive>/<entry>" in an archive)
        QString archive;  // the all-database archive holding the backup file, if any
        qint64 backupSize = 0;
        QStringList companions; // the backup's companions to lay beside it (".db-wal", ...)
        QString stage;          // the folder the backup was unpacked and checked in
        QString note;           // why the database is left as it is (logged)
        QString error;          // why staging failed
    };
    // What the restore reads: the record's file or folder, the all-database archive it is (if
    // any) with its files, and the backup files found.
    struct TSource
    {
        QString path;
        QString archive;
        QList<KVZip::ArchiveFile> archiveFiles;
        QStringList backupFiles;
        // The entries of each .bak backup file: the databases it carries by their file names.
        QHash<QString, QStringList> carriedDatabases;
    };
    // Finds the backup files of the record's file or folder; false (failed) when none.
    bool listBackupFiles(TSource& source);
    // Reads which databases each .bak backup file of the source carries.
    static void noteCarriedDatabases(TSource& source);
    // Converts a backup of the older portal's database, which leaves `databaseBackups` and joins
    // the backup files `restored`; false (failed) when the conversion fails.
    bool convertOlderPortalDb(const TSource& source, QStringList& databaseBackups,
                              QSet<QString>& restored);
    // planOneDb, with where the backup lies in the source and the companions it carries.
    static StagedDb planWithSource(const TSubAppDB& db, const QStringList& databaseBackups,
                                   const QString& root, const TSource& source);
    // Stages every planned database on all cores, then replaces the live files together through
    // the restore's one step, which opens, checks and keys each staged database first; the
    // backup files put back join `restored`.
    bool stageAndReplace(std::vector<StagedDb>& plans, const TSource& source,
                         QSet<QString>& restored);
    // Which backup file the database comes from (one named for it, or a .bak backup of its
    // sub-application that `carried` says holds it), or a note why it is left alone.
    static StagedDb planOneDb(const TSubAppDB& db, const QStringList& backupFiles,
                              const QString& root, const QHash<QString, QStringList>& carried);
    // False (failed) when a disk cannot hold the stages of all its databases at once.
    bool enoughSpaceForStages(const std::vector<StagedDb>& plans);
    // Unpacks one database with its companions beside the live one; touches no live file and no
    // member, so databases stage in parallel.
    static void stageOneDb(StagedDb& plan);
    void fail(const QString& error);

    QString m_root;
    QString m_error;
    TBakUp m_restored;
};

// An all-database archive: "Backup_ALL_ALLDBFILE_*" or "Backup_*_ALL_*.dat".
bool IsAllDBArchive(const QString& file);

} // namespace DataMgr
