/*
 * Keeps the automatic backup settings in the [autoBakup] section of an ini file and works out a
 * default place for the backups. TAutoBakUpParam loads and saves the six values as typed fields,
 * while GetAutoDbSaveRestore and SetAutoDbSaveRestore exchange them with a caller as one parameter
 * text. DBSavRestoreDefaultSetting writes a first file when multi-company backup applies and none
 * exists. The default path comes from the mounted volumes, preferring the fixed one with the most
 * free space and falling back on the home folder.
 */
#include "settings/f_DBAutobakUpCfg.h"

#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace {

constexpr char kSection[] = "autoBakup";
// The order is shared: SaveToFile's values and GetAutoDbSaveRestore's defaults are matched to
// these keys by index, and both loops run to 6. A new key needs an entry in all three places and a
// new limit.
const char* const kKeys[] = {"Enable",     "HintWhenBak", "HintWhenBakEnd",
                             "BackupPath", "AutoDelete",  "SaveLastCnt"};

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

int countOr10(const QString& text)
{
    // " 7 " gives 7, while an empty text or "abc" gives 10. The range is not checked, so "0" and
    // "-3" come back as they are.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 10;
}

// Whether the block device (or the disk it is a partition of) is removable or sits on USB.
bool isRemovableDevice(const QByteArray& device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // Links are resolved first, because /sys/class/block lists devices by kernel name:
    // /dev/mapper/x may lead to /dev/dm-0, which gives "dm-0".
    const QString name =
        QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(u'/', -1);
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    if (sys.contains(QStringLiteral("/usb")))
        return true;
    // A partition has no "removable" file of its own, so for .../block/sda/sda1 the first pass
    // finds nothing and the second reads the one of sda. Without the step up, partitions would
    // count as fixed.
    for (int level = 0; level < 2 && !sys.isEmpty(); ++level, sys = QFileInfo(sys).path()) {
        QFile flagFile(sys + QStringLiteral("/removable"));
        if (flagFile.open(QIODevice::ReadOnly))
            return flagFile.readAll().trimmed() == "1";
    }
    return false;
}

QString microPortalCode()
{
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    return micro ? micro->shortCode : QString();
}

} // namespace

TAutoBakUpParam::TAutoBakUpParam(const QString& fileName, bool loadNow) : m_fileName(fileName)
{
    // The result of the load is dropped: when the file is missing the fields keep their initial
    // values and the reason stays in m_lastError.
    if (loadNow)
        (void)LoadFromFile();
}

bool TAutoBakUpParam::LoadFromFile()
{
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName)) {
        m_lastError = QStringLiteral("自动备份配置文件不存在，[%1]").arg(m_fileName);
        return false;
    }
    const IniFile ini(m_fileName);
    const QString section = QString::fromLatin1(kSection);
    auto read = [&](const char* key, const char* fallback) {
        return ini.readString(section, QString::fromLatin1(key), QString::fromLatin1(fallback));
    };
    Enable = read("Enable", "0") == u"1";
    HintWhenBak = read("HintWhenBak", "1") == u"1";
    HintWhenBakEnd = read("HintWhenBakEnd", "1") == u"1";
    BackupPath = read("BackupPath", "");
    AutoDelete = read("AutoDelete", "0") == u"1";
    SaveLastCnt = countOr10(read("SaveLastCnt", "10"));
    // An empty path is replaced in memory only; the file keeps its empty value until SaveToFile
    // runs. The drive text ends with '/', so the folder can be appended directly.
    if (BackupPath.isEmpty())
        BackupPath =
            AutoBackupConfig::GetDefaultBackupDrive() + QStringLiteral("Quenzor/dataBackup/");
    return true;
}

bool TAutoBakUpParam::SaveToFile()
{
    if (m_fileName.isEmpty()) {
        m_lastError = QStringLiteral("自动备份参数配置文件路径传入值为空，请检查！");
        return false;
    }
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("创建目录[%1]失败，请检查LastErr:%2").arg(folder).arg(errno);
        return false;
    }
    IniFile ini(m_fileName);
    const QString section = QString::fromLatin1(kSection);
    const QString values[] = {flag(Enable), flag(HintWhenBak), flag(HintWhenBakEnd),
                              BackupPath,   flag(AutoDelete),  QString::number(SaveLastCnt)};
    // A refused value returns before save() is reached.
    for (int i = 0; i < 6; ++i)
        if (!ini.writeString(section, QString::fromLatin1(kKeys[i]), values[i])) {
            m_lastError =
                QStringLiteral("写入文件失败[%1]，请检查 err:%2, LastErrCode:%3")
                    .arg(m_fileName, QStringLiteral("invalid value"), QStringLiteral("0"));
            return false;
        }
    if (!ini.save()) {
        m_lastError = QStringLiteral("写入文件失败[%1]，请检查 err:%2, LastErrCode:%3")
                          .arg(m_fileName, QStringLiteral("save failed"))
                          .arg(errno);
        return false;
    }
    return true;
}

namespace AutoBackupConfig {

QString ConfigFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/Main/AutoBackupConfig.ini");
}

QList<TDriverInfo> GetLogicalDriveList()
{
    const QString home = QDir::homePath();
    const QString homeVolume = QStorageInfo(home).rootPath();
    QList<TDriverInfo> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Leaves only writable, ready volumes backed by a device node, which drops memory file
        // systems and network shares.
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly() ||
            !volume.device().startsWith("/dev/"))
            continue;
        // The root of the volume holding the home folder is often closed to ordinary users, so
        // home stands in for it: with home /home/user on "/", the entry is "/home/user/", with the
        // free space of "/".
        const QString root = volume.rootPath() == homeVolume ? home : volume.rootPath();
        if (!QFileInfo(root).isWritable())
            continue;
        drives.append({KVPaths::withTrailingSlash(root), volume.bytesAvailable(),
                       isRemovableDevice(volume.device())});
    }
    return drives;
}

QString PickLargestFixedDrive(const QList<TDriverInfo>& drives)
{
    const TDriverInfo* best = nullptr;
    // Removable drives are passed over whatever their size: with 900 free on a stick and 200 and
    // 500 on two disks, the 500 one is picked. On a tie the first listed stays, and without a
    // fixed drive the result is empty.
    for (const TDriverInfo& drive : drives)
        if (!drive.removable && (!best || drive.freeBytes > best->freeBytes))
            best = &drive;
    return best ? best->root : QString();
}

QString GetDefaultBackupDrive()
{
    const QString picked = PickLargestFixedDrive(GetLogicalDriveList());
    return picked.isEmpty() ? QDir::homePath() + u'/' : picked;
}

bool IsMultiCompanyAutoBackup()
{
    const QString section = QStringLiteral("SysCofig");
    const QString key = QStringLiteral("NeedAutoBakupInMul");
    // A character no real setting would hold marks a key that is not set. So a "0" or an empty
    // value from the micro portal is final, and the general configuration is asked only when the
    // key is absent.
    const QString absent(QChar(1));
    QString value = SubApps::GetSubAppSysConfigParam(microPortalCode(), section, key, absent);
    if (value == absent)
        value = KVRuntime::GetSysConfigParam(section, key, QStringLiteral("0"));
    return value == u"1" && KVRuntime::gsAppVerTypeCode() == u"50";
}

void DBSavRestoreDefaultSetting()
{
    const QString file = ConfigFile();
    // An existing file is never replaced, so a person's choices survive later calls.
    if (QFileInfo::exists(file) || !IsMultiCompanyAutoBackup())
        return;
    TAutoBakUpParam param(file, false);
    const QString micro = microPortalCode();
    param.Enable = SubApps::GetSubAppIndividuationParam(
                       micro, QStringLiteral("DefaultCanAutoBackUp"), QStringLiteral("1")) == u"1";
    param.BackupPath = GetDefaultBackupDrive() + QStringLiteral("Quenzor/DataBackup");
    param.SaveLastCnt = 10;
    param.HintWhenBak =
        SubApps::GetSubAppIndividuationParam(micro, QStringLiteral("DefaultAutoBackUpNeedTips"),
                                             QStringLiteral("1")) == u"1";
    param.AutoDelete = true;
    (void)param.SaveToFile();
}

QString GetAutoDbSaveRestore()
{
    // Passes the stored texts on without LoadFromFile's conversions: an empty BackupPath stays
    // empty here, and a missing SaveLastCnt is given as empty instead of 10.
    const IniFile ini(ConfigFile());
    const QString section = QString::fromLatin1(kSection);
    const char* const defaults[] = {"0", "0", "0", "", "0", ""};
    QString params;
    for (int i = 0; i < 6; ++i)
        params = WriteParamValue(params, QString::fromLatin1(kKeys[i]),
                                 ini.readString(section, QString::fromLatin1(kKeys[i]),
                                                QString::fromLatin1(defaults[i])));
    return params;
}

bool SetAutoDbSaveRestore(const QString& params, QString& error)
{
    TAutoBakUpParam param(ConfigFile(), true);
    auto value = [&](const char* key) { return ReadParamValue(params, QString::fromLatin1(key)); };
    param.Enable = value("Enable") == u"1";
    param.HintWhenBak = value("HintWhenBak") == u"1";
    // Unlike the other switches, this one is on for anything but "0", so an empty value turns it
    // on.
    param.HintWhenBakEnd = value("HintWhenBakEnd") != u"0";
    param.AutoDelete = value("AutoDelete") == u"1";
    param.BackupPath = value("BackupPath");
    param.SaveLastCnt = countOr10(value("SaveLastCnt"));
    if (param.SaveToFile())
        return true;
    // SaveToFile sets its own message on each failing return, so the caller gets that one and not
    // a "file missing" text left by the load above. On success error is not touched.
    error = param.LastError();
    return false;
}

} // namespace AutoBackupConfig
