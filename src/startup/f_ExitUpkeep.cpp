/*
 * Carries out the portal's closing chores, steered by switches in ini files. The backup check and
 * the version marks take the same path: appsThenPortal lists the records in order, configFilesOf
 * finds the system and user ini files of a record, and a switch in the system file decides whether
 * the user file is looked at. The backup and the former-id list also depend on whether the program
 * runs from the portable device. Temporary folders are removed through TInstancePresence, which
 * has to be entered before other processes are looked for.
 */
#include "startup/f_ExitUpkeep.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_BaseDll.h"
#include "foundation/f_ModuleServices.h"
#include "foundation/tools_vund.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_CompanyIntfDef.h"
#include "startup/f_InstancePresence.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_StartupHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

const QString BackupSection = QStringLiteral("DBBackup");

// BackupAppDBOnAuto(var buffer): the caller's 5,120-byte call buffer; the result is always -1.
using TBackupAppDBOnAuto = int (*)(char** buffer);

// Loading sits in this constructor and unloading in this destructor because virtual calls to
// BindProcs and ClearProcs reach these overrides only while the object is a TModulesBackupDll.
// Made from the base class's constructor or destructor, such calls would miss them.
class TModulesBackupDll : public TBaseDll
{
public:
    explicit TModulesBackupDll(const QString& fileName) : TBaseDll(fileName) { LoadDll(); }
    ~TModulesBackupDll() override { UnloadDll(); }
    // This initialiser runs before the constructor body, so it cannot wipe an address bound by
    // LoadDll.
    TBackupAppDBOnAuto BackupAppDBOnAuto = nullptr;

protected:
    void BindProcs(void* handle) override
    {
        BackupAppDBOnAuto = Proc<TBackupAppDBOnAuto>(handle, "BackupAppDBOnAuto");
    }
    void ClearProcs() override { BackupAppDBOnAuto = nullptr; }
};

struct TAppConfigFiles
{
    QString sysConfig;
    QString userConfig;
};

// Starts from the run-time's own two files and replaces each one only when the record names its
// own. A null record is allowed and gives the run-time files unchanged.
TAppConfigFiles configFilesOf(const TSubAppInfo* app)
{
    TAppConfigFiles files{KVRuntime::GetSysConfigFile(), KVRuntime::GetUserConfigFile()};
    if (app && !app->sysConfigFile.isEmpty())
        files.sysConfig = KVPaths::fromConfig(app->sysConfigFile, app->path);
    if (!app)
        return files;
    // The sub-application's own user configuration, where its readers look.
    if (const QString own = SubApps::GetSubAppUserConfigFile(app->code); !own.isEmpty())
        files.userConfig = own;
    else if (!app->userPath.isEmpty())
        files.userConfig = app->userPath + QStringLiteral("UserConfig.ini");
    return files;
}

// The sub-applications followed by the portal's own record.
QList<const TSubAppInfo*> appsThenPortal()
{
    QList<const TSubAppInfo*> apps;
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        if (const TSubAppInfo* app = SubApps::GetpSubAppInfo(code))
            apps << app;
    // The portal's record is added without a null check, so callers must expect a null last
    // element: WriteSubAppVerInfo skips it, while IsAutoBackupLocalDBOn reads the run-time files
    // for it.
    apps << SubApps::GetMainFrameInfo();
    return apps;
}

void logBackupFailure(const QString& text)
{
    KVRuntime::WriteLog(QStringLiteral("AutoBackupLocalDB: ") + text);
}

void removeFolders(const QString& base, const QStringList& names)
{
    for (const QString& name : names) {
        const QString folder = base + name;
        // A folder that does not exist is passed over without a log line, and a failed removal
        // does not stop the remaining names.
        if (QFileInfo(folder).isDir() && !DeleteDirTree(folder))
            KVRuntime::WriteDebugLog(
                QStringLiteral("ClearTempDir: %1 not fully removed").arg(folder));
    }
}

} // namespace

// Pads the numbers to 2, 1 and 3 digits so that, for numbers within those widths, plain string
// order is version order: "1.2.9" gives "V01.2.009", which sorts before "V01.2.034", although "9"
// alone would sort after "34".
QString NormaliseVersion(const QString& version)
{
    QString text = version.toUpper();
    if (text.startsWith(u'V'))
        text.remove(0, 1);
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return QString();
    const int widths[3] = {2, 1, 3};
    QStringList padded;
    for (int i = 0; i < 3; ++i) {
        bool numeric = false;
        const int value = parts[i].toInt(&numeric);
        // toInt also accepts a sign or surrounding blanks, so "+5" or " 5" would pass without this
        // check of the characters.
        const bool digitsOnly =
            !parts[i].isEmpty() && std::all_of(parts[i].begin(), parts[i].end(),
                                               [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!numeric || !digitsOnly || value < 0 || value > 999)
            return QString();
        padded << QStringLiteral("%1").arg(value, widths[i], 10, QLatin1Char('0'));
    }
    return QStringLiteral("V") + padded.join(u'.');
}

bool IsAutoBackupLocalDBOn()
{
    for (const TSubAppInfo* app : appsThenPortal()) {
        const TAppConfigFiles files = configFilesOf(app);
        const QString use = IniFile::read(files.sysConfig, QStringLiteral("individuation"),
                                          QStringLiteral("UseAutoBackupLocalDB"));
        // The first record whose switch is "1" or "2" settles the answer for the whole run of the
        // loop; later records are not consulted.
        if (use != u"1" && use != u"2")
            continue;
        const IniFile user(files.userConfig);
        const QString on =
            user.readString(BackupSection, QStringLiteral("AutoDBBackup"), QStringLiteral("0"));
        // With "1" the user's setting must be exactly "1"; a missing key falls back to "0" and
        // means off.
        if (use == u"1")
            return on == u"1";
        // With "2" a key that is present but reads as empty counts as on too. The valueExists
        // check separates that case from a key that is absent.
        return on == u"1" ||
               (on.isEmpty() && user.valueExists(BackupSection, QStringLiteral("AutoDBBackup")));
    }
    return false;
}

void AutoBackupLocalDB(bool dataOnDevice)
{
    // The flag is set before any work is done, so a backup that fails or is not due is not tried
    // again by a later call. The atomic exchange lets just one of several simultaneous callers
    // through.
    static std::atomic<bool> ran{false};
    if (ran.exchange(true))
        return;
    // This branch does not ask IsAutoBackupLocalDBOn: with the data on the device the backup runs
    // whatever the ini switches say.
    if (dataOnDevice) {
        QString params;
        if (!KVDataBackup(1, params))
            logBackupFailure(GetFuncParamsValue(params, QStringLiteral("ResultMsg")));
        return;
    }
    if (IsRunningFromDevice() || !IsAutoBackupLocalDBOn())
        return;
    // The object lives until the function returns, which keeps the library loaded during the call
    // and unloads it on each way out.
    TModulesBackupDll modules(KVRuntime::GetAppPath() + QStringLiteral("Modules/KVModules.so"));
    if (!modules.BackupAppDBOnAuto) {
        logBackupFailure(modules.Loaded()
                             ? QStringLiteral("the modules library has no automatic backup")
                             : QStringLiteral("the modules library could not be loaded: ") +
                                   modules.LoadError());
        return;
    }
    void* block = nullptr;
    if (!VundGetMem(block, ParamBufferSize)) {
        logBackupFailure(QStringLiteral("no memory for the call buffer"));
        return;
    }
    // The library receives the address of this second pointer and could change it; block keeps the
    // allocated address for VundFreeMem.
    char* buffer = static_cast<char*>(block);
    modules.BackupAppDBOnAuto(&buffer);
    VundFreeMem(block);
}

void SaveOldNsrsbhList(const QString& iniFile, const QStringList& ids,
                       const std::function<QString(const QString& id)>& formerIdOf)
{
    QDir().mkpath(QFileInfo(iniFile).absolutePath());
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        // The former id is the key and the present id the value: present id "B" with former id "A"
        // is stored as A=B. Ids without a former one leave no entry.
        const QString former = formerIdOf(id);
        if (!former.isEmpty() && !IniFile::write(iniFile, QStringLiteral("HXQYXX"), former, id))
            KVRuntime::WriteDebugLog(
                QStringLiteral("SaveOldNsrsbhListToQdk: %1 not written").arg(iniFile));
    }
}

void SaveOldNsrsbhListToQdk(const std::function<QStringList()>& ids)
{
    if (!IsRunningFromDevice())
        return;
    try {
        const TSubAppInfo* portal = SubApps::GetMainFrameInfo();
        if (!portal || portal->userPath.isEmpty())
            return;
        // ids() is called only here, after the device and folder checks, and inside the try block,
        // so a standard exception from it or from the lookup ends in the log instead of reaching
        // the caller.
        SaveOldNsrsbhList(
            portal->userPath + QStringLiteral("HZXX.ini"), ids(), [](const QString& id) {
                QString former;
                // A failed lookup becomes an empty text, which SaveOldNsrsbhList skips.
                return GetAppCompentMgr()->GetHZOldNsrsbh(id, former) ? former : QString();
            });
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("BakUpAuthToQdk50 出现异常 err:") +
                                 QString::fromUtf8(e.what()));
    }
}

void WriteSubAppVerInfo()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin WriteSubAppVerInfo "));
    for (const TSubAppInfo* app : appsThenPortal()) {
        if (!app)
            continue;
        const TAppConfigFiles files = configFilesOf(app);
        if (IniFile::read(files.sysConfig, QStringLiteral("individuation"),
                          QStringLiteral("CheckEnv"), QStringLiteral("0")) != u"1")
            continue;
        QDir().mkpath(QFileInfo(files.userConfig).absolutePath());
        const QString stored = IniFile::read(files.userConfig, QStringLiteral("upgradeinfo"),
                                             QStringLiteral("Version"));
        // An unreadable version normalises to an empty text, which sorts before any valid one. A
        // stored "abc" is therefore replaced by "1.2.34", whereas an unreadable application
        // version does not replace a stored mark. Equal versions are left as they are.
        if (!stored.isEmpty() && !(NormaliseVersion(stored) < NormaliseVersion(app->version)))
            continue;
        if (!IniFile::write(files.userConfig, QStringLiteral("upgradeinfo"),
                            QStringLiteral("Version"), app->version))
            KVRuntime::WriteDebugLog(
                QStringLiteral("GetSubAppUserConfigParam Err: LastErr:[%1]").arg(errno));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end WriteSubAppVerInfo"));
}

void ClearQuenzorTempDir()
{
    // These folders lie outside the installation folder, so portals of other installations may be
    // using them; ClearTempDirsWhenAlone checks OthersAnywhere first.
    removeFolders(KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/"),
                  {QStringLiteral("KVPortalTemp"), QStringLiteral("HZYTTemp")});
}

void ClearAppTempDirs()
{
    removeFolders(
        KVRuntime::GetAppPath(),
        {QStringLiteral("KVPortalTemp"), QStringLiteral("HZYTTemp"), QStringLiteral("task_temp")});
}

bool ClearAppTempDirsWhenAlone(TInstancePresence& presence)
{
    // Entering comes first so that a portal starting at the same moment can see this one, and
    // because Enter sets the name by which the search skips this process's own lock file.
    if (!presence.Enter() || presence.OthersInInstallation())
        return false;
    ClearAppTempDirs();
    return true;
}

bool ClearTempDirsWhenAlone(TInstancePresence& presence)
{
    if (!ClearAppTempDirsWhenAlone(presence))
        return false;
    // A portal of another installation saves only the shared folders; the result stays true
    // because the program's own were cleared.
    if (!presence.OthersAnywhere())
        ClearQuenzorTempDir();
    return true;
}
