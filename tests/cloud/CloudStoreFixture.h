// Fixtures of the cloud service tests: installations ("machines") that carry their own copy of
// the stand-in cloud library and share one store folder, and a company's version manager on a
// keyed database of each machine.
#pragma once

#include "CloudFixture.h"
#include "cloud/FileVerMgnt.h"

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

} // namespace CloudTest
