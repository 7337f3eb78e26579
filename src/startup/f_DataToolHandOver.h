// What the portal hands the tools that start with it: the data manager tool's request in
// ZUZAZazeve.ini (a backup or a restore, moved to the closing of the portal), the transfer
// tool's configuration file and the database repair tool's parameter file. No file written
// here holds a password: a tool that starts the portal again lets it ask for the operator.
#pragma once

#include "startup/f_AppExtInfo.h"

#include <QString>

#include <functional>

// Mode words of the data manager tool.
inline constexpr char ModeRestore[] = "QuenzorDBRestore";
inline constexpr char ModeRestoreKV20[] = "QuenzorDBRestoreKV20";
inline constexpr char ModeRestoreSpecial[] = "QuenzorDBRestoreSpecial";
inline constexpr char ModeBackupManual[] = "QuenzorDBBackupManual";
inline constexpr char ModeBackup[] = "QuenzorDBBackup";

// The agency facts the transfer tool gets: for edition "50" the personal agent record, for
// "100" the agency record.
struct TAgencyFacts
{
    bool present = false;
    QString mobile{};
    int companyCount = 0;
};
using AgencyFactsProvider = std::function<TAgencyFacts(const QString& editionCode)>;
// Until the company service answers them, no agent record is known; an empty function
// restores that.
void SetAgencyFactsProvider(AgencyFactsProvider provider);

// <program folder>ZUZAZazeve.ini
QString GetDataToolSettingsFile();
// <program folder>AppComs/Main/AutoBackupConfig.ini
QString GetAutoBackupConfigPath();
// AutoBackupConfig.ini [autoBakup] Enable "1" and the micro portal's KVAutoBakUp "1" (default).
bool IsAutoBackupEnabled();

// Fills the data manager tool's entry for the restore request of the main-frame bag, or for
// the automatic backup, and writes the request into ZUZAZazeve.ini. Every request runs at the
// closing of the portal.
void PrepareDBBackupEntry(TAppExtInfo& entry, bool onPortableDevice);

// [ManualBakup] of ZUZAZazeve.ini: the target folder, what to back up, the base application's
// user folder and the device flag; false when the file could not be saved.
[[nodiscard]] bool WriteManualBackupSettings(const QString& folder, const QString& params,
                                             bool onPortableDevice);

// The tool's configuration file: its path with "Cfg.ini" in place of the extension.
QString TransferCfgFile(const QString& tool);
// Writes the versions, the edition and the current company into an existing configuration.
void WriteTransferCfg(const QString& tool, bool onPortableDevice);
// The tool's parameter file: its path with "_Param.ini" in place of the extension.
QString RepairParamFile(const QString& tool);
// Writes the database configuration files of every sub-application and the portal's start.
void WriteRepairDbParams(const QString& tool);
// [QYXX] QYSBH of <program folder>cookie.ini; empty when missing.
QString ReadCookieQysbh();
