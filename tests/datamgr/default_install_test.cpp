// Both tools on a fresh copy of the installation as built, after the portal ran once and made
// its databases: the windowless manual backup and restore need no set-up, the one-click tool
// finds its catalogue, and a one-click restore puts the account database kept in the
// installation's root back where it was, readable by its owner alone.
#include "restore_safety_support.h"

#include "CraftedZip.h"

#include "core/Gbk.h"
#include "datamgr/DMAccountStore.h"
#include "datamgr/DMCatalogue.h"
#include "datamgr/DMConfig.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMRecords.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/KVZip.h"
#include "platform/IniFile.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace default_install_test {
namespace {

using namespace RestoreSafetyTest;

// Rows of the account database's table of accounts; -1 when it does not open with its key.
int accountRows(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = DataMgr::AccountStoreKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* stmt = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM accounts", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        rows = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void addAccount(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = DataMgr::AccountStoreKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO accounts(account) VALUES ('added-later')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST(ShippedInstallation, BothToolsWorkWithoutSetUpAndTheAccountDatabaseComesBack)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString account = install.file(QStringLiteral("KvAccount.db"));
    const int accountsAtBackup = accountRows(account);
    ASSERT_GE(accountsAtBackup, 0);
    ASSERT_EQ(FileMode(account), 0600u);

    // The windowless manual backup and the restore of the newest backup.
    const ToolRun backup = install.tool({QStringLiteral("QuenzorDBBackupManual")});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(FilesBelow(install.drive(QStringLiteral("Quenzor/DataBackup/Manual")),
                         {QStringLiteral("Backup_ALL_ALLDBFILE_*.dat")})
                  .size(),
              1);
    // An account added after the backup is gone again: the account store, keyed with a key of
    // its own, is backed up and restored with the portal's database.
    addAccount(account);
    ASSERT_EQ(accountRows(account), accountsAtBackup + 1);
    const ToolRun restore = install.tool({QStringLiteral("QuenzorDBRestore")});
    EXPECT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_EQ(accountRows(account), accountsAtBackup);
    // The run says which backup it put back, its file and when it was made, on stderr (where
    // its box goes too) and in its log.
    QList<DataMgr::TBakUp> records;
    QString recordError;
    ASSERT_TRUE(DataMgr::GetAllBakupInfo(install.root(), records, recordError));
    ASSERT_EQ(records.size(), 1);
    const QString used = QFileInfo(records[0].destDBPath).fileName();
    const QString madeAt = records[0].bakUpTime;
    ASSERT_FALSE(madeAt.isEmpty());
    QString log;
    for (const QString& name :
         FilesBelow(install.file(QStringLiteral("log")), {QStringLiteral("KVDataMgrTools_*.log")}))
        log += Gbk::decode(KVTest::readFile(install.file(QStringLiteral("log/") + name)));
    for (const QString& said : {restore.err, log}) {
        const QString line = said.split(u'\n').filter(QStringLiteral("已还原的备份")).join(u'\n');
        EXPECT_TRUE(line.contains(used) && line.contains(madeAt))
            << "names " << used.toStdString() << " of " << madeAt.toStdString() << ": "
            << said.toStdString();
    }

    // The one-click tool backs up as its settings say: the person chose "without asking".
    QString archive;
    const ToolRun oneClick = install.oneClickBackup(archive);
    EXPECT_EQ(oneClick.exitCode, 0) << oneClick.err.toStdString();
    EXPECT_FALSE(oneClick.err.contains(QStringLiteral("ZEDIZoz"))) << oneClick.err.toStdString();
    ASSERT_FALSE(archive.isEmpty());
    QTemporaryDir unpacked;
    QString error;
    ASSERT_TRUE(KVZip::UnZipTree(archive, unpacked.path(), error)) << error.toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(unpacked.filePath(QStringLiteral("btAll/03350100030000_KvAccount.db"))))
        << FilesBelow(unpacked.path(), {QStringLiteral("*.db")}).join(u' ').toStdString();

    // The account database changes; the one-click restore brings the backed-up one back in
    // its own place, with its mode.
    addAccount(account);
    ASSERT_EQ(accountRows(account), accountsAtBackup + 1);
    const int result = install.oneClickRestore(archive, error);
    EXPECT_EQ(result, 0) << error.toStdString();
    EXPECT_EQ(accountRows(account), accountsAtBackup);
    EXPECT_EQ(FileMode(account), 0600u);
    EXPECT_EQ(FilesBelow(install.file(QStringLiteral("Data")), {QStringLiteral("*KvAccount*")}),
              QStringList());
}

// The edition the installation is set to reaches the one-click tool through its catalogue
// library: a fresh copy is the enterprise edition; the line the README gives for the tax-agent
// edition makes it the tax-agent type, whose restore question then speaks of every client.
TEST(ShippedInstallation, TheToolKnowsTheEditionTheInstallationIsSetTo)
{
    ShippedInstallation install;
    EXPECT_EQ(DataMgr::GetKVPortalSoftType(), 0);
    ASSERT_TRUE(IniFile::write(install.file(QStringLiteral("AppComs/Main/KVStatic.cfg")),
                               QStringLiteral("StaticInfo"), QStringLiteral("AppType"),
                               QStringLiteral("PF0OoSa1O$1q")));
    EXPECT_EQ(DataMgr::GetKVPortalSoftType(), 2);
}

// A backup of the portal's database whose thirty directory entries all point at the bytes of
// one (each within the bound on its own, together thirty times the archive) is refused by the
// special restore before anything is unpacked beside the live database, which stays as it was.
TEST(ShippedInstallation, ABackupWhoseEntriesShareTheirBytesIsRefusedBeforeAnythingIsUnpacked)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString live = install.file(QStringLiteral("Data/KVPortal.db"));
    const QByteArray before = KVTest::readFile(live);
    ASSERT_FALSE(before.isEmpty());
    const QString bak =
        install.file(QStringLiteral("chosen/Backup_01_MainAppCon_20261201093000.bak"));
    ASSERT_TRUE(KVTest::writeFile(bak, CraftedZip::ThirtyOnOne("KVPortal.db", before)));
    ASSERT_TRUE(IniFile::write(ZUZAZazeve::SettingsFile(install.root()),
                               QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                               bak));

    const ToolRun restore = install.tool({QStringLiteral("QuenzorDBRestoreSpecial")});
    EXPECT_EQ(restore.exitCode, DataMgr::ExitRestoreFailed) << restore.err.toStdString();
    EXPECT_TRUE(restore.err.contains(QStringLiteral("重叠"))) << restore.err.toStdString();
    EXPECT_EQ(KVTest::readFile(live), before);
    EXPECT_EQ(FileMode(live), 0600u);
    EXPECT_EQ(FilesBelow(install.file(QStringLiteral("Data")),
                         {QStringLiteral(".~restore*"), QStringLiteral("*.~unzip"),
                          QStringLiteral("*.~new"), QStringLiteral("*.~safe")}),
              QStringList());
}

} // namespace
} // namespace default_install_test
