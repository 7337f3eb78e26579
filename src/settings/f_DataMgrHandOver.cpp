#include "settings/f_DataMgrHandOver.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"
#include "startup/f_DataToolHandOver.h"

namespace DataMgr {
namespace {

constexpr char kManualSection[] = "ManualBakup";

bool writeKeys(const QList<std::pair<QString, QString>>& keys, const QString& section,
               QString& error)
{
    IniFile file(GetDataToolSettingsFile());
    for (const auto& [key, value] : keys)
        if (!file.writeString(section, key, value)) {
            error = QStringLiteral("参数[%1]无法写入交接文件").arg(key);
            return false;
        }
    if (!file.save()) {
        error = QStringLiteral("无法写入文件[%1]").arg(file.path());
        return false;
    }
    return true;
}

} // namespace

QString ToolProgram()
{
    return KVRuntime::GetAppPath() + KVPaths::programFileName(QStringLiteral("KVDataMgrTools.exe"));
}

bool WriteManualBackupParams(const QString& folder, const QString& params, QString& error)
{
    return writeKeys(
        {{QStringLiteral("ManualBakUpFilePath"), folder},
         {QStringLiteral("ManualBakUpParams"), params},
         {QStringLiteral("KVPoratalPath30"), SubApps::GetSubAppUserPath(QStringLiteral("01"))},
         // The suite never runs from the portable tax device here.
         {QStringLiteral("IsOnQdk"), QStringLiteral("0")}},
        QString::fromLatin1(kManualSection), error);
}

ToolOutcome RunManualBackup(const QString& folder, const QString& params)
{
    ToolOutcome outcome;
    if (!WriteManualBackupParams(folder, params, outcome.error))
        return outcome;
    return KVProcess::RunAndWait(ToolProgram(), {QString::fromLatin1(ModeBackupManual)});
}

} // namespace DataMgr
