// Settings of the one-click tool (KVDataMgrTools.ini, section Backup, in the user folder of the
// portal's main sub-application) and the ini helpers of the product with user types.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace DataMgr {

class TConfigMgr
{
public:
    explicit TConfigMgr(const QString& iniFile);
    const QString& file() const { return m_file; }

    QString GetAreadCode() const;
    // The usable backup folder (local form, trailing "/"), computed once.
    QString GetBackupPath();
    int GetBackupSettingType() const;
    int GetFileNumMax() const;
    bool GetIsReminder() const;
    QDateTime GetLastBackupDate() const;
    QString GetQysh() const;
    int GetReminderDay() const;
    int GetUserType() const;

    void SetAreadCode(const QString& value);
    void SetBackupPath(const QString& value);
    void SetBackupSettingType(int value);
    void SetFileNumMax(int value);
    void SetIsReminder(bool value);
    void SetLastBackupDate(const QDateTime& value);
    void SetQymc(const QString& value);
    void SetQysh(const QString& value);
    void SetReminderDay(int value);

    // A drive folder that exists and takes a new folder (A: and B: never do).
    static bool IsDriveUsable(const QString& root);

private:
    QString read(const char* key, const QString& fallback) const;
    void write(const char* key, const QString& value);

    QString m_file;
    QString m_backupPath;
};

// The shared settings of this process (made on first use from the catalogue's user folder).
TConfigMgr& GetConfigMgr();
// Forgets the shared settings, so the next use reads the catalogue again (tests).
void ResetConfigMgr();

// Folders below the backup folder of the shared settings, ending with "/": a new work folder
// (recorded, so that a later start removes it when this run is killed) and the safe-file folder.
QString NewWorkFolder();
QString GetSafeFileFolder();
// The area code of the installation: the tool's setting, else KVStatic.cfg (then stored).
QString GetAreaCode();

// Modified Julian Date (days since 1858-11-17 00:00 local time) as the file stores it, written
// with "." whatever the locale; a text that is no number reads as 0.
QString FormatModifiedJulian(const QDateTime& time);
QDateTime ParseModifiedJulian(const QString& text);

namespace TIniUtil {
QString ReadString(const QString& file, const QString& section, const QString& fallback,
                   const QString& key);
[[nodiscard]] bool WriteString(const QString& file, const QString& section, const QString& value,
                               const QString& key);
// Writes every key of the section of `source` into the same section of `target`; false when a
// write fails (a missing source or an empty section copies nothing and succeeds).
[[nodiscard]] bool CopySection(const QString& source, const QString& target,
                               const QString& section);
} // namespace TIniUtil

// The product with user types: its user type, the older copy of its UserConfig section and the
// login-cookie flag reset after a restore.
namespace TTrmvUtil {
int GetUserType();
int UserTypeOf(int agencyType, int authType);
[[nodiscard]] bool RestoreUserConfig(const QString& sourceFolder, const QString& targetFolder);
void ResetCookieChanged(const QString& productCode, const QString& taxNo);
} // namespace TTrmvUtil

} // namespace DataMgr
