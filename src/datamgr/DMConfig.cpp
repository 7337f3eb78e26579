/*
 * Keeps the tool's settings in one section of an ini file and derives the backup, work and
 * safe-file folders from them. One TConfigMgr is shared by the process: it is made on first use,
 * reached through GetConfigMgr and dropped by ResetConfigMgr. Getters and setters go to the file
 * through read and write, and only the backup path is cached in the object. The TTrmvUtil helpers
 * work on the agency product's own ini files, and most of them do nothing when another product is
 * concerned.
 */
#include "datamgr/DMConfig.h"

#include "datamgr/DMCatalogue.h"
#include "datamgr/DMToolBase.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVStagedReplace.h"
#include "startup/f_PortableDevice.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <memory>

namespace DataMgr {
namespace {

constexpr char Section[] = "Backup";
constexpr char DefaultBackupPath[] = "D:\\QuenZorBackUp\\";

// The holder is a static inside the function, so it is built on first call, and GetConfigMgr and
// ResetConfigMgr work on the same pointer.
std::unique_ptr<TConfigMgr>& shared()
{
    static std::unique_ptr<TConfigMgr> instance;
    return instance;
}

// Day 0 of the Modified Julian Date; dates count in whole local days from it, whatever
// offsets the time zone had in between.
QDate mjdEpoch()
{
    return QDate(1858, 11, 17);
}

// The drive letter of a configured Windows path, or 0.
QChar driveLetter(const QString& path)
{
    // The size is tested before the second character is looked at. "d:\x" gives D and "/home/x"
    // gives the null character. The upper case lets IsDriveUsable compare with A and B once.
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() ? path.at(0).toUpper()
                                                                           : QChar();
}

} // namespace

QString FormatModifiedJulian(const QDateTime& time)
{
    // Whole days plus the elapsed part of the day: 18 November 1858 at 12:00 gives 1 + 0.5,
    // written as "1.50000000". Eight decimals resolve 0.864 ms.
    const double days = double(mjdEpoch().daysTo(time.date())) +
                        double(time.time().msecsSinceStartOfDay()) / 86400000.0;
    return QString::number(days, 'f', 8);
}

QDateTime ParseModifiedJulian(const QString& text)
{
    bool ok = false;
    double days = QString(text).trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok)
        days = 0;
    // Beyond the years 1..9999 the stored value means 30 December 1899.
    if (days < -678575 || days > 2973483)
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // Rounding down, not towards zero, keeps the time of day positive before day 0: -0.25 splits
    // into day -1 and 0.75, which is 16 November 1858 at 18:00.
    const double whole = std::floor(days);
    const int msecs = int(std::llround((days - whole) * 86400000.0));
    // A fraction just below 1 can round to 86400000 ms, one past the last valid time of a day, so
    // it is held at 23:59:59.999.
    return QDateTime(mjdEpoch().addDays(qint64(whole)),
                     QTime::fromMSecsSinceStartOfDay(std::min(msecs, 86399999)));
}

TConfigMgr::TConfigMgr(const QString& iniFile) : m_file(iniFile) {}

QString TConfigMgr::read(const char* key, const QString& fallback) const
{
    return IniFile::read(m_file, QLatin1String(Section), QLatin1String(key), fallback);
}

// Makes the ini file's folder first, as it may not exist yet. A failed write is only logged; the
// setters built on this return nothing, so their callers do not learn of it.
void TConfigMgr::write(const char* key, const QString& value)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (!IniFile::write(m_file, QLatin1String(Section), QLatin1String(key), value))
        WriteDataMgrLog(QStringLiteral("写配置失败：%1 %2").arg(m_file, QLatin1String(key)));
}

QString TConfigMgr::GetAreadCode() const
{
    return read("AreadCode", QString());
}

// A path without a drive letter only has to be an existing folder. A drive is tested by really
// making a folder on it, since one that exists may still refuse writes.
bool TConfigMgr::IsDriveUsable(const QString& root)
{
    const QChar letter = driveLetter(root);
    if (letter.isNull())
        return QFileInfo(LocalPath(root)).isDir();
    if (letter == u'A' || letter == u'B')
        return false;
    const QString drive = KVPaths::driveFolder(letter);
    if (!QFileInfo(drive).isDir())
        return false;
    // The fresh GUID keeps the probe from meeting a folder that is already there.
    const QString probe = drive + NewGuidString();
    if (!QDir().mkdir(probe))
        return false;
    // A probe folder that cannot be removed again also makes the drive count as unusable.
    return DeleteWorkFolder(probe + u'/');
}

QString TConfigMgr::GetBackupPath()
{
    // The drive test below creates and deletes a folder, so the result is kept until SetBackupPath
    // clears it.
    if (!m_backupPath.isEmpty())
        return m_backupPath;
    // A missing key gives the default on D:, while a key that is present but blank falls to the C:
    // path below.
    QString configured = read("BackupPath", QLatin1String(DefaultBackupPath)).trimmed();
    if (configured.isEmpty())
        configured = QStringLiteral("C:\\QuenZorBackUp\\");
    const QChar letter = driveLetter(configured);
    // Only the letter is exchanged and the rest of the path stays: with E: unusable, "E:\Bak\"
    // becomes "C:\Bak\". The replacement drive is not probed.
    if (!letter.isNull() && !IsDriveUsable(configured.left(3)))
        configured[0] = u'C'; // the system drive
    if (!letter.isNull())
        QDir().mkpath(KVPaths::driveFolder(configured.at(0)));
    // Callers append names straight to this value, so it must end with a slash.
    m_backupPath = WithSlash(LocalPath(KVPaths::toLocalForm(configured)));
    return m_backupPath;
}

// A missing key and a text that is no whole number both give 1.
int TConfigMgr::GetBackupSettingType() const
{
    bool ok = false;
    const int value = read("BackupSettingType", QStringLiteral("1")).trimmed().toInt(&ok);
    return ok ? value : 1;
}

int TConfigMgr::GetFileNumMax() const
{
    return IniFile(m_file).readInteger(QLatin1String(Section), QStringLiteral("FileNumMax"), 10);
}

// A missing key means true. Otherwise only the word "true" in any case counts, so "1" or "yes"
// reads as false.
bool TConfigMgr::GetIsReminder() const
{
    return read("IsReminder", QStringLiteral("true"))
               .trimmed()
               .compare(u"true", Qt::CaseInsensitive) == 0;
}

// A missing key is parsed as "0" and so gives 17 November 1858 at 00:00, not an invalid date.
QDateTime TConfigMgr::GetLastBackupDate() const
{
    return ParseModifiedJulian(read("LastBackupDate", QStringLiteral("0")));
}

QString TConfigMgr::GetQysh() const
{
    return read("qysh", QString());
}

int TConfigMgr::GetReminderDay() const
{
    return IniFile(m_file).readInteger(QLatin1String(Section), QStringLiteral("ReminderDay"), 30);
}

// The answer does not come from this object's ini file but from the agency product's user
// configuration.
int TConfigMgr::GetUserType() const
{
    return TTrmvUtil::GetUserType();
}

void TConfigMgr::SetAreadCode(const QString& value)
{
    write("AreadCode", value);
}

void TConfigMgr::SetBackupPath(const QString& value)
{
    // The cached path is dropped after the write, so the next GetBackupPath reads the new value
    // and tests its drive again.
    write("BackupPath", value);
    m_backupPath.clear();
}

void TConfigMgr::SetBackupSettingType(int value)
{
    write("BackupSettingType", QString::number(value));
}

void TConfigMgr::SetFileNumMax(int value)
{
    write("FileNumMax", QString::number(value));
}

void TConfigMgr::SetIsReminder(bool value)
{
    write("IsReminder", value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TConfigMgr::SetLastBackupDate(const QDateTime& value)
{
    write("LastBackupDate", FormatModifiedJulian(value));
}

void TConfigMgr::SetQymc(const QString& value)
{
    write("qymc", value);
}

void TConfigMgr::SetQysh(const QString& value)
{
    write("qysh", value);
}

void TConfigMgr::SetReminderDay(int value)
{
    write("ReminderDay", QString::number(value));
}

// The returned reference stays valid until ResetConfigMgr destroys the object, so don't keep it
// across a reset.
TConfigMgr& GetConfigMgr()
{
    auto& instance = shared();
    if (!instance) {
        // On the device the tool's settings lie in the device's user data folder.
        QString folder = IsRunAtDevice() ? DeviceUserDataFolder() : QString();
        if (folder.isEmpty())
            folder = GetSubAppUserPath(QLatin1String(MainProductCode));
        if (folder.isEmpty())
            folder = GetExeFolder();
        // The file name is joined without a separator, so each of the folder sources above has to
        // deliver a trailing slash.
        instance = std::make_unique<TConfigMgr>(folder + QStringLiteral("KVDataMgrTools.ini"));
    }
    return *instance;
}

void ResetConfigMgr()
{
    shared().reset();
}

namespace TIniUtil {

// The fallback comes before the key here, while IniFile::read takes the key first. All four are
// strings, so swapped arguments still compile.
QString ReadString(const QString& file, const QString& section, const QString& fallback,
                   const QString& key)
{
    return IniFile::read(file, section, key, fallback);
}

// The value comes before the key, the reverse of IniFile::write.
bool WriteString(const QString& file, const QString& section, const QString& value,
                 const QString& key)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    return IniFile::write(file, section, key, value);
}

bool CopySection(const QString& source, const QString& target, const QString& section)
{
    if (!QFileInfo::exists(source))
        return true;
    const IniFile from(source);
    const QStringList keys = from.keys(section);
    if (keys.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(target).absolutePath());
    IniFile to(target);
    // Keys that only the target has are not removed here. The first failing key returns before
    // save is reached.
    for (const QString& key : keys)
        if (!to.writeString(section, key, from.readString(section, key)))
            return false;
    return to.save();
}

} // namespace TIniUtil

namespace TTrmvUtil {

// Agency type 0 gives 1 whatever the authorisation. For agency type 1 the authorisation decides: 1
// gives 2 and 0 gives 3. Other pairs, such as (1, 2), give 0.
int UserTypeOf(int agencyType, int authType)
{
    if (agencyType == 0)
        return 1;
    if (agencyType == 1 && authType == 1)
        return 2;
    if (agencyType == 1 && authType == 0)
        return 3;
    return 0;
}

int GetUserType()
{
    if (CallParams().CallAppCode != QLatin1String(AgencyProductCode))
        return 0;
    const QString folder = GetSubAppUserPath(QLatin1String(AgencyProductCode));
    if (folder.isEmpty())
        return 0;
    const IniFile config(folder + QStringLiteral("UserConfig.ini"));
    // The defaults matter: with neither key present the pair is (0, 1), which gives user type 1,
    // and agency type 1 without an AuthType gives 2.
    return UserTypeOf(
        config.readInteger(QStringLiteral("UserConfig"), QStringLiteral("AgencyType"), 0),
        config.readInteger(QStringLiteral("UserConfig"), QStringLiteral("AuthType"), 1));
}

// False also means that the caller is another product, not just that a write failed. Both folders
// must end with a slash, as the file name is appended directly.
bool RestoreUserConfig(const QString& sourceFolder, const QString& targetFolder)
{
    if (CallParams().CallAppCode != QLatin1String(AgencyProductCode))
        return false;
    return TIniUtil::CopySection(sourceFolder + QStringLiteral("UserConfig.ini"),
                                 targetFolder + QStringLiteral("UserConfig.ini"),
                                 QStringLiteral("UserConfig"));
}

void ResetCookieChanged(const QString& productCode, const QString& taxNo)
{
    if (productCode != QLatin1String(AgencyProductCode))
        return;
    const QString folder = GetSubAppUserPath(QLatin1String(AgencyProductCode));
    if (folder.isEmpty())
        return;
    // The tax number is the section name, so each taxpayer has its own flag in the one file.
    if (!TIniUtil::WriteString(folder + QStringLiteral("SBZTCookie.ini"), taxNo,
                               QStringLiteral("0"), QStringLiteral("SBZTChanged")))
        WriteDataMgrLog(QStringLiteral("SBZTChanged写入失败：%1").arg(taxNo));
}

} // namespace TTrmvUtil

QString NewWorkFolder()
{
    // The GUID keeps the work folders of different runs apart, as they lie side by side below the
    // backup folder.
    const QString folder = GetConfigMgr().GetBackupPath() + NewGuidString() + u'/';
    // Recorded, so that the next start removes it when this run is killed.
    KVRuntime::RecordWorkFolder(folder);
    return folder;
}

QString GetSafeFileFolder()
{
    return GetConfigMgr().GetBackupPath() + QStringLiteral("SafeFile/");
}

QString GetAreaCode()
{
    TConfigMgr& config = GetConfigMgr();
    QString code = config.GetAreadCode();
    // A code found in KVStatic.cfg is stored, so later calls stop at the setting. An empty one is
    // not stored, and the next call looks in the file again.
    if (code.isEmpty()) {
        code = IniFile::read(GetExeFolder() + QStringLiteral("AppComs/Main/KVStatic.cfg"),
                             QStringLiteral("StaticInfo"), QStringLiteral("areaCode"));
        if (!code.isEmpty())
            config.SetAreadCode(code);
    }
    return code;
}

} // namespace DataMgr
