// The windowless restore of a recorded backup. Every database is staged and verified before
// the live file is touched; then all of them replace the live files together, or none does,
// also across a crash.
#pragma once

#include "datamgr/DMDatabases.h"
#include "datamgr/DMRecords.h"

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
    // Which backup file the database comes from, or a note why it is left alone.
    static StagedDb planOneDb(const TSubAppDB& db, const QStringList& backupFiles,
                              const QString& root);
    // False (failed) when a disk cannot hold the stages of all its databases at once.
    bool enoughSpaceForStages(const std::vector<StagedDb>& plans);
    // Unpacks and checks one database beside the live one; touches no live file and no member,
    // so databases stage in parallel.
    static void stageOneDb(StagedDb& plan);
    void fail(const QString& error);

    QString m_root;
    QString m_error;
};

// An all-database archive: "Backup_ALL_ALLDBFILE_*" or "Backup_*_ALL_*.dat".
bool IsAllDBArchive(const QString& file);

} // namespace DataMgr
