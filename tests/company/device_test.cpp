// The portable device interface and the registration of taxpayers on the device, against the
// device library stand-in loaded with dlopen and folders standing for drives.
#include "device_standin.h"

#include "company/f_DeviceTaxpayerReg.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "startup/f_PortableDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using DeviceTest::Drives;
using DeviceTest::placeLibrary;
using Kind = TDriveInfo::Kind;

namespace {

const QString kLibrary = QStringLiteral("WNBAppSafeguard.so");

// The installation lies one level below "suite", so that a test can also put a library above it.
// Neither folder is on the drive list, since folder() creates without adding.
struct Places
{
    // Has to stay the first member: install and computer are initialised after it by calling its
    // folder method.
    Drives drives;
    QString install = drives.folder(QStringLiteral("suite/install"));
    QString computer = drives.folder(QStringLiteral("computer"));

    // The provider shares the drive list, so a drive added after this call is still seen. Without
    // an area the interface gets a null pointer.
    std::unique_ptr<TWNBExtInterface> device(std::unique_ptr<IDevicePrivateArea> area = nullptr)
    {
        return std::make_unique<TWNBExtInterface>(TWNBLibraryPlaces{computer, install},
                                                  drives.provider(), std::move(area));
    }
};

// Every entry method with harmless arguments; their results.
QList<int> callEveryEntry(TWNBExtInterface& device)
{
    // The calls share this one buffer. text only points into it, so bytes has to live until the
    // list is complete.
    QByteArray bytes(1024, '\0');
    KvOutsideText text{bytes.data(), uint32_t(bytes.size())};
    // A braced list is evaluated from left to right, so the calls are made in the order written
    // and each result stands at the place of its call.
    return {device.GetWNBAppsInfo(&text),
            device.GetWNBAppRuning(nullptr, nullptr, &text),
            device.GetWNBAppDataBack(nullptr, &text),
            device.GetWNBPullOut(nullptr, &text),
            device.GetWNBAppCABack(nullptr, &text),
            device.GetWNBControlShow(nullptr, nullptr, &text),
            device.GetWNBUDiskMonit(nullptr, nullptr, &text),
            device.GetWNB5Sign(),
            device.GetWNBVersion(&text),
            device.GetWNBUserDataPath(QStringLiteral("01099"), &text),
            device.ChangWNBCompanyInfo(&text),
            device.GetWNBRunRepairTool(&text),
            device.GetWNBIsInsert(),
            device.GetWNBStartup(),
            device.GetWNBInsertUpdateEvent(),
            device.GetWNBExistApp(QStringLiteral("00001"), &text),
            device.GetWNBAddApp(nullptr, false, nullptr, &text),
            device.GetWNBAddTaxpayer(&text),
            device.GetWNBDelTaxpayer(&text),
            device.GetWNBGetTaxpayer(&text),
            device.GetWNBExistUpdate(),
            device.GetWNBAppDataRecover(nullptr, &text)};
}

// Plays a device after an upgrade. With OLDZ and OLDM the copied marker reads OldZoneCode=OLDZ and
// OldMainAppCpbm=OLDM under [info].
class FakePrivateArea final : public IDevicePrivateArea
{
public:
    FakePrivateArea(QString oldZone, QString oldMainApp)
        : m_zone(std::move(oldZone)), m_mainApp(std::move(oldMainApp))
    {
    }
    // This fake covers the upgraded device alone; the case without a marker is tested through
    // TWNBPrivateAreaLibrary.
    bool HasUpgradeMarker() override { return true; }
    bool CopyUpgradeMarker(const QString& target) override
    {
        // Characters outside Latin-1 would be lost here, so the codes have to be plain ones. The
        // result of the write is passed on as the result of the copy.
        return KVTest::writeFile(
            target, ("[info]\r\nOldZoneCode=" + m_zone + "\r\nOldMainAppCpbm=" + m_mainApp + "\r\n")
                        .toLatin1());
    }

private:
    QString m_zone;
    QString m_mainApp;
};

} // namespace

// Both library places are empty folders here, and no drive is listed.
TEST(DeviceLibrary, EveryEntryAnswersMinusOneWithoutTheLibrary)
{
    Places places;
    const auto device = places.device();
    EXPECT_FALSE(device->IsLoaded());
    const QList<int> results = callEveryEntry(*device);
    // The expected list takes its length from the results, so an entry added to callEveryEntry is
    // checked here without a change.
    EXPECT_EQ(results, QList<int>(results.size(), -1));
}

// Puts the library into five folders outside the installation and expects none of them to be used,
// although the device and its mirror are found.
TEST(DeviceLibrary, NeverLoadsALibraryFromTheDriveOrAboveTheInstallation)
{
    Places places;
    const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
    const QString disk = places.drives.add(QStringLiteral("disk"), Kind::Fixed);
    // Naming \Mirror lets the mirror search succeed below, so the empty library path cannot be put
    // down to a device that was missed.
    ASSERT_TRUE(KVTest::writeFile(usb + QStringLiteral("Wanderbook/WNBCore.dat"),
                                  "[mir]\r\npath=\\Mirror\r\n"));
    // Every place a device library used to be looked for, except the installations.
    for (const QString& folder :
         {usb + QStringLiteral("Wanderbook/"), usb, disk + QStringLiteral("Mirror/Wanderbook/"),
          places.drives.folder(QStringLiteral("suite/Wanderbook")),
          places.drives.folder(QStringLiteral("suite"))})
        ASSERT_TRUE(placeLibrary(folder, kLibrary)) << folder.toStdString();
    // A launcher on the device that would leave a trace when started.
    const QString trace = places.drives.folder(QStringLiteral("trace")) + QStringLiteral("ran");
    const QString launcher = usb + QStringLiteral("Wanderbook/WNBLauncher");
    ASSERT_TRUE(KVTest::writeFile(launcher, ("#!/bin/sh\ntouch '" + trace + "'\n").toUtf8()));
    // Without the owner's right to execute it the script could not start, and a missing trace
    // would prove nothing.
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFile::ExeOwner);

    const auto device = places.device();
    QString mirror;
    EXPECT_TRUE(device->FindWNBMirrorDir(mirror));
    // This folder exists because placeLibrary created disk/Mirror/Wanderbook together with its
    // parents.
    EXPECT_EQ(mirror, disk + QStringLiteral("Mirror/"));
    EXPECT_TRUE(device->GetWNBDllPath().isEmpty());
    const QList<int> results = callEveryEntry(*device);
    EXPECT_EQ(results, QList<int>(results.size(), -1));
    EXPECT_FALSE(device->IsLoaded());
    // Looked at last, after each entry had its chance to start the launcher.
    EXPECT_FALSE(QFile::exists(trace));
}

// One interface object is used before and after the library appears, so a failed search must not
// be remembered.
TEST(DeviceLibrary, LibraryInstalledLaterIsPickedUpAndItsEntriesAnswer)
{
    Places places;
    const auto device = places.device();
    QByteArray version = ParamBuffer(QString(), 255);
    // text points into version, so that array has to keep its storage while the library writes;
    // BufferText then reads the reply from the same bytes.
    KvOutsideText text{version.data(), uint32_t(version.size())};
    EXPECT_EQ(device->GetWNBVersion(&text), -1);

    // Placed only after the first call has failed, so that the next call has to look again.
    ASSERT_TRUE(placeLibrary(places.install + QStringLiteral("Wanderbook/"), kLibrary));
    ASSERT_EQ(device->GetWNBVersion(&text), 0);
    EXPECT_EQ(device->LoadedLibrary(), places.install + QStringLiteral("Wanderbook/") + kLibrary);
    EXPECT_EQ(GetFuncParamsValue(BufferText(version), QStringLiteral("Version")),
              QStringLiteral("6.1.0.1"));

    // Arguments pass through unchanged: the callback hears the application name.
    static QString heard;
    QByteArray run = ParamBuffer(QStringLiteral("SoftName=KVPortal;"), 1024);
    KvOutsideText runText{run.data(), uint32_t(run.size())};
    // The lambda captures nothing, so it can turn into a plain function pointer; it reaches heard
    // because that variable is static.
    EXPECT_EQ(device->GetWNBAppRuning(
                  nullptr, [](const char* name) { heard = QString::fromUtf8(name); }, &runText),
              0);
    // Checked right after the call, so the callback has to run before the entry returns.
    EXPECT_EQ(heard, QStringLiteral("KVPortal"));
}

TEST(DeviceLibrary, InstalledDeviceSoftwareIsTakenFromItsLeastVersionOn)
{
    struct Case
    {
        const char* version;
        bool computerCopyUsed;
    } const cases[] = {{"6.0.9", false},    {"6.1.0", true}, {"6.1.0.12", true}, {"7.0.0", true},
                       {"6.1000.0", false}, {"6.1", false},  {"garbage", false}};
    for (const Case& c : cases) {
        // New folders for each version, so that no file from an earlier row can decide this one.
        Places places;
        ASSERT_TRUE(placeLibrary(places.computer, QStringLiteral("WNBAppAPI.so")));
        ASSERT_TRUE(
            KVTest::writeFile(places.computer + QStringLiteral("WNBVersion.txt"), c.version));
        ASSERT_TRUE(placeLibrary(places.install + QStringLiteral("Wanderbook/"), kLibrary));
        const auto device = places.device();
        const QString expected = c.computerCopyUsed
                                     ? places.computer + QStringLiteral("WNBAppAPI.so")
                                     : places.install + QStringLiteral("Wanderbook/") + kLibrary;
        // No entry is called before this, so the path has to be known from building the interface
        // or from this question itself.
        EXPECT_EQ(device->LoadedLibrary(), expected) << c.version;
    }
}

// The machine's own mount table: the root file system, where a block device holds it, is a
// ready drive; the kernel's own file systems are none.
TEST(MountedVolumes, TheRootFileSystemOfABlockDeviceIsReadyAndTheKernelsAreNot)
{
    QFile mounts(QStringLiteral("/proc/mounts"));
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly | QIODevice::Text));
    bool rootOnADevice = false;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Splitting an empty line still gives one empty part, so fields[0] exists even for the
        // last line. The canonical path follows links: a name under /dev/mapper may become
        // /dev/dm-0, the name that /sys/class/block uses.
        const QString device = QFileInfo(QString::fromUtf8(fields[0])).canonicalFilePath();
        // One matching line is enough, as the flag stays true. fields[1] is read only after the
        // size check. For /dev/sda1 the last section is sda1, looked up as /sys/class/block/sda1.
        rootOnADevice =
            rootOnADevice || (fields.size() > 1 && fields[1] == "/" && device.startsWith("/dev/") &&
                              QFileInfo::exists("/sys/class/block/" + device.section(u'/', -1)));
    }
    // In a container the root is often an overlay without a block device; there is then nothing to
    // expect, so the test is skipped and does not fail.
    if (!rootOnADevice)
        GTEST_SKIP() << "no block device holds the root file system here";

    QStringList roots;
    // Asks the real provider, not the folders of Drives, so the answer depends on the machine.
    for (const TDriveInfo& drive : TMountedVolumes().ReadyDrives())
        roots << drive.root;
    EXPECT_TRUE(roots.contains(QStringLiteral("/"))) << roots.join(u' ').toStdString();
    // Compared with the closing slash that drive roots carry; without it the check would pass even
    // if /proc/ were listed.
    EXPECT_FALSE(roots.contains(QStringLiteral("/proc/")));
}

TEST(DeviceMirror, DeviceIsFoundOnARemovableDriveAndItsMirrorOnAFixedOne)
{
    // found is the answer of FindWNBMirrorDir and mirror tells whether it also gives a folder. The
    // two differ: a device that names no mirror is found with an empty path.
    struct Case
    {
        const char* name;
        QByteArray core; // empty: no core file, only the Wanderbook folder
        // This alone separates rows two and three: with the same core file, the library on the
        // CD-ROM drive turns found into not found.
        bool cdWithFileSystemLibrary;
        bool found;
        bool mirror;
    } const cases[] = {
        {"mirror named and present", "[mir]\r\npath=\\WNBMirror\\\r\n", false, true, true},
        {"no mirror named", "[mir]\r\n", false, true, false},
        {"no mirror named, CD-ROM partition", "[mir]\r\n", true, false, false},
        {"folder only", "", false, true, false},
    };
    for (const Case& c : cases) {
        Places places;
        // Listed ahead of the device, so the search has to go on past a removable drive without a
        // Wanderbook folder.
        places.drives.add(QStringLiteral("stick"), Kind::Removable); // not a device
        const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
        const QString disk = places.drives.add(QStringLiteral("disk"), Kind::Fixed);
        const QString cd = places.drives.add(QStringLiteral("cd"), Kind::CdRom);
        QDir().mkpath(usb + QStringLiteral("Wanderbook"));
        QDir().mkpath(disk + QStringLiteral("WNBMirror"));
        if (!c.core.isEmpty()) {
            ASSERT_TRUE(KVTest::writeFile(usb + QStringLiteral("Wanderbook/WNBCore.dat"), c.core));
        }
        if (c.cdWithFileSystemLibrary) {
            // One letter is no loadable library, so the presence of the file has to be enough.
            ASSERT_TRUE(KVTest::writeFile(cd + QLatin1String(WNBFileSystemLibrary), "x"));
        }
        const auto device = places.device();
        QString mirror;
        EXPECT_EQ(device->FindWNBMirrorDir(mirror), c.found) << c.name;
        // Expected even in the row that answers false, so a false result does not mean that no
        // device was seen.
        EXPECT_EQ(device->DeviceRoot(), usb) << c.name;
        EXPECT_EQ(mirror, c.mirror ? disk + QStringLiteral("WNBMirror/") : QString()) << c.name;
    }
}

// Works because the provider shares the list with Drives; a copied list would still be empty at
// the second look.
TEST(DeviceMirror, NoDeviceMeansNotFoundAndAPluggedDeviceIsFoundOnTheNextLook)
{
    Places places;
    const auto device = places.device();
    QString mirror;
    EXPECT_FALSE(device->FindWNBMirrorDir(mirror));
    const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
    ASSERT_TRUE(KVTest::writeFile(usb + QStringLiteral("Wanderbook/WNBCore.dat"), "[mir]\r\n"));
    EXPECT_TRUE(device->FindWNBMirrorDir(mirror));
    EXPECT_EQ(device->DeviceRoot(), usb);
}

TEST(DeviceMirror, LocalMirrorFolderIsNamedByTheMd5OfTheCodes)
{
    // The codes are joined with nothing between them: this is the well-known MD5 of "abc", in
    // lower case and in braces.
    EXPECT_EQ(MirrorFolderName("a", "b", "c"),
              QStringLiteral("{900150983cd24fb0d6963f7d28e17f72}"));
    // Without a separator, "ab" and "c" with an empty third code also make "abc", so different
    // codes can share one name.
    EXPECT_EQ(MirrorFolderName("ab", "c", QString()), MirrorFolderName("a", "b", "c"));

    Places places;
    const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
    // A fixed drive without WNBLocalMirror comes first, so the search may not stop there.
    places.drives.add(QStringLiteral("empty-disk"), Kind::Fixed);
    const QString disk = places.drives.add(QStringLiteral("disk"), Kind::Fixed);
    // These codes make up the folder's name in the order Cpbm, ZoneCode, MainAppCpbm.
    ASSERT_TRUE(KVTest::writeFile(usb + QLatin1String(WNBStaticFile),
                                  "[WNBInfo]\r\nCpbm=P1\r\nZoneCode=320100\r\nMainAppCpbm=M1\r\n"));
    const auto device = places.device();
    // The path is given only once the folder exists, and this empty answer must not be kept for
    // the next question.
    EXPECT_TRUE(device->GetLocalMirrorPath().isEmpty());
    const QString mirror =
        disk + QStringLiteral("WNBLocalMirror/") + MirrorFolderName("P1", "320100", "M1") + u'/';
    QDir().mkpath(mirror);
    EXPECT_EQ(device->GetLocalMirrorPath(), mirror);
}

TEST(DeviceMirror, AfterAnUpgradeTheOldCodesFindTheMirrorAndTheZoneNamesTheApplication)
{
    // 440301 and 440101 begin with the same digits but name different applications, while 320100
    // shares the folder of 440301.
    struct Case
    {
        const char* zone;
        const char* app;
    } const cases[] = {{"440301", "Apps/KVPORTAL3.0_USB/"},
                       {"440101", "Apps/KVPORTALGD_USB/"},
                       {"320100", "Apps/KVPORTAL3.0_USB/"}};
    for (const Case& c : cases) {
        Places places;
        const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
        const QString disk = places.drives.add(QStringLiteral("disk"), Kind::Fixed);
        ASSERT_TRUE(KVTest::writeFile(usb + QLatin1String(WNBStaticFile),
                                      QByteArray("[WNBInfo]\r\nCpbm=P1\r\nZoneCode=") + c.zone +
                                          "\r\nMainAppCpbm=M1\r\n"));
        // P1 and M1 from the static file do not enter this name; the second and third codes come
        // from the marker.
        const QString mirror = disk + QStringLiteral("WNBLocalMirror/") +
                               MirrorFolderName("07040100030000", "OLDZ", "OLDM") + u'/';
        // Only the mirror is made, not the Apps folder below it, so the path is expected without
        // that folder being there.
        QDir().mkpath(mirror);
        const auto device = places.device(
            std::make_unique<FakePrivateArea>(QStringLiteral("OLDZ"), QStringLiteral("OLDM")));
        EXPECT_EQ(device->GetLocalMirrorPath(), mirror + QLatin1String(c.app)) << c.zone;
    }
}

TEST(DeviceMirror, TheUpgradeMarkerIsReadThroughThePrivateAreaLibraryOfTheInstallation)
{
    // In the last row a marker lies beside the library, so only the library's place can explain
    // why nothing is found.
    const struct
    {
        const char* name;
        bool libraryInInstallation;
        bool libraryOnDevice;
        bool marker;
        bool found;
    } rows[] = {
        {"library installed, marker left", true, false, true, true},
        {"library installed, no marker", true, false, false, false},
        // Code on a removable drive is never loaded.
        {"library only on the device", false, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Places places;
        const QString usb = places.drives.add(QStringLiteral("usb"), Kind::Removable);
        const QString disk = places.drives.add(QStringLiteral("disk"), Kind::Fixed);
        ASSERT_TRUE(
            KVTest::writeFile(usb + QLatin1String(WNBStaticFile),
                              "[WNBInfo]\r\nCpbm=P1\r\nZoneCode=440301\r\nMainAppCpbm=M1\r\n"));
        const QString mirror = disk + QStringLiteral("WNBLocalMirror/") +
                               MirrorFolderName("07040100030000", "OLDZ", "OLDM") + u'/';
        QDir().mkpath(mirror);
        const QString library = QStringLiteral("WNBVund.so");
        for (const QString& folder :
             {row.libraryInInstallation ? places.install + "Wanderbook/" : QString(),
              row.libraryOnDevice ? usb + "Wanderbook/" : QString()}) {
            // The place a row does not use is an empty string; each row uses exactly one of the
            // two.
            if (folder.isEmpty())
                continue;
            ASSERT_TRUE(placeLibrary(folder, library, DeviceTest::privateAreaStandInFile()));
            if (row.marker) {
                ASSERT_TRUE(
                    KVTest::writeFile(folder + QStringLiteral("WNBDevice/SafeFile/") +
                                          QLatin1String(WNBUpgradeMarker),
                                      "[info]\r\nOldZoneCode=OLDZ\r\nOldMainAppCpbm=OLDM\r\n"));
            }
        }
        auto area = std::make_unique<TWNBPrivateAreaLibrary>(
            TWNBLibraryPlaces{places.computer, places.install});
        // Asked before area is moved into the device, since the pointer is null after that.
        EXPECT_EQ(area->HasUpgradeMarker(), row.found);
        const auto device = places.device(std::move(area));
        // The folder is named by the old codes, so without the marker it is not found and the path
        // stays empty.
        EXPECT_EQ(device->GetLocalMirrorPath(),
                  row.found ? mirror + QStringLiteral("Apps/KVPORTAL3.0_USB/") : QString());
    }
}

// ---- Registration of taxpayers on the device ----

namespace {

// The members build on each other in this order. process comes last and is destroyed first, so the
// old interface is back before the temporary folders go.
struct DeviceWithStandIn
{
    Places places;
    QString folder = places.install + QStringLiteral("Wanderbook/");
    // Fatal assertions cannot be used while an object is being constructed, so the result is kept
    // for the test to check.
    bool placed = placeLibrary(folder, kLibrary);
    DeviceTest::ProcessDevice process{places.device()};

    // Counts the log lines that begin with the entry's name and a space; the space keeps out
    // longer names with the same beginning.
    int calls(const char* entry) const
    {
        return int(KVTest::readLines(folder + QStringLiteral("WNBCalls.log"))
                       .filter(QRegularExpression(QStringLiteral("^") + entry + u' '))
                       .size());
    }
};

// Sets the fields anew on the object that GetSyncNsrbhToQdk hands out, so each call starts from a
// known number, name and zone code.
TSyncNsrbhToQdk& taxpayer(const QString& nsrsbh)
{
    TSyncNsrbhToQdk& reg = GetSyncNsrbhToQdk();
    reg.SetNsrsbh(nsrsbh);
    reg.SetNsrmc(QStringLiteral("测试企业"));
    reg.SetZonecode(QStringLiteral("13201000000"));
    return reg;
}

} // namespace

TEST(DeviceTaxpayers, AddedOnceRemovedAndAddedAgainWhenItsFileIsGone)
{
    KVTest::TempInstallation install;
    DeviceWithStandIn device;
    ASSERT_TRUE(device.placed);

    EXPECT_FALSE(taxpayer("91320000A").isNsrsbhInQdk());
    EXPECT_TRUE(taxpayer("91320000A").SyncToQdk());
    EXPECT_TRUE(taxpayer("91320000A").isNsrsbhInQdk());
    EXPECT_TRUE(taxpayer("91320000A").SyncToQdk());
    // The second SyncToQdk succeeded without another call to the library, because the number was
    // already there.
    EXPECT_EQ(device.calls("WNBAddTaxpayer"), 1);

    // The device names a file that is gone: it counts as not there and is added again.
    ASSERT_TRUE(QFile::remove(device.folder + QStringLiteral("WNBDevice/91320000A.json")));
    EXPECT_TRUE(taxpayer("91320000A").SyncToQdk());
    EXPECT_EQ(device.calls("WNBAddTaxpayer"), 2);

    EXPECT_TRUE(taxpayer("91320000A").RemoveFromQdk());
    EXPECT_FALSE(taxpayer("91320000A").isNsrsbhInQdk());
    EXPECT_EQ(device.calls("WNBDelTaxpayer"), 1);
}

TEST(DeviceTaxpayers, RefusalsAreLoggedAndReportedAsFailure)
{
    KVTest::TempInstallation install;
    DeviceWithStandIn device;
    ASSERT_TRUE(device.placed);
    // Registered first, so that the removal has something to remove and reaches the refusing
    // entry.
    ASSERT_TRUE(taxpayer("91320000B").SyncToQdk());
    // The file's name selects the entry that refuses; its content is empty.
    ASSERT_TRUE(KVTest::writeFile(device.folder + QStringLiteral("WNBFail_WNBDelTaxpayer"), ""));
    EXPECT_FALSE(taxpayer("91320000B").RemoveFromQdk());
    ASSERT_TRUE(KVTest::writeFile(device.folder + QStringLiteral("WNBFail_WNBAddTaxpayer"), ""));
    // A new number is needed: B is still on the device, and registering it again would succeed
    // without the entry.
    EXPECT_FALSE(taxpayer("91320000C").SyncToQdk());
    const QStringList log = KVTest::readLines(KVRuntime::FrameworkLogFile());
    EXPECT_FALSE(log.filter(QStringLiteral("WNBDelTaxpayer Fail: iRet:-7")).isEmpty());
    EXPECT_FALSE(log.filter(QStringLiteral("WNBAddTaxpayer Fail: iRet:-7")).isEmpty());
}

TEST(DeviceTaxpayers, WithoutTheLibraryNothingIsOnTheDevice)
{
    KVTest::TempInstallation install;
    Places places;
    DeviceTest::ProcessDevice process{places.device()};
    EXPECT_FALSE(taxpayer("91320000D").isNsrsbhInQdk());
    EXPECT_FALSE(taxpayer("91320000D").SyncToQdk());
    // Removing succeeds where adding fails: what is not on the device needs no removal.
    EXPECT_TRUE(taxpayer("91320000D").RemoveFromQdk());
    EXPECT_FALSE(KVTest::readLines(KVRuntime::FrameworkLogFile())
                     .filter(QStringLiteral("WNBGetTaxpayer Fail iRet:-1"))
                     .isEmpty());
}

// The device pulled out under a window that cannot go on without it: the person is told why,
// with the device's own text when it gives one, and the program ends at once with -1.
TEST(DeviceRemoval, TellsThePersonAndEndsTheProgramWithMinusOne)
{
    // This style starts the test program anew for the child, which avoids a fork of a process that
    // may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const defaultText = "您的岚芯匣已被拔出，程序即将关闭！";
    // Of an exit status of -1 the parent sees the low eight bits, which is 255. The text is
    // matched against the child's standard error, so the message has to appear there too.
    EXPECT_EXIT(EndOnDeviceUnplugged("设备已拔出"), ::testing::ExitedWithCode(255), "设备已拔出");
    EXPECT_EXIT(EndOnDeviceUnplugged(""), ::testing::ExitedWithCode(255), defaultText);
    EXPECT_EXIT(EndOnDeviceUnplugged(nullptr), ::testing::ExitedWithCode(255), defaultText);
}
