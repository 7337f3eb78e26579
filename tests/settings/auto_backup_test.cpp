// The automatic backup of a sub-application's keyed database while another thread writes it:
// the archive holds a consistent copy, whatever key form the database has, and a failure keeps
// the previous backup.
#include "KVTestSupport.h"
#include "SettingsFixtures.h"
#include "foundation/KVZip.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBAutoBackup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace {

const QString kCode = QStringLiteral("09");

// Unpacks the archive, which must hold the one entry, into `folder`.
bool extractEntry(const QString& archive, const QString& entry, const QString& folder)
{
    QString error;
    QStringList written;
    return KVZip::UnZipFile(archive, folder, error, &written) &&
           written == QStringList{QDir(folder).filePath(entry)};
}

class AutoBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsTest::registerSubApp(
            install.root(), kCode, QStringLiteral("财务"),
            {QStringLiteral("[individuation]"), QStringLiteral("UseAutoBackupLocalDB=1")},
            {QStringLiteral("[DBBackup]"), QStringLiteral("AutoDBBackup=1"),
             QStringLiteral("AutoDBBackupPath=") + backupFolder()});
        SubApps::SetDBConnections(kCode,
                                  {{QStringLiteral("AppCon"), QStringLiteral("财务库"),
                                    QString::fromLatin1(KVRuntime::DBTypeSQLite), dbFile()}});
        ASSERT_TRUE(SettingsTest::execKeyed(
            dbFile(),
            {QStringLiteral("CREATE TABLE Vouchers(id INTEGER PRIMARY KEY, amount INTEGER)"),
             QStringLiteral("CREATE TABLE Ledger(id INTEGER PRIMARY KEY, amount INTEGER)")}));
    }
    void TearDown() override { SubApps::Clear(); }

    QString dbFile() const { return install.file(QStringLiteral("09/Finance.db")); }
    QString backupFolder() const { return install.file(QStringLiteral("Backups/")); }
    QString target() const
    {
        return AutoBackup::AutoBackupFileName(backupFolder(), kCode, QStringLiteral("AppCon"));
    }

    KVTest::TempInstallation install;
};

TEST_F(AutoBackupTest, CopyTakenWhileAnotherThreadWritesIsConsistent)
{
    // Each transaction of the writer adds one row to both tables: a torn copy would show
    // different counts.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(dbFile().toUtf8().constData(), &db);
        const QByteArray key = KVRuntime::DatabaseKey();
        sqlite3_key(db, key.constData(), int(key.size()));
        sqlite3_busy_timeout(db, 30000);
        while (!stop) {
            if (sqlite3_exec(db,
                             "BEGIN IMMEDIATE; INSERT INTO Vouchers(amount) VALUES(100);"
                             "INSERT INTO Ledger(amount) VALUES(100); COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++committed;
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            // A pause between transactions, as a working program makes: a writer that never
            // lets go would starve every reader of its shared lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(db);
    });
    while (committed < 50)
        std::this_thread::yield();

    QDir().mkpath(backupFolder());
    QString message;
    const bool first = AutoBackup::BackupDBFile(kCode, backupFolder(), message);
    const bool second = AutoBackup::BackupDBFile(kCode, backupFolder(), message);
    stop = true;
    writer.join();
    ASSERT_TRUE(first && second) << message.toStdString();

    EXPECT_EQ(
        QDir(backupFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QFileInfo(target()).fileName()});
    const QString copy = install.file(QStringLiteral("restored/Finance.db"));
    ASSERT_TRUE(extractEntry(target(), QStringLiteral("Finance.db"), QFileInfo(copy).path()));
    // The copy is keyed as every backup's databases are, for any installation to read.
    const QByteArray key = KVRuntime::ArchiveDatabaseKey();
    EXPECT_EQ(SettingsTest::queryKeyed(copy, QStringLiteral("PRAGMA integrity_check"), key), u"ok");
    const QString vouchers =
        SettingsTest::queryKeyed(copy, QStringLiteral("SELECT count(*) FROM Vouchers"), key);
    EXPECT_GT(vouchers.toInt(), 0);
    EXPECT_EQ(vouchers,
              SettingsTest::queryKeyed(copy, QStringLiteral("SELECT count(*) FROM Ledger"), key));
}

// A database the portal still opens with the key earlier installations had built in is backed
// up like any other, into a copy every installation can read.
TEST_F(AutoBackupTest, ADatabaseKeyedTheEarlierWayIsBackedUp)
{
    ASSERT_TRUE(SettingsTest::execKeyed(dbFile(),
                                        {QStringLiteral("INSERT INTO Ledger(amount) VALUES(7)")}));
    ASSERT_TRUE(KVTest::keyFileAnew(dbFile(), KVRuntime::DatabaseKey(), "KV@Portal#2009"));
    QDir().mkpath(backupFolder());
    QString message;
    ASSERT_TRUE(AutoBackup::BackupDBFile(kCode, backupFolder(), message)) << message.toStdString();
    const QString copy = install.file(QStringLiteral("restored/Finance.db"));
    ASSERT_TRUE(extractEntry(target(), QStringLiteral("Finance.db"), QFileInfo(copy).path()));
    EXPECT_EQ(SettingsTest::queryKeyed(copy, QStringLiteral("SELECT sum(amount) FROM Ledger"),
                                       KVRuntime::ArchiveDatabaseKey()),
              u"7");
}

TEST_F(AutoBackupTest, FailureWhilePackingKeepsThePreviousBackup)
{
    QDir().mkpath(backupFolder());
    QString message;
    ASSERT_TRUE(AutoBackup::BackupDBFile(kCode, backupFolder(), message))
        << KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n').toStdString();
    const QByteArray previous = KVTest::readFile(target());
    ASSERT_FALSE(previous.isEmpty());

    ASSERT_TRUE(SettingsTest::execKeyed(dbFile(),
                                        {QStringLiteral("INSERT INTO Ledger(amount) VALUES(7)")}));
    // The packing's work folder cannot be made: a file stands in its place.
    ASSERT_TRUE(KVTest::writeFile(target() + QStringLiteral(".~work"), "x"));
    EXPECT_FALSE(AutoBackup::BackupDBFile(kCode, backupFolder(), message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("[70021003]\r\n"))) << message.toStdString();
    EXPECT_EQ(KVTest::readFile(target()), previous);

    // A source that does not open with the key fails before anything is packed.
    ASSERT_TRUE(KVTest::writeFile(dbFile(), QByteArray(4096, 'x')));
    EXPECT_FALSE(AutoBackup::BackupDBFile(kCode, backupFolder(), message));
    EXPECT_EQ(KVTest::readFile(target()), previous);
}

TEST_F(AutoBackupTest, ReadOnlyPreviousBackupIsReplaced)
{
    QDir().mkpath(backupFolder());
    QString message;
    ASSERT_TRUE(AutoBackup::BackupDBFile(kCode, backupFolder(), message));
    QFile::setPermissions(target(), QFile::ReadOwner);
    const QByteArray previous = KVTest::readFile(target());
    ASSERT_TRUE(SettingsTest::execKeyed(dbFile(),
                                        {QStringLiteral("INSERT INTO Ledger(amount) VALUES(7)")}));
    ASSERT_TRUE(AutoBackup::BackupDBFile(kCode, backupFolder(), message)) << message.toStdString();
    EXPECT_NE(KVTest::readFile(target()), previous);
}

TEST_F(AutoBackupTest, MissingSourceAndForeignDatabaseKinds)
{
    QString message;
    SubApps::SetDBConnections(
        kCode, {{QStringLiteral("AppCon"), QString(), QStringLiteral("MSACCESS"), dbFile()}});
    EXPECT_FALSE(AutoBackup::BackupDBFile(kCode, backupFolder(), message));
    EXPECT_TRUE(message.isEmpty());

    SubApps::SetDBConnections(
        kCode, {{QStringLiteral("AppCon"), QString(), QString::fromLatin1(KVRuntime::DBTypeSQLite),
                 install.file(QStringLiteral("gone.db"))}});
    EXPECT_FALSE(AutoBackup::BackupDBFile(kCode, backupFolder(), message));
    EXPECT_EQ(message, QStringLiteral("[70021001]\r\n数据源文件不存在！"));
}

TEST_F(AutoBackupTest, SwitchFollowsOfferAndUserChoice)
{
    struct Case
    {
        const char* offered;
        QStringList user;
        bool on;
    };
    const Case cases[] = {
        {"1", {"[DBBackup]", "AutoDBBackup=1"}, true},
        {"1", {"[DBBackup]", "AutoDBBackup="}, false},
        {"2", {}, false},
        {"2", {"[DBBackup]", "AutoDBBackup="}, true},
        {"2", {"[DBBackup]", "AutoDBBackup=0"}, false},
        {"3", {"[DBBackup]", "AutoDBBackup=1"}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A code of its own per case: the configuration files are cached by path.
        const QString code = QStringLiteral("7%1").arg(index++);
        SettingsTest::registerSubApp(
            install.root(), code, QStringLiteral("x"),
            {QStringLiteral("[individuation]"),
             QStringLiteral("UseAutoBackupLocalDB=") + QLatin1String(c.offered)},
            c.user);
        EXPECT_EQ(AutoBackup::IsSubAppAutoBackupOn(code), c.on)
            << c.offered << " " << c.user.join(u' ').toStdString();
    }
}

TEST_F(AutoBackupTest, RunAtCloseBacksUpEverySwitchedOnSubApplication)
{
    AutoBackup::BackupAppDBOnAuto();
    EXPECT_TRUE(QFileInfo::exists(target()));
}

} // namespace
