/*
 * Finds the portable device among the mounted volumes, loads its API library when it is needed and
 * offers the entries both as methods and as plain functions over one process-wide instance.
 * Searches work on what the IDriveProvider and IDevicePrivateArea objects report, so other
 * implementations can be put in. Methods that call a library entry fetch it through entry(), which
 * tries the load again while no library is held. The plain functions lend the caller's byte array
 * to the library as a text, and BufferText reads it back. The device root, once found, is kept in
 * the instance and checked again by the next mirror search.
 */
#include "startup/f_PortableDevice.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "foundation/f_VersionText.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>

namespace {

// Serves both as the pause between two looks for a device and as the shortest time a search may
// take.
constexpr int kSearchPauseMs = 200;
constexpr int kVersionBufferSize = 255;

// The order must be that of WNBEntry, because the enum value is the index here and in m_entries:
// WNBEntry::Version is 8 and finds "GetWNBVersion". The assertion below checks only the number of
// names, so a swapped pair would compile and call the wrong function.
constexpr const char* kEntryNames[] = {
    "WNBAppsInfo",    "WNBAppRuning",       "WNBAppDataBack",       "WNBPullOut",
    "WNBAppCABack",   "WNBControlShow",     "WNBUDiskMonit",        "GetWNB5Sign",
    "GetWNBVersion",  "GetWNBUserDataPath", "ChangWNBCompanyInfo",  "WNBRunRepairTool",
    "WNBIsInsert",    "WNBStartup",         "WNBInsertUpdateEvent", "WNBExistApp",
    "WNBAddApp",      "WNBAddTaxpayer",     "WNBDelTaxpayer",       "WNBGetTaxpayer",
    "WNBExistUpdate", "WNBAppDataRecover",
};
static_assert(std::size(kEntryNames) == size_t(WNBEntry::Count));

// "\040" and the like in /proc/mounts stand for the octal character.
QString unescapeMountField(const QString& field)
{
    QByteArray out;
    const QByteArray in = field.toUtf8();
    for (int i = 0; i < in.size(); ++i) {
        // Three characters must follow the backslash. In "/media/MY\040USB" the digits 040 are
        // octal for 32, a space, giving "/media/MY USB"; the index then skips the digits. A
        // backslash not followed by an octal number is copied as it stands.
        if (in[i] == '\\' && i + 3 < in.size()) {
            bool ok = false;
            const int code = in.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

TDriveInfo::Kind blockDeviceKind(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return TDriveInfo::Kind::Other;
    // Resolving links turns names such as those under /dev/disk or /dev/mapper into the kernel's
    // own device name, which the lookup in /sys needs. A device node that does not exist gives an
    // empty name.
    const QString name = QFileInfo(device).canonicalFilePath().section(u'/', -1);
    if (name.startsWith(QLatin1String("sr")))
        return TDriveInfo::Kind::CdRom;
    // A partition's folder lies inside its disk's folder, which holds "removable".
    const QString sysNode =
        QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // The name is tested as well because an empty one would leave the path of the class folder
    // itself, which exists and would pass the second test.
    if (name.isEmpty() || sysNode.isEmpty())
        return TDriveInfo::Kind::Other;
    // For a partition such as sdb1 the node ends in ".../sdb/sdb1" and has no "removable" file, so
    // one step up reaches the disk sdb. A whole disk has the file in its own folder and stays
    // there.
    QDir node(sysNode);
    if (!QFile::exists(node.filePath(QStringLiteral("removable"))))
        node.cdUp();
    QFile removable(node.filePath(QStringLiteral("removable")));
    // A disk whose flag cannot be read counts as fixed, so it is not searched for a device.
    if (!removable.open(QIODevice::ReadOnly))
        return TDriveInfo::Kind::Fixed;
    return removable.readAll().trimmed() == "1" ? TDriveInfo::Kind::Removable
                                                : TDriveInfo::Kind::Fixed;
}

QString firstWithFile(const QList<QString>& roots, const QString& relative)
{
    for (const QString& root : roots)
        if (QFileInfo::exists(root + relative))
            return root;
    return QString();
}

int answer(QByteArray& buffer, const std::function<int(KvOutsideText*)>& call)
{
    // The text only borrows the array's memory, with the array's size as its capacity. The array
    // must therefore keep its size and stay alive until the call returns; data() also detaches it
    // from copies that share the bytes.
    KvOutsideText text{buffer.data(), uint32_t(buffer.size())};
    return call(&text);
}

std::unique_ptr<TWNBExtInterface>& instance()
{
    // Created on first use and returned by reference, so the getter and the replacing function
    // work on the same owner.
    static std::unique_ptr<TWNBExtInterface> value;
    return value;
}

} // namespace

// ---- Drives ----

QList<TDriveInfo> TMountedVolumes::ReadyDrives() const
{
    QList<TDriveInfo> drives;
    QFile mounts(QStringLiteral("/proc/mounts"));
    if (!mounts.open(QIODevice::ReadOnly | QIODevice::Text))
        return drives;
    QTextStream in(&mounts);
    // A null line marks the end, while an empty one is merely skipped. Files in /proc report a
    // size of 0, so the loop does not depend on the file size.
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        const QStringList fields = line.split(u' ');
        if (fields.size() < 2)
            continue;
        const TDriveInfo::Kind kind = blockDeviceKind(fields[0]);
        const QString root = KVPaths::withTrailingSlash(unescapeMountField(fields[1]));
        // Pseudo file systems such as proc or tmpfs fall out as Other, since their first field is
        // no /dev/ path. Volumes the current user cannot read are left out too.
        if (kind != TDriveInfo::Kind::Other && QFileInfo(root).isReadable())
            drives.append({root, kind});
    }
    return drives;
}

QList<QString> DriveRoots(const IDriveProvider& drives, TDriveInfo::Kind kind)
{
    QList<QString> roots;
    for (const TDriveInfo& drive : drives.ReadyDrives())
        if (drive.kind == kind)
            roots.append(drive.root);
    return roots;
}

// ---- Places and names ----

TWNBLibraryPlaces TWNBLibraryPlaces::Default()
{
    return {GetQuenZorSysDir() + QStringLiteral("CommonFiles/WanderbookDevice/"),
            KVPaths::installRoot()};
}

QString GetQuenZorSysDir()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("QuenZor/");
}

QString FirstThreeVersionParts(const QString& version)
{
    return version.trimmed().section(u'.', 0, 2);
}

bool IsUsableInstalledVersion(const QString& version)
{
    return CompareVersion(FirstThreeVersionParts(version),
                          QLatin1String(WNBLeastInstalledVersion)) >= 0;
}

QString MirrorFolderName(const QString& productCode, const QString& zoneCode,
                         const QString& mainProductCode)
{
    // The codes are joined without a separator in the order product, zone, main product. That
    // order is part of the folder name, so changing it would miss folders that already exist.
    const QByteArray digest = QCryptographicHash::hash(
        (productCode + zoneCode + mainProductCode).toUtf8(), QCryptographicHash::Md5);
    return u'{' + QString::fromLatin1(digest.toHex()) + u'}';
}

const char* WNBEntryName(WNBEntry entry)
{
    // The entry must be below WNBEntry::Count, which has no name in the table.
    return kEntryNames[size_t(entry)];
}

// ---- The device library ----

TWNBExtInterface::TWNBExtInterface(TWNBLibraryPlaces places, std::unique_ptr<IDriveProvider> drives,
                                   std::unique_ptr<IDevicePrivateArea> privateArea)
    : m_places(std::move(places)), m_drives(std::move(drives)),
      m_privateArea(std::move(privateArea))
{
    // A failed load here is no error: the object stays usable for the drive searches, and entry()
    // tries again later.
    LoadWNBDll();
}

TWNBExtInterface::~TWNBExtInterface()
{
    unload();
}

void TWNBExtInterface::unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
    m_loadedFile.clear();
    // The addresses point into the library just closed, so none may outlive the handle.
    m_entries.fill(nullptr);
}

QString TWNBExtInterface::GetWNBDllPath()
{
    const QString installed = m_places.computerInstallFolder.isEmpty()
                                  ? QString()
                                  : m_places.computerInstallFolder +
                                        KVPaths::libraryFileName(QStringLiteral("WNBAppAPI.dll"));
    // An installed library has to prove its version before it is chosen. It is opened, asked and
    // closed again here, and LoadWNBDll opens the chosen file anew.
    if (!installed.isEmpty() && QFileInfo::exists(installed)) {
        // The version is asked of the library itself: a shared object has no version resource.
        if (void* probe =
                ::dlopen(QFile::encodeName(installed).constData(), RTLD_NOW | RTLD_LOCAL)) {
            // Stays empty when the library lacks the entry or answers other than 0; otherwise it
            // is the "Version" value of the parameter text the library wrote.
            QString version;
            if (auto fn = reinterpret_cast<WNBTextFn>(::dlsym(probe, "GetWNBVersion"))) {
                QByteArray buffer(kVersionBufferSize, '\0');
                if (answer(buffer, fn) == 0)
                    version = GetFuncParamsValue(BufferText(buffer), QStringLiteral("Version"));
            }
            ::dlclose(probe);
            // A version that is too old does not end the search: control falls through to the
            // suite's own library below.
            if (IsUsableInstalledVersion(version))
                return installed;
        }
    }
    if (m_places.moduleFolder.isEmpty())
        return QString();
    const QString own = m_places.moduleFolder + QLatin1String(WNBFolder) +
                        KVPaths::libraryFileName(QStringLiteral("WNBAppSafeguard.dll"));
    return QFileInfo::exists(own) ? own : QString();
}

void TWNBExtInterface::LoadWNBDll()
{
    // A loaded library is kept until the destructor runs, so a file that appears later is noticed
    // only while nothing is loaded.
    if (m_handle)
        return;
    const QString file = GetWNBDllPath();
    if (file.isEmpty())
        return;
    // RTLD_NOW resolves all symbols at once, so an unresolved function fails here and not in the
    // middle of a later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // afterwards.
    m_handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        KVRuntime::WriteDebugLog(QStringLiteral("LoadWNBDll [%1] failed: %2")
                                     .arg(file, QString::fromLocal8Bit(::dlerror())));
        return;
    }
    m_loadedFile = file;
    // An entry the library does not export stays null, and only the method that needs it answers
    // -1; the others go on working.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i] = ::dlsym(m_handle, kEntryNames[i]);
}

// The caller picks Fn, and the cast cannot check it: the type must match the real signature of the
// entry, or the call passes its arguments wrongly.
template <typename Fn> Fn TWNBExtInterface::entry(WNBEntry which)
{
    LoadWNBDll();
    return m_handle ? reinterpret_cast<Fn>(m_entries[size_t(which)]) : nullptr;
}

// The result and the folder say different things. When the device's file names a mirror path the
// result is true even if no fixed drive has that folder, and mirrorFolder then stays empty, so
// callers must test both.
bool TWNBExtInterface::FindWNBMirrorDir(QString& mirrorFolder, int keepLookingMs)
{
    mirrorFolder.clear();
    // A remembered root is trusted only while its core file can still be seen. After the device is
    // unplugged, or when only its folder was found before, the search starts over.
    if (m_deviceRoot.isEmpty() || !QFileInfo::exists(m_deviceRoot + QLatin1String(WNBCoreFile))) {
        m_deviceRoot.clear();
        // With keepLookingMs 0 the deadline is 200 ms: one look, a pause of 200 ms, a second look,
        // and the deadline has passed. With 2400 the looks repeat with that pause until 2400 ms
        // are over.
        const QDeadlineTimer searchEnds(qMax(keepLookingMs, kSearchPauseMs));
        bool pausedOnce = false;
        for (;;) {
            for (const QString& root : DriveRoots(*m_drives, TDriveInfo::Kind::Removable)) {
                if (QFileInfo(root + QLatin1String(WNBFolder)).isDir() ||
                    QFileInfo::exists(root + QLatin1String(WNBCoreFile))) {
                    m_deviceRoot = root;
                    break;
                }
            }
            // The deadline is tested after a look and only once a pause has been made, so a search
            // without success looks at least twice.
            if (!m_deviceRoot.isEmpty() || (pausedOnce && searchEnds.hasExpired()))
                break;
            const QDeadlineTimer pause(kSearchPauseMs);
            while (!pause.hasExpired()) {
                // Events are handled during the wait to keep the windows responsive, which means
                // event handlers can run before this method returns.
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            pausedOnce = true;
        }
    }
    if (m_deviceRoot.isEmpty())
        return false;
    const QString core = m_deviceRoot + QLatin1String(WNBCoreFile);
    const QString path = IniFile::read(core, QStringLiteral("mir"), QStringLiteral("path"));
    if (!path.isEmpty()) {
        // The file may use backslashes and a leading separator. "\Data\Mirror" becomes
        // "Data/Mirror/", which can be appended to a root that already ends in '/'.
        QString relative = QString(path).replace(u'\\', u'/');
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        relative = KVPaths::withTrailingSlash(relative);
        for (const QString& root : DriveRoots(*m_drives, TDriveInfo::Kind::Fixed)) {
            if (QFileInfo(root + relative).isDir()) {
                mirrorFolder = root + relative;
                break;
            }
        }
        return true;
    }
    // Without a mirror path the answer depends on the CD-ROM drives: true when none holds the
    // file-system library, false when one does. mirrorFolder is empty in both cases.
    return firstWithFile(DriveRoots(*m_drives, TDriveInfo::Kind::CdRom),
                         QLatin1String(WNBFileSystemLibrary))
        .isEmpty();
}

bool TWNBExtInterface::RunsFromDevice(const QString& programFolder)
{
    // The drive the program runs from is plugged in: no search that waits for a device.
    const QString folder = KVPaths::withTrailingSlash(QDir::cleanPath(programFolder));
    // Both sides end in '/', so the root "/media/usb/" does not match a program in
    // "/media/usb2/app/", while a program lying directly in the root still does.
    for (const QString& root : DriveRoots(*m_drives, TDriveInfo::Kind::Removable))
        if (folder.startsWith(root) && (QFileInfo(root + QLatin1String(WNBFolder)).isDir() ||
                                        QFileInfo::exists(root + QLatin1String(WNBCoreFile))))
            return true;
    return false;
}

QString TWNBExtInterface::FindMirrorDir(const QString& productCode, const QString& zoneCode,
                                        const QString& mainProductCode) const
{
    const QString relative = QStringLiteral("WNBLocalMirror/") +
                             MirrorFolderName(productCode, zoneCode, mainProductCode) + u'/';
    // The provider's order decides when several fixed drives have the folder: the first one wins.
    for (const QString& root : DriveRoots(*m_drives, TDriveInfo::Kind::Fixed))
        if (QFileInfo(root + relative).isDir())
            return root + relative;
    return QString();
}

bool TWNBExtInterface::readOldValues(QString& zoneCode, QString& mainProductCode)
{
    // The old codes are read once and then kept. While the zone code is still empty, each call
    // tries the copy again.
    if (m_oldZoneCode.isEmpty() && m_privateArea) {
        // The marker is reachable only through the private-area object, so it is first copied to
        // an ordinary file that the ini reader can open.
        const QString copy = m_places.moduleFolder + QLatin1String(WNBUpgradeMarker);
        if (m_privateArea->CopyUpgradeMarker(copy)) {
            m_oldZoneCode =
                IniFile::read(copy, QStringLiteral("info"), QStringLiteral("OldZoneCode"));
            m_oldMainProductCode =
                IniFile::read(copy, QStringLiteral("info"), QStringLiteral("OldMainAppCpbm"));
        }
    }
    zoneCode = m_oldZoneCode;
    mainProductCode = m_oldMainProductCode;
    return !zoneCode.isEmpty();
}

QString TWNBExtInterface::GetLocalMirrorPath()
{
    // Looks for the static configuration file itself and does not use m_deviceRoot, so it works
    // without an earlier FindWNBMirrorDir.
    const QString device = firstWithFile(DriveRoots(*m_drives, TDriveInfo::Kind::Removable),
                                         QLatin1String(WNBStaticFile));
    if (device.isEmpty())
        return QString();
    const IniFile cfg(device + QLatin1String(WNBStaticFile));
    const QString product = cfg.readString(QStringLiteral("WNBInfo"), QStringLiteral("Cpbm"));
    const QString zone = cfg.readString(QStringLiteral("WNBInfo"), QStringLiteral("ZoneCode"));
    const QString mainProduct =
        cfg.readString(QStringLiteral("WNBInfo"), QStringLiteral("MainAppCpbm"));
    static const QString upgradedProduct = QStringLiteral("07040100030000");

    // The device's own three codes come first. The upgrade lookups below run only when this finds
    // nothing and the marker exists, and a null private area counts as no marker.
    QString path = FindMirrorDir(product, zone, mainProduct);
    const bool marker = m_privateArea && m_privateArea->HasUpgradeMarker();
    if (path.isEmpty() && marker && zone.startsWith(QLatin1String("13"))) {
        path = FindMirrorDir(upgradedProduct, zone, mainProduct);
        // For a zone such as "130500" the upgraded product is looked up with that zone and then
        // with "130013".
        if (path.isEmpty())
            path = FindMirrorDir(upgradedProduct, QStringLiteral("130013"), mainProduct);
        // The application folder is added only to a mirror that was found; on an empty path it
        // would look like a result and stop the next lookup.
        if (!path.isEmpty())
            path += QStringLiteral("Apps/KVPORTAL1.2_USB/");
    }
    if (path.isEmpty() && marker) {
        QString oldZone, oldMainProduct;
        readOldValues(oldZone, oldMainProduct);
        // The mirror is found by the zone and main product from before the upgrade, while the
        // application folder below follows the zone the device has now.
        path = FindMirrorDir(upgradedProduct, oldZone, oldMainProduct);
        if (!path.isEmpty()) {
            // "440100" gives KVPORTALGD_USB, whereas "440300" starts with the excluded "4403" and
            // gives KVPORTAL3.0_USB, like zones outside "44".
            const bool guangdong =
                zone.startsWith(QLatin1String("44")) && !zone.startsWith(QLatin1String("4403"));
            path += guangdong ? QStringLiteral("Apps/KVPORTALGD_USB/")
                              : QStringLiteral("Apps/KVPORTAL3.0_USB/");
        }
    }
    return path.isEmpty() ? FindMirrorDir(product, zone, mainProduct) : path;
}

int TWNBExtInterface::GetWNBAppsInfo(KvOutsideText* text)
{
    // The methods below follow this pattern. The library's own answer passes unchanged, so a
    // caller cannot tell a missing entry from a library that itself answers -1.
    auto fn = entry<WNBTextFn>(WNBEntry::AppsInfo);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBAppRuning(void* window, WNBCallback callback, KvOutsideText* text)
{
    auto fn = entry<WNBWindowCallbackTextFn>(WNBEntry::AppRuning);
    return fn ? fn(window, callback, text) : -1;
}

int TWNBExtInterface::GetWNBAppDataBack(void* window, KvOutsideText* text)
{
    auto fn = entry<WNBWindowTextFn>(WNBEntry::AppDataBack);
    return fn ? fn(window, text) : -1;
}

int TWNBExtInterface::GetWNBAppDataRecover(void* window, KvOutsideText* text)
{
    auto fn = entry<WNBWindowTextFn>(WNBEntry::AppDataRecover);
    return fn ? fn(window, text) : -1;
}

int TWNBExtInterface::GetWNBPullOut(void* window, KvOutsideText* text)
{
    auto fn = entry<WNBWindowTextFn>(WNBEntry::PullOut);
    return fn ? fn(window, text) : -1;
}

int TWNBExtInterface::GetWNBAppCABack(void* window, KvOutsideText* text)
{
    auto fn = entry<WNBWindowTextFn>(WNBEntry::AppCABack);
    return fn ? fn(window, text) : -1;
}

int TWNBExtInterface::GetWNBControlShow(void* window, void* parent, KvOutsideText* text)
{
    auto fn = entry<WNBControlShowFn>(WNBEntry::ControlShow);
    return fn ? fn(window, parent, text) : -1;
}

int TWNBExtInterface::GetWNBUDiskMonit(void* window, WNBCallback callback, KvOutsideText* text)
{
    auto fn = entry<WNBWindowCallbackTextFn>(WNBEntry::UDiskMonit);
    return fn ? fn(window, callback, text) : -1;
}

int TWNBExtInterface::GetWNB5Sign()
{
    auto fn = entry<WNBNoArgFn>(WNBEntry::Sign5);
    return fn ? fn() : -1;
}

int TWNBExtInterface::GetWNBVersion(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::Version);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBUserDataPath(const QString& productCode, KvOutsideText* text)
{
    auto fn = entry<WNBCodeTextFn>(WNBEntry::UserDataPath);
    // The UTF-8 bytes of the code live only until the call returns.
    return fn ? fn(productCode.toUtf8().constData(), text) : -1;
}

int TWNBExtInterface::ChangWNBCompanyInfo(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::ChangeCompanyInfo);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBRunRepairTool(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::RunRepairTool);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBIsInsert()
{
    auto fn = entry<WNBNoArgFn>(WNBEntry::IsInsert);
    return fn ? fn() : -1;
}

int TWNBExtInterface::GetWNBStartup()
{
    auto fn = entry<WNBNoArgFn>(WNBEntry::Startup);
    return fn ? fn() : -1;
}

int TWNBExtInterface::GetWNBInsertUpdateEvent()
{
    auto fn = entry<WNBNoArgFn>(WNBEntry::InsertUpdateEvent);
    return fn ? fn() : -1;
}

int TWNBExtInterface::GetWNBExistApp(const QString& appId, KvOutsideText* answerText)
{
    auto fn = entry<WNBExistAppFn>(WNBEntry::ExistApp);
    // The entry takes a second text, which is passed empty here.
    return fn ? fn(appId.toUtf8().constData(), "", answerText) : -1;
}

int TWNBExtInterface::GetWNBAddApp(void* window, bool flag, WNBCallback callback,
                                   KvOutsideText* text)
{
    auto fn = entry<WNBAddAppFn>(WNBEntry::AddApp);
    return fn ? fn(window, flag ? 1 : 0, callback, text) : -1;
}

int TWNBExtInterface::GetWNBAddTaxpayer(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::AddTaxpayer);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBDelTaxpayer(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::DelTaxpayer);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBGetTaxpayer(KvOutsideText* text)
{
    auto fn = entry<WNBTextFn>(WNBEntry::GetTaxpayer);
    return fn ? fn(text) : -1;
}

int TWNBExtInterface::GetWNBExistUpdate()
{
    auto fn = entry<WNBNoArgFn>(WNBEntry::ExistUpdate);
    return fn ? fn() : -1;
}

// ---- The private area ----

TWNBPrivateAreaLibrary::TWNBPrivateAreaLibrary(TWNBLibraryPlaces places)
    : m_places(std::move(places))
{
}

QString TWNBPrivateAreaLibrary::LibraryPath() const
{
    const QString name = KVPaths::libraryFileName(QStringLiteral("WNBVund.dll"));
    // The computer's installation comes before the suite's. An unset folder gives an empty
    // candidate, which is skipped, so the bare file name is not looked up in the working folder.
    for (const QString& candidate :
         {m_places.computerInstallFolder.isEmpty() ? QString()
                                                   : m_places.computerInstallFolder + name,
          m_places.moduleFolder.isEmpty()
              ? QString()
              : m_places.moduleFolder + QLatin1String(WNBFolder) + name})
        if (!candidate.isEmpty() && QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

bool TWNBPrivateAreaLibrary::withArea(
    const std::function<bool(void* library, void* context)>& work) const
{
    const QString file = LibraryPath();
    if (file.isEmpty())
        return false;
    void* library = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    // The context belongs to this call and is handed to each library function in turn, so the work
    // must not keep the pointer after it returns.
    QByteArray context(int(VundContextSize), '\0');
    bool done = false;
    const auto init = reinterpret_cast<VundInitFn>(::dlsym(library, "Vund_Init"));
    const auto select = reinterpret_cast<VundSelectDeviceFn>(::dlsym(library, "Vund_SelectDevice"));
    // The work runs only when both functions were found and the set-up answered 0; otherwise done
    // stays false. The result of the device selection does not influence this.
    if (init && select && init("", context.data()) == 0) {
        (void)select(0, context.data());
        done = work(library, context.data());
    }
    // The release must come before dlclose, because its code lies in the library.
    if (const auto release = reinterpret_cast<VundFreeFn>(::dlsym(library, "Vund_Free")))
        release(context.data());
    ::dlclose(library);
    return done;
}

bool TWNBPrivateAreaLibrary::HasUpgradeMarker()
{
    // Two things must hold: the query itself succeeded, and it set this flag. withArea stands
    // first in the condition, so the flag is read only after the query.
    uint8_t exists = 0;
    return withArea([&](void* library, void* context) {
               const auto fileIsExist =
                   reinterpret_cast<VundFileIsExistFn>(::dlsym(library, "Vund_FileIsExist"));
               return fileIsExist && fileIsExist(WNBUpgradeMarker, &exists, context) == 0;
           }) &&
           exists != 0;
}

bool TWNBPrivateAreaLibrary::CopyUpgradeMarker(const QString& targetFile)
{
    return withArea([&](void* library, void* context) {
        const auto readFile = reinterpret_cast<VundReadFileFn>(::dlsym(library, "Vund_ReadFile"));
        // The marker name goes in as it is, while the target path is converted to the encoding the
        // file system uses.
        return readFile &&
               readFile(WNBUpgradeMarker, QFile::encodeName(targetFile).constData(), context) == 0;
    });
}

// ---- The process-wide instance and the plain functions ----

TWNBExtInterface& GetWNBExtInterface()
{
    // The returned reference is good as long as this instance lives; after a replacement it ends
    // with the owner that ReplaceWNBExtInterface hands back.
    std::unique_ptr<TWNBExtInterface>& value = instance();
    if (!value)
        value = std::make_unique<TWNBExtInterface>(
            TWNBLibraryPlaces::Default(), std::make_unique<TMountedVolumes>(),
            std::make_unique<TWNBPrivateAreaLibrary>(TWNBLibraryPlaces::Default()));
    return *value;
}

std::unique_ptr<TWNBExtInterface> ReplaceWNBExtInterface(std::unique_ptr<TWNBExtInterface> other)
{
    // After the swap the parameter holds the former instance. The caller owns it, and dropping the
    // result destroys it and closes its library.
    std::swap(instance(), other);
    return other;
}

QByteArray ParamBuffer(const QString& params, int size)
{
    QByteArray buffer(size, '\0');
    const QByteArray text = params.toUtf8();
    // At most size - 1 bytes are copied, so the last byte stays zero: a 10-byte text in a buffer
    // of 8 keeps 7 bytes. The limit counts UTF-8 bytes, not characters, and the size must be at
    // least 1.
    std::copy_n(text.constData(), qMin<qsizetype>(text.size(), size - 1), buffer.data());
    return buffer;
}

QString BufferText(const QByteArray& buffer)
{
    // A buffer filled to its last byte has no zero, and then all of it is the text.
    const qsizetype end = buffer.indexOf('\0');
    return QString::fromUtf8(buffer.constData(), end < 0 ? buffer.size() : end);
}

int WNBAppsInfo(QByteArray& buffer)
{
    return answer(buffer, [](KvOutsideText* t) { return GetWNBExtInterface().GetWNBAppsInfo(t); });
}

int WNBAppRuning(void* window, WNBCallback callback, QByteArray& buffer)
{
    return answer(buffer, [&](KvOutsideText* t) {
        return GetWNBExtInterface().GetWNBAppRuning(window, callback, t);
    });
}

int WNBControlShow(void* window, QByteArray& buffer)
{
    return answer(buffer, [&](KvOutsideText* t) {
        return GetWNBExtInterface().GetWNBControlShow(window, nullptr, t);
    });
}

int ShowDeviceDataTool(bool withDatabaseManager)
{
    QString params = SetFuncParamsValue(
        BuildDataMgrToolParams(false, QString()), QStringLiteral("DefendToolPath"),
        KVRuntime::GetAppPath() + KVPaths::programFileName(QStringLiteral("KVDataMgrTools.exe")));
    if (withDatabaseManager)
        params = SetFuncParamsValue(params, QStringLiteral("ShowKVDBMgr"), QStringLiteral("true"));
    // The buffer carries the parameters in and offers the library room for an answer, but that
    // answer is dropped here and only the result code goes back.
    QByteArray buffer = ParamBuffer(params, 10240);
    return WNBControlShow(reinterpret_cast<void*>(KVRuntime::GetAppHandle()), buffer);
}

int WNBPullOut(void* window, QByteArray& buffer)
{
    return answer(buffer,
                  [&](KvOutsideText* t) { return GetWNBExtInterface().GetWNBPullOut(window, t); });
}

int GetWNBVersion(QByteArray& buffer)
{
    return answer(buffer, [](KvOutsideText* t) { return GetWNBExtInterface().GetWNBVersion(t); });
}

int WNBUDiskMonit(void* window, WNBCallback callback, QByteArray& buffer)
{
    return answer(buffer, [&](KvOutsideText* t) {
        return GetWNBExtInterface().GetWNBUDiskMonit(window, callback, t);
    });
}

int ChangWNBCompanyInfo(QByteArray& buffer)
{
    return answer(buffer,
                  [](KvOutsideText* t) { return GetWNBExtInterface().ChangWNBCompanyInfo(t); });
}

int WNBAddTaxpayer(QByteArray& buffer)
{
    return answer(buffer,
                  [](KvOutsideText* t) { return GetWNBExtInterface().GetWNBAddTaxpayer(t); });
}

int WNBDelTaxpayer(QByteArray& buffer)
{
    return answer(buffer,
                  [](KvOutsideText* t) { return GetWNBExtInterface().GetWNBDelTaxpayer(t); });
}

int WNBGetTaxpayer(QByteArray& buffer)
{
    return answer(buffer,
                  [](KvOutsideText* t) { return GetWNBExtInterface().GetWNBGetTaxpayer(t); });
}

bool IsRunningFromDevice()
{
    return GetWNBExtInterface().RunsFromDevice(KVRuntime::GetAppPath());
}

QString DeviceUserDataFolder()
{
    const QString product =
        KVRuntime::GetKVStaticParam(QStringLiteral("AppNo"), QStringLiteral("03350100030000"));
    QByteArray buffer(1024, '\0');
    if (answer(buffer, [&product](KvOutsideText* text) {
            return GetWNBExtInterface().GetWNBUserDataPath(product, text);
        }) != 0)
        return QString();
    // A relative answer lies below the program folder, not below the working folder.
    const QString folder =
        KVPaths::fromConfig(GetFuncParamsValue(BufferText(buffer), QStringLiteral("UserDataPath")),
                            KVRuntime::GetAppPath());
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // gives the empty answer.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return KVPaths::withTrailingSlash(folder);
}

QString UserDataFolder()
{
    // The device library is asked only when the program lies on a device; an empty answer from it
    // falls back to the program folder.
    const QString device = IsRunningFromDevice() ? DeviceUserDataFolder() : QString();
    return device.isEmpty() ? KVRuntime::GetAppPath() : device;
}

bool ISRunAtQDK5()
{
    // Away from a device the library is not asked at all. Only 0 counts as yes, so the -1 of a
    // missing library or entry means no.
    return IsRunningFromDevice() && GetWNBExtInterface().GetWNB5Sign() == 0;
}

bool IsQdkExecDevice()
{
    return KVRuntime::GetKVStaticParam(QStringLiteral("EXECDEVICETYPE"))
               .compare(QLatin1String(QdkExecDeviceMarker), Qt::CaseInsensitive) == 0;
}

QString DevicePanelSwitchValue(const QString& defaultValue)
{
    // The missing-key answer of the configuration reader, never a real value.
    const QString missing = QStringLiteral("\x01missing");
    const QString key = QStringLiteral("ShowQdkPanel");
    if (const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
        portal && !portal->sysConfigFile.isEmpty()) {
        const QString value =
            KVRuntime::ReadIniValueStr(KVPaths::fromConfig(portal->sysConfigFile, portal->path),
                                       QStringLiteral("SysConfig"), key, missing);
        // Comparing with the marker text, not with an empty string, lets a key that is present but
        // empty count as set: its empty value is returned and the system configuration is not
        // read.
        if (value != missing)
            return value;
    }
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"), key, defaultValue);
}

void EndOnDeviceUnplugged(const char* text)
{
    // A null pointer and an empty text both lead to the standard message.
    const QString message = text && *text ? QString::fromUtf8(text)
                                          : QStringLiteral("您的岚芯匣已被拔出，程序即将关闭！");
    KVRuntime::InfoMsgBox(message);
    // _Exit ends the process without running static destructors or atexit handlers, so the device
    // library is not closed by its owner here and buffered output is not flushed. Anything that
    // must be saved has to be written before this call.
    std::_Exit(-1);
}
