// Fixtures of the cloud service tests: installations ("machines") that carry their own copy of
// the stand-in cloud library and share one store folder, and a company's version manager on a
// keyed database of each machine.
#pragma once

#include "CloudFixture.h"
#include "cloud/CloudDataAccess.h"
#include "cloud/FileVerMgnt.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace CloudTest {

// A shared store folder for the stand-in library.
class CloudStoreFolder
{
public:
    CloudStoreFolder();
    QString path() const { return m_dir.path() + u'/'; }
    // Scripts the next `count` calls of an operation ("upload", "download", "sfs/...") to fail.
    void failNext(const QString& operation, int count, int code) const;
    int faultsLeft(const QString& operation) const;
    // The verification code the store "sent" to a mobile number.
    QString smsTo(const QString& mobile) const;
    void setOffline(bool offline) const;

private:
    QTemporaryDir m_dir;
};

// A folder laid out as a portal installation with CloudBackup/QuenzorCloud.so copied in and
// pointed at the store.
class CloudMachine
{
public:
    CloudMachine(const QString& root, const CloudStoreFolder& store);
    QString root() const { return m_root; }
    QString libraryFolder() const { return m_root + QStringLiteral("CloudBackup/"); }

private:
    QString m_root;
};

constexpr char kTaxpayer[] = "91440300CLOUD01";
inline const QString kTaxpayerId = QString::fromLatin1(kTaxpayer);

// A version manager of sub-application "99" of the taxpayer on a machine, with the schema's
// cloud configuration and a database of its own.
struct CompanyOnMachine
{
    CompanyOnMachine(const KVTest::TempInstallation& installation, const QString& name,
                     const CloudStoreFolder& store);
    std::unique_ptr<CloudMachine> machine;
    std::unique_ptr<CloudDatabase> database;
    std::unique_ptr<Cloud::FileVerMgnt> mgnt;
};

// Turns the company's cloud backup on, registering account "001" with password "pw-1" and a
// mobile number; the service's reason when it refuses.
::testing::AssertionResult EnableCloud(Cloud::FileVerMgnt& mgnt);

// The workflow's registry entries reduced to one entry (or none) for the current company.
class OneEntry final : public Cloud::ICloudEntries
{
public:
    Cloud::IQuenzorCloudInf* entry = nullptr;
    bool allowed = true;
    bool cloudAllowed() override { return allowed; }
    QStringList subAppCodes() override { return {QStringLiteral("99")}; }
    void resetValid() override {}
    bool anyValid() override { return entry; }
    Cloud::IQuenzorCloudInf* interfaceFor(const QString&, const QString&, const QString&,
                                          QString&) override
    {
        return entry;
    }
    Cloud::IQuenzorCloudInf* firstValid() override { return entry; }
    int lastInitFailure(Cloud::IQuenzorCloudInf*) override { return 0; }
};

// A user who is never asked anything; the splash texts shown, "" for each close.
class NoUser final : public Cloud::ICloudWorkflowUi
{
public:
    QStringList splash;
    EnableAnswer askEnable(int) override { return {}; }
    bool askPassword(const PasswordRequest&, QString&, QString&) override { return false; }
    bool askRegister(QString&, QString&, QString&) override { return false; }
    bool rememberedPassword(QString&, QString&) override { return false; }
    void saveRememberedPassword(const QString&, const QString&, bool) override {}
    void showSplash(const QString& text) override { splash << text; }
    void closeSplash() override { splash << QString(); }
    void setPieColours(const QColor&, const QColor&, const QColor&) override {}
};

} // namespace CloudTest
