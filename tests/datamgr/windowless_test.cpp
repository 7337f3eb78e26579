// The windowless backup and restore, run as the built tool on a temporary installation with
// real keyed databases, one of them written in WAL mode while the backup runs.
#include "windowless_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMRecords.h"
#include "datamgr/DMWorkerWait.h"
#include "foundation/KVZip.h"
#include "platform/IniFile.h"
#include "platform/NamedMutex.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVServices.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>
#include <thread>
#include <zip.h>

namespace {

using DataMgrTest::ToolInstallation;

// Inserts rows in WAL mode without checkpoints until stopped, so committed rows stay in the
// -wal file while the tool copies the database.
class WalWriter
{
public:
    explicit WalWriter(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray key = KVRuntime::DatabaseKey();
        sqlite3_key(m_db, key.constData(), int(key.size()));
        sqlite3_busy_timeout(m_db, 10000);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                     nullptr);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (sqlite3_exec(m_db, "INSERT INTO t(v) VALUES (hex(randomblob(64)))", nullptr,
                                 nullptr, nullptr) == SQLITE_OK)
                    ++m_committed;
                // A steady trickle: the -wal file grows, but not without bound.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~WalWriter() { stop(); }
    int committed() const { return m_committed; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_committed{0};
    std::thread m_thread;
};

QStringList filesIn(const QString& folder, const QString& mask)
{
    return QDir(folder).entryList({mask}, QDir::Files);
}

// Everything below the folder whose name marks a safety copy or a staging folder.
QStringList leftovers(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.fileName().contains(QLatin1String(".~")))
            found << info.filePath();
        if (info.isDir())
            found << leftovers(info.filePath());
    }
    return found;
}

class WindowlessRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList dbs = m_install.databases();
        m_install.createDatabase(dbs[0], 30);
        m_install.createDatabase(dbs[1], 40);
        m_install.createDatabase(dbs[2], 50);
    }

    // An automatic backup while a writer adds rows to Tax.db in WAL mode; the archive.
    QString backupWithWriter(int& rowsBeforeBackup)
    {
        WalWriter writer(m_install.databases()[1]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return writer.committed() >= 200; }, 20000));
        rowsBeforeBackup = 40 + writer.committed();
        EXPECT_TRUE(QFileInfo::exists(m_install.databases()[1] + QStringLiteral("-wal")));
        EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackup")}), DataMgr::ExitDone);
        writer.stop();
        const QStringList archives =
            filesIn(m_install.backupFolder(), QStringLiteral("Backup_ALL_ALLDBFILE_*.dat"));
        EXPECT_EQ(archives.size(), 1);
        return archives.isEmpty() ? QString() : m_install.backupFolder() + archives.first();
    }

    // Changes the installation after the backup, runs a restore that must be refused over a
    // backup file that fails its check, and finds every live database as it was.
    void expectRestoreRefusedKeepingTheLiveDatabases()
    {
        const QStringList dbs = m_install.databases();
        m_install.addRows(dbs[0], 7);
        m_install.addRows(dbs[2], 9);
        const int taxRows = m_install.rowCount(dbs[1]);

        EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestore")}),
                  DataMgr::ExitRestoreFailed);
        EXPECT_EQ(m_install.rowCount(dbs[0]), 37);
        EXPECT_EQ(m_install.rowCount(dbs[1]), taxRows);
        EXPECT_EQ(m_install.rowCount(dbs[2]), 59);
        EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
        EXPECT_TRUE(m_install.logText().contains(QStringLiteral("[70021003]")));
    }

    // Runs the restore of the file the settings name, which must be refused with `cause` in the
    // log before anything is unpacked beside the live databases, which stay as they were.
    void expectSpecialRestoreRefused(const QString& cause)
    {
        const QStringList dbs = m_install.databases();
        QMap<QString, QByteArray> before;
        for (const QString& db : dbs)
            before.insert(db, KVTest::readFile(db));
        EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")}),
                  DataMgr::ExitRestoreFailed);
        for (const QString& db : dbs)
            EXPECT_EQ(KVTest::readFile(db), before.value(db)) << db.toStdString();
        EXPECT_TRUE(m_install.logText().contains(cause)) << m_install.logText().toStdString();
        EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
    }

    // Manual backups go into the installation's manual/ folder, taking the selection; the folder.
    QString chooseManualBackup(const QString& selection)
    {
        const QString folder = m_install.file(QStringLiteral("manual/"));
        m_install.writeToolSettings(QStringLiteral("ManualBakup"),
                                    QStringLiteral("ManualBakUpFilePath"), folder);
        m_install.writeToolSettings(QStringLiteral("ManualBakup"),
                                    QStringLiteral("ManualBakUpParams"), selection);
        return folder;
    }

    ToolInstallation m_install;
};

TEST_F(WindowlessRun, BackupUnderAWriterAndRestoreGiveTheDatabasesBack)
{
    int rowsBeforeBackup = 0;
    const QString archive = backupWithWriter(rowsBeforeBackup);
    ASSERT_FALSE(archive.isEmpty());

    // One compressed file per database, and one record of the backup.
    QTemporaryDir look;
    QStringList entries;
    QString error;
    ASSERT_TRUE(KVZip::UnZipFile(archive, look.path(), error, &entries)) << error.toStdString();
    ASSERT_EQ(entries.size(), 3);
    QList<DataMgr::TBakUp> records;
    ASSERT_TRUE(DataMgr::GetAllBakupInfo(m_install.root(), records, error));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].destDBPath, archive);
    EXPECT_EQ(records[0].BakUpMode, 1);
    EXPECT_EQ(records[0].BakUpWay, QStringLiteral("AUTO"));
    EXPECT_TRUE(leftovers(m_install.root() + QStringLiteral("tmp")).isEmpty());

    // The installation changes after the backup; a stale -wal lies beside one database.
    const QStringList dbs = m_install.databases();
    const int taxRows = m_install.rowCount(dbs[1]);
    EXPECT_GE(taxRows, rowsBeforeBackup);
    m_install.addRows(dbs[0], 7);
    m_install.addRows(dbs[2], 9);
    ASSERT_TRUE(KVTest::writeFile(dbs[2] + QStringLiteral("-wal"), QByteArray(4096, 'x')));

    ASSERT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestore")}), DataMgr::ExitDone);
    EXPECT_EQ(m_install.rowCount(dbs[0]), 30);
    EXPECT_GE(m_install.rowCount(dbs[1]), rowsBeforeBackup);
    EXPECT_LE(m_install.rowCount(dbs[1]), taxRows);
    EXPECT_EQ(m_install.rowCount(dbs[2]), 50);
    EXPECT_FALSE(QFileInfo::exists(dbs[2] + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(m_install.backupFolder() + QStringLiteral("Tmp")));
    EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
    EXPECT_FALSE(IniFile(records[0].Profile)
                     .readString(records[0].bakUpSection, QStringLiteral("ReservTime"))
                     .isEmpty());
}

TEST_F(WindowlessRun, RestoreFailingMidwayLeavesTheLiveDatabasesAsTheyWere)
{
    int rowsBeforeBackup = 0;
    const QString archive = backupWithWriter(rowsBeforeBackup);
    ASSERT_FALSE(archive.isEmpty());

    // The last database's compressed file holds no database: its check fails, and no live
    // database is replaced.
    QTemporaryDir work;
    QStringList entries;
    QString error;
    ASSERT_TRUE(KVZip::UnZipFile(archive, work.path(), error, &entries));
    const QStringList invoice = filesIn(work.path(), QStringLiteral("Invoice_02_*.dat"));
    ASSERT_EQ(invoice.size(), 1);
    QTemporaryDir garbage;
    const QString fake = garbage.filePath(QStringLiteral("Invoice.db"));
    ASSERT_TRUE(KVTest::writeFile(fake, QByteArray(8192, 'g')));
    ASSERT_TRUE(
        KVZip::ZipFiles({fake}, work.filePath(invoice.first()), KVZip::ZipMethod::Deflate, error));
    ASSERT_TRUE(KVZip::ZipFiles(entries, archive, KVZip::ZipMethod::Store, error));

    expectRestoreRefusedKeepingTheLiveDatabases();
}

// A damaged byte in a database's last page, inside the archive: the schema still reads, the
// checksum of the archive entry does not hold, and no live database is replaced.
TEST_F(WindowlessRun, DamagedArchiveIsRefusedAndTheLiveDatabasesStay)
{
    int rowsBeforeBackup = 0;
    const QString archive = backupWithWriter(rowsBeforeBackup);
    ASSERT_FALSE(archive.isEmpty());
    QTemporaryDir look;
    QString error;
    ASSERT_TRUE(KVZip::UnZipFile(archive, look.path(), error));
    const QStringList invoice = filesIn(look.path(), QStringLiteral("Invoice_02_*.dat"));
    ASSERT_EQ(invoice.size(), 1);
    QStringList written;
    ASSERT_TRUE(KVZip::UnZipFile(look.filePath(invoice.first()),
                                 look.filePath(QStringLiteral("db")), error, &written));
    const QByteArray database = KVTest::readFile(written.value(0));
    ASSERT_GT(database.size(), 4096);
    QByteArray bytes = KVTest::readFile(archive);
    const qsizetype at = bytes.indexOf(database.right(200));
    ASSERT_GE(at, 0);
    bytes[at + 20] = char(bytes[at + 20] ^ 1);
    ASSERT_TRUE(KVTest::writeFile(archive, bytes));

    expectRestoreRefusedKeepingTheLiveDatabases();
}

// An older .bak backup may be a plain copy of a database file: a page of it that does not
// authenticate makes the restore fail although its archive is whole; the same copy undamaged
// is restored.
TEST_F(WindowlessRun, OlderBakBackupsAreCheckedPageByPage)
{
    const QStringList dbs = m_install.databases();
    QByteArray copy = KVTest::readFile(dbs[1]);
    ASSERT_GT(copy.size(), 4096);
    m_install.addRows(dbs[1], 5);
    const QString folder = m_install.file(QStringLiteral("older/"));
    const QString bak = folder + QStringLiteral("Backup_02_TaxCon_20200101.bak");
    m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                bak);
    QString error;
    for (const bool damaged : {true, false}) {
        QByteArray bytes = copy;
        if (damaged)
            bytes[bytes.size() - 200] = char(bytes[bytes.size() - 200] ^ 1);
        ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("Tax.db"), bytes));
        ASSERT_TRUE(KVZip::ZipFiles({folder + QStringLiteral("Tax.db")}, bak,
                                    KVZip::ZipMethod::Store, error));
        ASSERT_TRUE(QFile::remove(folder + QStringLiteral("Tax.db")));
        EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")}),
                  damaged ? DataMgr::ExitRestoreFailed : DataMgr::ExitDone)
            << damaged;
        EXPECT_EQ(m_install.rowCount(dbs[1]), damaged ? 45 : 40) << damaged;
        EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty()) << damaged;
    }
}

// A backup file whose database has another name: nothing is replaced, and the failure names
// what the backup holds.
TEST_F(WindowlessRun, ABackupOfAnotherFileNameFailsWithItsCause)
{
    const QStringList dbs = m_install.databases();
    const QString folder = m_install.file(QStringLiteral("renamed/"));
    const QString bak = folder + QStringLiteral("Backup_02_TaxCon_20200101.bak");
    m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                bak);
    ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("TaxOld.db"), KVTest::readFile(dbs[1])));
    QString error;
    ASSERT_TRUE(KVZip::ZipFiles({folder + QStringLiteral("TaxOld.db")}, bak,
                                KVZip::ZipMethod::Store, error))
        << error.toStdString();
    m_install.addRows(dbs[1], 5);

    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")}),
              DataMgr::ExitRestoreFailed);
    EXPECT_EQ(m_install.rowCount(dbs[1]), 45);
    EXPECT_TRUE(m_install.logText().contains(
        QStringLiteral("该文件的恢复将取消！备份文件中没有数据库文件[Tax.db]，只有[TaxOld.db]")))
        << m_install.logText().toStdString();
    EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
}

// A backup file that carries more than its database: only the database lands, nothing else of
// the archive reaches the live data folder.
TEST_F(WindowlessRun, OnlyTheDatabaseOfACraftedBackupLands)
{
    const QStringList dbs = m_install.databases();
    const QByteArray copy = KVTest::readFile(dbs[1]);
    m_install.addRows(dbs[1], 5);
    const QString folder = m_install.file(QStringLiteral("crafted/"));
    const QString bak = folder + QStringLiteral("Backup_02_TaxCon_20200101.bak");
    m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                bak);
    ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("Tax.db"), copy));
    ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("planted.txt"), "planted"));
    QString error;
    ASSERT_TRUE(
        KVZip::ZipFiles({folder + QStringLiteral("Tax.db"), folder + QStringLiteral("planted.txt")},
                        bak, KVZip::ZipMethod::Store, error))
        << error.toStdString();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("Tax.db")));

    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")}), DataMgr::ExitDone);
    EXPECT_EQ(m_install.rowCount(dbs[1]), 40);
    EXPECT_FALSE(QFileInfo::exists(m_install.file(QStringLiteral("Data/02/planted.txt"))));
    EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
}

// A small backup that inflates to far more than any database (a run of zeros) is refused from
// what its archive declares: nothing is unpacked beside the live data, which stays as it was.
TEST_F(WindowlessRun, ABackupThatExpandsPastTheBoundIsRefusedBeforeUnpacking)
{
    const QString bak = m_install.file(QStringLiteral("crafted/Backup_02_TaxCon_20200101.bak"));
    m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                bak);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(bak).absolutePath()));
    zip_t* zip = zip_open(QFile::encodeName(bak).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(zip, nullptr);
    const QByteArray zeros(48 << 20, '\0');
    ASSERT_GE(zip_file_add(zip, "Tax.db",
                           zip_source_buffer(zip, zeros.constData(), zip_uint64_t(zeros.size()), 0),
                           0),
              0);
    ASSERT_EQ(zip_close(zip), 0);
    ASSERT_LT(QFileInfo(bak).size(), 200 << 10);
    expectSpecialRestoreRefused(QStringLiteral("超出压缩比限制"));
}

// A backup larger than the room left on the databases' disk (a sparse file, so that it takes
// none itself) is refused before anything is staged: the live data stays as it was.
TEST_F(WindowlessRun, ABackupTheDiskHasNoRoomToStageIsRefusedBeforeAnyIsReplaced)
{
    const QString bak = m_install.file(QStringLiteral("large/Backup_02_TaxCon_20200101.bak"));
    m_install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                bak);
    const qint64 room =
        QStorageInfo(QFileInfo(m_install.databases()[1]).absolutePath()).bytesAvailable();
    ASSERT_GT(room, 0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(bak).absolutePath()));
    QFile large(bak);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(room)) << large.errorString().toStdString();
    large.close();
    expectSpecialRestoreRefused(QStringLiteral("[70021015]"));
}

TEST_F(WindowlessRun, DatabaseThatCannotBeMovedAsideStopsTheRestoreBeforeAnyIsReplaced)
{
    int rowsBeforeBackup = 0;
    ASSERT_FALSE(backupWithWriter(rowsBeforeBackup).isEmpty());
    const QStringList dbs = m_install.databases();
    m_install.addRows(dbs[0], 7);
    m_install.addRows(dbs[2], 9);
    // The last database's safety-copy name is taken by a folder that cannot be replaced: its
    // live file cannot be moved aside, and none of the databases is replaced.
    const QString blocker = dbs[2] + QStringLiteral(".~safe");
    ASSERT_TRUE(QDir().mkpath(blocker));
    ASSERT_TRUE(KVTest::writeFile(blocker + QStringLiteral("/keep"), "x"));

    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBRestore")}), DataMgr::ExitRestoreFailed);
    EXPECT_TRUE(m_install.logText().contains(QStringLiteral("被占用")));
    ASSERT_TRUE(QFileInfo::exists(dbs[2]));
    EXPECT_EQ(m_install.rowCount(dbs[2]), 59);
    EXPECT_EQ(m_install.rowCount(dbs[0]), 37);
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    EXPECT_TRUE(leftovers(m_install.file(QStringLiteral("Data"))).isEmpty());
}

// Each database is copied by a child process of the tool: a copy that fails there fails the
// backup with the child's reason, and no archive is written.
TEST_F(WindowlessRun, ADatabaseThatCannotBeCopiedFailsTheBackupWithItsReason)
{
    const QStringList dbs = m_install.databases();
    ASSERT_TRUE(KVTest::writeFile(dbs[1], QByteArray(8192, 'g')));

    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackup")}), DataMgr::ExitBackupFailed);
    const QString log = m_install.logText();
    EXPECT_TRUE(log.contains(dbs[1])) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("not a database"))) << log.toStdString();
    EXPECT_TRUE(filesIn(m_install.backupFolder(), QStringLiteral("*.dat")).isEmpty());
    EXPECT_TRUE(leftovers(m_install.root() + QStringLiteral("tmp")).isEmpty());
}

TEST_F(WindowlessRun, ManualSelectionsBackUpWhatTheyName)
{
    const QString folder = chooseManualBackup(QStringLiteral("02_ALL"));
    ASSERT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackupManual")}), DataMgr::ExitDone);
    const QStringList archives = filesIn(folder, QStringLiteral("Backup_02_ALL_*.dat"));
    ASSERT_EQ(archives.size(), 1);
    QTemporaryDir look;
    QStringList entries;
    QString error;
    ASSERT_TRUE(KVZip::UnZipFile(folder + archives.first(), look.path(), error, &entries));
    EXPECT_EQ(entries.size(), 2);
    EXPECT_TRUE(filesIn(look.path(), QStringLiteral("KVPortal_*")).isEmpty());

    m_install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams"),
                                QStringLiteral("02_invoicecon"));
    ASSERT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackupManual")}), DataMgr::ExitDone);
    const QStringList single = filesIn(folder, QStringLiteral("Invoice_02_*.dat"));
    ASSERT_EQ(single.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Invoice_02_\\d{17}\\.dat$"))
                    .match(single.first())
                    .hasMatch());

    QList<DataMgr::TBakUp> records;
    ASSERT_TRUE(DataMgr::GetAllBakupInfo(m_install.root(), records, error));
    DataMgr::SortNewestFirst(records);
    ASSERT_EQ(records.size(), 2);
    QStringList dests = {records[0].destDBPath, records[1].destDBPath};
    EXPECT_TRUE(dests.contains(folder + single.first()));
    EXPECT_EQ(records[0].BakUpWay, QStringLiteral("MANUAL"));

    // A selection that names no database is a failed backup, not an empty success.
    m_install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams"),
                                QStringLiteral("07_ALL"));
    EXPECT_NE(m_install.runTool({QStringLiteral("QuenzorDBBackupManual")}), DataMgr::ExitDone);
    EXPECT_TRUE(filesIn(folder, QStringLiteral("Backup_07_ALL_*.dat")).isEmpty());
    QList<DataMgr::TBakUp> after;
    ASSERT_TRUE(DataMgr::GetAllBakupInfo(m_install.root(), after, error));
    EXPECT_EQ(after.size(), 2);
}

// A thread that ends as the tool exits must not have its OpenSSL state freed by OpenSSL's exit
// handler too, which corrupts the heap after the success box (the probe makes that overlap
// certain): a backup of one file per database copies on threads that have wholly ended before it
// returns, and the time servers' requests, whose threads cannot be joined, leave OpenSSL's state
// to the end of the process.
TEST_F(WindowlessRun, NoThreadHasItsOpenSslStateFreedTwiceAtExit)
{
    const QString folder = chooseManualBackup(QStringLiteral("02_invoicecon"));
    for (const bool askTimeServers : {false, true}) {
        SCOPED_TRACE(askTimeServers ? "time servers asked" : "no time servers");
        if (askTimeServers)
            ASSERT_TRUE(KVTest::pointServicesAtClosedPort(m_install.root()));
        EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackupManual")},
                                    {QStringLiteral("LD_PRELOAD=" KV_SLOW_CRYPTO_THREAD_END)}),
                  DataMgr::ExitDone);
    }
    EXPECT_EQ(filesIn(folder, QStringLiteral("Invoice_02_*.dat")).size(), 2);
}

TEST_F(WindowlessRun, ASecondRunOnlyLogsAndEnds)
{
    NamedMutex held(QStringLiteral("{60233B9E-5917-4A82-9435-CB4239E9701C}"), true);
    ASSERT_TRUE(held.isOwned());
    EXPECT_EQ(m_install.runTool({QStringLiteral("quenzordbbackup")}), DataMgr::ExitAlreadyRunning);
    EXPECT_TRUE(m_install.logText().contains(
        QStringLiteral("发现自动备份工具实例已经在运行，本次启动将取消。")));
    // It names the run that holds the machine, and what did not happen.
    EXPECT_TRUE(m_install.logText().contains(
        QStringLiteral("发现自动备份工具实例已经在运行（进程 %1），本次的数据备份没有进行。")
            .arg(QCoreApplication::applicationPid())))
        << m_install.logText().toStdString();
    EXPECT_TRUE(filesIn(m_install.backupFolder(), QStringLiteral("*.dat")).isEmpty());
}

// A run keeps a week of its daily logs: the older days' go, the window mode's monthly log stays,
// and every line of the run, the last as the first, lands in today's log.
TEST_F(WindowlessRun, ARunKeepsAWeekOfDailyLogs)
{
    const QDate today = KVRuntime::ChinaNow().date();
    const auto log = [this](const QString& stamp) {
        return m_install.file(QStringLiteral("log/KVDataMgrTools_%1.log").arg(stamp));
    };
    const auto daily = [&](int daysAgo) {
        return log(today.addDays(-daysAgo).toString(QStringLiteral("yyyyMMdd")));
    };
    const QString monthly = log(today.toString(QStringLiteral("yyyyMM")));
    ASSERT_TRUE(QDir().mkpath(m_install.file(QStringLiteral("log"))));
    for (const QString& file : {daily(8), daily(7), monthly})
        ASSERT_TRUE(KVTest::writeFile(file, "older\r\n"));

    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackup")}), DataMgr::ExitDone);
    EXPECT_FALSE(QFileInfo::exists(daily(8)));
    EXPECT_TRUE(QFileInfo::exists(daily(7)));
    EXPECT_TRUE(QFileInfo::exists(monthly));
    const QString lines = Gbk::decode(KVTest::readFile(daily(0)));
    EXPECT_TRUE(lines.contains(QStringLiteral("启动参数：QuenzorDBBackup"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("运行结束，退出码：0"))) << lines.toStdString();
}

// After a backup the clean-up of older backups logs each of its steps, in order.
TEST_F(WindowlessRun, TheCleanUpOfOlderBackupsLogsItsSteps)
{
    EXPECT_EQ(m_install.runTool({QStringLiteral("QuenzorDBBackup")}), DataMgr::ExitDone);
    const QString lines = Gbk::decode(KVTest::readFile(
        m_install.file(QStringLiteral("log/KVDataMgrTools_%1.log")
                           .arg(KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd"))))));
    qsizetype at = 0;
    for (const QString& step :
         {QStringLiteral("begin DelethisDB...."), QStringLiteral("begin GetAllBakupInfo...."),
          QStringLiteral("begin ClearHisDB [ReservMonths:5, ReservDBCount:"),
          QStringLiteral("End ClearHisDB [ReservMonths:5, ReservDBCount:"),
          QStringLiteral(", Result:0]...."), QStringLiteral("End DelethisDB....")}) {
        at = lines.indexOf(step, at);
        ASSERT_GE(at, 0) << "missing in order: " << step.toStdString() << "\n"
                         << lines.toStdString();
    }
}

// Where nobody can see a window, each mode runs on a plain core application: no platform
// plugin is loaded, no widget is made (which would abort the run), and every box the run
// shows is answered by the message-box service and echoed to stderr.
TEST(WindowlessCore, EveryModeAndItsBoxesRunWithoutAGuiApplication)
{
    DataMgrTest::ToolInstallation install;
    const QStringList dbs = install.databases();
    for (const QString& db : dbs)
        DataMgrTest::ToolInstallation::createDatabase(db, 20);
    const QString autoFile = install.file(QStringLiteral("AppComs/Main/AutoBackupConfig.ini"));
    const QString manual = install.file(QStringLiteral("manual/"));
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpFilePath"),
                              manual);
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams"),
                              QStringLiteral("ALL_ALLDBFILE"));
    const auto askBeforeBackup = [&](const char* value) {
        EXPECT_TRUE(IniFile::write(autoFile, QStringLiteral("autoBakup"),
                                   QStringLiteral("HintWhenBak"), QLatin1String(value)));
    };
    const auto restoreFile = [&](const QString& file) {
        install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                                  file);
    };
    const struct
    {
        const char* name;
        const char* word;
        std::function<void()> prepare;
        int exitCode;
        const char* stderrHas; // the box the run shows
        int rowsAfter;         // of the first database; 0 where the run leaves it alone
    } cases[] = {
        {"backup asking first, answered no", "QuenzorDBBackup", [&] { askBeforeBackup("1"); },
         DataMgr::ExitBackupDeclined, "是否需要自动备份数据库？", 0},
        {"backup", "QuenzorDBBackup", [&] { askBeforeBackup("0"); }, DataMgr::ExitDone,
         "数据库备份成功。", 0},
        {"manual backup", "QuenzorDBBackupManual", [] {}, DataMgr::ExitDone, "数据库备份成功。", 0},
        {"restore of the newest backup", "QuenzorDBRestore",
         [&] { DataMgrTest::ToolInstallation::addRows(dbs.first(), 5); }, DataMgr::ExitDone,
         "数据库还原成功。", 20},
        {"special restore", "QuenzorDBRestoreSpecial",
         [&] {
             DataMgrTest::ToolInstallation::addRows(dbs.first(), 5);
             const QStringList archives =
                 QDir(manual).entryList({QStringLiteral("*.dat")}, QDir::Files);
             ASSERT_EQ(archives.size(), 1);
             restoreFile(manual + archives.first());
         },
         DataMgr::ExitDone, "数据库还原成功。", 20},
        {"special restore of a missing file", "QuenzorDBRestoreSpecial",
         [&] { restoreFile(install.file(QStringLiteral("missing.dat"))); },
         DataMgr::ExitRestoreFailed, "数据库还原失败，请重试。", 20},
        {"older portal's backup missing", "QuenzorDBRestoreKV20",
         [&] {
             install.writeToolSettings(QStringLiteral("Restore"),
                                       QStringLiteral("KVPortal20DBPath"),
                                       install.file(QStringLiteral("missing.bak")));
         },
         DataMgr::ExitConversionFailed, "数据库还原失败，请重试。", 20},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.prepare();
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(KVTest::buildTree() + QStringLiteral("KVDataMgrTools"),
                   {QLatin1String(each.word)});
        ASSERT_TRUE(tool.waitForFinished(120000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(tool.exitCode(), each.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(each.stderrHas))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("/platforms"))) << err.toStdString();
        if (each.rowsAfter > 0) {
            EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(dbs.first()), each.rowsAfter);
        }
    }
}

// Which runs can show no window: a platform drawing into memory, or no display server to
// reach; a display, or a platform that draws without one, keeps the windows.
TEST(WindowlessCore, RunsThatCanShowNoWindowAreKnownFromTheEnvironment)
{
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = qgetenv(names[i]);
    // A display is missing only where the platform needs one; the window program still runs on
    // a platform drawing into memory.
    const struct
    {
        const char* values[3];
        bool cannotShow;
        bool displayMissing;
    } cases[] = {
        {{"offscreen", ":1", "wayland-0"}, true, false},
        {{"offscreen:fontengine=freetype", ":1", ""}, true, false},
        {{"offscreen", "", ""}, true, false},
        {{"minimal", ":1", ""}, true, false},
        {{"", "", ""}, true, true},
        {{"xcb", "", ""}, true, true},
        {{"wayland", "", ""}, true, true},
        {{"", ":1", ""}, false, false},
        {{"", "", "wayland-0"}, false, false},
        {{"xcb;offscreen", ":1", ""}, false, false},
        {{"vnc", "", ""}, false, false},
    };
    for (const auto& each : cases) {
        for (int i = 0; i < 3; ++i)
            qputenv(names[i], each.values[i]);
        EXPECT_EQ(DataMgr::WindowsCannotShow(), each.cannotShow)
            << each.values[0] << " | " << each.values[1] << " | " << each.values[2];
        EXPECT_EQ(DataMgr::DisplayMissing(), each.displayMissing)
            << each.values[0] << " | " << each.values[1] << " | " << each.values[2];
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

// The caller's events are served while the work runs, and the wait ends with the work, also
// with a work that ends before the caller starts waiting.
TEST(WorkerWait, ServesTheCallersEventsUntilTheWorkEnds)
{
    std::atomic<bool> served{false};
    bool sawServed = false;
    QObject owner;
    QTimer::singleShot(0, &owner, [&] { served = true; });
    DataMgr::RunOnWorkerKeepingEventsFlowing([&] {
        const QDeadlineTimer cap(10000);
        while (!served && !cap.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawServed = served;
    });
    EXPECT_TRUE(sawServed);
    bool ran = false;
    DataMgr::RunOnWorkerKeepingEventsFlowing([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(WindowlessMode, WordsAreWholeAndIgnoreCase)
{
    EXPECT_EQ(DataMgr::ParseMode(QStringLiteral("quenzordbbackup")),
              DataMgr::WindowlessMode::Backup);
    EXPECT_EQ(DataMgr::ParseMode(QStringLiteral("QuenzorDBRestoreSpecial")),
              DataMgr::WindowlessMode::RestoreSpecial);
    EXPECT_EQ(DataMgr::ParseMode(QStringLiteral("QuenzorDBBackupX")),
              DataMgr::WindowlessMode::None);
    EXPECT_EQ(DataMgr::ParseMode(QString()), DataMgr::WindowlessMode::None);
}

} // namespace

namespace windowless_test {
namespace {

// A manual backup of one database into a folder that does not exist yet: the free space is
// that of the nearest folder that exists, and the folder is made.
TEST(WindowlessManual, OneDatabaseIntoAFolderNotMadeYet)
{
    DataMgrTest::ToolInstallation install;
    for (const QString& db : install.databases())
        DataMgrTest::ToolInstallation::createDatabase(db, 10);
    const QString folder = install.file(QStringLiteral("manual/new/deeper/"));
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpFilePath"),
                              folder);
    install.writeToolSettings(QStringLiteral("ManualBakup"), QStringLiteral("ManualBakUpParams"),
                              QStringLiteral("02_TaxCon"));
    ASSERT_EQ(install.runTool({QStringLiteral("QuenzorDBBackupManual")}), DataMgr::ExitDone)
        << install.logText().toStdString();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Tax_02_*.dat")}, QDir::Files).size(), 1);
}

// The path settings in the Windows form the portal writes: the backup folder of the automatic
// settings, the settings file itself and the file of a special restore all lie in the drives
// folder, and the backup's record names where it really is.
TEST(WindowlessPaths, WindowsFormPathsLieInTheDrivesFolder)
{
    DataMgrTest::ToolInstallation install;
    const QStringList dbs = install.databases();
    for (const QString& db : dbs)
        DataMgrTest::ToolInstallation::createDatabase(db, 10);
    const QString drives = install.file(QStringLiteral("drives/"));
    const QStringList environment{QStringLiteral("KVPORTAL_DRIVES=") + drives};
    ASSERT_TRUE(KVTest::writeFile(drives + QStringLiteral("D/设置/AutoBackupConfig.ini"),
                                  Gbk::encode(QStringLiteral("[autoBakup]\r\nEnable=1\r\n"
                                                             "HintWhenBak=0\r\nHintWhenBakEnd=0\r\n"
                                                             "BackupPath=C:\\自动备份\\\r\n"))));
    install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("AutoBakUPFile"),
                              QStringLiteral("D:\\设置\\AutoBackupConfig.ini"));
    ASSERT_EQ(install.runTool({QStringLiteral("QuenzorDBBackup")}, environment), DataMgr::ExitDone)
        << install.logText().toStdString();
    const QString folder = drives + QStringLiteral("C/自动备份/");
    const QStringList archives = filesIn(folder, QStringLiteral("Backup_ALL_ALLDBFILE_*.dat"));
    ASSERT_EQ(archives.size(), 1) << install.logText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("C:"))));
    QList<DataMgr::TBakUp> records;
    QString error;
    ASSERT_TRUE(DataMgr::GetAllBakupInfo(install.root(), records, error)) << error.toStdString();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(QDir::cleanPath(QString(records.first().destDBPath).replace(u'\\', u'/')),
              QDir::cleanPath(folder + archives.first()));

    DataMgrTest::ToolInstallation::addRows(dbs[1], 5);
    install.writeToolSettings(QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                              QStringLiteral("C:\\自动备份\\") + archives.first());
    EXPECT_EQ(install.runTool({QStringLiteral("QuenzorDBRestoreSpecial")}, environment),
              DataMgr::ExitDone)
        << install.logText().toStdString();
    EXPECT_EQ(DataMgrTest::ToolInstallation::rowCount(dbs[1]), 10);
}

} // namespace
} // namespace windowless_test
