/*
 * Locates the installation's INI files and reads and writes single values in them. Readers of the
 * fixed files hand their path straight to IniFile::read, while functions that take a file name
 * resolve it through ConfigPath first. Both user setters end in WriteIniValueString, which creates
 * the folder and logs a failure. The operator's file is worked out anew on each call, so the same
 * call can reach another file once the session's user changes.
 */
#include "runtime/KVConfig.h"

#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDir>
#include <QFileInfo>

namespace KVRuntime {

QString GetAppPath()
{
    return KVPaths::installRoot();
}

QString GetMainConfigFolder()
{
    // No separator is added here; the path is right only because the root ends in '/'.
    return GetAppPath() + QStringLiteral("AppComs/Main/");
}

QString GetSysConfigFile()
{
    return GetMainConfigFolder() + QStringLiteral("KVCommon.ini");
}

QString GetKVStaticFile()
{
    return GetMainConfigFolder() + QStringLiteral("KVStatic.cfg");
}

QString GetCommonUserConfigFile()
{
    return GetMainConfigFolder() + QStringLiteral("UserConfig.ini");
}

QString GetUserConfigFile()
{
    // Operator 0012 gets UserConfig_0012.ini; with no operator in the session, or a code such as
    // a/b, reads and writes both go to the common file.
    const QString user = GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));
    // An operator code that could leave the folder is never used in a file name.
    if (user.isEmpty() || user.contains(u'/') || user.contains(u'\\') || user.contains(u".."))
        return GetCommonUserConfigFile();
    return GetMainConfigFolder() + QStringLiteral("UserConfig_%1.ini").arg(user);
}

QString GetSysConfigParam(const QString& section, const QString& key, const QString& defaultValue)
{
    return IniFile::read(GetSysConfigFile(), section, key, defaultValue);
}

qint64 DownloadCeilingBytes()
{
    // The LL suffix makes the product 64-bit: 2147483648 is one more than a 32-bit int can hold.
    constexpr qint64 DefaultCeiling = 2LL * 1024 * 1024 * 1024;
    bool ok = false;
    const qint64 configured =
        GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("DownloadMaxBytes"))
            .trimmed()
            .toLongLong(&ok);
    // A missing entry, text such as 2GB or a number too large for 64 bits leaves ok false; 0 and
    // -1 parse but fail the second test. All of them give the default.
    return ok && configured > 0 ? configured : DefaultCeiling;
}

qint64 DownloadLimitBytes(qint64 announcedSize)
{
    // An announced size is used even above the ceiling: 3 GiB announced gives 3 GiB, while 0 or -1
    // gives the ceiling.
    return announcedSize > 0 ? announcedSize : DownloadCeilingBytes();
}

QString GetIndividuationValue(const QString& key, const QString& defaultValue)
{
    return GetSysConfigParam(QStringLiteral("individuation"), key, defaultValue);
}

QString GetKVStaticParam(const QString& name, const QString& defaultValue)
{
    return IniFile::read(GetKVStaticFile(), QStringLiteral("StaticInfo"), name, defaultValue);
}

QString GetUserConfigParam(const QString& section, const QString& key, const QString& defaultValue)
{
    return IniFile::read(GetUserConfigFile(), section, key, defaultValue);
}

bool SetUserConfigParam(const QString& section, const QString& key, const QString& value)
{
    return WriteIniValueString(GetUserConfigFile(), section, key, value);
}

QString GetCommonUserConfigParam(const QString& section, const QString& key,
                                 const QString& defaultValue)
{
    return IniFile::read(GetCommonUserConfigFile(), section, key, defaultValue);
}

bool SetCommonUserConfigParam(const QString& section, const QString& key, const QString& value)
{
    return WriteIniValueString(GetCommonUserConfigFile(), section, key, value);
}

QString ConfigPath(const QString& configured)
{
    return KVPaths::fromConfig(configured, GetAppPath());
}

QString ReadIniValueStr(const QString& file, const QString& section, const QString& key,
                        const QString& defaultValue)
{
    return IniFile::read(ConfigPath(file), section, key, defaultValue);
}

bool ReadIniValueInt(const QString& file, const QString& section, const QString& key, int& value)
{
    bool ok = false;
    // A missing entry reads as an empty string, which toInt rejects, so value keeps what the
    // caller put there. An entry of 12 sets it; 1.5 or abc does not.
    const int read = ReadIniValueStr(file, section, key).trimmed().toInt(&ok);
    if (ok)
        value = read;
    return ok;
}

bool WriteIniValueString(const QString& file, const QString& section, const QString& key,
                         const QString& value)
{
    // Resolved the same way as in ReadIniValueStr, so a value written under a configured name is
    // read back from the same file.
    const QString path = ConfigPath(file);
    // The result is not checked here: without the folder the write below fails and is reported
    // there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (IniFile::write(path, section, key, value))
        return true;
    // Line breaks in the names become spaces to keep the entry on one log line, and the value
    // itself is left out. Passing all three strings to one arg call keeps a %3 inside a section
    // name from being replaced.
    Log(LogLevel::Warn, QStringLiteral("KVConfig"),
        QStringLiteral("WriteIniValueString failed: [%1] %2 of %3 was not written")
            .arg(QString(section).replace(u'\r', u' ').replace(u'\n', u' '),
                 QString(key).replace(u'\r', u' ').replace(u'\n', u' '), path));
    return false;
}

} // namespace KVRuntime
