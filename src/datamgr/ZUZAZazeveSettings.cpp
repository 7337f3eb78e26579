/*
 * Turns the INI file into one settings object. ReadSettings opens the file once and copies the
 * values of its three sections as they are written. ReadLocalSettings builds the file's path from
 * the root, calls ReadSettings and then rewrites the path fields in place through
 * LocalSettingPath. Parameter texts and Booleans pass through without conversion.
 */
#include "datamgr/ZUZAZazeveSettings.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"

namespace ZUZAZazeve {

namespace {

// Text that is neither "true" nor a whole decimal number gives false: " TRUE " and "-1" are true,
// while "yes", "1.5" and a number too large for long long are false.
bool iniBool(const IniFile& ini, const QString& section, const QString& key)
{
    const QString text = ini.readString(section, key).trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    bool isNumber = false;
    const long long number = text.toLongLong(&isNumber);
    return isNumber && number != 0;
}

} // namespace

QString SettingsFile(const QString& root)
{
    return KVPaths::withTrailingSlash(root) + QLatin1String(FileName);
}

TSettings ReadSettings(const QString& file)
{
    const IniFile ini(file);
    const QString manual = QStringLiteral("ManualBakup");
    const QString automatic = QStringLiteral("autoBakup");
    const QString restore = QStringLiteral("Restore");
    const QString portalPath = QStringLiteral("KVPoratalPath30");
    const QString onDevice = QStringLiteral("IsOnQdk");

    TSettings settings;
    settings.fileExists = ini.exists();
    settings.manual = {
        .filePath = ini.readString(manual, QStringLiteral("ManualBakUpFilePath")),
        .params = ini.readString(manual, QStringLiteral("ManualBakUpParams")),
        .portalPath30 = ini.readString(manual, portalPath),
        .onPortableDevice = iniBool(ini, manual, onDevice),
    };
    settings.automatic = {
        .autoBackupFile = ini.readString(automatic, QStringLiteral("AutoBakUPFile")),
        .restoreFileName = ini.readString(automatic, QStringLiteral("RestoreFileName")),
        .portalPath30 = ini.readString(automatic, portalPath),
        .onPortableDevice = iniBool(ini, automatic, onDevice),
    };
    settings.restore = {
        .portal20DBPath = ini.readString(restore, QStringLiteral("KVPortal20DBPath")),
        .portalPath30 = ini.readString(restore, portalPath),
        .externalExe = ini.readString(restore, QStringLiteral("ExternalExe")),
        .externalParams = ini.readString(restore, QStringLiteral("ExternalParams")),
        .onPortableDevice = iniBool(ini, restore, onDevice),
    };
    return settings;
}

QString LocalSettingPath(const QString& path, const QString& root)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString local = KVPaths::toLocalForm(trimmed, root);
    // The separator is looked for in the trimmed input, so the result does not depend on
    // toLocalForm keeping it: "D:\bak\" ends with a backslash and therefore gets a trailing slash.
    const bool folder = trimmed.endsWith(u'\\') || trimmed.endsWith(u'/');
    return folder ? KVPaths::withTrailingSlash(local) : local;
}

TSettings ReadLocalSettings(const QString& root)
{
    TSettings settings = ReadSettings(SettingsFile(root));
    // The pointers reach into the local object, so each assignment changes the settings that are
    // returned. A new path field has to be listed here, or it stays in the form the file gives it.
    for (QString* path : {&settings.manual.filePath, &settings.manual.portalPath30,
                          &settings.automatic.autoBackupFile, &settings.automatic.restoreFileName,
                          &settings.automatic.portalPath30, &settings.restore.portal20DBPath,
                          &settings.restore.portalPath30, &settings.restore.externalExe})
        *path = LocalSettingPath(*path, root);
    return settings;
}

} // namespace ZUZAZazeve
