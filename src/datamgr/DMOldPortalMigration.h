// Migration of the older portal generation's database ("Data/AppData.mdb": companies, their
// tax registrations, operators, roles and privileges) into the account store and the portal
// database of a current installation, in one transaction per database.
#pragma once

#include "datamgr/DMOldPortalDb.h"

#include <QString>

namespace DataMgr {

enum class TTransmitResult {
    Migrated,        // both databases filled and committed
    AlreadyMigrated, // the account store already held companies; nothing was written
    Failed,          // nothing was written (both transactions rolled back)
};

struct TTransmitRequest
{
    QString oldFolder; // installation of the older portal: its Data/AppData.mdb is read
    QString newFolder; // installation to fill: Data/KVPortal.db and Data/**/KvAccount.db
    int softType = 10; // 10 enterprise, 50 accounting firm, 100 tax agent; others read as 10
    TOldPortalDbOpener openOldDb = OpenAccessOldPortalDb;
};

// Copies the old data. Failed gives the reason in `error`; AlreadyMigrated gives its note.
[[nodiscard]] TTransmitResult DoDataTransmit(const TTransmitRequest& request, QString& error);

// The software type of the installation as 10, 50 or 100, from the IO-control library.
int InstalledSoftType();

} // namespace DataMgr
