// The windowless restore of a recorded backup. Every database is staged and verified before
// the live file is touched; the live files are kept as safety copies until every database of
// the backup is in place, and any failure puts all of them back.
#pragma once

#include "datamgr/DMRecords.h"

#include <QString>
#include <QStringList>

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
    struct Replaced
    {
        QString database;
        QStringList moved; // safety copies, each "<name>.~tmp" of a live file
    };
    bool restoreOneDb(const QString& code, const QString& connection, const QString& path,
                      const QStringList& backupFiles, const QString& root, bool& restored);
    void rollBack();
    void commit();
    void fail(const QString& error);

    QString m_root;
    QString m_error;
    QList<Replaced> m_replaced;
};

// An all-database archive: "Backup_ALL_ALLDBFILE_*" or "Backup_*_ALL_*.dat".
bool IsAllDBArchive(const QString& file);

} // namespace DataMgr
