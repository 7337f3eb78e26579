/*
 * Writes the settings of a manual backup to the hand-over file, then runs the data manager tool
 * and waits for its outcome.
 */
#include "settings/f_DataMgrHandOver.h"

#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "startup/f_DataToolHandOver.h"

namespace DataMgr {

QString ToolProgram()
{
    return KVRuntime::GetAppPath() + KVPaths::programFileName(QStringLiteral("KVDataMgrTools.exe"));
}

KVProcess::Outcome RunManualBackup(const QString& folder, const QString& params)
{
    // The suite never runs from the portable tax device here.
    if (!WriteManualBackupSettings(folder, params, false)) {
        // The tool is not run without its settings; the caller gets only an error text.
        KVProcess::Outcome outcome;
        outcome.error = QStringLiteral("无法写入文件[%1]").arg(GetDataToolSettingsFile());
        return outcome;
    }
    return KVProcess::RunAndWait(ToolProgram(), {QString::fromLatin1(ModeBackupManual)});
}

} // namespace DataMgr
