// Paths of the installation and the readers and writers of its configuration files.
// Readers never fail: a missing file, section or key gives the default.
#pragma once

#include "platform/KVExport.h"

#include <QString>

namespace KVRuntime {

// The installation folder with a trailing '/'.
KVRT_API QString GetAppPath();
// <root>AppComs/Main/
KVRT_API QString GetMainConfigFolder();
// KVCommon.ini: the system configuration (sections "SysCofig", "individuation", ...).
KVRT_API QString GetSysConfigFile();
// KVStatic.cfg: static information of the installation (section "StaticInfo").
KVRT_API QString GetKVStaticFile();
// UserConfig.ini: settings shared by every operator of this installation.
KVRT_API QString GetCommonUserConfigFile();
// UserConfig_<operator>.ini for the logged-in operator ("CZY_DM" of the user bag), else
// the common user configuration.
KVRT_API QString GetUserConfigFile();

KVRT_API QString GetSysConfigParam(const QString& section, const QString& key,
                                   const QString& defaultValue = QString());
KVRT_API QString GetIndividuationValue(const QString& key, const QString& defaultValue = QString());
KVRT_API QString GetKVStaticParam(const QString& name, const QString& defaultValue = QString());
KVRT_API QString GetUserConfigParam(const QString& section, const QString& key,
                                    const QString& defaultValue = QString());
[[nodiscard]] KVRT_API bool SetUserConfigParam(const QString& section, const QString& key,
                                               const QString& value);
KVRT_API QString GetCommonUserConfigParam(const QString& section, const QString& key,
                                          const QString& defaultValue = QString());
[[nodiscard]] KVRT_API bool SetCommonUserConfigParam(const QString& section, const QString& key,
                                                     const QString& value);

// Bytes a download writes at most when its size was not announced: [SysCofig]
// "DownloadMaxBytes" of the system configuration, 2 GiB when missing or not above 0.
KVRT_API qint64 DownloadCeilingBytes();
// Where a download stops writing: at its announced size (above 0), else at the ceiling.
KVRT_API qint64 DownloadLimitBytes(qint64 announcedSize);

// A path from the configuration (Windows form allowed), as a local absolute path.
KVRT_API QString ConfigPath(const QString& configured);
KVRT_API QString ReadIniValueStr(const QString& file, const QString& section, const QString& key,
                                 const QString& defaultValue = QString());
// True when the value was present and numeric.
KVRT_API bool ReadIniValueInt(const QString& file, const QString& section, const QString& key,
                              int& value);
// False, with a line in the framework log, when the file cannot be written or a name or the
// value holds characters that would add lines of their own (see IniFile::writeString).
[[nodiscard]] KVRT_API bool WriteIniValueString(const QString& file, const QString& section,
                                                const QString& key, const QString& value);

} // namespace KVRuntime
