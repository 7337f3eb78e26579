// Temporary "drives" and the device library stand-in for the device and synchronisation tests.
#pragma once

#include "KVTestSupport.h"

#include "startup/f_PortableDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace DeviceTest {

// The stand-in as built.
inline QString standInFile()
{
    return KVTest::buildTree() + QStringLiteral("../outside/WNBAppSafeguard/WNBAppSafeguard.so");
}

// The private-area library's stand-in as built.
inline QString privateAreaStandInFile()
{
    return KVTest::buildTree() + QStringLiteral("../outside/WNBAppSafeguard/WNBVund.so");
}

// Copies a stand-in to folder/name; the folder is created.
inline bool placeLibrary(const QString& folder, const QString& name,
                         const QString& standIn = standInFile())
{
    QDir().mkpath(folder);
    QFile::remove(folder + name);
    return QFile::copy(standIn, folder + name);
}

// Drives are folders under one temporary folder; the list is shared with the provider, so a
// test can plug a drive in after the device interface was made.
class Drives
{
public:
    Drives() : m_list(std::make_shared<QList<TDriveInfo>>()) {}

    // The root of a new drive (with '/').
    QString add(const QString& name, TDriveInfo::Kind kind)
    {
        const QString root = m_dir.path() + u'/' + name + u'/';
        QDir().mkpath(root);
        m_list->append({root, kind});
        return root;
    }
    // An existing folder as a drive (the installation itself, for a program run from it).
    void addExisting(const QString& root, TDriveInfo::Kind kind) { m_list->append({root, kind}); }
    QString folder(const QString& name) const
    {
        const QString path = m_dir.path() + u'/' + name + u'/';
        QDir().mkpath(path);
        return path;
    }
    std::unique_ptr<IDriveProvider> provider() const { return std::make_unique<Provider>(m_list); }

private:
    class Provider final : public IDriveProvider
    {
    public:
        explicit Provider(std::shared_ptr<QList<TDriveInfo>> list) : m_list(std::move(list)) {}
        QList<TDriveInfo> ReadyDrives() const override { return *m_list; }

    private:
        std::shared_ptr<QList<TDriveInfo>> m_list;
    };

    QTemporaryDir m_dir;
    std::shared_ptr<QList<TDriveInfo>> m_list;
};

// The process-wide device interface replaced for as long as the object lives.
class ProcessDevice
{
public:
    explicit ProcessDevice(std::unique_ptr<TWNBExtInterface> device)
        : m_old(ReplaceWNBExtInterface(std::move(device)))
    {
    }
    ~ProcessDevice() { ReplaceWNBExtInterface(std::move(m_old)); }
    ProcessDevice(const ProcessDevice&) = delete;
    ProcessDevice& operator=(const ProcessDevice&) = delete;

private:
    std::unique_ptr<TWNBExtInterface> m_old;
};

// An installation's root as a drive of the kind that carries the device software, looked at by
// the process-wide device interface for as long as the object lives.
class InstallationOnDrive
{
public:
    InstallationOnDrive(const QString& root, TDriveInfo::Kind kind)
        : m_placed(placeLibrary(root + QStringLiteral("Wanderbook/"),
                                QStringLiteral("WNBAppSafeguard.so")))
    {
        m_drives.addExisting(root, kind);
        m_device = std::make_unique<ProcessDevice>(std::make_unique<TWNBExtInterface>(
            TWNBLibraryPlaces{QString(), root}, m_drives.provider(), nullptr));
    }
    bool placed() const { return m_placed; }

private:
    bool m_placed;
    Drives m_drives;
    std::unique_ptr<ProcessDevice> m_device;
};

} // namespace DeviceTest
