// The settings file "ZUZAZazeve.ini" in the installation folder: what the portal or the
// modules library asks of a windowless backup or restore run. Sections are matched ignoring
// case, so "autoBakup" and "AutoBakUP" are one section.
#pragma once

#include <QString>

namespace ZUZAZazeve {

inline constexpr char FileName[] = "ZUZAZazeve.ini";

// Section "ManualBakup": a manual backup.
struct TManualBackup
{
    QString filePath;      // ManualBakUpFilePath: folder that receives the backup
    QString params;        // ManualBakUpParams: what the backup covers
    QString portalPath30;  // KVPoratalPath30
    bool onPortableDevice; // IsOnQdk
};

// Section "autoBakup" (also written as "AutoBakUP").
struct TAutoBackup
{
    QString autoBackupFile;  // AutoBakUPFile: the automatic-backup settings file
    QString restoreFileName; // RestoreFileName: the backup file of a special restore
    QString portalPath30;    // KVPoratalPath30
    bool onPortableDevice;   // IsOnQdk
};

// Section "Restore": conversion of a backup of the older portal generation.
struct TRestore
{
    QString portal20DBPath; // KVPortal20DBPath
    QString portalPath30;   // KVPoratalPath30
    QString externalExe;    // ExternalExe
    QString externalParams; // ExternalParams
    bool onPortableDevice;  // IsOnQdk
};

struct TSettings
{
    bool fileExists = false;
    TManualBackup manual{};
    TAutoBackup automatic{};
    TRestore restore{};
};

// The settings file of the installation folder `root` (with or without a trailing '/').
QString SettingsFile(const QString& root);
// Every value of the file; texts are empty and Booleans false when the file or a key is
// missing. A Boolean is true for "1", "True" (any case) or any other non-zero number.
TSettings ReadSettings(const QString& file);
// The settings file of the installation `root` as the tool works with it: every path in local
// form (a Windows path "X:\..." under the drives folder, a relative one in the installation, as
// KVPaths::toLocalForm maps them; a trailing separator kept, an empty path left empty).
TSettings ReadLocalSettings(const QString& root);
// One path setting in that local form.
QString LocalSettingPath(const QString& path, const QString& root);

} // namespace ZUZAZazeve
