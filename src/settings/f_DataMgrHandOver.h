// The manual backup by the data manager tool: its section of the hand-over file ZUZAZazeve.ini
// and the tool run with its mode word. Restore requests go to the tool when the portal closes,
// through the start-up programs of that occasion.
#pragma once

#include "platform/KVProcess.h"

#include <QString>
#include <QStringList>

namespace DataMgr {

using ToolOutcome = KVProcess::Outcome;

QString ToolProgram();

// [ManualBakup] of the hand-over file: target folder, what to back up, the user folder of the
// base application and whether the suite runs from a portable device.
[[nodiscard]] bool WriteManualBackupParams(const QString& folder, const QString& params,
                                           QString& error);
// The manual backup: hand-over written, the tool run with "QuenzorDBBackupManual" and waited for.
ToolOutcome RunManualBackup(const QString& folder, const QString& params);

} // namespace DataMgr
