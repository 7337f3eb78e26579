// The portable tax device: a USB device that shows itself as a removable drive (older models
// also as a CD-ROM partition) and carries its software in a folder "Wanderbook". Its API library
// is loaded only from the computer's installation of the device software or from the suite's
// own installation, never from a removable drive or a folder above the installation, and no
// program on a device is ever started. The device's mirror folder and the local mirror folder of
// its main application are found on fixed drives.
#pragma once

#include "WNBDeviceAbi.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// ---- Drives ----

struct TDriveInfo
{
    enum class Kind { Removable, Fixed, CdRom, Other };
    QString root; // with a trailing '/'
    Kind kind = Kind::Other;
};

class IDriveProvider
{
public:
    virtual ~IDriveProvider() = default;
    // Every drive whose volume can be read now.
    virtual QList<TDriveInfo> ReadyDrives() const = 0;
};

// The mounted volumes of this computer: a block device whose disk the kernel marks removable is
// a removable drive, an optical one (sr*) a CD-ROM, every other block device a fixed drive.
class TMountedVolumes final : public IDriveProvider
{
public:
    QList<TDriveInfo> ReadyDrives() const override;
};

// The roots of the ready drives of a kind, in the provider's order.
QList<QString> DriveRoots(const IDriveProvider& drives, TDriveInfo::Kind kind);

// ---- The device's private area ----

// The private area keeps the marker an upgrade of the device software leaves behind.
class IDevicePrivateArea
{
public:
    virtual ~IDevicePrivateArea() = default;
    virtual bool HasUpgradeMarker() = 0;
    // Copies the marker file (an ini file, section "info") to the target file.
    virtual bool CopyUpgradeMarker(const QString& targetFile) = 0;
};

// ---- Places and names ----

// <system drive>QuenZor/: the suite's common folder ("%SysQuenzorPath%").
QString GetQuenZorSysDir();

inline constexpr char WNBFolder[] = "Wanderbook/";
inline constexpr char WNBCoreFile[] = "Wanderbook/WNBCore.dat";
inline constexpr char WNBStaticFile[] = "Wanderbook/WNBStatic.cfg";
// The file-system library on the CD-ROM partition of older devices (looked at, never loaded).
inline constexpr char WNBFileSystemLibrary[] = "WNBFileSys.dll";
inline constexpr char WNBUpgradeMarker[] = "Up4t5.ini";
// The least version of the device software installed on the computer that is used.
inline constexpr char WNBLeastInstalledVersion[] = "6.1.0";

// Where the device library may come from.
struct TWNBLibraryPlaces
{
    // The device software installed on the computer: WNBAppAPI of version 6.1.0 or newer.
    QString computerInstallFolder;
    // The suite's installation: Wanderbook/WNBAppSafeguard.
    QString moduleFolder;

    // <system drive>QuenZor/CommonFiles/WanderbookDevice/ and the installation root.
    static TWNBLibraryPlaces Default();
};

// The first three dot-separated parts of a file version ("6.1.0.12" gives "6.1.0").
QString FirstThreeVersionParts(const QString& version);
// Whether the installed library's version (as its GetWNBVersion answers) is new enough.
bool IsUsableInstalledVersion(const QString& version);
// "{" + MD5 of product code, zone code and main product code (lower-case hex) + "}".
QString MirrorFolderName(const QString& productCode, const QString& zoneCode,
                         const QString& mainProductCode);

// ---- The device library ----

enum class WNBEntry {
    AppsInfo,
    AppRuning,
    AppDataBack,
    PullOut,
    AppCABack,
    ControlShow,
    UDiskMonit,
    Sign5,
    Version,
    UserDataPath,
    ChangeCompanyInfo,
    RunRepairTool,
    IsInsert,
    Startup,
    InsertUpdateEvent,
    ExistApp,
    AddApp,
    AddTaxpayer,
    DelTaxpayer,
    GetTaxpayer,
    ExistUpdate,
    AppDataRecover,
    Count
};

// The exported name of an entry.
const char* WNBEntryName(WNBEntry entry);

// Every method that calls an entry loads the library first when none is loaded, so a device
// software installed later is picked up by the next call; without the library or the entry the
// method answers -1. Window handles and callbacks go through unchanged.
class TWNBExtInterface
{
public:
    TWNBExtInterface(TWNBLibraryPlaces places, std::unique_ptr<IDriveProvider> drives,
                     std::unique_ptr<IDevicePrivateArea> privateArea);
    ~TWNBExtInterface();
    TWNBExtInterface(const TWNBExtInterface&) = delete;
    TWNBExtInterface& operator=(const TWNBExtInterface&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    QString LoadedLibrary() const { return m_loadedFile; }
    // The library file to load: the computer's installation when new enough, else the suite's
    // installation; empty when neither has one.
    QString GetWNBDllPath();
    void LoadWNBDll();

    // The device root (with '/') and its mirror folder; found is false without a device. The
    // portal looks twice, 200 ms apart; the data manager tool keeps looking for 2,400 ms.
    bool FindWNBMirrorDir(QString& mirrorFolder, int keepLookingMs = 0);
    QString DeviceRoot() const { return m_deviceRoot; }
    // WNBLocalMirror/{..}/ on the first ready fixed drive that has it; empty when none.
    QString FindMirrorDir(const QString& productCode, const QString& zoneCode,
                          const QString& mainProductCode) const;
    // The local mirror folder of the device's main application (with the application folder
    // after an upgrade); empty without a device or mirror.
    QString GetLocalMirrorPath();
    // Whether the program folder lies on a removable drive that carries the device software.
    bool RunsFromDevice(const QString& programFolder);

    int GetWNBAppsInfo(KvOutsideText* text);
    int GetWNBAppRuning(void* window, WNBCallback callback, KvOutsideText* text);
    int GetWNBAppDataBack(void* window, KvOutsideText* text);
    int GetWNBPullOut(void* window, KvOutsideText* text);
    int GetWNBAppCABack(void* window, KvOutsideText* text);
    int GetWNBControlShow(void* window, void* parent, KvOutsideText* text);
    int GetWNBUDiskMonit(void* window, WNBCallback callback, KvOutsideText* text);
    int GetWNB5Sign();
    int GetWNBVersion(KvOutsideText* text);
    int GetWNBUserDataPath(const QString& productCode, KvOutsideText* text);
    int ChangWNBCompanyInfo(KvOutsideText* text);
    int GetWNBRunRepairTool(KvOutsideText* text);
    int GetWNBIsInsert();
    int GetWNBStartup();
    int GetWNBInsertUpdateEvent();
    int GetWNBExistApp(const QString& appId, KvOutsideText* answer);
    int GetWNBAddApp(void* window, bool flag, WNBCallback callback, KvOutsideText* text);
    int GetWNBAddTaxpayer(KvOutsideText* text);
    int GetWNBDelTaxpayer(KvOutsideText* text);
    int GetWNBGetTaxpayer(KvOutsideText* text);
    int GetWNBExistUpdate();
    int GetWNBAppDataRecover(void* window, KvOutsideText* text);

private:
    template <typename Fn> Fn entry(WNBEntry which);
    bool readOldValues(QString& zoneCode, QString& mainProductCode);
    void unload();

    TWNBLibraryPlaces m_places;
    std::unique_ptr<IDriveProvider> m_drives;
    std::unique_ptr<IDevicePrivateArea> m_privateArea;
    void* m_handle = nullptr;
    QString m_loadedFile;
    std::array<void*, size_t(WNBEntry::Count)> m_entries{};
    QString m_deviceRoot;
    QString m_oldZoneCode;
    QString m_oldMainProductCode;
};

// The private area through the device's private-area library (Wanderbook/WNBVund), taken from
// the computer's installation of the device software or the suite's installation like the
// device library, never from a removable drive. It is loaded for each use and unloaded after
// it; without it there is no upgrade marker.
class TWNBPrivateAreaLibrary final : public IDevicePrivateArea
{
public:
    explicit TWNBPrivateAreaLibrary(TWNBLibraryPlaces places);
    bool HasUpgradeMarker() override;
    bool CopyUpgradeMarker(const QString& targetFile) override;
    // The library file; empty when neither place has one.
    QString LibraryPath() const;

private:
    // Runs the work on the selected device between the library's set-up and its release;
    // false without the library or when the set-up fails.
    bool withArea(const std::function<bool(void* library, void* context)>& work) const;

    TWNBLibraryPlaces m_places;
};

// The process-wide instance, made on first use with the default places, the mounted volumes
// and the private-area library.
TWNBExtInterface& GetWNBExtInterface();
// Puts another instance in its place (nullptr: the default again on next use); the old one.
std::unique_ptr<TWNBExtInterface> ReplaceWNBExtInterface(std::unique_ptr<TWNBExtInterface> other);

// ---- Plain functions over the process-wide instance ----
// Each passes a zero-filled buffer of the caller's size and reads the answer back from it.

int WNBAppsInfo(QByteArray& buffer);
int WNBAppRuning(void* window, WNBCallback callback, QByteArray& buffer);
int WNBControlShow(void* window, QByteArray& buffer);
// The device's data tool, with the installation's data manager tool as its "DefendToolPath";
// `withDatabaseManager` asks it to show the database manager too ("ShowKVDBMgr").
int ShowDeviceDataTool(bool withDatabaseManager);
int WNBPullOut(void* window, QByteArray& buffer);
int GetWNBVersion(QByteArray& buffer);
int WNBUDiskMonit(void* window, WNBCallback callback, QByteArray& buffer);
int ChangWNBCompanyInfo(QByteArray& buffer);
int WNBAddTaxpayer(QByteArray& buffer);
int WNBDelTaxpayer(QByteArray& buffer);
int WNBGetTaxpayer(QByteArray& buffer);
// The portal's installation lies on the portable device plugged in now.
bool IsRunningFromDevice();
// The folder the portable device keeps for the installation's product ([StaticInfo] AppNo of
// KVStatic.cfg), made when missing, with a trailing '/'; empty when the device names none or it
// cannot be made. Callers decide first whether the program runs from the device.
QString DeviceUserDataFolder();
// The user data folder, with a trailing '/': running from the portable device, the device's
// folder for the product; else, or when the device names none, the program folder.
QString UserDataFolder();
// The portal runs from a device of the fifth generation: its installation lies on the device
// and the device library answers its generation-5 entry with success.
bool ISRunAtQDK5();

// The device's marker in the static parameter "EXECDEVICETYPE" of a device build.
inline constexpr char QdkExecDeviceMarker[] = "QDK-EXEC-DEV";
static_assert(sizeof(QdkExecDeviceMarker) == 13, "the marker has 12 characters");

// The static parameter "EXECDEVICETYPE" names the portable device (case ignored).
[[nodiscard]] bool IsQdkExecDevice();
// "ShowQdkPanel" of the micro portal's configuration ("SysConfig") when that file has the key,
// else of the system configuration ("SysCofig"), else the default.
QString DevicePanelSwitchValue(const QString& defaultValue);
// The removal callback of the windows that cannot go on without the device: shows the device's
// text, or "您的岚芯匣已被拔出，程序即将关闭！" without one, and ends the process with -1.
void EndOnDeviceUnplugged(const char* text);

// A parameter text in a zero-filled buffer of the size; the text up to the first zero byte.
QByteArray ParamBuffer(const QString& params, int size);
QString BufferText(const QByteArray& buffer);
