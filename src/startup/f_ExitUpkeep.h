// Upkeep when the portal ends: the automatic backup of the local databases (once per run, a
// failure logged), the version marks of the sub-applications, and the temporary folders,
// removed only while no other portal uses them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TInstancePresence;

// "1.2.34" and "v1.2.34" give "V01.2.034"; anything but three numbers from 0 to 999 gives ''.
QString NormaliseVersion(const QString& version);

bool IsAutoBackupLocalDBOn();
// The automatic backup at the end of a run; only the first call of a run does anything. Where
// the frame keeps its data on the portable device (dataOnDevice) the run-time data backup
// runs; else the modules library's automatic backup, when it is due. A backup that could not
// be run is logged.
void AutoBackupLocalDB(bool dataOnDevice);

// Writes [HXQYXX] <former id> = <id> into the file (its folder made when missing) for each id
// that has a former id.
void SaveOldNsrsbhList(const QString& iniFile, const QStringList& ids,
                       const std::function<QString(const QString& id)>& formerIdOf);
// On the portable device only: the former taxpayer ids of the ids the device keeps them for
// (asked of `ids` only there: DeviceTaxpayerIds of the company folder), looked up in the modules
// library, into the portal user folder's HZXX.ini. Failures are logged.
void SaveOldNsrsbhListToQdk(const std::function<QStringList()>& ids);

// For each sub-application (then the portal) with individuation "CheckEnv" "1": raises
// [upgradeinfo] Version of its user configuration to its version when that is newer.
void WriteSubAppVerInfo();

// <system drive>Quenzor/KVPortalTemp/ and HZYTTemp/; <program folder>KVPortalTemp/, HZYTTemp/
// and task_temp/.
void ClearQuenzorTempDir();
void ClearAppTempDirs();
// Clears the program's temporary folders when no other portal of the installation runs (the
// close of the portal). False when another portal was present or this one could not announce
// itself.
bool ClearAppTempDirsWhenAlone(TInstancePresence& presence);
// Clears the program's temporary folders when no other portal of the installation runs, and
// the shared ones when no other portal runs at all. False when another portal was present
// (or this one could not announce itself) and the program's folders were left alone.
// `presence` is this process's announcement, entered here when it was not yet.
bool ClearTempDirsWhenAlone(TInstancePresence& presence);
