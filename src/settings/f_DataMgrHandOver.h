// The manual backup by the data manager tool: its section of the hand-over file ZUZAZazeve.ini
// and the tool run with its mode word. Restore requests go to the tool when the portal closes,
// through the start-up programs of that occasion.
#pragma once

#include "platform/KVProcess.h"

#include <QString>
#include <QStringList>

namespace DataMgr {

QString ToolProgram();

// The manual backup: hand-over written, the tool run with "QuenzorDBBackupManual" and waited for.
KVProcess::Outcome RunManualBackup(const QString& folder, const QString& params);

} // namespace DataMgr
