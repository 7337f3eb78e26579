// The restore or manual-backup request the backup window leaves in the main-frame bag under
// "RestoreParam" (an object entry) for the portal to hand to the data manager tool when it
// closes. The window allocates it and keeps it there; readers only look at it.
#pragma once

#include <QString>

struct TResotrParams
{
    QString Kind{};             // "1" restore, "2" older-generation backup, "3" special, "4" manual
    QString BackupFile{};       // kinds 2 and 3: the backup file (kind 2: the older database)
    QString Reserved1{};        // not used
    QString ManualBackupPath{}; // kind 4: the target folder
    QString Reserved2{};        // not used
    QString Params{};           // kinds 2 and 4: extra parameters
};

inline constexpr char RestoreParamKey[] = "RestoreParam";
