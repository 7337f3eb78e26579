// The settings of the automatic backup of all databases (AutoBackupConfig.ini, section
// [autoBakup]), which the data manager tool carries out when the portal closes; the default
// backup volume; whether that backup applies to this installation; and the texts the exports
// read and write.
#pragma once

#include <QList>
#include <QString>

class TAutoBakUpParam
{
public:
    // Defaults: everything on, SaveLastCnt 10, BackupPath empty; loads at once when asked.
    TAutoBakUpParam(const QString& fileName, bool loadNow);

    // False with LastError when the file is missing; keeps the values then.
    [[nodiscard]] bool LoadFromFile();
    // Writes the six keys (creating the folder), keeping the file's other keys.
    [[nodiscard]] bool SaveToFile();
    const QString& LastError() const { return m_lastError; }
    const QString& FileName() const { return m_fileName; }

    bool Enable = true;
    bool HintWhenBak = true;
    bool HintWhenBakEnd = true;
    bool AutoDelete = true;
    int SaveLastCnt = 10;
    QString BackupPath;

private:
    QString m_fileName;
    QString m_lastError;
};

// One mounted volume that could hold backups.
struct TDriverInfo
{
    QString root; // with a trailing '/'
    qint64 freeBytes = 0;
    bool removable = false; // USB and other removable media
};

namespace AutoBackupConfig {

// <program folder>AppComs/Main/AutoBackupConfig.ini
QString ConfigFile();
// The writable local volumes of the machine (the home folder standing for the volume it
// lies on), in mount order.
QList<TDriverInfo> GetLogicalDriveList();
// The non-removable volume with the most free space (the earliest on a tie); '' when none.
QString PickLargestFixedDrive(const QList<TDriverInfo>& drives);
// The pick over the machine's volumes; the home folder when none qualifies.
QString GetDefaultBackupDrive();
// [SysCofig] "NeedAutoBakupInMul" (from the micro portal's system configuration when it has
// the key, else the portal's) is "1" and the edition is "50".
bool IsMultiCompanyAutoBackup();

// Writes the defaults when the file is missing and the backup applies; never changes a file.
void DBSavRestoreDefaultSetting();
// The raw values of the file as a parameter string, in the keys' order.
QString GetAutoDbSaveRestore();
// Sets all six values from a parameter string and saves; false with the reason when saving fails.
[[nodiscard]] bool SetAutoDbSaveRestore(const QString& params, QString& error);

} // namespace AutoBackupConfig
