// The portal's automatic backup at close and its restore by the built tool: the portal's
// database and the account store, where the operators live while their posts live in the
// portal's database, go back together; a backup made before it carried the account store still
// restores the portal's database.
#include "windowless_fixture.h"

#include "datamgr/DMAccountStore.h"
#include "datamgr/DMManager.h"
#include "foundation/KVZip.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBAutoBackup.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace portal_restore_test {
namespace {

using DataMgrTest::ToolInstallation;

class PortalAutomaticBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The installation's list as shipped: the account store belongs to the portal.
        ASSERT_TRUE(KVTest::writeFile(m_install.file(QStringLiteral("Modules/ZEDIZoz.ini")),
                                      "[SubAppDBPath]\r\n01=Data\\KVPortal.db|KvAccount.db\r\n"
                                      "[SubAppDBConName]\r\n01=MainAppCon|KvAccountStore\r\n"));
        ToolInstallation::createDatabase(portal(), 30);
        ToolInstallation::createDatabase(accounts(), 5, DataMgr::AccountStoreKey());
        // The portal's one connection, as its start registers it.
        SubApps::SetDBConnections(QStringLiteral("01"),
                                  {{QStringLiteral("MainAppCon"), QStringLiteral("门户数据库"),
                                    QString::fromLatin1(KVRuntime::DBTypeSQLite), portal()}});
    }
    void TearDown() override { SubApps::Clear(); }

    QString portal() const { return m_install.file(QStringLiteral("Data/KVPortal.db")); }
    QString accounts() const { return m_install.file(QStringLiteral("KvAccount.db")); }
    QString backupFolder() const { return m_install.file(QStringLiteral("auto/")); }
    QString backup() const
    {
        return AutoBackup::AutoBackupFileName(backupFolder(), QStringLiteral("01"),
                                              QStringLiteral("MainAppCon"));
    }
    int accountRows() const { return ToolInstallation::rowCount(accounts(), accountKey()); }
    static QByteArray accountKey() { return DataMgr::AccountStoreKey(); }

    // Work after the backup: an operator in the account store, his post in the portal's
    // database.
    void workAfterTheBackup() const
    {
        ToolInstallation::addRows(accounts(), 1, accountKey());
        ToolInstallation::addRows(portal(), 1);
    }

    int restoreTheBackup() const
    {
        m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                    backup());
        return m_install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")});
    }

    ToolInstallation m_install;
};

TEST_F(PortalAutomaticBackup, TheOperatorsGoBackTogetherWithTheirPosts)
{
    QString message;
    ASSERT_TRUE(AutoBackup::BackupDBFile(QStringLiteral("01"), backupFolder(), message))
        << message.toStdString();
    QList<KVZip::ArchiveFile> entries;
    QString error;
    ASSERT_TRUE(KVZip::ListFiles(backup(), entries, error)) << error.toStdString();
    QStringList names;
    for (const KVZip::ArchiveFile& entry : std::as_const(entries))
        names << entry.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("KVPortal.db"), QStringLiteral("KvAccount.db")}));

    workAfterTheBackup();
    EXPECT_EQ(restoreTheBackup(), DataMgr::ExitDone) << m_install.logText().toStdString();
    EXPECT_EQ(ToolInstallation::rowCount(portal()), 30);
    EXPECT_EQ(accountRows(), 5);
}

// A backup of the earlier form holds the portal's database alone: it restores as it did, and
// the account store stays as it is.
TEST_F(PortalAutomaticBackup, ABackupOfThePortalsDatabaseAloneStillRestores)
{
    const QString copy = m_install.file(QStringLiteral("older/KVPortal.db"));
    ASSERT_TRUE(KVTest::writeFile(copy, KVTest::readFile(portal())));
    QString error;
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    ASSERT_TRUE(KVZip::ZipFiles({copy}, backup(), KVZip::ZipMethod::Deflate, error))
        << error.toStdString();

    workAfterTheBackup();
    EXPECT_EQ(restoreTheBackup(), DataMgr::ExitDone) << m_install.logText().toStdString();
    EXPECT_EQ(ToolInstallation::rowCount(portal()), 30);
    EXPECT_EQ(accountRows(), 6);
}

} // namespace
} // namespace portal_restore_test
